// The most memory held at once while a piece of code runs: heap memory
// counted through the address sanitizer's allocation hooks, and resident
// memory of every kind (mapped pixel memory too) from the kernel's
// high-water mark.
#pragma once

#include <cstdint>
#include <functional>

// Runs Body and returns the peak of the bytes it allocated and had not yet
// freed; -1 in a build without the address sanitizer (nothing is counted).
std::int64_t PeakHeapDuring(const std::function<void()>& Body);

// Runs Body and returns how far the process's resident memory rose above
// what it was before Body, at its highest; -1 where the kernel's high-water
// mark cannot be reset.
std::int64_t PeakResidentGrowthDuring(const std::function<void()>& Body);

// The most heap memory held at once while a piece of code runs, counted
// through the address sanitizer's allocation hooks.
#pragma once

#include <cstdint>
#include <functional>

// Runs Body and returns the peak of the bytes it allocated and had not yet
// freed; -1 in a build without the address sanitizer (nothing is counted).
std::int64_t PeakHeapDuring(const std::function<void()>& Body);

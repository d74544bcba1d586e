// The most memory a piece of code holds at once: heap counted through the
// address sanitizer's allocation hooks, or resident memory as the kernel
// counts it.
#pragma once

#include <cstdint>
#include <functional>

// Runs Body and returns the peak of the bytes it allocated and had not yet
// freed; -1 in a build without the address sanitizer (nothing is counted).
std::int64_t PeakHeapDuring(const std::function<void()>& Body);

// The most resident memory the process gained while Body ran, from the
// kernel's peak count (reset first): what the allocator's hooks miss, such as
// pixels mapped straight from the system, is counted too. -1 where the
// kernel cannot reset the peak (nothing is counted).
std::int64_t PeakResidentDuring(const std::function<void()>& Body);

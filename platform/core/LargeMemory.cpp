#include "platform/core/LargeMemory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace {
constexpr std::uintptr_t HugePage = std::uintptr_t(2) << 20;
}

void* AllocateZeroed(std::size_t Bytes) {
  void* P = std::calloc(Bytes, 1);
  if (P && Bytes >= 2 * HugePage) {
    // Only whole huge pages inside the block; the advice is a hint, and a
    // refusal changes nothing.
    const std::uintptr_t Start = (reinterpret_cast<std::uintptr_t>(P) + HugePage - 1) & ~(HugePage - 1);
    const std::uintptr_t End = (reinterpret_cast<std::uintptr_t>(P) + Bytes) & ~(HugePage - 1);
    if (End > Start) madvise(reinterpret_cast<void*>(Start), End - Start, MADV_HUGEPAGE);
  }
  return P;
}

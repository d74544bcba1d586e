#include "PeakHeap.h"

#include <atomic>
#include <cstddef>

#include "fuzz/BudgetOracle.h"

#if defined(__SANITIZE_ADDRESS__)
#define PIXMIRA_HEAP_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PIXMIRA_HEAP_HOOKS 1
#endif
#endif

#ifdef PIXMIRA_HEAP_HOOKS
// The sanitizer runtime's allocator interface (its header is not installed
// with every compiler).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*Malloc)(const volatile void*, std::size_t),
                                                         void (*Free)(const volatile void*));
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void* Ptr);

namespace {

std::atomic<bool> Counting{false};
std::atomic<std::int64_t> Live{0};
std::atomic<std::int64_t> Peak{0};

void OnMalloc(const volatile void*, std::size_t Size) {
  if (!Counting.load(std::memory_order_relaxed)) return;
  const std::int64_t Now = Live.fetch_add(std::int64_t(Size)) + std::int64_t(Size);
  std::int64_t P = Peak.load();
  while (Now > P && !Peak.compare_exchange_weak(P, Now)) {
  }
}

void OnFree(const volatile void* Ptr) {
  if (!Ptr || !Counting.load(std::memory_order_relaxed)) return;
  Live.fetch_sub(std::int64_t(__sanitizer_get_allocated_size(Ptr)));
}

}  // namespace

std::int64_t PeakHeapDuring(const std::function<void()>& Body) {
  // Hooks cannot be removed: installed once, they count only while asked to.
  static const bool Installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
  if (!Installed) {
    Body();
    return -1;
  }
  Live = 0;
  Peak = 0;
  Counting = true;
  struct TStop {
    ~TStop() { Counting = false; }
  } Stop;
  Body();
  return Peak.load();
}

#else

std::int64_t PeakHeapDuring(const std::function<void()>& Body) {
  Body();
  return -1;
}

#endif

// The measuring is shared with the fuzz targets, which take no test support.
std::int64_t PeakResidentGrowthDuring(const std::function<void()>& Body) { return ResidentPeakDuring(Body); }

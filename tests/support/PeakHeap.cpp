#include "PeakHeap.h"

#include <atomic>
#include <cstddef>
#include <fstream>
#include <string>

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

namespace {

// A "Name:  N kB" line of /proc/self/status, in bytes; -1 when missing.
std::int64_t StatusBytes(const std::string& Name) {
  std::ifstream F("/proc/self/status");
  std::string Key;
  while (F >> Key) {
    if (Key == Name + ":") {
      std::int64_t KB = -1;
      F >> KB;
      return KB < 0 ? -1 : KB * 1024;
    }
    F.ignore(1 << 16, '\n');
  }
  return -1;
}

}  // namespace

std::int64_t PeakResidentGrowthDuring(const std::function<void()>& Body) {
  // Writing 5 to clear_refs sets the high-water mark back to the present size.
  bool Reset = false;
  {
    std::ofstream Refs("/proc/self/clear_refs");
    Reset = bool(Refs << "5" << std::flush);
  }
  const std::int64_t Before = StatusBytes("VmRSS");
  Body();
  const std::int64_t Peak = StatusBytes("VmHWM");
  if (!Reset || Before < 0 || Peak < 0) return -1;
  return Peak - Before;
}

#include "PeakHeap.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

// A field of /proc/self/status in bytes; -1 when absent.
std::int64_t StatusBytes(const char* Field) {
  std::FILE* F = std::fopen("/proc/self/status", "r");
  if (!F) return -1;
  char Line[256];
  std::int64_t Value = -1;
  const std::size_t N = std::strlen(Field);
  while (std::fgets(Line, sizeof Line, F))
    if (std::strncmp(Line, Field, N) == 0 && Line[N] == ':') {
      Value = std::strtoll(Line + N + 1, nullptr, 10) * 1024;
      break;
    }
  std::fclose(F);
  return Value;
}

// Sets the peak back to the present resident size.
bool ResetPeak() {
  std::FILE* F = std::fopen("/proc/self/clear_refs", "w");
  if (!F) return false;
  const bool Ok = std::fputs("5", F) >= 0;
  return std::fclose(F) == 0 && Ok;
}

}  // namespace

std::int64_t PeakResidentDuring(const std::function<void()>& Body) {
  const bool Counted = ResetPeak();
  const std::int64_t Before = StatusBytes("VmRSS");
  Body();
  const std::int64_t Peak = StatusBytes("VmHWM");
  if (!Counted || Before < 0 || Peak < 0) return -1;
  return std::max<std::int64_t>(Peak - Before, 0);
}

// The picture budget as the oracle of the fuzz targets of the viewer's
// roads: whatever sizes an input declares, reading and showing it may hold
// no more resident memory than the budget and a margin, and take no more
// than a few seconds. Resident memory is the kernel's peak count, which also
// sees pixels mapped straight from the system.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "platform/core/SysUtils.h"

namespace budget_oracle {

// A field of /proc/self/status in bytes; -1 when absent.
inline std::int64_t StatusBytes(const char* Field) {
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
inline bool ResetPeak() {
  std::FILE* F = std::fopen("/proc/self/clear_refs", "w");
  if (!F) return false;
  const bool Ok = std::fputs("5", F) >= 0;
  return std::fclose(F) == 0 && Ok;
}

}  // namespace budget_oracle

// The most resident memory the process gained while Body ran; -1 where the
// kernel cannot reset its peak count (nothing is measured).
inline std::int64_t ResidentPeakDuring(const std::function<void()>& Body) {
  using namespace budget_oracle;
  const bool Counted = ResetPeak();
  const std::int64_t Before = StatusBytes("VmRSS");
  Body();
  const std::int64_t Peak = StatusBytes("VmHWM");
  if (!Counted || Before < 0 || Peak < 0) return -1;
  return std::max<std::int64_t>(Peak - Before, 0);
}

// What a road may hold besides the picture budget (the sanitizer's shadow,
// the program's working memory), and how long it may take under the
// sanitizers and the fuzzer's coverage.
inline constexpr std::int64_t BudgetMargin = std::int64_t(512) << 20;
inline constexpr double BudgetSeconds = 20.0;

// Runs Body and aborts, saying why, when it passed the budget.
inline void CheckWithinBudget(const std::function<void()>& Body) {
  const auto Start = std::chrono::steady_clock::now();
  const std::int64_t Peak = ResidentPeakDuring(Body);
  const double Took = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  if (Peak > std::int64_t(PictureBudget) + BudgetMargin || Took > BudgetSeconds) {
    std::fprintf(stderr, "over the picture budget: %lld MB resident, %.1f s\n",
                 static_cast<long long>(Peak >> 20), Took);
    std::abort();
  }
}

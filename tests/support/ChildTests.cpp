#include "support/ChildTests.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The number gtest printed after Prefix on the last such line of a child's
// output (its summary), or -1 when there is none.
int CountAfter(const std::string& Output, const std::string& Prefix) {
  const std::size_t At = Output.rfind(Prefix);
  if (At == std::string::npos) return -1;
  const char* Digits = Output.c_str() + At + Prefix.size();
  if (*Digits < '0' || *Digits > '9') return -1;
  return std::atoi(Digits);
}

}  // namespace

void ExpectChildTestsPassed(const std::string& Output, const std::string& Filter, int Expected) {
  EXPECT_EQ(CountAfter(Output, "[==========] "), Expected) << "child tests run for " << Filter << ":\n" << Output;
  EXPECT_EQ(CountAfter(Output, "[  PASSED  ] "), Expected) << "child tests passed for " << Filter << ":\n" << Output;
  EXPECT_EQ(Output.find("[  SKIPPED ]"), std::string::npos) << Output;
}

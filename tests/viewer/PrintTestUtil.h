// Helpers of the printing tests.
#pragma once

#include <cstdio>
#include <string>

// What Command writes to its standard output (poppler's tools, here).
inline std::string CommandOutput(const std::string& Command) {
  std::string Out;
  if (FILE* P = popen(Command.c_str(), "r")) {
    char Buf[4096];
    size_t N;
    while ((N = fread(Buf, 1, sizeof Buf, P)) > 0) Out.append(Buf, N);
    pclose(P);
  }
  return Out;
}

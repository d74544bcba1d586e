// A small native program for the tests that check a file is never run: run,
// it leaves "<its own path>.ran" beside itself.
#include <unistd.h>

#include <cstdio>
#include <string>

int main() {
  char Buf[4096];
  const ssize_t N = ::readlink("/proc/self/exe", Buf, sizeof Buf - 1);
  if (N <= 0) return 1;
  const std::string Marker = std::string(Buf, static_cast<size_t>(N)) + ".ran";
  std::FILE* F = std::fopen(Marker.c_str(), "w");
  if (!F) return 1;
  std::fputs("ran\n", F);
  std::fclose(F);
  return 0;
}

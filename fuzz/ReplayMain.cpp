// Runs a fuzz target over files and folders of inputs, without libFuzzer: the
// committed corpora run this way as ordinary tests.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size);

namespace fs = std::filesystem;

// Reads the whole file in binary and passes its bytes to the target unchanged.
static void RunOne(const fs::path& P) {
  std::ifstream In(P, std::ios::binary);
  std::vector<char> Bytes((std::istreambuf_iterator<char>(In)), {});
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(Bytes.data()), Bytes.size());
}

// Anything that is neither a folder nor a regular file is skipped. The exit status is always 0, so
// a failing input shows only through the target aborting.
int main(int argc, char** argv) {
  std::size_t Count = 0;
  for (int i = 1; i < argc; ++i) {
    fs::path P(argv[i]);
    if (fs::is_directory(P)) {
      std::vector<fs::path> Files;
      for (auto& E : fs::recursive_directory_iterator(P))
        if (E.is_regular_file()) Files.push_back(E.path());
      // Sorted because folder iteration order is unspecified; this makes each run replay inputs in
      // the same order.
      std::sort(Files.begin(), Files.end());
      for (auto& F : Files) {
        RunOne(F);
        ++Count;
      }
    } else if (fs::is_regular_file(P)) {
      RunOne(P);
      ++Count;
    }
  }
  std::printf("replayed %zu inputs\n", Count);
  return 0;
}

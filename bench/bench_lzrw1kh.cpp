// Compresses and decompresses one file with the installer's stored-file
// stream (LZRW1-KH chunks) and prints speed and ratio, in memory:
//   bench_lzrw1kh <file> [repeats]
// or one step, file to file, as a whole process timed like gzip and lz4:
//   bench_lzrw1kh pack <in> <out> | unpack <in> <out>
// bench/lzrw1kh.sh builds a 20 MB mix of programs and text and runs this
// beside gzip -1 and lz4 on the same data.
// bench-link: setupstore
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

#include "setup/CompressStream.h"
#include "setup/Lzrw1KH.h"

// One step file to file; 0 on success.
int FileToFile(bool Pack, const char* In, const char* Out) {
  try {
    TFileStream Source(In, fmOpenRead);
    TFileStream Dest(Out, fmCreate);
    if (Pack)
      TCompressStream().CompressStream(&Source, &Dest, Source.Size());
    else
      TCompressStream().DecompressStream(&Source, &Dest);
  } catch (const std::exception& E) {
    std::fprintf(stderr, "bench_lzrw1kh: %s\n", E.what());
    return 1;
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 4 && (!std::strcmp(argv[1], "pack") || !std::strcmp(argv[1], "unpack")))
    return FileToFile(!std::strcmp(argv[1], "pack"), argv[2], argv[3]);
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_lzrw1kh <file> [repeats] | pack|unpack <in> <out>\n");
    return 2;
  }
  const int Repeats = argc > 2 ? std::atoi(argv[2]) : 3;
  std::ifstream F(argv[1], std::ios::binary);
  const std::vector<char> In((std::istreambuf_iterator<char>(F)), {});
  if (In.empty()) {
    std::fprintf(stderr, "bench_lzrw1kh: %s is empty or missing\n", argv[1]);
    return 1;
  }
  using Clock = std::chrono::steady_clock;
  double BestC = 1e9, BestD = 1e9;
  std::int64_t Packed = 0;
  for (int R = 0; R < Repeats; ++R) {
    TReadOnlyMemoryStream Source(In.data(), static_cast<std::int64_t>(In.size()));
    TMemoryStream Stream, Back;
    auto T0 = Clock::now();
    TCompressStream().CompressStream(&Source, &Stream, static_cast<std::int64_t>(In.size()));
    auto T1 = Clock::now();
    Stream.SetPosition(0);
    TCompressStream().DecompressStream(&Stream, &Back);
    auto T2 = Clock::now();
    if (Back.Size() != static_cast<std::int64_t>(In.size()) || std::memcmp(Back.Memory(), In.data(), In.size()) != 0) {
      std::fprintf(stderr, "bench_lzrw1kh: round trip failed\n");
      return 1;
    }
    Packed = Stream.Size();
    BestC = std::min(BestC, std::chrono::duration<double>(T1 - T0).count());
    BestD = std::min(BestD, std::chrono::duration<double>(T2 - T1).count());
  }
  const double MB = In.size() / 1e6;
  std::printf("%-10s %8.1f MB in, %8.1f MB out, ratio %.3f, compress %7.1f MB/s, decompress %7.1f MB/s\n",
              "lzrw1kh", MB, Packed / 1e6, double(Packed) / In.size(), MB / BestC, MB / BestD);

  // The block coder alone, into buffers allocated beforehand, as lz4's own
  // benchmark (-b) measures its blocks: no stream, no growing output.
  const std::size_t Blocks = (In.size() + LzrwBlockSize - 1) / LzrwBlockSize;
  std::vector<Byte> Packs(Blocks * (LzrwBlockSize + LzrwOutputSlack)), Back(In.size() + 64);
  std::vector<Word> Sizes(Blocks);
  const Byte* Src = reinterpret_cast<const Byte*>(In.data());
  double BlockC = 1e9, BlockD = 1e9;
  for (int R = 0; R < Repeats; ++R) {
    auto T0 = Clock::now();
    for (std::size_t B = 0; B < Blocks; ++B) {
      const std::size_t At = B * LzrwBlockSize, N = std::min<std::size_t>(LzrwBlockSize, In.size() - At);
      Sizes[B] = CompressChunk(Src + At, &Packs[B * (LzrwBlockSize + LzrwOutputSlack)], static_cast<Word>(N));
    }
    auto T1 = Clock::now();
    for (std::size_t B = 0; B < Blocks; ++B) {
      const std::size_t At = B * LzrwBlockSize;
      DecompressChunk(&Packs[B * (LzrwBlockSize + LzrwOutputSlack)], &Back[At], Sizes[B], Back.size() - At);
    }
    auto T2 = Clock::now();
    if (std::memcmp(Back.data(), In.data(), In.size()) != 0) {
      std::fprintf(stderr, "bench_lzrw1kh: block round trip failed\n");
      return 1;
    }
    BlockC = std::min(BlockC, std::chrono::duration<double>(T1 - T0).count());
    BlockD = std::min(BlockD, std::chrono::duration<double>(T2 - T1).count());
  }
  std::printf("%-10s %8.1f MB in (blocks only, preallocated),          compress %7.1f MB/s, decompress %7.1f MB/s\n",
              "lzrw1kh", MB, MB / BlockC, MB / BlockD);
  return 0;
}

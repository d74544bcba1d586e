// GIF decoding and encoding speed, as a process that does the whole job the
// peer tools do: read the file, decode every frame onto the screen (or
// encode), write the result. bench/gif.sh times it against giflib's gif2rgb,
// netpbm's giftopnm and pamtogif on the same files.
//   bench_gif decode FILE [REPEATS]   -> RGB of the composed screen to stdout
//   bench_gif encode PPM OUT.gif [REPEATS]
// Each mode also prints its best in-process time on stderr.
// bench-link: graphics
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/GIFDecoder.h"
#include "graphics/GIFWriter.h"

namespace {

std::vector<Byte> ReadAll(const char* Path) {
  std::vector<Byte> Bytes;
  if (std::FILE* F = std::fopen(Path, "rb")) {
    std::fseek(F, 0, SEEK_END);
    Bytes.resize(std::size_t(std::ftell(F)));
    std::fseek(F, 0, SEEK_SET);
    if (std::fread(Bytes.data(), 1, Bytes.size(), F) != Bytes.size()) Bytes.clear();
    std::fclose(F);
  }
  return Bytes;
}

double Seconds(std::chrono::steady_clock::time_point Since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Since).count();
}

int Decode(const char* Path, int Repeats) {
  double Best = 1e9, ParseBest = 1e9;
  for (int R = 0; R < Repeats; ++R) {
    const auto T0 = std::chrono::steady_clock::now();
    const std::vector<Byte> Bytes = ReadAll(Path);
    TGIFReader Reader;
    const auto T1 = std::chrono::steady_clock::now();
    if (!Reader.Parse(Bytes.data(), Bytes.size())) return 1;
    ParseBest = std::min(ParseBest, Seconds(T1));
    TGIFScreen Screen;
    Screen.Reset(Reader.ScreenWidth, Reader.ScreenHeight, Reader.AnyTransparent);
    for (auto& F : Reader.Frames) {
      Screen.Compose(*F);
      Screen.Dispose(*F);
    }
    // The composed screen as RGB, a row at a time (as gif2rgb writes it).
    std::vector<Byte> Row(std::size_t(Screen.Width()) * 3);
    const std::uint32_t* P = Screen.Image().data();
    for (int Y = 0; Y < Screen.Height(); ++Y) {
      Byte* O = Row.data();
      for (int X = 0; X < Screen.Width(); ++X, ++P) {
        *O++ = Byte(*P >> 16);
        *O++ = Byte(*P >> 8);
        *O++ = Byte(*P);
      }
      if (R == Repeats - 1) std::fwrite(Row.data(), 1, Row.size(), stdout);
    }
    Best = std::min(Best, Seconds(T0));
    if (R == 0)
      std::fprintf(stderr, "%zu frames %dx%d\n", Reader.Frames.size(), Reader.ScreenWidth, Reader.ScreenHeight);
  }
  std::fprintf(stderr, "in-process decode: %.4f s (parsing and LZW %.4f s)\n", Best, ParseBest);
  return 0;
}

int Encode(const char* PpmPath, const char* OutPath, int Repeats) {
  double Best = 1e9;
  for (int R = 0; R < Repeats; ++R) {
    const auto T0 = std::chrono::steady_clock::now();
    const std::vector<Byte> Ppm = ReadAll(PpmPath);
    int W = 0, H = 0, Max = 0, Skip = 0;
    if (std::sscanf(reinterpret_cast<const char*>(Ppm.data()), "P6 %d %d %d%n", &W, &H, &Max, &Skip) != 3) return 1;
    const Byte* P = Ppm.data() + Skip + 1;
    std::vector<std::uint32_t> Pixels(std::size_t(W) * H);
    for (auto& C : Pixels) {
      C = (P[0] << 16) | (P[1] << 8) | P[2];
      P += 3;
    }
    TGIFWriteFrame F;
    F.Width = W;
    F.Height = H;
    F.Pixels = Pixels.data();
    std::vector<Byte> Out;
    if (!EncodeGIF({F}, 0, true, Out)) return 2;
    std::FILE* File = std::fopen(OutPath, "wb");
    std::fwrite(Out.data(), 1, Out.size(), File);
    std::fclose(File);
    Best = std::min(Best, Seconds(T0));
  }
  std::fprintf(stderr, "in-process encode: %.4f s\n", Best);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "decode") == 0) return Decode(argv[2], argc > 3 ? std::atoi(argv[3]) : 1);
  if (argc >= 4 && std::strcmp(argv[1], "encode") == 0)
    return Encode(argv[2], argv[3], argc > 4 ? std::atoi(argv[4]) : 1);
  std::fprintf(stderr, "usage: bench_gif decode FILE [REPEATS] | encode PPM OUT.gif [REPEATS]\n");
  return 2;
}

// The image library's side of bench/formats.sh, one whole process per step,
// so that it is timed as the Debian tools are:
//   bench_formats photo <out.ppm> <width> <height> [RRGGBB]   makes a synthetic
//       photograph; with a colour, its light and shapes are a faint texture
//       over that colour, so that a screen poll can tell the photo by colour
//   bench_formats convert <in> <out> [none|packbits]  reads <in> with the library's
//       reader (LoadFromFile: the registry picks it by content and extension)
//       and writes <out> with the writer of its extension (TIFF compressed as
//       asked; JPEG with the integer DCT at quality 80 as cjpeg by default)
//   bench_formats decode <in>   reads <in> and writes it as PPM to standard
//       output (a file or a pipe), as djpeg and the netpbm tools do
// It links no widget library: a program that only reads and writes images
// starts without it.
// bench-link: imaging
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include <unistd.h>

#include "imaging/FormatSupport.h"
#include "imaging/PGFileFormats.h"
#include "imaging/PixelGraphic.h"

namespace {

// Smooth light over a few shapes with fine grain: compresses like a photograph.
// Tint (0xRRGGBB, or -1 for none) becomes the base colour, the scene a
// texture of a fifth of its contrast over it.
int MakePhoto(const char* Path, int W, int H, long Tint) {
  FILE* F = std::fopen(Path, "wb");
  if (!F) return 1;
  std::fprintf(F, "P6\n%d %d\n255\n", W, H);
  std::vector<unsigned char> Row(size_t(W) * 3);
  uint32_t Seed = 12345;
  for (int Y = 0; Y < H; ++Y) {
    for (int X = 0; X < W; ++X) {
      Seed = Seed * 1664525u + 1013904223u;
      const double Grain = double(Seed >> 28) - 8;
      const double U = double(X) / W, V = double(Y) / H;
      const double Light = 0.5 + 0.5 * std::sin(6 * U + 2 * std::cos(5 * V));
      const bool Disc = (U - 0.6) * (U - 0.6) + (V - 0.4) * (V - 0.4) < 0.04;
      double R = Disc ? 200 * Light + 40 : 120 * Light + 60 * V;
      double G = Disc ? 80 * Light : 150 * Light + 50 * U;
      double B = Disc ? 60 : 90 + 120 * V * Light;
      if (Tint >= 0) {
        R = double((Tint >> 16) & 255) + (R - 128) / 5;
        G = double((Tint >> 8) & 255) + (G - 128) / 5;
        B = double(Tint & 255) + (B - 128) / 5;
      }
      Row[3 * X] = (unsigned char)std::clamp(R + Grain, 0.0, 255.0);
      Row[3 * X + 1] = (unsigned char)std::clamp(G + Grain, 0.0, 255.0);
      Row[3 * X + 2] = (unsigned char)std::clamp(B + Grain, 0.0, 255.0);
    }
    std::fwrite(Row.data(), 1, Row.size(), F);
  }
  std::fclose(F);
  return 0;
}

}  // namespace

int Convert(const std::string& In, const std::string& Out, const std::string& Compression) {
  InitPGraphicUnit();
  PGJPGWriteDCTMethod = 0;  // the integer DCT, as cjpeg uses by default
  PGJPGQuality = 80;
  PGJPGReadDCTMethod = 0;   // djpeg's default
  PGPxMBinary = true;
  PGPNGWriteGamma = false;
  PGTIFCompression = Compression == "packbits" ? 32773 : 1;
  try {
    TPixelGraphic Image;
    Image.SetSaveConfirmation(0);
    Image.LoadFromFile(In);
    Image.SaveToFile(Out);
  } catch (const std::exception& E) {
    std::fprintf(stderr, "bench_formats: %s\n", E.what());
    return 1;
  }
  return 0;
}

// Standard output as the writers see it: written in order, from its start,
// whether it is a file, a pipe or a terminal (the peers write the same way).
class TStdoutStream : public TStream {
 public:
  std::int64_t Read(void*, std::int64_t) override { return 0; }
  std::int64_t Write(const void* Buffer, std::int64_t Count) override {
    std::int64_t Done = 0;
    while (Done < Count) {
      const ssize_t N = ::write(1, static_cast<const char*>(Buffer) + Done, std::size_t(Count - Done));
      if (N <= 0) break;
      Done += N;
    }
    FPosition += Done;
    return Done;
  }
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override {
    const bool Here = (Origin == soCurrent && Offset == 0) || (Origin == soBeginning && Offset == FPosition);
    if (!Here) throw EWriteError("Standard output cannot seek");
    return FPosition;
  }
  std::int64_t Size() override { return FPosition; }

 private:
  std::int64_t FPosition = 0;
};

// Reads In and writes it as PPM to standard output.
int Decode(const std::string& In) {
  InitPGraphicUnit();
  PGJPGReadDCTMethod = 0;
  PGPxMBinary = true;
  try {
    TPixelGraphic Image;
    Image.LoadFromFile(In);
    TStdoutStream Out;
    Image.SaveToStreamAs(&Out, ".ppm");
  } catch (const std::exception& E) {
    std::fprintf(stderr, "bench_formats: %s\n", E.what());
    return 1;
  }
  return 0;
}

int main(int argc, char** argv) {
  if ((argc == 5 || argc == 6) && std::string(argv[1]) == "photo")
    return MakePhoto(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), argc == 6 ? std::strtol(argv[5], nullptr, 16) : -1);
  if (argc == 3 && std::string(argv[1]) == "decode") return Decode(argv[2]);
  if (argc >= 4 && std::string(argv[1]) == "convert") return Convert(argv[2], argv[3], argc > 4 ? argv[4] : "none");
  std::fprintf(stderr, "usage: bench_formats photo <out.ppm> <w> <h> [RRGGBB] | convert <in> <out> [none|packbits] | decode <in>\n");
  return 2;
}

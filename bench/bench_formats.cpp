// The image library's side of bench/formats.sh, one whole process per step,
// so that it is timed as the Debian tools are:
//   bench_formats photo <out.ppm> <width> <height>   makes a synthetic photograph
//   bench_formats convert <in> <out> [none|packbits]  reads <in> with the library's
//       reader (LoadFromFile: the registry picks it by content and extension)
//       and writes <out> with the writer of its extension (TIFF compressed as
//       asked; JPEG with the integer DCT at quality 80 as cjpeg by default)
// It links no widget library: a program that only reads and writes images
// starts without it.
// bench-link: imaging
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "imaging/FormatSupport.h"
#include "imaging/PGFileFormats.h"
#include "imaging/PixelGraphic.h"

namespace {

// Smooth light over a few shapes with fine grain: compresses like a photograph.
int MakePhoto(const char* Path, int W, int H) {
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
      const double R = Disc ? 200 * Light + 40 : 120 * Light + 60 * V;
      const double G = Disc ? 80 * Light : 150 * Light + 50 * U;
      const double B = Disc ? 60 : 90 + 120 * V * Light;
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

int Decode(const std::string& In) {
  InitPGraphicUnit();
  PGJPGReadDCTMethod = 0;
  PGPxMBinary = true;
  try {
    TPixelGraphic Image;
    Image.LoadFromFile(In);
    TFileStream Out("/dev/stdout", fmCreate);
    Image.SaveToStreamAs(&Out, ".ppm");
  } catch (const std::exception& E) {
    std::fprintf(stderr, "bench_formats: %s\n", E.what());
    return 1;
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "photo") return MakePhoto(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
  if (argc == 3 && std::string(argv[1]) == "decode") return Decode(argv[2]);
  if (argc >= 4 && std::string(argv[1]) == "convert") return Convert(argv[2], argv[3], argc > 4 ? argv[4] : "none");
  std::fprintf(stderr, "usage: bench_formats photo <out.ppm> <w> <h> | convert <in> <out> [none|packbits] | decode <in>\n");
  return 2;
}

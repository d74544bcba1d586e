// Decodes and encodes one picture with the image library's JPEG, PNG and
// TIFF readers and writers and prints the best time of each, in seconds.
//   bench_formats photo <out.ppm> <width> <height>   makes a synthetic photograph
//   bench_formats <photo.jpg> <photo.png> <photo.tif> [repeats]
// bench/formats.sh makes a 12-megapixel picture, runs this beside djpeg/cjpeg,
// pngtopam/pnmtopng and tiffcp on the same files and prints the ratios.
// bench-link: imaging
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "imaging/JPGFormat.h"
#include "imaging/PNGFormat.h"
#include "imaging/TIFFormat.h"

namespace {

double Best(int Repeats, const std::function<void()>& Body) {
  double Result = 1e30;
  for (int I = 0; I < Repeats; ++I) {
    const auto T0 = std::chrono::steady_clock::now();
    Body();
    Result = std::min(Result, std::chrono::duration<double>(std::chrono::steady_clock::now() - T0).count());
  }
  return Result;
}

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

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "photo") return MakePhoto(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
  if (argc < 4) {
    std::fprintf(stderr, "usage: bench_formats <photo.jpg> <photo.png> <photo.tif> [repeats]\n");
    return 2;
  }
  const int Repeats = argc > 4 ? std::atoi(argv[4]) : 3;
  struct {
    const char* Name;
    const char* File;
    void (*Read)(TStream*, TPixelGraphic*, int, TObject*);
    void (*Write)(TStream*, TPixelGraphic*, TObject*);
  } Formats[] = {{"jpeg", argv[1], JPGRead, JPGWrite}, {"png", argv[2], PNGRead, PNGWrite},
                 {"tiff", argv[3], TIFRead, TIFWrite}};
  PGJPGWriteDCTMethod = 0;  // the integer DCT, as cjpeg uses by default
  PGPNGWriteGamma = false;
  for (const auto& F : Formats) {
    TMemoryStream Data;
    Data.LoadFromFile(F.File);
    TPixelGraphic Image;
    const double Decode = Best(Repeats, [&] {
      Data.SetPosition(0);
      F.Read(&Data, &Image, 0, nullptr);
    });
    const std::string Out = std::string(F.File) + ".ours";
    const double Encode = Best(Repeats, [&] {
      TFileStream S(Out, fmCreate);
      F.Write(&S, &Image, nullptr);
    });
    std::printf("%s_decode %.4f\n%s_encode %.4f\n", F.Name, Decode, F.Name, Encode);
  }
  return 0;
}

// setupart: draws the setup window's pictures.
//
//   setupart <folder>
//
// writes background.gif (the wizard's background, 410 x 303, at most 256
// colours), uninstall.bmp (the uninstall panel's background, 594 x 292, 16
// colours) and small.bmp (the uninstall panel's small picture, 48 x 48).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "graphics/GIFWriter.h"

namespace {

struct TRgb {
  double R, G, B;
};

TRgb Mix(TRgb A, TRgb B, double T) { return {A.R + (B.R - A.R) * T, A.G + (B.G - A.G) * T, A.B + (B.B - A.B) * T}; }

std::uint32_t Pack(TRgb C) {
  auto Q = [](double V) { return std::uint32_t(std::lround(std::fmax(0, std::fmin(255, V)))); };
  return Q(C.R) << 16 | Q(C.G) << 8 | Q(C.B);
}

bool WriteFile(const std::string& Name, const std::vector<std::uint8_t>& Bytes) {
  std::FILE* F = std::fopen(Name.c_str(), "wb");
  if (!F) return false;
  const bool Ok = std::fwrite(Bytes.data(), 1, Bytes.size(), F) == Bytes.size();
  return std::fclose(F) == 0 && Ok;
}

void Put16(std::vector<std::uint8_t>& B, unsigned V) {
  B.push_back(std::uint8_t(V));
  B.push_back(std::uint8_t(V >> 8));
}
void Put32(std::vector<std::uint8_t>& B, std::uint32_t V) {
  Put16(B, V & 0xFFFF);
  Put16(B, V >> 16);
}

// A BMP file with the 40-byte info header; Rows are bottom-up, padded.
std::vector<std::uint8_t> Bmp(int W, int H, int Bits, const std::vector<std::uint32_t>& Palette,
                              const std::vector<std::uint8_t>& Rows) {
  std::vector<std::uint8_t> B;
  const std::uint32_t Offset = 14 + 40 + 4 * std::uint32_t(Palette.size());
  B.push_back('B');
  B.push_back('M');
  Put32(B, Offset + std::uint32_t(Rows.size()));
  Put32(B, 0);
  Put32(B, Offset);
  Put32(B, 40);
  Put32(B, std::uint32_t(W));
  Put32(B, std::uint32_t(H));
  Put16(B, 1);
  Put16(B, unsigned(Bits));
  Put32(B, 0);
  Put32(B, std::uint32_t(Rows.size()));
  Put32(B, 2835);
  Put32(B, 2835);
  Put32(B, std::uint32_t(Palette.size()));
  Put32(B, 0);
  for (std::uint32_t C : Palette) Put32(B, C);  // 0x00RRGGBB is B, G, R, 0 in the file
  B.insert(B.end(), Rows.begin(), Rows.end());
  return B;
}

// The wizard's background: a light sky with soft rings of light, and a
// tilted photograph at the lower left. Each pixel is one of 128 steps of the
// sky, lightened or not, so the picture keeps within 256 colours.
std::vector<std::uint32_t> DrawBackground(int W, int H) {
  const TRgb Top{250, 252, 255}, Bottom{176, 206, 238};
  const TRgb Frame{255, 255, 255}, Hill{104, 160, 112}, Sky{150, 196, 236}, Sun{255, 196, 80};
  std::vector<std::uint32_t> P(std::size_t(W) * H);
  struct TRing {
    double X, Y, R;
  };
  const TRing Rings[] = {{330, 60, 70}, {60, 40, 38}, {250, 250, 52}, {380, 200, 30}};
  const double Angle = -0.18, Cx = 78, Cy = 250, Hw = 54, Hh = 40;
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      const double T = std::floor((double(Y) / H * 0.8 + double(X) / W * 0.2) * 119) / 119;
      TRgb C = Mix(Top, Bottom, T);
      for (const auto& R : Rings) {
        const double D = std::hypot(X - R.X, Y - R.Y);
        if (D < R.R && D > R.R - 6) C = Mix(C, {255, 255, 255}, 0.45);
      }
      // The photograph, in its own turned coordinates.
      const double U = std::cos(Angle) * (X - Cx) + std::sin(Angle) * (Y - Cy);
      const double V = -std::sin(Angle) * (X - Cx) + std::cos(Angle) * (Y - Cy);
      if (std::fabs(U) < Hw && std::fabs(V) < Hh) {
        if (std::fabs(U) > Hw - 5 || std::fabs(V) > Hh - 5) C = Frame;
        else if (V > 8 - 0.35 * U * std::sin(U / 9)) C = Hill;
        else if (std::hypot(U - 22, V + 16) < 9) C = Sun;
        else C = Sky;
      }
      P[std::size_t(Y) * W + X] = Pack(C);
    }
  return P;
}

// The uninstall panel's background: a deep violet night, dithered into 16
// colours with a 4 x 4 ordered pattern, with a few stars.
std::vector<std::uint8_t> DrawUninstall(int W, int H, std::vector<std::uint32_t>& Palette) {
  const TRgb Dark{8, 4, 24}, Light{70, 30, 110};
  Palette.clear();
  for (int I = 0; I < 15; ++I) Palette.push_back(Pack(Mix(Dark, Light, I / 14.0)));
  Palette.push_back(Pack({255, 255, 220}));  // stars
  static const int Bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  const int Stride = ((W * 4 + 31) / 32) * 4;
  std::vector<std::uint8_t> Rows(std::size_t(Stride) * H, 0);
  std::uint32_t Seed = 12345;
  auto Next = [&Seed] {
    Seed = Seed * 1103515245u + 12345u;
    return (Seed >> 16) & 0x7FFF;
  };
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      const double T = (double(H - 1 - Y) / H) * 0.85 + std::fabs(double(X) / W - 0.5) * 0.3;
      double Level = T * 14 + (Bayer[Y & 3][X & 3] + 0.5) / 16 - 0.5;
      int Index = int(std::lround(std::fmax(0, std::fmin(14, Level))));
      if (Next() % 700 == 0) Index = 15;
      const int Row = H - 1 - Y;  // bottom-up
      std::uint8_t& B = Rows[std::size_t(Row) * Stride + X / 2];
      B |= std::uint8_t(X % 2 ? Index : Index << 4);
    }
  return Rows;
}

// The small picture: a photograph with a red cross over it, 24 bits.
std::vector<std::uint8_t> DrawSmall(int W, int H) {
  const int Stride = ((W * 24 + 31) / 32) * 4;
  std::vector<std::uint8_t> Rows(std::size_t(Stride) * H, 0);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      TRgb C{40, 16, 70};
      const bool Inside = X >= 6 && X < 42 && Y >= 10 && Y < 38;
      if (Inside) {
        if (X < 9 || X >= 39 || Y < 13 || Y >= 35) C = {255, 255, 255};
        else if (Y > 26 - (X % 11) / 3) C = {104, 160, 112};
        else if (std::hypot(X - 32, Y - 18) < 4) C = {255, 196, 80};
        else C = {150, 196, 236};
      }
      const int D1 = X - Y, D2 = X + Y - (W - 1);
      if ((std::abs(D1) <= 2 || std::abs(D2) <= 2) && X > 4 && X < W - 4) C = {230, 30, 40};
      const int Row = H - 1 - Y;
      std::uint8_t* P = &Rows[std::size_t(Row) * Stride + std::size_t(X) * 3];
      const std::uint32_t V = Pack(C);
      P[0] = std::uint8_t(V);
      P[1] = std::uint8_t(V >> 8);
      P[2] = std::uint8_t(V >> 16);
    }
  return Rows;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: setupart <folder>\n");
    return 2;
  }
  const std::string Dir = argv[1];
  const int W = 410, H = 303;
  const std::vector<std::uint32_t> Pixels = DrawBackground(W, H);
  TGIFWriteFrame Frame;
  Frame.Width = W;
  Frame.Height = H;
  Frame.Pixels = Pixels.data();
  std::vector<Byte> Gif;
  if (!EncodeGIF({Frame}, 0, true, Gif)) {
    std::fprintf(stderr, "setupart: the background has too many colours\n");
    return 1;
  }
  std::vector<std::uint32_t> Palette;
  const std::vector<std::uint8_t> Night = DrawUninstall(594, 292, Palette);
  const std::vector<std::uint8_t> Small = DrawSmall(48, 48);
  if (!WriteFile(Dir + "/background.gif", Gif) || !WriteFile(Dir + "/uninstall.bmp", Bmp(594, 292, 4, Palette, Night)) ||
      !WriteFile(Dir + "/small.bmp", Bmp(48, 48, 24, {}, Small))) {
    std::fprintf(stderr, "setupart: cannot write into %s\n", Dir.c_str());
    return 1;
  }
  return 0;
}

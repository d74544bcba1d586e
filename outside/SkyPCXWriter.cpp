#include "outside/SkyPCXWriter.h"

#include <vector>

namespace {

// Runs of at most 63 equal bytes; a single byte of 192 or more needs a run
// of one so it is not taken for a count.
void EncodeLine(const std::vector<Byte>& Line, std::vector<Byte>& Out) {
  for (size_t I = 0; I < Line.size();) {
    size_t N = 1;
    while (I + N < Line.size() && N < 63 && Line[I + N] == Line[I]) ++N;
    if (N > 1 || Line[I] >= 192) Out.push_back(Byte(0xC0 | N));
    Out.push_back(Line[I]);
    I += N;
  }
}

// Palette entry I; a missing one is black for 0 and white for any other, as
// a fresh 1-bit picture's are.
TColor Entry(TPixelGraphic* Image, int I) {
  return I < Image->PaletteCount() ? Image->GetPaletteEntry(I) : (I ? clWhite : clBlack);
}

bool Brighter(TPixelGraphic* Image, int A, int B) {
  return ColorIntensity(Entry(Image, A), false) > ColorIntensity(Entry(Image, B), false);
}

}  // namespace

void WritePCX(TStream* Stream, TPixelGraphic* Image) {
  const int W = Image->Width(), H = Image->Height();
  const TPGPixelFormat F = Image->PixelFormat();
  int Bits, Planes;
  switch (F) {
    case pgf1Bit: Bits = 1; Planes = 1; break;
    case pgf4Bit: Bits = 1; Planes = 4; break;
    case pgf8Bit: Bits = 8; Planes = 1; break;
    default: Bits = 8; Planes = 3;
  }
  // Bytes per plane line, even as the format asks.
  int64_t PerPlane = Bits == 1 ? (int64_t(W) + 7) / 8 : W;
  PerPlane += PerPlane % 2;
  // The header holds the last column, the last row and the bytes per plane
  // line in 16 bits each: anything larger would be written wrapped.
  if (W < 1 || H < 1 || W > 65535 || H > 65535 || PerPlane > 65535)
    throw EPixelGraphic("PCX: " + GetPGString1(27, "Image"));
  Byte Header[128] = {};
  Header[0] = 0x0A;
  Header[1] = 5;
  Header[2] = 1;
  Header[3] = Byte(Bits);
  auto Put16 = [&](int At, int V) {
    Header[At] = Byte(V & 0xFF);
    Header[At + 1] = Byte((V >> 8) & 0xFF);
  };
  Put16(8, W - 1);
  Put16(10, H - 1);
  Put16(12, 72);
  Put16(14, 72);
  // A 1-bit file holds the brighter of the two colours in its set bits:
  // readers that ignore the header palette see black and white the right
  // way round, and those that honour it see the picture's own colours.
  const bool Swap = F == pgf1Bit && Brighter(Image, 0, 1);
  auto PutEntry = [&](int Slot, int Index) {
    const TColor C = Entry(Image, Index);
    Header[16 + 3 * Slot] = GetRValue(C);
    Header[17 + 3 * Slot] = GetGValue(C);
    Header[18 + 3 * Slot] = GetBValue(C);
  };
  if (F == pgf1Bit) {
    PutEntry(0, Swap ? 1 : 0);
    PutEntry(1, Swap ? 0 : 1);
  } else if (F == pgf4Bit) {
    for (int I = 0; I < Image->PaletteCount() && I < 16; ++I) PutEntry(I, I);
  }
  Header[65] = Byte(Planes);
  Put16(66, int(PerPlane));
  Put16(68, 1);
  Stream->WriteBuffer(Header, 128);

  std::vector<Byte> Line(size_t(PerPlane) * Planes), Out;
  for (int Y = 0; Y < H; ++Y) {
    std::fill(Line.begin(), Line.end(), Byte(0));
    const Byte* Row = Image->GetScanLine(Y);
    for (int X = 0; X < W; ++X) {
      switch (F) {
        case pgf1Bit:
          if ((Image->GetPixel(X, Y) != 0) != Swap) Line[size_t(X / 8)] |= Byte(0x80 >> (X % 8));
          break;
        case pgf4Bit: {
          const uint32_t V = Image->GetPixel(X, Y);
          for (int K = 0; K < 4; ++K)
            if (V & (1u << K)) Line[size_t(K * PerPlane + X / 8)] |= Byte(0x80 >> (X % 8));
          break;
        }
        case pgf8Bit:
          Line[size_t(X)] = Row[X];
          break;
        default:
          Line[size_t(X)] = Row[3 * X + 2];
          Line[size_t(PerPlane + X)] = Row[3 * X + 1];
          Line[size_t(2 * PerPlane + X)] = Row[3 * X];
      }
    }
    Out.clear();
    // Each plane line is encoded on its own: runs never cross planes.
    for (int K = 0; K < Planes; ++K)
      EncodeLine(std::vector<Byte>(Line.begin() + K * PerPlane, Line.begin() + (K + 1) * PerPlane), Out);
    Stream->WriteBuffer(Out.data(), int64_t(Out.size()));
  }
  if (F == pgf8Bit) {
    Byte Palette[769] = {12};
    for (int I = 0; I < Image->PaletteCount() && I < 256; ++I) {
      const TColor C = Image->GetPaletteEntry(I);
      Palette[1 + 3 * I] = GetRValue(C);
      Palette[2 + 3 * I] = GetGValue(C);
      Palette[3 + 3 * I] = GetBValue(C);
    }
    Stream->WriteBuffer(Palette, 769);
  }
}

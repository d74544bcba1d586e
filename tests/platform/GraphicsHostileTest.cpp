// Small files that declare huge pictures: a BMP whose RLE8 data is a few
// bytes for 16384 x 16384 pixels, and WMF/EMF files embedding such a DIB.
// Each is refused or drawn within one picture's memory budget; the part of
// an embedded DIB the player decodes draws as the whole picture would.
#include <gtest/gtest.h>

#include <functional>

#include "platform/graphics/Graphics.h"
#include "tests/support/PeakHeap.h"
#include "tests/support/WmfBytes.h"

namespace {

using wmfbytes::Bytes;
using wmfbytes::Put16;
using wmfbytes::Put32;

constexpr std::int64_t Limit = 64 << 20;  // what any one of these files may cost

// A packed DIB with a 40-byte header; Palette as 0x00RRGGBB.
Bytes Dib(int Width, int Height, int Bits, std::uint32_t Compression, const std::vector<std::uint32_t>& Palette,
          const Bytes& Pixels) {
  Bytes D;
  Put32(D, 40);
  Put32(D, std::uint32_t(Width));
  Put32(D, std::uint32_t(Height));
  Put16(D, 1);
  Put16(D, unsigned(Bits));
  Put32(D, Compression);
  Put32(D, std::uint32_t(Pixels.size()));
  Put32(D, 0);
  Put32(D, 0);
  Put32(D, std::uint32_t(Palette.size()));
  Put32(D, 0);
  for (std::uint32_t C : Palette) {
    D.push_back(Byte(C));
    D.push_back(Byte(C >> 8));
    D.push_back(Byte(C >> 16));
    D.push_back(0);
  }
  D.insert(D.end(), Pixels.begin(), Pixels.end());
  return D;
}

Bytes Bmp(const Bytes& PackedDib, std::size_t PaletteCount) {
  Bytes F = {'B', 'M'};
  Put32(F, std::uint32_t(14 + PackedDib.size()));
  Put32(F, 0);
  Put32(F, std::uint32_t(14 + 40 + 4 * PaletteCount));
  F.insert(F.end(), PackedDib.begin(), PackedDib.end());
  return F;
}

// 16384 x 16384 RLE8 in four bytes of data (end of line, end of bitmap):
// every pixel index 0, which is blue.
Bytes HugeRle8() { return Dib(16384, 16384, 8, 1, {0x0000FF, 0xFFFFFF}, {0, 0, 0, 1}); }
// 655364 x 172 RLE4: a run of 4 pixels of index 1 (red), then the end.
Bytes WideRle4() { return Dib(655364, 172, 4, 2, {0xFF0000, 0xFF0000}, {4, 0x11, 0, 1}); }

// A placeable WMF of Box x Box units at 96 per inch holding one
// StretchDIBits record (source rectangle to destination rectangle).
Bytes WmfWith(const Bytes& D, int Box, int SX, int SY, int SW, int SH, int DX, int DY, int DW, int DH) {
  Bytes R;
  std::vector<int> Words = {0x0020, 0x00CC, 0, SH, SW, SY, SX, DH, DW, DY, DX};  // SRCCOPY, colours
  Put32(R, std::uint32_t(3 + Words.size() + (D.size() + 1) / 2));
  Put16(R, 0x0F43);
  for (int W : Words) Put16(R, unsigned(W) & 0xFFFF);
  R.insert(R.end(), D.begin(), D.end());
  if (D.size() & 1) R.push_back(0);
  Put32(R, 3);
  Put16(R, 0);  // end of file
  return wmfbytes::PlaceableWMF(R, unsigned(Box), unsigned(Box), 0);
}

// An EMF of Box x Box reference pixels holding one StretchDIBits record,
// header and pixels of the DIB apart as EMF keeps them.
Bytes EmfWith(const Bytes& D, int Box, int SX, int SY, int SW, int SH, int DX, int DY, int DW, int DH) {
  const std::size_t HeaderBytes = 40 + 4 * ((D[32] | (D[33] << 8)));  // info header and colour table
  Bytes Bmi(D.begin(), D.begin() + std::ptrdiff_t(HeaderBytes)), Bits(D.begin() + std::ptrdiff_t(HeaderBytes), D.end());
  while (Bits.size() % 4) Bits.push_back(0);
  Bytes Rec;
  Put32(Rec, 81);
  Put32(Rec, std::uint32_t(80 + Bmi.size() + Bits.size()));
  for (int V : {0, 0, Box, Box}) Put32(Rec, std::uint32_t(V));  // bounds
  for (int V : {DX, DY, SX, SY, SW, SH}) Put32(Rec, std::uint32_t(V));
  Put32(Rec, 80);
  Put32(Rec, std::uint32_t(Bmi.size()));
  Put32(Rec, std::uint32_t(80 + Bmi.size()));
  Put32(Rec, std::uint32_t(Bits.size()));
  Put32(Rec, 0);           // colours
  Put32(Rec, 0x00CC0020);  // SRCCOPY
  Put32(Rec, std::uint32_t(DW));
  Put32(Rec, std::uint32_t(DH));
  Rec.insert(Rec.end(), Bmi.begin(), Bmi.end());
  Rec.insert(Rec.end(), Bits.begin(), Bits.end());
  for (std::uint32_t V : {14u, 20u, 0u, 0u, 20u}) Put32(Rec, V);  // end of file
  Bytes H;
  Put32(H, 1);
  Put32(H, 88);
  for (int V : {0, 0, Box - 1, Box - 1}) Put32(H, std::uint32_t(V));  // bounds
  const int Frame = int(Box * 2540 / 96.0 + 0.5);                     // 0.01 mm at 96 per inch
  for (int V : {0, 0, Frame, Frame}) Put32(H, std::uint32_t(V));
  Put32(H, 0x464D4520);
  Put32(H, 0x10000);
  Put32(H, std::uint32_t(88 + Rec.size()));
  Put32(H, 2);
  Put16(H, 0);
  Put16(H, 0);
  Put32(H, 0);
  Put32(H, 0);
  Put32(H, 0);
  Put32(H, 960);  // reference device: 96 pixels per inch
  Put32(H, 960);
  Put32(H, 254);
  Put32(H, 254);
  H.insert(H.end(), Rec.begin(), Rec.end());
  return H;
}

using TMaker = Bytes (*)(const Bytes&, int, int, int, int, int, int, int, int, int);

// Plays a metafile onto a fresh W x H bitmap filled white.
void Play(const Bytes& File, TBitmap& Target, int W, int H) {
  TReadOnlyMemoryStream S(File.data(), std::int64_t(File.size()));
  TMetafile M;
  M.LoadFromStream(&S);
  Target.SetSize(W, H);
  Target.Canvas()->Brush()->SetColor(clWhite);
  Target.Canvas()->FillRect(Rect(0, 0, W, H));
  Target.Canvas()->StretchDraw(Rect(0, 0, W, H), &M);
}

TEST(HostilePictures, BitmapOverTheBudgetIsRefusedBeforeAllocating) {
  const Bytes Packed = HugeRle8();
  const Bytes File = Bmp(Packed, 2);
  ASSERT_EQ(File.size(), 66u);
  for (int Whole = 0; Whole < 2; ++Whole) {
    SCOPED_TRACE(Whole ? "BMP file" : "packed DIB");
    std::string Message;
    const std::int64_t Peak = PeakHeapDuring([&] {
      TBitmap B;
      try {
        if (Whole) {
          TReadOnlyMemoryStream S(File.data(), std::int64_t(File.size()));
          B.LoadFromStream(&S);
        } else {
          B.LoadFromDIB(Packed.data(), Packed.size());
        }
      } catch (const EInvalidGraphic& E) {
        Message = E.Message();
      }
    });
    EXPECT_NE(Message.find("16384 x 16384 pixels are too many"), std::string::npos) << Message;
    EXPECT_NE(Message.find("1024 MB"), std::string::npos) << Message;
    EXPECT_LT(Peak, Limit);
  }
}

TEST(HostilePictures, MostlyEmptyRunLengthPictureWithinTheBudgetLoads) {
  // 3000 x 2000 from a dozen bytes: a delta up to row 1500, a run of 5 red.
  const Bytes File = Bmp(Dib(3000, 2000, 8, 1, {0x000000, 0xFF0000}, {0, 2, 200, 255, 0, 2, 0, 255, 0, 2, 0, 255,
                                                                   0, 2, 0, 255, 0, 2, 0, 24, 5, 1, 0, 1}),
                         2);
  TBitmap B;
  const std::int64_t Peak = PeakHeapDuring([&] {
    TReadOnlyMemoryStream S(File.data(), std::int64_t(File.size()));
    B.LoadFromStream(&S);
  });
  EXPECT_LT(Peak, Limit);
  if (Peak >= 0) {  // the pixels were counted
    EXPECT_GE(Peak, 3000 * 2000);
  }
  ASSERT_EQ(B.Width(), 3000);
  ASSERT_EQ(B.Height(), 2000);
  // Row 1044 from the bottom is row 955 from the top.
  EXPECT_EQ(B.Canvas()->Pixels(200, 2000 - 1 - 1044), clRed);
  EXPECT_EQ(B.Canvas()->Pixels(204, 2000 - 1 - 1044), clRed);
  EXPECT_EQ(B.Canvas()->Pixels(205, 2000 - 1 - 1044), clBlack);
}

TEST(HostilePictures, MetafilesDrawHugeEmbeddedPicturesWithinTheBudget) {
  const struct {
    const char* Name;
    TMaker Make;
    Bytes Picture;
    TColor Expected;  // at the centre of the drawing
  } Cases[] = {
      {"WMF, RLE8 16384 x 16384", WmfWith, HugeRle8(), clBlue},
      {"EMF, RLE8 16384 x 16384", EmfWith, HugeRle8(), clBlue},
      {"WMF, RLE4 655364 x 172", WmfWith, WideRle4(), clRed},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Source rectangle 0 x 0: all of it, onto the whole 100 x 100 box.
    const Bytes File = C.Make(C.Picture, 100, 0, 0, 0, 0, 0, 0, 100, 100);
    TBitmap Target;
    const std::int64_t Peak = PeakHeapDuring([&] { Play(File, Target, 48, 32); });
    EXPECT_LT(Peak, Limit);
    EXPECT_EQ(Target.Canvas()->Pixels(24, 16), C.Expected);
  }
}

// A small picture whose every pixel can be told: Colour(X, Y) with Y from the top.
struct TSmall {
  const char* Name;
  Bytes Packed;
  std::function<TColor(int, int)> Colour;
};

constexpr int SW = 64, SH = 48;

std::vector<TSmall> SmallPictures() {
  std::vector<TSmall> P;
  {
    Bytes Px;
    for (int Y = SH - 1; Y >= 0; --Y) {  // bottom row first
      for (int X = 0; X < SW; ++X) {
        Px.push_back(Byte(X * 4));  // blue
        Px.push_back(Byte(Y * 5));  // green
        Px.push_back(Byte(X + Y));  // red
      }
    }
    P.push_back({"24 bits", Dib(SW, SH, 24, 0, {}, Px), [](int X, int Y) { return RGB(X + Y, Y * 5, X * 4); }});
  }
  const std::vector<std::uint32_t> Four = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00};
  auto Quad = [Four](int I) { std::uint32_t C = Four[std::size_t(I)]; return RGB((C >> 16) & 0xFF, (C >> 8) & 0xFF, C & 0xFF); };
  {
    // RLE8: runs of 8 pixels, index (row from the bottom + X / 8) mod 4.
    Bytes Px;
    for (int B = 0; B < SH; ++B) {
      for (int K = 0; K < SW / 8; ++K) {
        Px.push_back(8);
        Px.push_back(Byte((B + K) % 4));
      }
      Px.push_back(0);
      Px.push_back(0);
    }
    Px.push_back(0);
    Px.push_back(1);
    P.push_back({"RLE8", Dib(SW, SH, 8, 1, Four, Px), [Quad](int X, int Y) { return Quad((SH - 1 - Y + X / 8) % 4); }});
  }
  {
    Bytes Px;
    for (int B = 0; B < SH; ++B) {
      for (int K = 0; K < SW / 8; ++K) {
        const int I = (B + 2 * K) % 4;
        Px.push_back(8);
        Px.push_back(Byte(I * 17));
      }
      Px.push_back(0);
      Px.push_back(0);
    }
    Px.push_back(0);
    Px.push_back(1);
    P.push_back({"RLE4", Dib(SW, SH, 4, 2, Four, Px),
                 [Quad](int X, int Y) { return Quad((SH - 1 - Y + 2 * (X / 8)) % 4); }});
  }
  {
    // 1 bit: a checkerboard of 3 x 3 squares.
    Bytes Px;
    for (int B = 0; B < SH; ++B) {
      Bytes Row(8, 0);
      for (int X = 0; X < SW; ++X)
        if (((X / 3) + ((SH - 1 - B) / 3)) & 1) Row[std::size_t(X / 8)] |= Byte(0x80 >> (X % 8));
      Px.insert(Px.end(), Row.begin(), Row.end());
    }
    P.push_back({"1 bit", Dib(SW, SH, 1, 0, {0x000000, 0xFFFFFF}, Px),
                 [](int X, int Y) { return ((X / 3) + (Y / 3)) & 1 ? clWhite : clBlack; }});
  }
  return P;
}

TEST(HostilePictures, PartOfAnEmbeddedPictureDrawsAsTheWholeWould) {
  for (const TSmall& P : SmallPictures()) {
    for (TMaker Make : {WmfWith, EmfWith}) {
      SCOPED_TRACE(std::string(P.Name) + (Make == WmfWith ? " in WMF" : " in EMF"));
      TBitmap T;
      // One to one: every pixel as it is.
      Play(Make(P.Packed, 100, 0, 0, SW, SH, 0, 0, SW, SH), T, 100, 100);
      for (int Y = 0; Y < SH; ++Y)
        for (int X = 0; X < SW; ++X) ASSERT_EQ(T.Canvas()->Pixels(X, Y), P.Colour(X, Y)) << X << "," << Y;
      EXPECT_EQ(T.Canvas()->Pixels(SW, 0), clWhite);
      // Half size: every other pixel.
      Play(Make(P.Packed, 100, 0, 0, SW, SH, 0, 0, SW / 2, SH / 2), T, 100, 100);
      for (int Y = 0; Y < SH / 2; ++Y)
        for (int X = 0; X < SW / 2; ++X)
          ASSERT_EQ(T.Canvas()->Pixels(X, Y), P.Colour(2 * X + 1, 2 * Y + 1)) << X << "," << Y;
      // Partly outside the target: the part inside is as it was.
      Play(Make(P.Packed, 100, 0, 0, SW, SH, -20, -10, SW, SH), T, 100, 100);
      for (int Y = 0; Y < SH - 10; ++Y)
        for (int X = 0; X < SW - 20; ++X)
          ASSERT_EQ(T.Canvas()->Pixels(X, Y), P.Colour(X + 20, Y + 10)) << X << "," << Y;
      // A source rectangle inside the picture, drawn at twice its size.
      Play(Make(P.Packed, 100, 8, 4, 16, 12, 10, 10, 32, 24), T, 100, 100);
      for (int Y = 0; Y < 24; ++Y)
        for (int X = 0; X < 32; ++X)
          ASSERT_EQ(T.Canvas()->Pixels(10 + X, 10 + Y), P.Colour(8 + X / 2, 4 + Y / 2)) << X << "," << Y;
    }
  }
}

}  // namespace

// TBitmap: BMP reading of every header size, depth and compression (crafted
// files and files made by netpbm/ImageMagick), malformed files, round trips,
// the canvas on a palette bitmap.
#include <gtest/gtest.h>

#include <QImage>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <fstream>
#include <sstream>

#include "platform/graphics/AreaReducer.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/GraphicsQt.h"
#include "support/ThreadLimit.h"

namespace {

using Bytes = std::vector<Byte>;

std::string Fixture(const std::string& Name) { return std::string(PIXMIRA_TEST_DATA) + "/platform/graphics/" + Name; }

void Put16(Bytes& B, unsigned V) { B.push_back(Byte(V)); B.push_back(Byte(V >> 8)); }
void Put32(Bytes& B, std::uint32_t V) { for (int I = 0; I < 4; ++I) B.push_back(Byte(V >> (8 * I))); }

// A BMP file written independently of the code under test.
struct TBmpSpec {
  std::uint32_t HeaderSize = 40;
  int Width = 0, Height = 0;  // Height < 0: top-down
  int Bits = 24;
  std::uint32_t Compression = 0;
  std::vector<std::uint32_t> Palette;  // 0x00RRGGBB
  std::vector<std::uint32_t> Masks;    // written after a 40-byte header, or inside a longer one
  Bytes Pixels;                        // as stored
  int Planes = 1;
  std::uint32_t ClrUsed = 0;
  std::int64_t SizeImage = -1;
};

Bytes MakeBmp(const TBmpSpec& S) {
  Bytes H;
  Put32(H, S.HeaderSize);
  if (S.HeaderSize == 12) {
    Put16(H, unsigned(S.Width));
    Put16(H, unsigned(S.Height));
    Put16(H, unsigned(S.Planes));
    Put16(H, unsigned(S.Bits));
  } else {
    Put32(H, std::uint32_t(S.Width));
    Put32(H, std::uint32_t(S.Height));
    Put16(H, unsigned(S.Planes));
    Put16(H, unsigned(S.Bits));
    Put32(H, S.Compression);
    Put32(H, std::uint32_t(S.SizeImage >= 0 ? S.SizeImage : std::int64_t(S.Pixels.size())));
    Put32(H, 2835);
    Put32(H, 2835);
    Put32(H, S.ClrUsed);
    Put32(H, 0);
    if (S.HeaderSize > 40) {
      for (std::size_t I = 0; I < 4; ++I) Put32(H, I < S.Masks.size() ? S.Masks[I] : 0);
      while (H.size() < S.HeaderSize) H.push_back(0);
      H.resize(S.HeaderSize);
    } else {
      for (std::uint32_t M : S.Masks) Put32(H, M);
    }
  }
  for (std::uint32_t C : S.Palette) {
    H.push_back(Byte(C));
    H.push_back(Byte(C >> 8));
    H.push_back(Byte(C >> 16));
    if (S.HeaderSize != 12) H.push_back(0);
  }
  Bytes F = {'B', 'M'};
  Put32(F, std::uint32_t(14 + H.size() + S.Pixels.size()));
  Put32(F, 0);
  Put32(F, std::uint32_t(14 + H.size()));
  F.insert(F.end(), H.begin(), H.end());
  F.insert(F.end(), S.Pixels.begin(), S.Pixels.end());
  return F;
}

void LoadBytes(TBitmap& B, const Bytes& F) {
  TReadOnlyMemoryStream S(F.data(), std::int64_t(F.size()));
  B.LoadFromStream(&S);
}

// Pixels as 0x00RRGGBB, rows from the top.
std::vector<std::uint32_t> PixelsOf(TBitmap& B) {
  std::vector<std::uint32_t> R;
  const QImage& I = B.Image();
  for (int Y = 0; Y < I.height(); ++Y)
    for (int X = 0; X < I.width(); ++X) R.push_back(I.pixel(X, Y) & 0xFFFFFF);
  return R;
}

// Reads a plain or raw PPM/PGM/PBM (the fixtures' sources).
std::vector<std::uint32_t> ReadPnm(const std::string& Path, int& W, int& H) {
  std::ifstream In(Path);
  std::string Magic;
  In >> Magic >> W >> H;
  int Max = 1;
  if (Magic != "P1") In >> Max;
  std::vector<std::uint32_t> R;
  for (int I = 0; I < W * H; ++I) {
    if (Magic == "P1") {
      int V;
      In >> V;
      R.push_back(V ? 0x000000 : 0xFFFFFF);
    } else {
      int Rr, G, Bb;
      In >> Rr >> G >> Bb;
      R.push_back(std::uint32_t(Rr * 255 / Max) << 16 | std::uint32_t(G * 255 / Max) << 8 | std::uint32_t(Bb * 255 / Max));
    }
  }
  return R;
}

// A 3 x 2 picture used by the crafted files.
const std::vector<std::uint32_t> Three = {0xFF0000, 0x00FF00, 0x0000FF,   // top row
                                          0x102030, 0xFFFFFF, 0x000000};  // bottom row

Bytes Rows24(const std::vector<std::uint32_t>& Px, int W, int H, bool TopDown) {
  Bytes R;
  for (int I = 0; I < H; ++I) {
    int Y = TopDown ? I : H - 1 - I;
    for (int X = 0; X < W; ++X) {
      std::uint32_t C = Px[std::size_t(Y * W + X)];
      R.push_back(Byte(C));
      R.push_back(Byte(C >> 8));
      R.push_back(Byte(C >> 16));
    }
    while (R.size() % 4) R.push_back(0);
  }
  return R;
}

}  // namespace

// ---------------------------------------------------------------------------

TEST(GraphicsBitmap, ReadsFixturesMadeByNetpbmAndImageMagick) {
  struct TCase {
    const char* File;
    const char* Source;
    TPixelFormat Format;
  } Cases[] = {
      {"rgb24-v3.bmp", "rgb.ppm", pf24bit},   {"rgb24-os2.bmp", "rgb.ppm", pf24bit},
      {"rgb24-im3.bmp", "rgb.ppm", pf24bit},  {"rgb24-v5.bmp", "rgb.ppm", pf24bit},
      {"rgb8.bmp", "rgb.ppm", pf8bit},        {"rgb32-v4.bmp", "rgb.ppm", pf32bit},
      {"pal4.bmp", "pal16.ppm", pf4bit},      {"pal4-os2.bmp", "pal16.ppm", pf4bit},
      {"pal8-rle.bmp", "pal16.ppm", pf8bit},  {"mono1.bmp", "mono.pbm", pf1bit},
      {"rgb565.bmp", "rgb565.ppm", pf24bit},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.File);
    int W, H;
    std::vector<std::uint32_t> Expected = ReadPnm(Fixture(C.Source), W, H);
    TBitmap B;
    B.LoadFromFile(Fixture(C.File));
    EXPECT_EQ(B.Width(), W);
    EXPECT_EQ(B.Height(), H);
    EXPECT_EQ(B.PixelFormat(), C.Format);
    EXPECT_EQ(PixelsOf(B), Expected);
  }
}

TEST(GraphicsBitmap, ReadsEveryHeaderSize) {
  for (std::uint32_t HS : {12u, 40u, 52u, 56u, 64u, 108u, 124u}) {
    SCOPED_TRACE(HS);
    TBmpSpec S;
    S.HeaderSize = HS;
    S.Width = 3;
    S.Height = 2;
    S.Pixels = Rows24(Three, 3, 2, false);
    TBitmap B;
    LoadBytes(B, MakeBmp(S));
    EXPECT_EQ(PixelsOf(B), Three);
  }
}

TEST(GraphicsBitmap, ReadsTopDownRows) {
  TBmpSpec S;
  S.Width = 3;
  S.Height = -2;
  S.Pixels = Rows24(Three, 3, 2, true);
  TBitmap B;
  LoadBytes(B, MakeBmp(S));
  EXPECT_EQ(B.Height(), 2);
  EXPECT_EQ(PixelsOf(B), Three);

  // A top-down palette picture: first stored row at the top.
  TBmpSpec P;
  P.Width = 2;
  P.Height = -2;
  P.Bits = 8;
  P.Palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
  P.Pixels = {1, 2, 0, 0, 3, 0, 0, 0};
  LoadBytes(B, MakeBmp(P));
  EXPECT_EQ(PixelsOf(B), (std::vector<std::uint32_t>{0xFF0000, 0x00FF00, 0x0000FF, 0x000000}));
}

TEST(GraphicsBitmap, ReadsBitFields) {
  // 16 bits, default 5-5-5: 31 reads as 255, 1 as 8, 0 as 0.
  TBmpSpec S;
  S.Width = 3;
  S.Height = 1;
  S.Bits = 16;
  Put16(S.Pixels, 31 << 10 | 1 << 5 | 0);
  Put16(S.Pixels, 0x7FFF);
  Put16(S.Pixels, 0);
  Put16(S.Pixels, 0);  // padding
  TBitmap B;
  LoadBytes(B, MakeBmp(S));
  EXPECT_EQ(PixelsOf(B), (std::vector<std::uint32_t>{0xFF0800, 0xFFFFFF, 0x000000}));

  // 5-6-5 masks after a 40-byte header and inside a 56-byte one.
  for (std::uint32_t HS : {40u, 56u}) {
    SCOPED_TRACE(HS);
    TBmpSpec M;
    M.HeaderSize = HS;
    M.Width = 2;
    M.Height = 1;
    M.Bits = 16;
    M.Compression = 3;
    M.Masks = {0xF800, 0x07E0, 0x001F};
    Put16(M.Pixels, 0xF800);
    Put16(M.Pixels, 0x07E0 | 0x001F);
    LoadBytes(B, MakeBmp(M));
    EXPECT_EQ(PixelsOf(B), (std::vector<std::uint32_t>{0xFF0000, 0x00FFFF}));
  }

  // 32 bits with unusual masks (red in the top byte).
  TBmpSpec W;
  W.Width = 1;
  W.Height = 1;
  W.Bits = 32;
  W.Compression = 3;
  W.Masks = {0xFF000000, 0x00FF0000, 0x0000FF00};
  Put32(W.Pixels, 0x11223344);
  LoadBytes(B, MakeBmp(W));
  EXPECT_EQ(PixelsOf(B), (std::vector<std::uint32_t>{0x112233}));
}

TEST(GraphicsBitmap, ReadsRunLengthEncoding) {
  // RLE8 4 x 3: a run, end of line, delta, literal, end of bitmap.
  TBmpSpec S;
  S.Width = 4;
  S.Height = 3;
  S.Bits = 8;
  S.Compression = 1;
  S.Palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
  S.Pixels = {4, 1, 0, 0,          // bottom row: 4 x red
              0, 2, 1, 1,          // delta: x + 1, y + 1 -> (1, top row)
              0, 3, 2, 3, 2, 0,    // literal 3 pixels (padded to even)
              0, 1};
  TBitmap B;
  LoadBytes(B, MakeBmp(S));
  EXPECT_EQ(PixelsOf(B), (std::vector<std::uint32_t>{0x000000, 0x00FF00, 0x0000FF, 0x00FF00,   // top
                                                     0x000000, 0x000000, 0x000000, 0x000000,   // middle
                                                     0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000}));

  // RLE4 5 x 1: an alternating run of 3, then a literal of 2 nibbles.
  TBmpSpec F;
  F.Width = 5;
  F.Height = 1;
  F.Bits = 4;
  F.Compression = 2;
  F.Palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
  F.Pixels = {3, 0x12, 0, 3, 0x30, 0x10, 0, 1};
  LoadBytes(B, MakeBmp(F));
  EXPECT_EQ(PixelsOf(B), (std::vector<std::uint32_t>{0xFF0000, 0x00FF00, 0xFF0000, 0x0000FF, 0x000000}));
}

TEST(GraphicsBitmap, MalformedFilesRaiseClearErrors) {
  TBmpSpec Good;
  Good.Width = 3;
  Good.Height = 2;
  Good.Pixels = Rows24(Three, 3, 2, false);
  Bytes GoodFile = MakeBmp(Good);

  struct TCase {
    const char* Name;
    Bytes File;
    const char* Message;
  };
  std::vector<TCase> Cases;
  Cases.push_back({"empty", {}, "ends early"});
  Cases.push_back({"no signature", Bytes(GoodFile.begin(), GoodFile.end()), "signature"});
  Cases.back().File[0] = 'X';
  Cases.push_back({"truncated header", Bytes(GoodFile.begin(), GoodFile.begin() + 30), "ends early"});
  Cases.push_back({"truncated pixels", Bytes(GoodFile.begin(), GoodFile.end() - 3), "ends early"});
  auto With = [&](auto Change) {
    TBmpSpec S = Good;
    Change(S);
    return MakeBmp(S);
  };
  Cases.push_back({"header size 20", With([](TBmpSpec& S) { S.HeaderSize = 20; }), "header size"});
  Cases.push_back({"planes 2", With([](TBmpSpec& S) { S.Planes = 2; }), "planes"});
  Cases.push_back({"bit count 7", With([](TBmpSpec& S) { S.Bits = 7; }), "bit count"});
  Cases.push_back({"RLE8 on 24 bits", With([](TBmpSpec& S) { S.Compression = 1; }), "compression"});
  Cases.push_back({"JPEG compression", With([](TBmpSpec& S) { S.Compression = 4; }), "compression"});
  Cases.push_back({"top-down RLE", With([](TBmpSpec& S) {
                     S.Bits = 8; S.Compression = 1; S.Height = -2; S.Palette = {0, 0xFFFFFF}; S.Pixels = {0, 1};
                   }), "compression"});
  Cases.push_back({"zero mask", With([](TBmpSpec& S) {
                     S.Bits = 16; S.Compression = 3; S.Masks = {0xF800, 0, 0x1F}; S.Pixels.assign(16, 0);
                   }), "mask"});
  Cases.push_back({"huge size", With([](TBmpSpec& S) { S.Width = 0x7FFFFFFF; S.Height = 0x7FFFFFFF; }), "too many"});
  Cases.push_back({"huge pixels, little data", With([](TBmpSpec& S) { S.Width = 10000; S.Height = 10000; }),
                   "ends early"});
  Cases.push_back({"negative width", With([](TBmpSpec& S) { S.Width = -3; }), "negative width"});
  Cases.push_back({"RLE literal past end", With([](TBmpSpec& S) {
                     S.Bits = 8; S.Compression = 1; S.Palette = {0, 0xFFFFFF}; S.Pixels = {0, 10, 1, 1, 1};
                   }), "RLE data is corrupt"});
  Cases.push_back({"RLE4 literal past end", With([](TBmpSpec& S) {
                     S.Bits = 4; S.Compression = 2; S.Palette = {0, 0xFFFFFF}; S.Pixels = {0, 9, 0x11, 0x11};
                   }), "RLE data is corrupt"});
  Cases.push_back({"RLE size beyond data", With([](TBmpSpec& S) {
                     S.Bits = 8; S.Compression = 1; S.Palette = {0, 0xFFFFFF}; S.Pixels = {0, 1}; S.SizeImage = 1000;
                   }), "ends early"});
  Cases.push_back({"palette past end", With([](TBmpSpec& S) {
                     S.Bits = 8; S.Palette = {0}; S.ClrUsed = 0; S.Pixels.clear();
                   }), "ends early"});
  Bytes BadOffset = GoodFile;
  BadOffset[10] = 0xFF;
  BadOffset[11] = 0xFF;
  Cases.push_back({"pixel offset beyond end", BadOffset, "beyond"});

  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TBitmap B;
    try {
      LoadBytes(B, C.File);
      ADD_FAILURE() << "no exception";
    } catch (const EInvalidGraphic& E) {
      EXPECT_NE(E.Message().find("Bitmap image is not valid"), std::string::npos) << E.Message();
      EXPECT_NE(E.Message().find(C.Message), std::string::npos) << E.Message();
    }
  }
}

TEST(GraphicsBitmap, RunsOutsideTheImageAreDropped) {
  // Runs past the right edge and deltas past the top are clipped, not errors.
  TBmpSpec S;
  S.Width = 2;
  S.Height = 1;
  S.Bits = 8;
  S.Compression = 1;
  S.Palette = {0x000000, 0xFFFFFF};
  S.Pixels = {200, 1, 0, 2, 0, 200, 5, 1, 0, 1};
  TBitmap B;
  LoadBytes(B, MakeBmp(S));
  EXPECT_EQ(PixelsOf(B), (std::vector<std::uint32_t>{0xFFFFFF, 0xFFFFFF}));
}

TEST(GraphicsBitmap, WriteReadRoundTripInEveryFormat) {
  for (TPixelFormat F : {pf1bit, pf4bit, pf8bit, pf24bit, pf32bit}) {
    SCOPED_TRACE(int(F));
    TBitmap B;
    B.SetPixelFormat(F);
    B.SetSize(13, 5);  // odd width: row padding
    // Palette formats get colours their palettes hold exactly.
    std::vector<std::uint32_t> Colors = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0x808080, 0x123456};
    int Usable = F == pf1bit ? 2 : F == pf4bit ? 6 : F == pf8bit ? 6 : 7;
    for (int Y = 0; Y < 5; ++Y)
      for (int X = 0; X < 13; ++X) B.Canvas()->SetPixels(X, Y, TColor(FromPixel(Colors[std::size_t((X + Y) % Usable)])));
    std::vector<std::uint32_t> Before = PixelsOf(B);
    TMemoryStream S;
    B.SaveToStream(&S);
    // The header is the 40-byte one.
    const Byte* D = static_cast<const Byte*>(S.Memory());
    EXPECT_EQ(D[14], 40);
    S.SetPosition(0);
    TBitmap C;
    C.LoadFromStream(&S);
    EXPECT_EQ(S.Position(), S.Size());
    EXPECT_EQ(C.PixelFormat(), F);
    EXPECT_EQ(PixelsOf(C), Before);

    // The packed DIB carries the same pixels.
    std::vector<Byte> Dib = B.SaveToDIB();
    TBitmap P;
    P.LoadFromDIB(Dib.data(), Dib.size());
    EXPECT_EQ(PixelsOf(P), Before);

    // Unscaled parts, one at the left edge (its rows are shorter than the
    // picture's: a whole-row copy would overrun them) and one inside.
    for (const TRect& R : {TRect{0, 0, 6, 5}, TRect{0, 1, 13, 4}, TRect{2, 1, 9, 4}}) {
      TBitmap Part;
      Part.LoadFromDIBPart(Dib.data(), Dib.size(), R, R.Width(), R.Height());
      std::vector<std::uint32_t> Expected;
      for (int Y = R.Top; Y < R.Bottom; ++Y)
        for (int X = R.Left; X < R.Right; ++X) Expected.push_back(Before[std::size_t(Y * 13 + X)]);
      EXPECT_EQ(PixelsOf(Part), Expected) << R.Left << "," << R.Top << " " << R.Width() << "x" << R.Height();
    }
  }
}

TEST(GraphicsBitmap, WrittenFilesAgreeWithBmptopnm) {
  if (std::system("command -v bmptopnm >/dev/null 2>&1") != 0) GTEST_SKIP() << "netpbm missing";
  TBitmap B;
  B.SetSize(5, 3);
  for (int Y = 0; Y < 3; ++Y)
    for (int X = 0; X < 5; ++X) B.Canvas()->SetPixels(X, Y, RGB(X * 50, Y * 100, 200 - X * 40));
  std::string Bmp = std::string(PIXMIRA_BINARY_DIR) + "/graphics-oracle.bmp";
  B.SaveToFile(Bmp);
  std::string Cmd = "bmptopnm " + Bmp + " 2>/dev/null | pnmtopnm -plain";
  FILE* P = popen(Cmd.c_str(), "r");
  ASSERT_TRUE(P);
  std::stringstream Out;
  char Buf[4096];
  std::size_t N;
  while ((N = fread(Buf, 1, sizeof Buf, P)) > 0) Out.write(Buf, std::streamsize(N));
  pclose(P);
  std::string Magic;
  int W, H, Max;
  Out >> Magic >> W >> H >> Max;
  ASSERT_EQ(Magic, "P3");
  ASSERT_EQ(W, 5);
  ASSERT_EQ(H, 3);
  for (int Y = 0; Y < 3; ++Y)
    for (int X = 0; X < 5; ++X) {
      int R, G, Bl;
      Out >> R >> G >> Bl;
      EXPECT_EQ(RGB(R, G, Bl), RGB(X * 50, Y * 100, 200 - X * 40));
    }
  std::remove(Bmp.c_str());
}

TEST(GraphicsBitmap, CanvasOnPaletteBitmapWritesNearestEntries) {
  TBitmap B;
  B.SetPixelFormat(pf8bit);
  B.SetPaletteEntries({TRGBQuad{0, 0, 0, 0}, TRGBQuad{255, 255, 255, 0}, TRGBQuad{0, 0, 200, 0}, TRGBQuad{200, 0, 0, 0}});
  B.SetSize(4, 2);
  B.Canvas()->Brush()->SetColor(RGB(210, 10, 5));  // nearest: entry 2 (red 200)
  B.Canvas()->FillRect(Rect(0, 0, 2, 2));
  B.Canvas()->Brush()->SetColor(RGB(5, 5, 250));  // nearest: entry 3 (blue 200)
  B.Canvas()->FillRect(Rect(2, 0, 4, 1));
  auto* Top = static_cast<Byte*>(B.ScanLine(0));
  EXPECT_EQ(Top[0], 2);
  EXPECT_EQ(Top[1], 2);
  EXPECT_EQ(Top[2], 3);
  EXPECT_EQ(Top[3], 3);
  auto* Bottom = static_cast<Byte*>(B.ScanLine(1));
  EXPECT_EQ(Bottom[2], 1);  // a new bitmap is white
  // Writing the scan line shows on the canvas.
  Bottom[3] = 0;
  EXPECT_EQ(B.Canvas()->Pixels(3, 1), clBlack);
  EXPECT_EQ(B.Canvas()->Pixels(0, 0), RGB(200, 0, 0));
}

TEST(GraphicsBitmap, ScanLineRowsAreBottomUpInMemory) {
  TBitmap B;
  B.SetPixelFormat(pf24bit);
  B.SetSize(2, 3);
  EXPECT_EQ(B.BytesPerLine(), 8);
  EXPECT_EQ(static_cast<Byte*>(B.ScanLine(2)), B.Bits());
  EXPECT_EQ(static_cast<Byte*>(B.ScanLine(0)), B.Bits() + 16);
  EXPECT_THROW(B.ScanLine(3), EInvalidGraphicOperation);
}

TEST(GraphicsBitmap, SizeFormatAndTransparency) {
  TBitmap B;
  EXPECT_TRUE(B.Empty());
  B.SetSize(4, 4);
  B.Canvas()->Brush()->SetColor(clRed);
  B.Canvas()->FillRect(Rect(0, 0, 4, 4));
  B.Canvas()->SetPixels(0, 3, clLime);
  EXPECT_EQ(B.TransparentColor(), clLime);  // the bottom-left pixel
  B.SetTransparentColor(clRed);
  EXPECT_EQ(B.TransparentMode(), tmFixed);
  // Growing keeps the old pixels.
  B.SetWidth(6);
  EXPECT_EQ(B.Canvas()->Pixels(1, 1), clRed);
  B.SetMonochrome(true);
  EXPECT_EQ(B.PixelFormat(), pf1bit);
  EXPECT_EQ(B.Canvas()->Pixels(1, 1), clBlack);
  EXPECT_EQ(B.Canvas()->Pixels(5, 1), clWhite);
  B.SetPixelFormat(pfDevice);
  EXPECT_EQ(B.PixelFormat(), pf24bit);
  // Letting go of the image view keeps the pixels.
  B.Canvas()->SetPixels(2, 2, clYellow);
  B.Dormant();
  EXPECT_EQ(B.Canvas()->Pixels(2, 2), clYellow);

  // Transparent drawing leaves the key colour's pixels alone.
  TBitmap Src;
  Src.SetSize(2, 1);
  Src.Canvas()->SetPixels(0, 0, clRed);
  Src.Canvas()->SetPixels(1, 0, clBlue);
  Src.SetTransparent(true);
  Src.SetTransparentColor(clRed);
  TBitmap Dst;
  Dst.SetSize(2, 1);
  Dst.Canvas()->Brush()->SetColor(clGreen);
  Dst.Canvas()->FillRect(Rect(0, 0, 2, 1));
  Dst.Canvas()->Draw(0, 0, &Src);
  EXPECT_EQ(Dst.Canvas()->Pixels(0, 0), clGreen);
  EXPECT_EQ(Dst.Canvas()->Pixels(1, 0), clBlue);
}

TEST(GraphicsBitmap, TooLargeSizeRaises) {
  TBitmap B;
  EXPECT_THROW(B.SetSize(100000, 100000), EOutOfResources);
  EXPECT_TRUE(B.Empty());
}

namespace {

// Whether every page of [P, P + Bytes) is in memory.
bool Resident(const Byte* P, std::size_t Bytes) {
  const std::uintptr_t Page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
  const std::uintptr_t Start = reinterpret_cast<std::uintptr_t>(P) & ~(Page - 1);
  const std::size_t Length = reinterpret_cast<std::uintptr_t>(P) + Bytes - Start;
  std::vector<unsigned char> In((Length + Page - 1) / Page);
  if (::mincore(reinterpret_cast<void*>(Start), Length, In.data()) != 0) return false;
  return std::all_of(In.begin(), In.end(), [](unsigned char C) { return C & 1; });
}

// Whether this kernel can make pages without writing them.
bool KernelPopulates() {
  void* P = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  const bool Yes = P != MAP_FAILED && ::madvise(P, 4096, MADV_POPULATE_WRITE) == 0;
  if (P != MAP_FAILED) ::munmap(P, 4096);
  return Yes;
}

}  // namespace

// The rows of a photo come in fresh memory whose pages are made ahead of
// the decoder, on another thread: they are in memory before anything
// writes them, rows written meanwhile keep every byte, and a picture freed
// at once (a decoding that failed) leaves safely.
TEST(GraphicsBitmap, PhotoRowsAreMadeAheadOfTheDecoder) {
  if (!KernelPopulates()) GTEST_SKIP() << "the kernel cannot make pages ahead";
  for (int I = 0; I < 4; ++I) TBitmapRows Dropped(3000, 2000);
  // Two at once: one of them at least is fresh memory, not the spare.
  const int W = 2400, H = 1800;
  TBitmapRows Written(W, H), Untouched(W, H);
  for (int Y = 0; Y < H; ++Y) std::memset(Written.Row(Y), Y % 251, std::size_t(W) * 4);
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!Resident(Untouched.Row(0), std::size_t(W) * 4 * H) && std::chrono::steady_clock::now() < Deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(Resident(Untouched.Row(0), std::size_t(W) * 4 * H));
  for (int Y = 0; Y < H; ++Y) {
    const Byte* R = Written.Row(Y);
    ASSERT_TRUE(std::all_of(R, R + std::size_t(W) * 4, [Y](Byte B) { return B == Y % 251; })) << "row " << Y;
  }
}

// Reduction by area: each output pixel is the mean of the source area it
// covers, the pixels on its edges weighted by the part inside; checked
// against coverage integrated in doubles, with the rows given in order, in
// reverse, and through a bitmap of each depth.
TEST(GraphicsBitmap, AreaReductionAveragesTheAreaEachPixelCovers) {
  struct TCase {
    int SW, SH, W, H;
  } Cases[] = {{3, 1, 2, 1}, {4, 4, 2, 2}, {7, 5, 3, 2}, {10, 10, 3, 3}, {64, 1, 5, 1}, {9, 9, 9, 9}, {13, 7, 1, 1}};
  std::uint32_t Seed = 7;
  const auto Next = [&] { return Seed = Seed * 1103515245u + 12345u; };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::to_string(C.SW) + "x" + std::to_string(C.SH) + " to " + std::to_string(C.W) + "x" +
                 std::to_string(C.H));
    std::vector<std::uint32_t> Src(std::size_t(C.SW) * C.SH);
    for (auto& P : Src) P = Next() & 0xFFFFFF;
    // The mean of channel Shift over output pixel (X, Y), from the overlap
    // of every source pixel with it.
    const auto Expected = [&](int X, int Y, int Shift) {
      double Sum = 0;
      for (int SY = 0; SY < C.SH; ++SY)
        for (int SX = 0; SX < C.SW; ++SX) {
          const double OX = std::max(0.0, std::min(double(SX + 1) / C.SW, double(X + 1) / C.W) -
                                              std::max(double(SX) / C.SW, double(X) / C.W));
          const double OY = std::max(0.0, std::min(double(SY + 1) / C.SH, double(Y + 1) / C.H) -
                                              std::max(double(SY) / C.SH, double(Y) / C.H));
          Sum += OX * OY * ((Src[std::size_t(SY) * C.SW + SX] >> Shift) & 0xFF);
        }
      return Sum * C.W * C.H;
    };
    const auto Check = [&](TBitmap& Out) {
      ASSERT_EQ(Out.Width(), C.W);
      ASSERT_EQ(Out.Height(), C.H);
      for (int Y = 0; Y < C.H; ++Y)
        for (int X = 0; X < C.W; ++X) {
          const Byte* P = static_cast<const Byte*>(Out.ScanLine(Y)) + 3 * X;
          for (int K = 0; K < 3; ++K) EXPECT_NEAR(P[K], Expected(X, Y, 8 * K), 0.51) << X << "," << Y << " " << K;
        }
    };
    for (bool Reverse : {false, true}) {
      TAreaReducer R(C.SW, C.SH, C.W, C.H);
      for (int I = 0; I < C.SH; ++I) {
        const int Y = Reverse ? C.SH - 1 - I : I;
        R.AddRow(Y, &Src[std::size_t(Y) * C.SW]);
      }
      TBitmap Out;
      R.Store(&Out);
      Check(Out);
    }
    // A 24-bit bitmap of the pixels, and one of 8 bits whose palette holds them.
    TBitmap B24;
    B24.SetPixelFormat(pf24bit);
    B24.SetSize(C.SW, C.SH);
    for (int Y = 0; Y < C.SH; ++Y)
      for (int X = 0; X < C.SW; ++X) {
        const std::uint32_t P = Src[std::size_t(Y) * C.SW + X];
        Byte* D = static_cast<Byte*>(B24.ScanLine(Y)) + 3 * X;
        D[0] = Byte(P);
        D[1] = Byte(P >> 8);
        D[2] = Byte(P >> 16);
      }
    B24.BitsChanged();
    TBitmap Out24;
    Out24.AssignReduced(&B24, C.W, C.H);
    Check(Out24);
    if (C.SW * C.SH <= 256) {
      TBitmap B8;
      B8.SetPixelFormat(pf8bit);
      B8.SetSize(C.SW, C.SH);
      std::vector<TRGBQuad> Palette(256, TRGBQuad{0, 0, 0, 0});
      for (int I = 0; I < C.SW * C.SH; ++I) {
        const std::uint32_t P = Src[std::size_t(I)];
        Palette[std::size_t(I)] = TRGBQuad{Byte(P), Byte(P >> 8), Byte(P >> 16), 0};
        static_cast<Byte*>(B8.ScanLine(I / C.SW))[I % C.SW] = Byte(I);
      }
      B8.SetPaletteEntries(Palette);
      B8.BitsChanged();
      TBitmap Out8;
      Out8.AssignReduced(&B8, C.W, C.H);
      Check(Out8);
    }
  }
}

// The helper that makes fresh pixel memory ahead of the decoder is only a
// speed-up: where no thread can be started, large pictures are made and
// shown all the same.
TEST(GraphicsBitmap, LargePicturesNeedNoHelperThread) {
  const TThreadLimitRun Run = RunWithoutThreads([]() -> std::string {
    // Two at once: one of them at least is fresh memory, not the spare.
    TBitmapRows First(2400, 1800), Second(2000, 1500);
    std::memset(Second.Row(1499), 0x5A, 2000 * 4);
    if (Second.Row(1499)[7999] != 0x5A) return "rows not written";
    TBitmap B, C;
    for (TBitmap* X : {&B, &C}) {
      X->SetPixelFormat(pf24bit);
      X->SetSize(2200, 1700);
      X->Canvas()->Brush()->SetColor(clRed);
      X->Canvas()->FillRect(Rect(0, 0, 2200, 1700));
    }
    if (B.Canvas()->Pixels(2199, 1699) != clRed || C.Image().pixel(0, 0) != 0xFFFF0000u) return "not painted";
    return "";
  });
  if (!Run.Limited) GTEST_SKIP() << "no limit on threads can be set here";
  EXPECT_TRUE(Run.Ended) << "hung";
  EXPECT_EQ(Run.Report, "");
}

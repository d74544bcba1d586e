/*
 * Checks ReduceColors, which builds the palette of a destination image from a source image's
 * colours, keeping at most Count entries and, when Fixed is set, appending the first 16
 * PGSystemColors. The helpers fill 24-bit sources, run the reduction into a throwaway 1 x 1 8-bit
 * image and return only its palette. The tests compare palettes for exact entries, for the palette
 * kind left behind, for progress-callback aborts and for the size bound over random sources.
 */
#include <gtest/gtest.h>

#include <random>

#include "imaging/PixelGraphic.h"

namespace {

std::vector<TColor> PaletteOf(const TPixelGraphic& G) {
  std::vector<TColor> V;
  for (int I = 0; I < G.PaletteCount(); ++I) V.push_back(G.GetPaletteEntry(I));
  return V;
}

// Pixels take the colours in row-major order, cycling: pixel (X, Y) gets entry (Y * W + X) mod the
// list size.
std::unique_ptr<TPixelGraphic> Filled24(int W, int H, const std::vector<TColor>& Colors) {
  auto G = std::make_unique<TPixelGraphic>();
  G->SetFormatAndSize(W, H, pgf24Bit);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) G->SetPixel(X, Y, uint32_t(Colors[std::size_t(Y * W + X) % Colors.size()]));
  return G;
}

// Only the destination's palette is inspected; its single pixel plays no part in the result.
std::vector<TColor> Reduce(TPixelGraphic* Source, int Count, bool Fixed) {
  TPixelGraphic D;
  D.SetFormatAndSize(1, 1, pgf8Bit);
  D.ReduceColors(Source, Count, Fixed);
  return PaletteOf(D);
}

// Fixed(N) is the first N system colours, which is what a reduction appends when Fixed is set or
// when the source has no pixels.
std::vector<TColor> Fixed(int N) { return std::vector<TColor>(PGSystemColors.begin(), PGSystemColors.begin() + N); }

std::vector<TColor> Concat(std::vector<TColor> A, const std::vector<TColor>& B) {
  A.insert(A.end(), B.begin(), B.end());
  return A;
}

}  // namespace

TEST(Reduce, Tables) {
  TPixelGraphic Empty;
  auto Red = Filled24(3, 2, {clRed});
  auto TwoCells = Filled24(4, 1, {RGB(255, 0, 0), RGB(0, 0, 255), RGB(250, 1, 1)});
  TPixelGraphic Mono;  // 1 bit: black at index 1, white at index 0
  Mono.SetFormatAndSize(2, 1, pgf1Bit);
  Mono.SetPaletteCount(2);
  Mono.SetPaletteEntry(0, clWhite);
  Mono.SetPaletteEntry(1, clBlack);
  Mono.SetPixel(1, 0, 1);
  TPixelGraphic Dup;  // two entries of one colour
  Dup.SetFormatAndSize(3, 1, pgf8Bit);
  Dup.SetPaletteCount(3);
  Dup.SetPaletteEntry(0, RGB(10, 20, 30));
  Dup.SetPaletteEntry(1, RGB(200, 100, 0));
  Dup.SetPaletteEntry(2, RGB(10, 20, 30));
  Dup.SetPixel(0, 0, 0);
  Dup.SetPixel(1, 0, 1);
  Dup.SetPixel(2, 0, 2);

  // Cut colours come back as cell representatives, not as the input: pure red becomes RGB(252, 2,
  // 4). When cells merge, pixel counts weight the mean. In "two cells into one", three pixels fall
  // in the red cell and one in the blue, so red is (252 * 3 + 4) / 4 = 190 and blue is (4 * 3 +
  // 252 + 2) / 4 = 66. Cut colours always come before the fixed ones. Black precedes white even
  // though it is entry 1 of the source palette.
  struct Case {
    const char* Name;
    TPixelGraphic* Source;
    int Count;
    bool Fixed;
    std::vector<TColor> Expected;
  } Cases[] = {
      {"empty source", &Empty, 256, false, Fixed(16)},
      {"empty source, few", &Empty, 5, false, Fixed(5)},
      {"count 0", Red.get(), 0, false, {}},
      {"count -3", Red.get(), -3, false, {}},
      {"count 10 with fixed", Red.get(), 10, true, Fixed(10)},
      {"count 16 with fixed", Red.get(), 16, true, Fixed(16)},
      {"one colour", Red.get(), 256, false, {RGB(252, 2, 4)}},
      {"one colour, fixed", Red.get(), 17, true, Concat({RGB(252, 2, 4)}, Fixed(16))},
      {"one colour, fixed, more room", Red.get(), 100, true, Concat({RGB(252, 2, 4)}, Fixed(16))},
            // Split on red: the low half (blue) stays in the first box.
      {"two cells", TwoCells.get(), 256, false, {RGB(4, 2, 252), RGB(252, 2, 4)}},
      {"two cells into one", TwoCells.get(), 1, false, {RGB((252 * 3 + 4) / 4, 2, (4 * 3 + 252 + 2) / 4)}},
      {"octree order", &Mono, 256, false, {clBlack, clWhite}},
      {"duplicate entries", &Dup, 256, false, {RGB(10, 20, 30), RGB(200, 100, 0)}},
  };
  for (const Case& C : Cases) EXPECT_EQ(Reduce(C.Source, C.Count, C.Fixed), C.Expected) << C.Name;
}

// The kind follows the result. An empty palette is pkNone, a palette equal to the 16 system
// colours is pkSystem16, and anything else is pkCustom. Asking for 4 colours from a one-colour
// image still yields one entry.
TEST(Reduce, KindsAfterward) {
  auto Red = Filled24(1, 1, {clRed});
  TPixelGraphic D;
  D.SetFormatAndSize(1, 1, pgf8Bit);
  D.ReduceColors(Red.get(), 0, false);
  EXPECT_EQ(D.PaletteKind(), pkNone);
  D.ReduceColors(Red.get(), 16, true);
  EXPECT_EQ(D.PaletteKind(), pkSystem16);
  D.ReduceColors(Red.get(), 3, true);
  EXPECT_EQ(D.PaletteKind(), pkCustom);
  D.ReduceColors(Red.get(), 4, false);
  EXPECT_EQ(D.PaletteKind(), pkCustom);
  EXPECT_EQ(D.PaletteCount(), 1);
}

TEST(Reduce, FewerCellsThanCount) {
  // Eight colours in distinct cells, asked for 20: one entry each.
  std::vector<TColor> Colors;
  for (int I = 0; I < 8; ++I) Colors.push_back(RGB(I * 32, 255 - I * 32, (I * 77) & 0xF8));
  auto S = Filled24(8, 3, Colors);
  EXPECT_EQ(Reduce(S.get(), 20, false).size(), 8u);
}

// The callback asks to abort at its first call. The reduction then stops reporting and builds the
// palette from the pixels counted so far: only the red row, plus the fixed colours.
TEST(Reduce, AbortAfterTheFirstRow) {
  auto S = Filled24(2, 2, {clRed, clRed, clBlue, clBlue});
  TPixelGraphic D;
  D.SetFormatAndSize(1, 1, pgf8Bit);
  int Calls = 0;
  D.OnProgress = [&](TObject* Sender, int Position, int Total, bool& Abort) {
    EXPECT_EQ(Sender, &D);
    EXPECT_EQ(Position, 0);
    EXPECT_EQ(Total, 1);
    ++Calls;
    Abort = true;
  };
  D.ReduceColors(S.get(), 256, true);
  EXPECT_EQ(Calls, 1);
  EXPECT_EQ(PaletteOf(D), Concat({RGB(252, 2, 4)}, Fixed(16)));
}

// Property: whatever the source, the palette never exceeds the request.
TEST(Reduce, NeverMoreThanAsked) {
  // A fixed seed makes the random images, and so every expectation below, repeatable.
  std::mt19937 Rng(5);
  auto Noise = std::make_unique<TPixelGraphic>();
  Noise->SetFormatAndSize(64, 64, pgf24Bit);
  for (int Y = 0; Y < 64; ++Y)
    for (int X = 0; X < 64; ++X) Noise->SetPixel(X, Y, Rng() & 0xFFFFFF);
  TPixelGraphic Pal;
  Pal.SetFormatAndSize(64, 64, pgf8Bit);
  Pal.SetPaletteCount(256);
  for (int I = 0; I < 256; ++I) Pal.SetPaletteEntry(I, TColor(Rng() & 0xFFFFFF));
  for (int Y = 0; Y < 64; ++Y)
    for (int X = 0; X < 64; ++X) Pal.SetPixel(X, Y, Rng() & 0xFF);
  for (int Count : {-1, 0, 1, 2, 3, 5, 15, 16, 17, 18, 31, 64, 200, 236, 252, 256, 257, 1000})
    for (bool Fixed : {false, true})
      for (TPixelGraphic* S : {Noise.get(), &Pal}) {
        const int Got = int(Reduce(S, Count, Fixed).size());
        EXPECT_LE(Got, std::max(Count, 0)) << Count << " " << Fixed;
        EXPECT_GE(Got, Count >= 1 ? 1 : 0);
      }
  // Count 252 with the fixed colours: at most 236 cut colours, then the 16.
  const std::vector<TColor> P = Reduce(Noise.get(), 252, true);
  // With the fixed colours, 252 leaves room for 236 cut colours, and the noise source has enough
  // colours to fill them.
  EXPECT_EQ(P.size(), 252u);
  EXPECT_EQ(std::vector<TColor>(P.end() - 16, P.end()), Fixed(16));
}

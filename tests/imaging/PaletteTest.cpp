/*
 * Tests the palette side of TPixelGraphic: the table each palette kind fills, the errors for
 * missing palettes and bad indices, the rounding ColorToIndex applies per kind, its nearest-entry
 * search against a brute-force scan, the colour cache, kind detection, and palette assignment and
 * handles. Dist, BruteNearest and Image are local helpers: an unweighted squared distance, the
 * reference nearest search, and a 1x1 8-bit graphic with a chosen kind and weighting.
 */
#include <gtest/gtest.h>

#include <random>

#include "imaging/PixelGraphic.h"

namespace {

// Equal channel weights: black to RGB(3, 4, 0) gives 9 + 16 = 25.
int Dist(TColor A, TColor B) {
  const int R = GetRValue(A) - GetRValue(B), G = GetGValue(A) - GetGValue(B), Bl = GetBValue(A) - GetBValue(B);
  return R * R + G * G + Bl * Bl;
}

// The first entry with the smallest squared distance.
int BruteNearest(TPixelGraphic& G, TColor C) {
  // Replacing only on a strictly smaller distance keeps the lowest index on ties, the rule
  // ColorToIndex is held to.
  int Best = 0;
  for (int I = 1; I < G.PaletteCount(); ++I)
    if (Dist(G.GetPaletteEntry(I), C) < Dist(G.GetPaletteEntry(Best), C)) Best = I;
  return Best;
}

std::unique_ptr<TPixelGraphic> Image(TPGPaletteKind Kind, bool Weighting = true) {
  auto G = std::make_unique<TPixelGraphic>();
  G->SetFormatAndSize(1, 1, pgf8Bit);
  G->SetPaletteKind(Kind);
  G->SetRGBWeighting(Weighting);
  return G;
}

}  // namespace

TEST(Palette, KindsFillTheirTables) {
  // Cube kinds number entries red first: pkCube5 index 25 * r + 5 * g + b with levels in steps of
  // 64 up to 255, so 25 * 3 is red 192; pkCube6 uses 36, 6, 1 and steps of 51, so 36 * 4 is 204.
  struct Case {
    TPGPaletteKind Kind;
    int Count;
    std::vector<std::pair<int, TColor>> Entries;
  } Cases[] = {
      {pkNone, 0, {}},
      {pkBlackWhite, 2, {{0, clBlack}, {1, clWhite}}},
      {pkFourGrays, 4, {{1, RGB(128, 128, 128)}, {2, RGB(192, 192, 192)}}},
      {pkSystem16, 16, {{1, RGB(128, 0, 0)}, {7, RGB(192, 192, 192)}, {8, RGB(128, 128, 128)}, {15, clWhite}}},
      {pkFourLevels, 4, {{1, RGB(85, 85, 85)}, {2, RGB(170, 170, 170)}}},
      {pkGray16, 16, {{1, RGB(17, 17, 17)}, {15, clWhite}}},
      {pkGray236, 236, {{0, clBlack}, {1, RGB(1, 1, 1)}, {235, clWhite}}},
      {pkGray256, 256, {{100, RGB(100, 100, 100)}}},
      {pkCube5, 125, {{1, RGB(0, 0, 64)}, {5, RGB(0, 64, 0)}, {124, clWhite}, {25 * 3, RGB(192, 0, 0)}}},
      {pkCube6, 216, {{1, RGB(0, 0, 51)}, {36 * 4, RGB(204, 0, 0)}, {215, clWhite}}},
      {pkStandard252, 252, {{9, clRed}, {16, RGB(0, 0, 0x40)}, {125, RGB(0x20, 0x20, 0x20)}, {251, RGB(0xE0, 0x60, 0xC0)}}},
  };
  for (const Case& C : Cases) {
    // Each kind starts from pkCustom, so the count and entries come from switching kinds.
    auto G = Image(pkCustom);
    G->SetPaletteKind(C.Kind);
    EXPECT_EQ(G->PaletteKind(), C.Kind);
    EXPECT_EQ(G->PaletteCount(), C.Count) << int(C.Kind);
    for (auto [I, Color] : C.Entries) EXPECT_EQ(G->GetPaletteEntry(I), Color) << int(C.Kind) << " " << I;
  }
}

TEST(Palette, EntryErrors) {
  auto G = Image(pkNone);
  EXPECT_THROW(G->SetPaletteEntry(0, clRed), EPGNoPalette);
  EXPECT_THROW(G->ColorToIndex(clRed), EPGNoPalette);
  EXPECT_THROW(G->ColorToIndex(clRed), EPGNoPalette);  // also the second time
  // Setting a count on a graphic without a palette makes it custom.
  G->SetPaletteCount(2);
  EXPECT_EQ(G->PaletteKind(), pkCustom);
  EXPECT_THROW(G->SetPaletteEntry(2, clRed), EPGInvalidPaletteIndex);
  EXPECT_THROW(G->GetPaletteEntry(-1), EPGInvalidPaletteIndex);
  TPixelGraphic T;  // 24 bits: the identity kind answers the index
  EXPECT_EQ(T.GetPaletteEntry(0x123456), 0x123456);
  EXPECT_THROW(T.SetPaletteEntry(0, clRed), EPGNoPalette);
}

TEST(Palette, CountsOfZeroOrLessAndEmptyCustom) {
  auto G = Image(pkGray16);
  // A negative count is clamped to 0 and drops the kind to pkNone.
  G->SetPaletteCount(-5);
  EXPECT_EQ(G->PaletteCount(), 0);
  EXPECT_EQ(G->PaletteKind(), pkNone);
  G->SetPaletteKind(pkCustom);
  // A custom palette with no entries answers 0, with the cache and, below, without it.
  EXPECT_EQ(G->ColorToIndex(clRed), 0u);
  G->SetColorCache(false);
  EXPECT_EQ(G->ColorToIndex(clBlue), 0u);
}

TEST(Palette, ColorToIndexBoundaries) {
  struct Case {
    TPGPaletteKind Kind;
    bool Weighting;
    TColor Color;
    uint32_t Index;
  } Cases[] = {
      {pkBlackWhite, true, RGB(128, 128, 128), 1},  // I = 384
      {pkBlackWhite, true, RGB(127, 127, 127), 0},
      {pkBlackWhite, false, RGB(128, 128, 127), 1},  // I = 383: (383 + 1) div 384
      {pkBlackWhite, false, RGB(128, 127, 127), 0},
      {pkFourGrays, false, RGB(64, 64, 64), 0},    // I = 192
      {pkFourGrays, false, RGB(65, 64, 64), 1},    // I = 193
      {pkFourGrays, false, RGB(160, 160, 160), 1}, // 480
      {pkFourGrays, false, RGB(161, 160, 160), 2},
      {pkFourGrays, false, RGB(224, 223, 223), 2}, // 670
      {pkFourGrays, false, RGB(224, 224, 223), 3},
      {pkFourLevels, false, RGB(43, 43, 42), 1},  // I = 128
      {pkFourLevels, false, RGB(43, 42, 42), 0},  // I = 127
      {pkGray16, false, RGB(9, 9, 8), 1},         // I = 26
      {pkGray16, false, RGB(9, 8, 8), 0},         // I = 25
      {pkGray16, false, RGB(255, 255, 255), 15},
      {pkGray236, false, RGB(0, 0, 2), 1},
      {pkGray236, false, RGB(0, 0, 1), 0},
      {pkGray256, false, RGB(1, 1, 0), 1},         // (2 + 1) div 3
      {pkGray256, false, RGB(1, 0, 0), 0},
      {pkGray256, true, clWhite, 255},
      {pkCube5, false, RGB(224, 223, 32), 25 * 4 + 5 * 3 + 0},
      {pkCube5, false, RGB(33, 0, 255), 25 * 1 + 0 + 4},
      {pkCube6, false, RGB(26, 27, 255), 36 * 0 + 6 * 1 + 5},  // (26 + 24) div 51 = 0, 51 div 51 = 1
      {pkSystem16, false, RGB(128, 128, 128), 8},
      {pkSystem16, false, RGB(192, 192, 192), 7},
      {pkSystem16, false, RGB(255, 255, 255), 15},
      {pkSystem16, false, RGB(200, 20, 20), 9},
      {pkSystem16, false, RGB(0, 0, 0), 0},
      {pkStandard252, false, RGB(0, 0, 0), 0},
      {pkStandard252, false, RGB(0, 0, 40), 16},
      {pkStandard252, false, RGB(30, 30, 30), 125},
      {pkIdentity, false, RGB(1, 2, 3), uint32_t(RGB(1, 2, 3))},
  };
  for (const Case& C : Cases) {
    auto G = Image(C.Kind, C.Weighting);
    // pkIdentity belongs to 24-bit graphics, so the format changes first; the index is then the
    // colour value itself.
    if (C.Kind == pkIdentity) G->SetFormatAndSize(1, 1, pgf24Bit);
    EXPECT_EQ(G->ColorToIndex(C.Color), C.Index) << "kind " << int(C.Kind) << " colour " << std::hex << C.Color;
  }
}

TEST(Palette, Gray236Table) {
  auto G = Image(pkGray236, false);
  // Red 0 to 9 alone fill entries 0 to 3 in runs of two or three; at the top, red and green 255
  // with blue I - 510 give sums 760 to 765, so 762 maps to 234.
  const uint32_t Low[10] = {0, 0, 1, 1, 1, 2, 2, 2, 3, 3};
  for (int I = 0; I < 10; ++I) EXPECT_EQ(G->ColorToIndex(RGB(I, 0, 0)), Low[I]) << I;
  const uint32_t High[6] = {233, 234, 234, 234, 235, 235};
  for (int I = 760; I <= 765; ++I) EXPECT_EQ(G->ColorToIndex(RGB(255, 255, I - 510)), High[I - 760]) << I;
}

TEST(Palette, StandardGridCounts) {
  const TPGStandardGrid& Grid = PGStandardGrid();
  // Starts[C] to Starts[C + 1] bound cell C's candidates in Indices, so the last offset is the
  // total of 1928 and each of the 729 cells lists 1 to 8 entries.
  EXPECT_EQ(Grid.Indices.size(), 1928u);
  EXPECT_EQ(Grid.Starts[729], 1928);
  int Shortest = 99, Longest = 0;
  for (int C = 0; C < 729; ++C) {
    const int Len = Grid.Starts[C + 1] - Grid.Starts[C];
    Shortest = std::min(Shortest, Len), Longest = std::max(Longest, Len);
  }
  EXPECT_EQ(Shortest, 1);
  EXPECT_EQ(Longest, 8);
  EXPECT_EQ(std::vector<Byte>(Grid.Indices.begin(), Grid.Indices.begin() + Grid.Starts[1]), std::vector<Byte>{0});
  EXPECT_EQ(std::vector<Byte>(Grid.Indices.begin() + Grid.Starts[1], Grid.Indices.begin() + Grid.Starts[2]),
            (std::vector<Byte>{0, 16, 125}));
}

// Kind 12 and kind 2 without the cache promise the nearest entry (the first
// on a tie); the colours cover every cell border and a spread in between.
TEST(Palette, NearestMatchesBruteForce) {
  // Multiples of 8, 15 and 16 either side of each multiple of 32, and 255 make 65 levels, so the
  // loops visit 65^3 = 274625 colours.
  std::vector<int> Levels;
  for (int V = 0; V < 256; V += 8) Levels.push_back(V);
  for (int C = 0; C < 9; ++C)
    for (int D : {-16, -15, 15, 16})
      if (32 * C + D >= 0 && 32 * C + D < 256) Levels.push_back(32 * C + D);
  Levels.push_back(255);

  auto Standard = Image(pkStandard252);
  auto Custom = Image(pkCustom);
  std::mt19937 Rng(7);
  Custom->SetColorCache(false);
  Custom->SetPaletteCount(40);
  for (int I = 0; I < 40; ++I) Custom->SetPaletteEntry(I, TColor(Rng() & 0xFFFFFF));
  Custom->SetPaletteEntry(39, Custom->GetPaletteEntry(3));  // a duplicate: the lower index wins

  int Checked = 0;
  for (int R : Levels)
    for (int G : Levels)
      for (int B : Levels) {
        const TColor C = RGB(R, G, B);
        // For the standard palette only the distance must match, so any equally near entry passes;
        // the custom palette must give the brute-force index itself.
        ASSERT_EQ(Dist(Standard->GetPaletteEntry(int(Standard->ColorToIndex(C))), C),
                  Dist(Standard->GetPaletteEntry(BruteNearest(*Standard, C)), C))
            << R << "," << G << "," << B;
        ASSERT_EQ(Custom->ColorToIndex(C), uint32_t(BruteNearest(*Custom, C)));
        ++Checked;
      }
  EXPECT_GT(Checked, 50000);
}

// The cache answers per 5-6-5 cell: cells up to four away from an entry are
// seeded ring by ring, the rest resolved exactly on first use.
TEST(Palette, ColorCacheCells) {
  auto G = Image(pkCustom);
  G->SetPaletteCount(2);
  G->SetPaletteEntry(1, RGB(40, 0, 0));
  // Red 23 lies in 5-bit cell 23 >> 3 = 2, red 40 in cell 5, black in cell 0.
  EXPECT_EQ(G->ColorToIndex(RGB(23, 0, 0)), 0u);  // red cell 2: two rings from black, three from 40
  EXPECT_EQ(G->ColorToIndex(RGB(24, 0, 0)), 1u);  // red cell 3
  G->SetColorCache(false);
  // Exactly, 23 is 17 from 40 and 23 from 0, so the answer differs from the cached cell.
  EXPECT_EQ(G->ColorToIndex(RGB(23, 0, 0)), 1u);  // exact

  auto F = Image(pkCustom);
  F->SetPaletteCount(2);
  F->SetPaletteEntry(1, clWhite);
  // Gray 128 is 3 * 128² from black and 3 * 127² from white, so white is nearer; 127 is the mirror
  // case.
  EXPECT_EQ(F->ColorToIndex(RGB(128, 128, 128)), 1u);  // far from both: resolved exactly
  EXPECT_EQ(F->ColorToIndex(RGB(127, 127, 127)), 0u);

  auto D = Image(pkCustom);  // equal entries: the lower index wins
  D->SetPaletteCount(30);
  D->SetPaletteEntry(10, RGB(100, 100, 100));
  D->SetPaletteEntry(20, RGB(100, 100, 100));
  for (bool Cache : {true, false}) {
    D->SetColorCache(Cache);
    EXPECT_EQ(D->ColorToIndex(RGB(100, 100, 100)), 10u);
    EXPECT_EQ(D->ColorToIndex(RGB(101, 99, 100)), 10u);
  }
}

TEST(Palette, MemoFollowsEveryChange) {
  auto G = Image(pkCustom);
  G->SetPaletteCount(2);
  G->SetPaletteEntry(1, clWhite);
  EXPECT_EQ(G->PaletteKind(), pkCustom);
  // Lime is 255² from black and 2 * 255² from white.
  EXPECT_EQ(G->ColorToIndex(clLime), 0u);  // nearer black than white
  G->DetectPaletteKind();                  // black and white: by intensity
  EXPECT_EQ(G->PaletteKind(), pkBlackWhite);
  // The black-and-white kind decides by intensity; unweighted, lime's sum 255 gives (255 + 1) div
  // 384 = 0.
  EXPECT_EQ(G->ColorToIndex(clLime), 1u);
  G->SetRGBWeighting(false);
  EXPECT_EQ(G->ColorToIndex(clLime), 0u);
  // Entry changes must reach the remembered answer too: lime sits exactly at index 0, later at 1.
  G->SetPaletteEntry(0, clLime);
  EXPECT_EQ(G->ColorToIndex(clLime), 0u);
  G->SetPaletteEntry(1, clLime);
  G->SetPaletteEntry(0, clRed);
  EXPECT_EQ(G->ColorToIndex(clLime), 1u);
}

TEST(Palette, DetectPaletteKind) {
  // Load fills entries one by one, runs detection and returns the kind with the GrayPalette flag;
  // Of reads back the table a kind fills.
  auto Load = [](std::vector<TColor> Colors, TPGPixelFormat Format = pgf8Bit) {
    TPixelGraphic G;
    G.SetFormatAndSize(1, 1, Format);
    G.SetPaletteCount(int(Colors.size()));
    for (std::size_t I = 0; I < Colors.size(); ++I) G.SetPaletteEntry(int(I), Colors[I]);
    G.DetectPaletteKind();
    return std::make_pair(G.PaletteKind(), G.GrayPalette());
  };
  auto Of = [](TPGPaletteKind K) {
    TPixelGraphic G;
    G.SetFormatAndSize(1, 1, pgf8Bit);
    G.SetPaletteKind(K);
    std::vector<TColor> V;
    for (int I = 0; I < G.PaletteCount(); ++I) V.push_back(G.GetPaletteEntry(I));
    return V;
  };
  // Each kind's own table is recognised as that kind.
  for (TPGPaletteKind K : {pkBlackWhite, pkFourGrays, pkSystem16, pkFourLevels, pkGray16, pkGray236, pkGray256,
                           pkCube5, pkCube6, pkStandard252})
    EXPECT_EQ(Load(Of(K)).first, K) << int(K);
  EXPECT_EQ(Load({RGB(0, 0, 0), RGB(85, 85, 85), RGB(170, 170, 170), clWhite}),
            std::make_pair(pkFourLevels, true));
  // Detection follows entry order: white then black is not pkBlackWhite, though still gray.
  EXPECT_EQ(Load({clWhite, clBlack}), std::make_pair(pkCustom, true));
  EXPECT_EQ(Load({clRed, clBlack}), std::make_pair(pkCustom, false));
  EXPECT_EQ(Load({}), std::make_pair(pkNone, true));
  // With no entries an 8-bit graphic gets pkNone and a 24-bit one pkIdentity, which is not gray.
  EXPECT_EQ(Load({}, pgf24Bit), std::make_pair(pkIdentity, false));
  auto Cut = Of(pkStandard252);
  Cut.pop_back();
  // One entry short of the standard table falls back to pkCustom.
  EXPECT_EQ(Load(Cut).first, pkCustom);
}

TEST(Palette, AssignPaletteAndHandle) {
  auto A = Image(pkGray16);
  TPixelGraphic B;
  B.SetFormatAndSize(1, 1, pgf4Bit);
  // Kind and count carry over from an 8-bit graphic to a 4-bit one.
  B.AssignPalette(A.get());
  EXPECT_EQ(B.PaletteKind(), pkGray16);
  EXPECT_EQ(B.PaletteCount(), 16);
  const HPALETTE H = B.GetPalette();
  EXPECT_NE(H, HPALETTE(0));
  // Repeated calls, and Palette(), return the same handle; a count of 0 gives none.
  EXPECT_EQ(B.GetPalette(), H);
  EXPECT_EQ(B.Palette(), H);
  B.SetPaletteCount(0);
  EXPECT_EQ(B.GetPalette(), HPALETTE(0));
}

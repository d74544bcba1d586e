// Palettes and colour matching of TPixelGraphic: the palette kinds and their
// tables, ColorToIndex with its one-entry memo and the 5-6-5 colour cache,
// and the classification of a filled palette.
#include <algorithm>
#include <cstring>

#include "imaging/PixelGraphic.h"

namespace {

// Splits 0xRRGGBB into channels for RGB; for example, 0x4080C0 has red 0x40 and blue 0xC0.
constexpr TColor Hex(uint32_t RRGGBB) { return RGB(RRGGBB >> 16, (RRGGBB >> 8) & 0xFF, RRGGBB & 0xFF); }

// Squared distance; at most 3*255^2 = 195075, which fits in int.
int Distance(TColor C, int R, int G, int B) {
  const int DR = GetRValue(C) - R, DG = GetGValue(C) - G, DB = GetBValue(C) - B;
  return DR * DR + DG * DG + DB * DB;
}

// Kind 5: three candidates per cell of 16 (R div 64) + 4 (G div 64) + B div 64.
constexpr Byte System16Candidates[64][3] = {
    {0, 0, 0},   {4, 4, 4},    {4, 4, 4},    {12, 12, 12}, {2, 2, 2},   {6, 6, 6},    {6, 6, 6},   {6, 12, 12},
    {2, 2, 2},   {6, 6, 6},    {6, 6, 6},    {6, 14, 14},  {10, 10, 10}, {6, 10, 10}, {6, 14, 14}, {14, 14, 14},
    {1, 1, 1},   {5, 5, 5},    {5, 5, 5},    {5, 12, 12},  {3, 3, 3},   {8, 8, 8},    {8, 8, 8},   {8, 12, 12},
    {3, 3, 3},   {8, 8, 8},    {8, 8, 8},    {7, 8, 14},   {3, 10, 10}, {8, 10, 10},  {7, 8, 14},  {7, 14, 14},
    {1, 1, 1},   {5, 5, 5},    {5, 5, 5},    {5, 13, 13},  {3, 3, 3},   {8, 8, 8},    {8, 8, 8},   {7, 8, 13},
    {3, 3, 3},   {8, 8, 8},    {7, 8, 8},    {7, 7, 7},    {3, 11, 11}, {7, 8, 11},   {7, 7, 7},   {7, 7, 7},
    {9, 9, 9},   {5, 9, 9},    {5, 13, 13},  {13, 13, 13}, {3, 9, 9},   {8, 9, 9},    {7, 8, 13},  {7, 13, 13},
    {3, 11, 11}, {7, 8, 11},   {7, 7, 7},    {7, 7, 7},    {11, 11, 11}, {7, 11, 11}, {7, 7, 7},   {7, 15, 15},
};

// Gray level of entry K of kind 8: round((255 K - 4/47) / 235), halves to even.
int Gray236Level(int K) { return int(Round((255.0 * K - 4.0 / 47.0) / 235.0)); }

// Kind 8: the index whose level is nearest to I / 3 (the lower on a tie).
const std::array<Byte, 766>& Gray236Table() {
  static const std::array<Byte, 766> Table = [] {
    std::array<Byte, 766> T{};
    for (int I = 0; I < 766; ++I) {
      int Best = 0, BestDist = INT32_MAX;
      for (int K = 0; K < 236; ++K) {
        const int D = std::abs(3 * Gray236Level(K) - I);
        // A strict comparison keeps the lower index on ties.
        if (D < BestDist) BestDist = D, Best = K;
      }
      T[I] = Byte(Best);
    }
    return T;
  }();
  return Table;
}

// The colours SetPaletteKind fills in for the fixed kinds 3..12.
const std::vector<TColor>& KindColors(TPGPaletteKind Kind) {
  // Built once; the kinds that are not listed keep empty tables.
  static const std::array<std::vector<TColor>, 13> Tables = [] {
    std::array<std::vector<TColor>, 13> T;
    T[pkBlackWhite] = {clBlack, clWhite};
    T[pkFourGrays] = {clBlack, RGB(128, 128, 128), RGB(192, 192, 192), clWhite};
    T[pkSystem16].assign(PGSystemColors.begin(), PGSystemColors.end());
    // Four levels are 0, 85, 170, 255; the 16 grays step by 17.
    for (int I = 0; I < 4; ++I) T[pkFourLevels].push_back(RGB(I * 255 / 3, I * 255 / 3, I * 255 / 3));
    for (int I = 0; I < 16; ++I) T[pkGray16].push_back(RGB(I * 255 / 15, I * 255 / 15, I * 255 / 15));
    for (int I = 0; I < 236; ++I) T[pkGray236].push_back(RGB(Gray236Level(I), Gray236Level(I), Gray236Level(I)));
    for (int I = 0; I < 256; ++I) T[pkGray256].push_back(RGB(I, I, I));
    // L5 gives 0, 64, 128, 192, 255, and entry 25r+5g+b has those levels; ColorToIndex uses the
    // same order.
    auto L5 = [](int N) { return (255 * N + 3) / 4; };
    for (int I = 0; I < 125; ++I) T[pkCube5].push_back(RGB(L5(I / 25), L5(I / 5 % 5), L5(I % 5)));
    // L6 gives 0, 51, 102, 153, 204, 255 for entry 36r+6g+b.
    auto L6 = [](int N) { return (255 * N + 4) / 5; };
    for (int I = 0; I < 216; ++I) T[pkCube6].push_back(RGB(L6(I / 36), L6(I / 6 % 6), L6(I % 6)));
    T[pkStandard252].assign(PGStandardPalette.begin(), PGStandardPalette.end());
    return T;
  }();
  return Tables[Kind];
}

}  // namespace

// The sixteen colours of pkSystem16 in index order; the entries of System16Candidates index into
// this table.
const std::array<TColor, 16> PGSystemColors = {
    RGB(0, 0, 0),     RGB(128, 0, 0),   RGB(0, 128, 0),   RGB(128, 128, 0), RGB(0, 0, 128),   RGB(128, 0, 128),
    RGB(0, 128, 128), RGB(192, 192, 192), RGB(128, 128, 128), RGB(255, 0, 0), RGB(0, 255, 0), RGB(255, 255, 0),
    RGB(0, 0, 255),   RGB(255, 0, 255), RGB(0, 255, 255), RGB(255, 255, 255)};

// The first sixteen entries repeat PGSystemColors; pkStandard252 matches colours against this
// table through PGStandardGrid.
const std::array<TColor, 252> PGStandardPalette = {
    RGB(0, 0, 0), RGB(128, 0, 0), RGB(0, 128, 0), RGB(128, 128, 0), RGB(0, 0, 128), RGB(128, 0, 128),
    RGB(0, 128, 128), RGB(192, 192, 192), RGB(128, 128, 128), RGB(255, 0, 0), RGB(0, 255, 0), RGB(255, 255, 0),
    RGB(0, 0, 255), RGB(255, 0, 255), RGB(0, 255, 255), RGB(255, 255, 255),
    Hex(0x000040), Hex(0x0000C0), Hex(0x004000), Hex(0x004040), Hex(0x004080), Hex(0x0040C0), Hex(0x0040FF),
    Hex(0x008040), Hex(0x0080C0), Hex(0x0080FF), Hex(0x00C000), Hex(0x00C040), Hex(0x00C080), Hex(0x00C0C0),
    Hex(0x00C0FF), Hex(0x00FF40), Hex(0x00FF80), Hex(0x00FFC0), Hex(0x400000), Hex(0x400040), Hex(0x400080),
    Hex(0x4000C0), Hex(0x4000FF), Hex(0x404000), Hex(0x404040), Hex(0x404080), Hex(0x4040C0), Hex(0x4040FF),
    Hex(0x408000), Hex(0x408040), Hex(0x408080), Hex(0x4080C0), Hex(0x4080FF), Hex(0x40C000), Hex(0x40C040),
    Hex(0x40C080), Hex(0x40C0C0), Hex(0x40C0FF), Hex(0x40FF00), Hex(0x40FF40), Hex(0x40FF80), Hex(0x40FFC0),
    Hex(0x40FFFF), Hex(0x800040), Hex(0x8000C0), Hex(0x8000FF), Hex(0x804000), Hex(0x804040), Hex(0x804080),
    Hex(0x8040C0), Hex(0x8040FF), Hex(0x808040), Hex(0x8080C0), Hex(0x8080FF), Hex(0x80C000), Hex(0x80C040),
    Hex(0x80C080), Hex(0x80C0C0), Hex(0x80C0FF), Hex(0x80FF00), Hex(0x80FF40), Hex(0x80FF80), Hex(0x80FFC0),
    Hex(0x80FFFF), Hex(0xC00000), Hex(0xC00040), Hex(0xC00080), Hex(0xC000C0), Hex(0xC000FF), Hex(0xC04000),
    Hex(0xC04040), Hex(0xC04080), Hex(0xC040C0), Hex(0xC040FF), Hex(0xC08000), Hex(0xC08040), Hex(0xC08080),
    Hex(0xC080C0), Hex(0xC080FF), Hex(0xC0C000), Hex(0xC0C040), Hex(0xC0C080), Hex(0xC0C0FF), Hex(0xC0FF00),
    Hex(0xC0FF40), Hex(0xC0FF80), Hex(0xC0FFC0), Hex(0xC0FFFF), Hex(0xFF0040), Hex(0xFF0080), Hex(0xFF00C0),
    Hex(0xFF4000), Hex(0xFF4040), Hex(0xFF4080), Hex(0xFF40C0), Hex(0xFF40FF), Hex(0xFF8000), Hex(0xFF8040),
    Hex(0xFF8080), Hex(0xFF80C0), Hex(0xFF80FF), Hex(0xFFC000), Hex(0xFFC040), Hex(0xFFC080), Hex(0xFFC0C0),
    Hex(0xFFC0FF), Hex(0xFFFF40), Hex(0xFFFF80), Hex(0xFFFFC0), Hex(0x202020), Hex(0x606060), Hex(0xA0A0A0),
    Hex(0xE0E0E0), Hex(0xFFE0FF), Hex(0xE0E0FF), Hex(0xE0FFFF), Hex(0xE0FFE0), Hex(0xFFFFE0), Hex(0xFFE0E0),
    Hex(0xFFC0E0), Hex(0xE0C0FF), Hex(0xC0E0FF), Hex(0xC0FFE0), Hex(0xE0FFC0), Hex(0xFFE0C0), Hex(0xE0C0E0),
    Hex(0xC0C0E0), Hex(0xC0E0E0), Hex(0xC0E0C0), Hex(0xE0E0C0), Hex(0xE0C0C0), Hex(0xFFA0C0), Hex(0xFFA0E0),
    Hex(0xFFA0FF), Hex(0xE0A0FF), Hex(0xC0A0FF), Hex(0xA0A0FF), Hex(0xA0C0FF), Hex(0xA0E0FF), Hex(0xA0FFFF),
    Hex(0xA0FFE0), Hex(0xA0FFC0), Hex(0xA0FFA0), Hex(0xC0FFA0), Hex(0xE0FFA0), Hex(0xFFFFA0), Hex(0xFFE0A0),
    Hex(0xFFC0A0), Hex(0xFFA0A0), Hex(0xE0A0C0), Hex(0xE0A0E0), Hex(0xC0A0E0), Hex(0xA0A0E0), Hex(0xA0C0E0),
    Hex(0xA0E0E0), Hex(0xA0E0C0), Hex(0xA0E0A0), Hex(0xC0E0A0), Hex(0xE0E0A0), Hex(0xE0C0A0), Hex(0xE0A0A0),
    Hex(0xFF80A0), Hex(0xFF80E0), Hex(0xE080FF), Hex(0xA080FF), Hex(0x80A0FF), Hex(0x80E0FF), Hex(0x80FFE0),
    Hex(0x80FFA0), Hex(0xA0FF80), Hex(0xE0FF80), Hex(0xFFE080), Hex(0xFFA080), Hex(0xC0A0C0), Hex(0xA0A0C0),
    Hex(0xA0C0C0), Hex(0xA0C0A0), Hex(0xC0C0A0), Hex(0xC0A0A0), Hex(0xE080A0), Hex(0xE080C0), Hex(0xE080E0),
    Hex(0xC080E0), Hex(0xA080E0), Hex(0x8080E0), Hex(0x80A0E0), Hex(0x80C0E0), Hex(0x80E0E0), Hex(0x80E0C0),
    Hex(0x80E0A0), Hex(0x80E080), Hex(0xA0E080), Hex(0xC0E080), Hex(0xE0E080), Hex(0xE0C080), Hex(0xE0A080),
    Hex(0xE08080), Hex(0xFF6080), Hex(0xFF60A0), Hex(0xFF60C0), Hex(0xFF60E0), Hex(0xFF60FF), Hex(0xE060FF),
    Hex(0xC060FF), Hex(0xA060FF), Hex(0x8060FF), Hex(0x6060FF), Hex(0x6080FF), Hex(0x60A0FF), Hex(0x60C0FF),
    Hex(0x60E0FF), Hex(0x60FFFF), Hex(0x60FFE0), Hex(0x60FFC0), Hex(0x60FFA0), Hex(0x60FF80), Hex(0x60FF60),
    Hex(0x80FF60), Hex(0xA0FF60), Hex(0xC0FF60), Hex(0xE0FF60), Hex(0xFFFF60), Hex(0xFFE060), Hex(0xFFC060),
    Hex(0xFFA060), Hex(0xFF8060), Hex(0xFF6060), Hex(0xC080A0), Hex(0xA080C0), Hex(0x80A0C0), Hex(0x80C0A0),
    Hex(0xA0C080), Hex(0xC0A080), Hex(0xE06080), Hex(0xE060A0), Hex(0xE060C0)};

// ---------------------------------------------------------------------------
// The kind-12 grid. A cell's run holds every palette entry that is nearest to
// some colour whose channels lie within 15 of the cell's centre (32 c): the
// channel values 16, 48, ... halfway between two centres are equidistant
// from both and add no candidate. Boxes are split until one candidate
// remains or the box is small enough to test colour by colour; a candidate
// goes as soon as another is nearer over the whole box.

namespace {

// Axis 0 is red, 1 is green, 2 is blue.
int Channel(TColor C, int Axis) { return Axis == 0 ? GetRValue(C) : Axis == 1 ? GetGValue(C) : GetBValue(C); }

// The least, over the box, of distance(E) - distance(F); linear in the colour.
int64_t LeastDifference(const int* Lo, const int* Hi, TColor E, TColor F) {
  int64_t Sum = 0;
  for (int A = 0; A < 3; ++A) {
    const int64_t Ce = Channel(E, A), Cf = Channel(F, A);
    // The difference of squared distances per axis is -2x(Ce-Cf) + Ce²-Cf², which is linear in x,
    // so its least value lies at Lo or Hi. A positive sum means E is farther than F everywhere in
    // the box.
    const int64_t K = -2 * (Ce - Cf);
    Sum += std::min(K * Lo[A], K * Hi[A]) + Ce * Ce - Cf * Cf;
  }
  return Sum;
}

// Marks in Found the candidates that can be nearest somewhere in the box. It drops any candidate
// beaten over the whole box, marks a lone survivor, tests boxes of at most 64 colours one by one,
// and otherwise halves the longest axis and recurses on both halves with the survivors.
void CollectNearest(const int* Lo, const int* Hi, const std::vector<int>& Candidates,
                    std::array<bool, 252>& Found) {
  std::vector<int> Kept;
  for (int E : Candidates) {
    bool Beaten = false;
    for (int F : Candidates)
      if (F != E && LeastDifference(Lo, Hi, PGStandardPalette[E], PGStandardPalette[F]) > 0) {
        Beaten = true;
        break;
      }
    if (!Beaten) Kept.push_back(E);
  }
  if (Kept.size() == 1) {
    Found[Kept[0]] = true;
    return;
  }
  // For example, a 4x4x4 box holds 64 colours and is tested directly.
  if (int64_t(Hi[0] - Lo[0] + 1) * (Hi[1] - Lo[1] + 1) * (Hi[2] - Lo[2] + 1) <= 64) {
    for (int R = Lo[0]; R <= Hi[0]; ++R)
      for (int G = Lo[1]; G <= Hi[1]; ++G)
        for (int B = Lo[2]; B <= Hi[2]; ++B) {
          int Best = -1, BestDist = INT32_MAX;
          for (int E : Kept) {
            const int D = Distance(PGStandardPalette[E], R, G, B);
            // With candidates in ascending order, the strict comparison gives a tie to the lower
            // index.
            if (D < BestDist) BestDist = D, Best = E;
          }
          Found[Best] = true;
        }
    return;
  }
  int Axis = 0;
  for (int A = 1; A < 3; ++A)
    if (Hi[A] - Lo[A] > Hi[Axis] - Lo[Axis]) Axis = A;
  // For example, Lo 17 and Hi 47 give Mid 32 and the halves 17..32 and 33..47.
  const int Mid = (Lo[Axis] + Hi[Axis]) / 2;
  int Lo2[3] = {Lo[0], Lo[1], Lo[2]}, Hi2[3] = {Hi[0], Hi[1], Hi[2]};
  Hi2[Axis] = Mid;
  CollectNearest(Lo2, Hi2, Kept, Found);
  Hi2[Axis] = Hi[Axis];
  Lo2[Axis] = Mid + 1;
  CollectNearest(Lo2, Hi2, Kept, Found);
}

// Builds 9x9x9 cells, with cell index 81r+9g+b and centres at 32 per step. The run for a cell is
// Indices[Starts[Cell]] up to Starts[Cell+1]; Starts[729] closes the last run.
TPGStandardGrid BuildStandardGrid() {
  TPGStandardGrid Grid;
  for (int Cell = 0; Cell < 729; ++Cell) {
    Grid.Starts[Cell] = uint16_t(Grid.Indices.size());
    const int C[3] = {Cell / 81, Cell / 9 % 9, Cell % 9};
    int Lo[3], Hi[3];
    for (int A = 0; A < 3; ++A) {
      // For example, centre 1 gives the box 17..47, centre 0 gives 0..15 and centre 8 gives
      // 241..255.
      Lo[A] = std::max(32 * C[A] - 15, 0);
      Hi[A] = std::min(32 * C[A] + 15, 255);
    }
    // Only entries that could be nearest somewhere in the box: no nearer at
    // their closest than the best entry is at its farthest.
    int64_t BestFar = INT64_MAX;
    for (TColor E : PGStandardPalette) {
      int64_t Far = 0;
      for (int A = 0; A < 3; ++A) {
        const int64_t D = std::max(std::abs(Channel(E, A) - Lo[A]), std::abs(Channel(E, A) - Hi[A]));
        Far += D * D;
      }
      BestFar = std::min(BestFar, Far);
    }
    std::vector<int> Candidates;
    for (int E = 0; E < 252; ++E) {
      int64_t Near = 0;
      for (int A = 0; A < 3; ++A) {
        const int V = Channel(PGStandardPalette[E], A);
        const int64_t D = V < Lo[A] ? Lo[A] - V : (V > Hi[A] ? V - Hi[A] : 0);
        Near += D * D;
      }
      // The test uses <=, so an entry tied with the best bound stays a candidate.
      if (Near <= BestFar) Candidates.push_back(E);
    }
    std::array<bool, 252> Found{};
    CollectNearest(Lo, Hi, Candidates, Found);
    // Each run lists its entries in ascending order, so ColorToIndex, which keeps the first on a
    // tie, gives the lowest index.
    for (int E = 0; E < 252; ++E)
      if (Found[E]) Grid.Indices.push_back(Byte(E));
  }
  Grid.Starts[729] = uint16_t(Grid.Indices.size());
  return Grid;
}

}  // namespace

// Built on first use and shared by all images.
const TPGStandardGrid& PGStandardGrid() {
  static const TPGStandardGrid Grid = BuildStandardGrid();
  return Grid;
}

int ColorIntensity(TColor Color, bool RGBWeighting) {
  const int R = GetRValue(Color), G = GetGValue(Color), B = GetBValue(Color);
  // Both forms range from 0 to 765. For example, pure green 255 gives 449 when weighted and 255
  // when not; white gives 765 either way.
  return RGBWeighting ? (299 * R + 587 * G + 114 * B) * 3 / 1000 : R + G + B;
}

// ---------------------------------------------------------------------------
// Palette operations

TColor TPixelGraphic::GetPaletteEntry(int Index) const {
  // With an identity palette the index is the colour itself, with no range check.
  if (FPaletteKind == pkIdentity) return TColor(Index);
  if (Index < 0 || Index >= FPaletteCount) throw EPGInvalidPaletteIndex(GetPGString(3));
  return FPalette[Index];
}

void TPixelGraphic::SetPaletteCount(int Count) {
  // A negative count means 0.
  if (Count < 0) Count = 0;
  if (Count != FPaletteCount) {
    // A real change first writes any canvas drawing back, then resizes; new entries are black and
    // the kind drops to custom or none.
    FlushPending();
    ReleaseCanvas();
    FPalette.resize(std::size_t(Count), clBlack);
    FPaletteCount = Count;
    FPaletteKind = Count > 0 ? pkCustom : pkNone;
    FParametersChanged = true;
    if (FDIBHeader.size() >= 40) {
      // The colours-used field counts at most the quads the stored header has room for; for
      // example, a header of 40+1024 bytes and a count of 300 record 256.
      const uint32_t Used = uint32_t(std::min<std::size_t>(std::size_t(Count), (FDIBHeader.size() - 40) / 4));
      for (int I = 0; I < 4; ++I) FDIBHeader[32 + I] = Byte(Used >> (8 * I));
    }
  }
  // The palette handle and the colour cache are invalidated even when the count is unchanged.
  FPaletteChanged = true;
  ClearColorCache();
}

void TPixelGraphic::SetPaletteEntry(int Index, TColor Color) {
  // Entries can be set only when a real palette exists.
  if (FPaletteKind == pkNone || FPaletteKind == pkIdentity) throw EPGNoPalette(GetPGString(2));
  if (Index < 0 || Index >= FPaletteCount) throw EPGInvalidPaletteIndex(GetPGString(3));
  // Bits above the 24 colour bits are dropped.
  Color &= 0xFFFFFF;
  FlushPending();
  ReleaseCanvas();
  SetHeaderColor(Index, Color);
  FPalette[Index] = Color;
  // Any edited entry makes the kind custom until DetectPaletteKind finds a fixed kind again.
  FPaletteKind = pkCustom;
  FParametersChanged = true;
  FPaletteChanged = true;
  ClearColorCache();
}

void TPixelGraphic::SetPaletteKind(TPGPaletteKind Kind) {
  if (Kind == FPaletteKind) return;
  if (Kind == pkNone || Kind == pkIdentity) {
    SetPaletteCount(0);
  } else if (Kind != pkCustom) {
    // Fixed kinds load their table; pkCustom keeps the current entries.
    const std::vector<TColor>& Colors = KindColors(Kind);
    SetPaletteCount(int(Colors.size()));
    // SetPaletteEntry throws on none or identity, so the kind is lifted before the loop.
    if (FPaletteKind == pkNone || FPaletteKind == pkIdentity) FPaletteKind = pkCustom;  // count was unchanged
    for (std::size_t I = 0; I < Colors.size(); ++I) SetPaletteEntry(int(I), Colors[I]);
  }
  // Set last because each SetPaletteEntry above resets the kind to custom.
  FPaletteKind = Kind;
  FParametersChanged = true;
  FPaletteChanged = true;
  ClearColorCache();
}

void TPixelGraphic::AssignPalette(TPixelGraphic* Source) {
  SetPaletteCount(Source->FPaletteCount);
  for (int I = 0; I < Source->FPaletteCount; ++I) SetPaletteEntry(I, Source->FPalette[I]);
  // The kind is found from the copied entries, not taken from Source.
  DetectPaletteKind();
}

void TPixelGraphic::SetRGBWeighting(bool Value) {
  if (Value == FRGBWeighting) return;
  FRGBWeighting = Value;
  // The flag makes the next ColorToIndex recompute, since gray kinds depend on the weighting.
  FParametersChanged = true;
}

void TPixelGraphic::SetColorCache(bool Value) {
  if (Value == FColorCache) return;
  FColorCache = Value;
  FParametersChanged = true;
  // Turning the cache on or off invalidates the memo and reports a change.
  Changed();
}

void TPixelGraphic::ClearColorCache() {
  FCacheStale = true;
  // The tables are rebuilt on the next cached lookup.
  FCacheTables.reset();
}

bool TPixelGraphic::PaletteIsGray() const {
  // An empty palette counts as gray.
  return std::all_of(FPalette.begin(), FPalette.end(), [](TColor C) {
    return GetRValue(C) == GetGValue(C) && GetGValue(C) == GetBValue(C);
  });
}

// A fixed kind is found only when the palette has exactly that table's entries in that order; for
// example, a system palette with one entry changed is custom. An empty palette is identity for
// 24-bit and none otherwise.
void TPixelGraphic::DetectPaletteKind() {
  // Gray is recorded only for palette formats.
  FGrayPalette = FPixelFormat != pgf24Bit && PaletteIsGray();
  auto Is = [&](TPGPaletteKind Kind) { return FPalette == KindColors(Kind); };
  TPGPaletteKind Kind;
  if (Is(pkBlackWhite))
    Kind = pkBlackWhite;
  else if (Is(pkFourLevels))
    Kind = pkFourLevels;
  else if (Is(pkFourGrays))
    Kind = pkFourGrays;
  else if (Is(pkGray16))
    Kind = pkGray16;
  else if (Is(pkGray236))
    Kind = pkGray236;
  else if (Is(pkGray256))
    Kind = pkGray256;
  else if (Is(pkSystem16))
    Kind = pkSystem16;
  else if (Is(pkCube6))
    Kind = pkCube6;
  else if (Is(pkCube5))
    Kind = pkCube5;
  else if (Is(pkStandard252))
    Kind = pkStandard252;
  else if (FPaletteCount > 0)
    Kind = pkCustom;
  else
    Kind = FPixelFormat == pgf24Bit ? pkIdentity : pkNone;
  FPaletteKind = Kind;
  // The memo must not answer for the kind that was there before.
  FParametersChanged = true;
}

HPALETTE TPixelGraphic::GetPalette() {
  // The palette object is rebuilt only after a palette change. It is a copy of the entries owned
  // by the image and stays valid until the next rebuild; it is null for identity or an empty
  // palette.
  if (FPaletteChanged) {
    FPaletteHandle.reset();
    if (FPaletteKind != pkIdentity && FPaletteCount > 0)
      FPaletteHandle = std::make_unique<std::vector<TColor>>(FPalette);
    FPaletteChanged = false;
  }
  return reinterpret_cast<HPALETTE>(FPaletteHandle.get());
}

// ---------------------------------------------------------------------------
// Colour matching

uint32_t TPixelGraphic::NearestPaletteIndex(int R, int G, int B) const {
  // A linear search in which the lowest index wins ties and an exact match ends it early; an empty
  // palette gives 0.
  uint32_t Best = 0;
  int BestDist = INT32_MAX;
  for (int I = 0; I < FPaletteCount; ++I) {
    const int D = Distance(FPalette[I], R, G, B);
    if (D < BestDist) {
      BestDist = D;
      Best = uint32_t(I);
      if (D == 0) break;
    }
  }
  return Best;
}

uint32_t TPixelGraphic::CachedColorToIndex(int R, int G, int B) {
  // The cache has 32x64x32 cells (5, 6 and 5 bits of red, green, blue), a fill bit and an index
  // per cell. Cells claimed by the rings take the claiming entry with no distance check; the other
  // cells get an exact search on their first lookup.
  if (FCacheStale || !FCacheTables) {
    FCacheTables = std::make_unique<TColorCacheTables>();
    // Zeroing clears every fill bit.
    std::memset(FCacheTables.get(), 0, sizeof(TColorCacheTables));
    TColorCacheTables& T = *FCacheTables;
    // Each entry claims the cells up to four away from its own, nearer
    // rings first; a cell keeps the first entry that reaches it.
    for (int D = 0; D <= 4; ++D)
      for (int I = 0; I < FPaletteCount; ++I) {
        const int Rc = GetRValue(FPalette[I]) >> 3, Gc = GetGValue(FPalette[I]) >> 2,
                  Bc = GetBValue(FPalette[I]) >> 3;
        for (int R2 = std::max(Rc - D, 0); R2 <= std::min(Rc + D, 31); ++R2)
          for (int G2 = std::max(Gc - D, 0); G2 <= std::min(Gc + D, 63); ++G2)
            for (int B2 = std::max(Bc - D, 0); B2 <= std::min(Bc + D, 31); ++B2) {
              // Only the cells exactly D steps away (the largest per-axis step) are visited for
              // this D, so nearer rings of all entries come first, and on a ring a lower index
              // comes first.
              if (std::max({std::abs(R2 - Rc), std::abs(G2 - Gc), std::abs(B2 - Bc)}) != D) continue;
              // For example, white falls in cell 31*2048 + 63*32 + 31 = 65535, the last cell.
              const int Cell = 2048 * R2 + 32 * G2 + B2;
              // The fill bit of a cell is bit Cell&7 of byte Cell>>3.
              if (T.Filled[Cell >> 3] & (1 << (Cell & 7))) continue;
              T.Filled[Cell >> 3] |= Byte(1 << (Cell & 7));
              // Byte holds the index because cached lookup is used only for at most 256 entries.
              T.Index[Cell] = Byte(I);
            }
      }
    FCacheStale = false;
  }
  TColorCacheTables& T = *FCacheTables;
  const int Cell = 2048 * (R >> 3) + 32 * (G >> 2) + (B >> 3);
  if (!(T.Filled[Cell >> 3] & (1 << (Cell & 7)))) {
    T.Index[Cell] = Byte(NearestPaletteIndex(R, G, B));
    T.Filled[Cell >> 3] |= Byte(1 << (Cell & 7));
  }
  return T.Index[Cell];
}

uint32_t TPixelGraphic::ColorToIndex(TColor Color) {
  Color &= 0xFFFFFF;
  // Throwing leaves the memo marked as invalid.
  if (FPaletteKind == pkNone) {
    FParametersChanged = true;
    throw EPGNoPalette(GetPGString(2));
  }
  // The one-entry memo answers a repeat of the last colour, unless a palette, kind or weighting
  // change set FParametersChanged.
  if (!FParametersChanged && Color == FLastColor) return FLastIndex;
  FParametersChanged = false;
  FLastColor = Color;
  const int R = GetRValue(Color), G = GetGValue(Color), B = GetBValue(Color);
  auto I = [&] { return ColorIntensity(Color, FRGBWeighting); };
  uint32_t Result = 0;
  switch (FPaletteKind) {
    case pkIdentity: Result = uint32_t(Color); break;
    case pkCustom:
      if (FPaletteCount <= 0)
        Result = 0;
      else if (FColorCache && FPaletteCount <= 256)
        Result = CachedColorToIndex(R, G, B);
      else
        Result = NearestPaletteIndex(R, G, B);
      break;
    // Intensities 0..382 give 0 and 383..765 give 1; for example, 383 gives 384/384 = 1.
    case pkBlackWhite: Result = uint32_t((I() + 1) / 384); break;
    case pkFourGrays: {
      const int V = I();
      // The thresholds are on the 0..765 intensity; mid-gray 128 gives 384, which maps to 1.
      Result = V <= 192 ? 0 : V <= 480 ? 1 : V <= 670 ? 2 : 3;
      break;
    }
    case pkSystem16: {
      // The three candidates are tried in order, and a later one replaces the result only if
      // strictly nearer. For example, (200,30,30) falls in cell 48+0+0 = 48.
      const Byte* C = System16Candidates[16 * (R >> 6) + 4 * (G >> 6) + (B >> 6)];
      Result = C[0];
      if (C[1] != C[0]) {
        if (Distance(PGSystemColors[C[1]], R, G, B) < Distance(PGSystemColors[C[0]], R, G, B)) Result = C[1];
        if (C[2] != C[1] && Distance(PGSystemColors[C[2]], R, G, B) < Distance(PGSystemColors[Result], R, G, B))
          Result = C[2];
      }
      break;
    }
    // For example, intensity 383 gives 510/255 = 2.
    case pkFourLevels: Result = uint32_t((I() + 127) / 255); break;
    // For example, intensity 383 gives 408/51 = 8.
    case pkGray16: Result = uint32_t((I() + 25) / 51); break;
    case pkGray236: Result = Gray236Table()[I()]; break;
    // For example, gray 128 has intensity 384, which gives 385/3 = 128.
    case pkGray256: Result = uint32_t((I() + 1) / 3); break;
    case pkCube5: {
      // Level boundaries fall at 33, 97, 161 and 224. 224 is 31 from 255 but 32 from 192, so it is
      // moved into the top level, while 223 stays at 3.
      auto Q = [](int C) { return ((C == 224 ? 225 : C) + 31) / 64; };
      Result = uint32_t(25 * Q(R) + 5 * Q(G) + Q(B));
      break;
    }
    // For example, channel 25 gives level 0 and 26 gives level 1, either side of the midpoint
    // 25.5.
    case pkCube6: Result = uint32_t(36 * ((R + 24) / 51) + 6 * ((G + 24) / 51) + (B + 24) / 51); break;
    case pkStandard252: {
      const TPGStandardGrid& Grid = PGStandardGrid();
      // The cell uses the nearest grid centre per channel; 15 gives 0, 16 gives 1 and 255 gives 8.
      const int Cell = 81 * ((R + 16) / 32) + 9 * ((G + 16) / 32) + (B + 16) / 32;
      // The search starts with the run's first entry; later entries win only when strictly nearer.
      Result = Grid.Indices[Grid.Starts[Cell]];
      int BestDist = Distance(PGStandardPalette[Result], R, G, B);
      for (int K = Grid.Starts[Cell] + 1; K < Grid.Starts[Cell + 1]; ++K) {
        const int D = Distance(PGStandardPalette[Grid.Indices[K]], R, G, B);
        if (D < BestDist) BestDist = D, Result = Grid.Indices[K];
      }
      break;
    }
    default: Result = 0;
  }
  // The result is stored for the memo test at the top.
  FLastIndex = Result;
  return Result;
}

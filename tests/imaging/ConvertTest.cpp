#include <gtest/gtest.h>

#include "imaging/PixelGraphic.h"

namespace {

// A 24-bit image of one row whose red, green and blue channels are given.
std::unique_ptr<TPixelGraphic> Row24(const std::vector<TColor>& Colors) {
  auto G = std::make_unique<TPixelGraphic>();
  G->SetFormatAndSize(int(Colors.size()), 1, pgf24Bit);
  for (std::size_t X = 0; X < Colors.size(); ++X) G->SetPixel(int(X), 0, uint32_t(Colors[X]));
  return G;
}

std::vector<TColor> Stretch(const std::vector<TColor>& Source, int Width, Byte Mode) {
  auto S = Row24(Source);
  TPixelGraphic D;
  D.SetFormatAndSize(Width, 1, pgf24Bit);
  D.SetResampling(Mode);
  D.CopyPixelsFrom(S.get());
  std::vector<TColor> Out;
  for (int X = 0; X < Width; ++X) Out.push_back(TColor(D.GetPixel(X, 0)));
  return Out;
}

}  // namespace

// Small goldens worked out from the span and weight rules.
TEST(Convert, ResamplingGoldens) {
  struct Case {
    const char* Name;
    std::vector<TColor> Source;
    int Width;
    Byte Mode;
    std::vector<TColor> Expected;
  } Cases[] = {
      // 2 -> 4 interpolation: column 0 alone, then 6:2 and 2:6 of 8, and the
      // last span's second sample moved back onto column 1.
      {"2->4 interpolate", {RGB(0, 10, 255), RGB(200, 30, 0)}, 4, 2,
       {RGB(0, 10, 255), RGB(50, 15, 191), RGB(150, 25, 64), RGB(200, 30, 0)}},
      // 4 -> 2 box: weights 2 + 2 of 4, rounded (halves up): truncating
      // darkened every resampled pixel.
      {"4->2 box", {RGB(10, 0, 0), RGB(21, 0, 0), RGB(100, 0, 0), RGB(7, 0, 0)}, 2, 2, {RGB(16, 0, 0), RGB(54, 0, 0)}},
      // 3 -> 4 interpolation: 3:5 and 5:3 of 8, the last 7:1 onto column 2.
      {"3->4 interpolate", {RGB(0, 0, 0), RGB(80, 0, 0), RGB(160, 0, 0)}, 4, 2,
       {RGB(0, 0, 0), RGB(50, 0, 0), RGB(110, 0, 0), RGB(160, 0, 0)}},
      // Mode 1 enlarges by box averaging: weights 1:2 and 2:1 of 3.
      {"3->4 box", {RGB(0, 0, 0), RGB(80, 0, 0), RGB(160, 0, 0)}, 4, 1,
       {RGB(0, 0, 0), RGB(53, 0, 0), RGB(107, 0, 0), RGB(160, 0, 0)}},
      // Mode 1 shrinks by interpolation: 4 -> 2 takes 1:1 of columns 0,1 and 2,3.
      {"4->2 mode 1", {RGB(10, 0, 0), RGB(21, 0, 0), RGB(100, 0, 0), RGB(7, 0, 0)}, 2, 1,
       {RGB(16, 0, 0), RGB(54, 0, 0)}},
      // Mode 0 picks n p div m.
      {"3->4 nearest", {RGB(1, 0, 0), RGB(2, 0, 0), RGB(3, 0, 0)}, 4, 0,
       {RGB(1, 0, 0), RGB(1, 0, 0), RGB(2, 0, 0), RGB(3, 0, 0)}},
      {"6->3 nearest", {RGB(1, 0, 0), RGB(2, 0, 0), RGB(3, 0, 0), RGB(4, 0, 0), RGB(5, 0, 0), RGB(6, 0, 0)}, 3, 0,
       {RGB(1, 0, 0), RGB(3, 0, 0), RGB(5, 0, 0)}},
      // 5 -> 2 box: 2.5 pixels each, the middle one shared 1:1.
      {"5->2 box", {RGB(10, 0, 0), RGB(20, 0, 0), RGB(30, 0, 0), RGB(40, 0, 0), RGB(50, 0, 0)}, 2, 2,
       {RGB((2 * 10 + 2 * 20 + 1 * 30) / 5, 0, 0), RGB((1 * 30 + 2 * 40 + 2 * 50) / 5, 0, 0)}},
  };
  for (const Case& C : Cases) EXPECT_EQ(Stretch(C.Source, C.Width, C.Mode), C.Expected) << C.Name;
}

TEST(Convert, HalvingAveragesBlocksInBothAxes) {
  TPixelGraphic S;
  S.SetFormatAndSize(4, 4, pgf24Bit);
  for (int Y = 0; Y < 4; ++Y)
    for (int X = 0; X < 4; ++X) S.SetPixel(X, Y, uint32_t(RGB(10 * X + 40 * Y, 0, 4 * (X + Y))));
  TPixelGraphic D;
  D.SetFormatAndSize(2, 2, pgf24Bit);
  D.CopyPixelsFrom(&S);
  for (int Y = 0; Y < 2; ++Y)
    for (int X = 0; X < 2; ++X) {
      int R = 0, B = 0;
      for (int J = 0; J < 2; ++J)
        for (int I = 0; I < 2; ++I) R += 10 * (2 * X + I) + 40 * (2 * Y + J), B += 4 * (2 * X + I + 2 * Y + J);
      EXPECT_EQ(TColor(D.GetPixel(X, Y)), RGB(R / 4, 0, B / 4)) << X << "," << Y;
    }
}

// Products such as 2 n p exceed 32 bits on a 400 % zoom of a 16,000-pixel row.
TEST(Convert, LongRowsUse64BitArithmetic) {
  const int N = 16000, M = 64000;
  std::vector<TColor> Source(N);
  for (int X = 0; X < N; ++X) Source[std::size_t(X)] = RGB(X * 255 / (N - 1), 0, 0);
  const std::vector<TColor> Out = Stretch(Source, M, 2);
  for (int P = 1; P < M; ++P) ASSERT_GE(GetRValue(Out[std::size_t(P)]), GetRValue(Out[std::size_t(P - 1)])) << P;
  for (int64_t P : {0, 1, 31999, 32000, 50001, 63998, 63999}) {
    const int64_t T = int64_t(N) * (2 * P + 1), D = (T - M) / (2 * M), E = std::min<int64_t>((T + M) / (2 * M), N - 1);
    int64_t Expected;
    auto R = [&](int64_t X) { return int64_t(GetRValue(Source[std::size_t(X)])); };
    if (D == E || T == M * (2 * D + 1))
      Expected = R(D);
    else
      Expected = (R(D) * (3 * M + 2 * M * D - T) + R(E) * (M + T - 2 * M * E)) / (2 * M);
    EXPECT_EQ(GetRValue(Out[std::size_t(P)]), Expected) << P;
  }
}

TEST(Convert, MidGrayToBlackAndWhite) {
  auto S = Row24({RGB(128, 128, 128), RGB(128, 128, 128), RGB(128, 128, 128)});
  for (bool Dither : {true, false}) {
    TPixelGraphic D;
    D.SetFormatAndSize(3, 1, pgf1Bit);
    D.SetPaletteKind(pkBlackWhite);
    D.SetDithering(Dither);
    D.CopyPixelsFrom(S.get());
    const std::vector<uint32_t> Expected = Dither ? std::vector<uint32_t>{1, 0, 1} : std::vector<uint32_t>{1, 1, 1};
    EXPECT_EQ((std::vector<uint32_t>{D.GetPixel(0, 0), D.GetPixel(1, 0), D.GetPixel(2, 0)}), Expected);
  }
}

// Error diffusion keeps the mean: a flat gray dithered into black and white
// has about as many white pixels as the gray is bright.
TEST(Convert, DitheringKeepsTheMeanAndRunsSerpentine) {
  TPixelGraphic S;
  S.SetFormatAndSize(40, 40, pgf24Bit);
  for (int Y = 0; Y < 40; ++Y)
    for (int X = 0; X < 40; ++X) S.SetPixel(X, Y, uint32_t(RGB(64, 64, 64)));
  TPixelGraphic D;
  D.SetFormatAndSize(40, 40, pgf1Bit);
  D.SetPaletteKind(pkBlackWhite);
  D.CopyPixelsFrom(&S);
  int White = 0;
  for (int Y = 0; Y < 40; ++Y)
    for (int X = 0; X < 40; ++X) White += int(D.GetPixel(X, Y));
  EXPECT_NEAR(White, 1600 * 64 / 255, 40);
  // The second row runs right to left: its first white pixel is at the right.
  int FirstWhiteRow1 = -1;
  for (int X = 39; X >= 0 && FirstWhiteRow1 < 0; --X)
    if (D.GetPixel(X, 1)) FirstWhiteRow1 = X;
  EXPECT_GE(FirstWhiteRow1, 36);
}

TEST(Convert, PaletteSourcesAndDestinations) {
  // 4-bit system colours into 8-bit 6x6x6 cube without dithering, then back to 24 bits.
  TPixelGraphic S;
  S.SetFormatAndSize(16, 1, pgf4Bit);
  S.SetPaletteKind(pkSystem16);
  for (int X = 0; X < 16; ++X) S.SetPixel(X, 0, uint32_t(X));
  TPixelGraphic D;
  D.SetFormatAndSize(16, 1, pgf24Bit);
  D.CopyPixelsFrom(&S);
  for (int X = 0; X < 16; ++X) EXPECT_EQ(TColor(D.GetPixel(X, 0)), PGSystemColors[std::size_t(X)]);
  TPixelGraphic P;
  P.SetFormatAndSize(16, 1, pgf8Bit);
  P.SetPaletteKind(pkStandard252);
  P.SetDithering(false);
  P.CopyPixelsFrom(&S);
  for (int X = 0; X < 16; ++X) EXPECT_EQ(P.GetPixel(X, 0), uint32_t(X));
}

TEST(Convert, AbortInTheFirstProgressCall) {
  for (int Width : {4, 8}) {  // same size (CopyRect) and stretched
    TPixelGraphic S;
    S.SetFormatAndSize(Width, 4, pgf24Bit);
    for (int Y = 0; Y < 4; ++Y)
      for (int X = 0; X < Width; ++X) S.SetPixel(X, Y, uint32_t(clWhite));
    TPixelGraphic D;
    D.SetFormatAndSize(4, 4, pgf8Bit);
    D.SetPaletteKind(pkGray256);
    int Begins = 0, Calls = 0, Ends = 0;
    D.OnProgressBegin = [&](TObject*) { ++Begins; };
    D.OnProgressEnd = [&](TObject*) { ++Ends; };
    D.OnProgress = [&](TObject* Sender, int Position, int Total, bool& Abort) {
      EXPECT_EQ(Sender, &D);
      EXPECT_EQ(Position, 0);
      EXPECT_EQ(Total, 3);
      ++Calls;
      Abort = true;
    };
    D.CopyPixelsFrom(&S);
    EXPECT_EQ(Begins, 1);
    EXPECT_EQ(Calls, 1);
    EXPECT_EQ(Ends, 1);
    for (int Y = 0; Y < 4; ++Y)
      for (int X = 0; X < 4; ++X) EXPECT_EQ(D.GetPixel(X, Y), Y == 0 ? 255u : 0u) << Width << ":" << X << "," << Y;
  }
}

TEST(Convert, ExceptionInHandlerFreesStateAndSkipsEnd) {
  auto S = Row24({clWhite, clWhite});
  TPixelGraphic D;
  D.SetFormatAndSize(2, 1, pgf8Bit);
  D.SetPaletteKind(pkGray256);
  int Ends = 0, Changes = 0;
  D.OnProgressEnd = [&](TObject*) { ++Ends; };
  D.OnChange = [&](TObject*) { ++Changes; };
  D.OnProgress = [](TObject*, int, int, bool&) { throw EAbort(); };
  EXPECT_THROW(D.CopyPixelsFrom(S.get()), EAbort);
  EXPECT_EQ(Ends, 0);
  EXPECT_EQ(Changes, 0);
  EXPECT_EQ(D.GetPixel(1, 0), 255u);
}

TEST(Convert, CopyRectStaysInsideItsColumns) {
  struct Case {
    int DstLeft, DstTop, DstWidth, DstHeight, SrcLeft, SrcTop;
    TPGPixelFormat Format;
  } Cases[] = {
      {1, 1, 2, 2, 0, 0, pgf24Bit}, {-1, 0, 3, 4, 0, 0, pgf24Bit}, {2, 1, 5, 2, 3, 0, pgf24Bit},
      {1, 1, 2, 2, 0, 0, pgf8Bit},  {3, 3, 9, 9, -2, -1, pgf8Bit}, {0, 0, 4, 4, 4, 0, pgf24Bit},
  };
  for (const Case& C : Cases) {
    TPixelGraphic S;
    S.SetFormatAndSize(4, 4, pgf24Bit);
    for (int Y = 0; Y < 4; ++Y)
      for (int X = 0; X < 4; ++X) S.SetPixel(X, Y, uint32_t(RGB(10 + X, 20 + Y, 1)));
    TPixelGraphic D;
    D.SetFormatAndSize(5, 5, C.Format);
    if (C.Format == pgf8Bit) {
      D.SetPaletteKind(pkCube6);  // no match for black in the source colours
      D.SetDithering(false);
    }
    D.CopyRect(C.DstLeft, C.DstTop, C.DstWidth, C.DstHeight, C.SrcLeft, C.SrcTop, &S);
    for (int Y = 0; Y < 5; ++Y)
      for (int X = 0; X < 5; ++X) {
        const int SX = X - C.DstLeft + C.SrcLeft, SY = Y - C.DstTop + C.SrcTop;
        const bool Inside = X >= C.DstLeft && X < C.DstLeft + C.DstWidth && Y >= C.DstTop &&
                            Y < C.DstTop + C.DstHeight && SX >= 0 && SX < 4 && SY >= 0 && SY < 4;
        const TColor Want = Inside ? (C.Format == pgf24Bit ? RGB(10 + SX, 20 + SY, 1) : RGB(0, 0, 0)) : clBlack;
        if (C.Format == pgf24Bit)
          EXPECT_EQ(TColor(D.GetPixel(X, Y)), Want) << X << "," << Y;
        else
          EXPECT_EQ(D.GetPixel(X, Y), 0u);  // the cube's nearest is black either way
      }
  }
}

TEST(Convert, SourceIsItsOwnDestination) {
  TPixelGraphic G;
  G.SetFormatAndSize(4, 1, pgf24Bit);
  for (int X = 0; X < 4; ++X) G.SetPixel(X, 0, uint32_t(RGB(X * 10, 0, 0)));
  G.CopyRect(1, 0, 3, 1, 0, 0, &G);  // shift right by one
  EXPECT_EQ((std::vector<uint32_t>{G.GetPixel(0, 0), G.GetPixel(1, 0), G.GetPixel(2, 0), G.GetPixel(3, 0)}),
            (std::vector<uint32_t>{0, 0, 10, 20}));
  // The left half doubled; the last span's second sample is column 2 of the
  // image as it was (read in place it would already be overwritten).
  G.StretchCopyRect(0, 0, 4, 1, 0, 0, 2, 1, &G);
  EXPECT_EQ((std::vector<uint32_t>{G.GetPixel(0, 0), G.GetPixel(1, 0), G.GetPixel(2, 0), G.GetPixel(3, 0)}),
            (std::vector<uint32_t>{0, 0, 0, 3}));  // 2.5, rounded
  G.SetPixel(1, 0, uint32_t(RGB(40, 0, 0)));
  G.StretchCopyRect(0, 0, 4, 1, 0, 0, 2, 1, &G);
  EXPECT_EQ((std::vector<uint32_t>{G.GetPixel(0, 0), G.GetPixel(1, 0), G.GetPixel(2, 0), G.GetPixel(3, 0)}),
            (std::vector<uint32_t>{0, 10, 30, 30}));
}

namespace {

// The span rules written out directly, one destination pixel at a time, for
// checking the resampler (which works row by row and then down the columns).
struct TRefSpan {
  int64_t First, Last, Total;
  std::vector<int64_t> Weights;
  bool Valid;
};

TRefSpan RefSpan(int64_t P, int64_t N, int64_t M, int64_t O, int64_t Limit, int Mode) {
  TRefSpan S{0, 0, 1, {1}, false};
  if (N == M) {
    S.First = S.Last = O + P;
  } else if (Mode == 0) {
    S.First = S.Last = O + N * P / M;
  } else if ((Mode == 2 && N < M) || (Mode == 1 && N > M)) {
    const int64_t T = N * (2 * P + 1), D = O + (T - M) / (2 * M), E = O + (T + M) / (2 * M);
    S.Total = 2 * M;
    if (D == E || T == M * (2 * (D - O) + 1)) {
      S.First = S.Last = D;
      S.Weights = {2 * M};
    } else {
      S.First = D, S.Last = E;
      S.Weights = {3 * M + 2 * M * (D - O) - T, M + T - 2 * M * (E - O)};
    }
    const bool InF = S.First >= 0 && S.First < Limit, InL = S.Last >= 0 && S.Last < Limit;
    if (N < M && InF != InL) {
      S.First = std::clamp<int64_t>(S.First, 0, Limit - 1);
      S.Last = std::clamp<int64_t>(S.Last, 0, Limit - 1);
      if (S.First == S.Last) S.Weights = {2 * M};
    }
  } else {
    const int64_t F = O + N * P / M;
    int64_t L = O + N * (P + 1) / M;
    if (N * (P + 1) % M == 0) --L;
    S.First = F, S.Last = L, S.Total = N;
    if (F == L) {
      S.Weights = {N};
    } else {
      S.Weights.assign(std::size_t(L - F + 1), M);
      S.Weights.front() = M * (F - O + 1) - N * P;
      S.Weights.back() = N * (P + 1) - M * (L - O);
    }
  }
  S.Valid = S.First >= 0 && S.First < Limit && S.Last >= 0 && S.Last < Limit;
  return S;
}

}  // namespace

// Resampling row by row and then down the columns gives, pixel for pixel,
// the weighted sum over each whole 2-D span divided once (rounded): across
// modes, enlarging and shrinking on either axis, rectangles reaching outside
// either image, and palette sources and destinations.
TEST(Convert, SeparableResamplingEqualsTheWholeSpanSum) {
  struct Case {
    int SW, SH, DW, DH;                   // images
    int DL, DT, DRW, DRH, SL, ST, SRW, SRH;  // the two rectangles
    TPGPixelFormat SF, DF;
  } Cases[] = {
      {7, 5, 29, 23, 0, 0, 29, 23, 0, 0, 7, 5, pgf24Bit, pgf24Bit},      // enlarge both
      {31, 27, 6, 4, 0, 0, 6, 4, 0, 0, 31, 27, pgf24Bit, pgf24Bit},      // shrink both
      {9, 30, 40, 7, 0, 0, 40, 7, 0, 0, 9, 30, pgf24Bit, pgf24Bit},      // enlarge across, shrink down
      {30, 9, 7, 40, 0, 0, 7, 40, 0, 0, 30, 9, pgf8Bit, pgf24Bit},       // palette source
      {12, 10, 20, 20, -3, 2, 25, 15, -2, 1, 14, 9, pgf24Bit, pgf24Bit}, // rectangles outside both
      {12, 10, 20, 20, 4, -5, 13, 40, 3, -4, 5, 17, pgf8Bit, pgf24Bit},
      {10, 10, 13, 7, 0, 0, 13, 7, 0, 0, 10, 10, pgf24Bit, pgf8Bit},     // palette destination
      {3, 2, 1000, 3, 0, 0, 1000, 3, 0, 0, 3, 2, pgf24Bit, pgf24Bit},    // long thin rows
  };
  uint32_t Seed = 7;
  auto Next = [&] { return Seed = Seed * 1103515245u + 12345u, Seed >> 8; };
  for (const Case& C : Cases)
    for (int Mode = 0; Mode < 3; ++Mode) {
      TPixelGraphic S, D;
      S.SetFormatAndSize(C.SW, C.SH, C.SF);
      if (C.SF == pgf8Bit) S.SetPaletteKind(pkCube6);
      for (int Y = 0; Y < C.SH; ++Y)
        for (int X = 0; X < C.SW; ++X) S.SetPixel(X, Y, C.SF == pgf24Bit ? Next() & 0xFFFFFF : Next() % 216);
      D.SetFormatAndSize(C.DW, C.DH, C.DF);
      if (C.DF == pgf8Bit) D.SetPaletteKind(pkGray256);
      D.SetDithering(false);
      D.SetResampling(Byte(Mode));
      for (int Y = 0; Y < C.DH; ++Y)
        for (int X = 0; X < C.DW; ++X) D.SetPixel(X, Y, C.DF == pgf24Bit ? 0x010203u : 7u);
      D.StretchCopyRect(C.DL, C.DT, C.DRW, C.DRH, C.SL, C.ST, C.SRW, C.SRH, &S);
      for (int Y = 0; Y < C.DH; ++Y)
        for (int X = 0; X < C.DW; ++X) {
          const bool Inside = X >= C.DL && X < C.DL + C.DRW && Y >= C.DT && Y < C.DT + C.DRH;
          uint32_t Want = C.DF == pgf24Bit ? 0x010203u : 7u;  // left alone
          if (!Inside) {
            ASSERT_EQ(D.GetPixel(X, Y), Want) << "case " << (&C - Cases) << " mode " << Mode << " at " << X << "," << Y;
            continue;
          }
          const TRefSpan Sx = RefSpan(X - C.DL, C.SRW, C.DRW, C.SL, C.SW, Mode);
          const TRefSpan Sy = RefSpan(Y - C.DT, C.SRH, C.DRH, C.ST, C.SH, Mode);
          if (Sx.Valid && Sy.Valid) {
            int64_t Acc[3] = {0, 0, 0};
            for (int64_t J = Sy.First; J <= Sy.Last; ++J)
              for (int64_t I = Sx.First; I <= Sx.Last; ++I) {
                const int64_t W = Sx.Weights[std::size_t(std::min(I - Sx.First, int64_t(Sx.Weights.size()) - 1))] *
                                  Sy.Weights[std::size_t(std::min(J - Sy.First, int64_t(Sy.Weights.size()) - 1))];
                const TColor Px = C.SF == pgf24Bit ? TColor(S.GetPixel(int(I), int(J)))
                                                   : S.GetPaletteEntry(int(S.GetPixel(int(I), int(J))));
                Acc[0] += GetRValue(Px) * W, Acc[1] += GetGValue(Px) * W, Acc[2] += GetBValue(Px) * W;
              }
            const int64_t T = Sx.Total * Sy.Total;
            const TColor Colour = RGB((Acc[0] + T / 2) / T, (Acc[1] + T / 2) / T, (Acc[2] + T / 2) / T);
            Want = C.DF == pgf24Bit ? uint32_t(Colour) : D.ColorToIndex(Colour);
          }
          ASSERT_EQ(D.GetPixel(X, Y), Want) << "case " << (&C - Cases) << " mode " << Mode << " at " << X << ","
                                            << Y;
        }
    }
}

// Rectangles of a billion pixels make the products of the totals exceed 64
// bits: a flat colour must still come out flat, with no overflow.
TEST(Convert, HugeRectanglesKeepAFlatColour) {
  TPixelGraphic S;
  S.SetFormatAndSize(7, 9, pgf24Bit);
  for (int Y = 0; Y < 9; ++Y)
    for (int X = 0; X < 7; ++X) S.SetPixel(X, Y, uint32_t(RGB(201, 99, 3)));
  for (int Mode = 0; Mode < 3; ++Mode)
    for (const int Big : {100003, 1000000007}) {
      TPixelGraphic D;
      D.SetFormatAndSize(20, 10, pgf24Bit);
      D.SetResampling(Byte(Mode));
      D.StretchCopyRect(-Big / 2, -Big / 3, Big, Big, 0, 0, 7, 9, &S);
      for (int Y = 0; Y < 10; ++Y)
        for (int X = 0; X < 20; ++X)
          ASSERT_EQ(TColor(D.GetPixel(X, Y)), RGB(201, 99, 3)) << Mode << " " << Big << " " << X << "," << Y;
    }
}

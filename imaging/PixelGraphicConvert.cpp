// Pixel format conversion of TPixelGraphic: one routine draws a rectangle of
// a source image onto a rectangle of this image, resampled when the sizes
// differ, with the colours turned into this image's format and, into a
// palette with dithering on, serpentine error diffusion.
#include <algorithm>
#include <cstring>

#include "imaging/PixelGraphic.h"

namespace {

// Source samples and weights of one destination position along one axis.
struct TSpan {
  int First = 0, Last = 0;
  int64_t WFirst = 1, WLast = 1, WMid = 1, Total = 1;
  bool Valid = false;
  int64_t Weight(int J) const { return J == First ? WFirst : (J == Last ? WLast : WMid); }
};

// n source pixels from origin o onto m destination pixels, position p, by the
// resampling mode; Limit is the source image's extent. 64-bit throughout: a
// 400 % zoom of a 16,000-pixel row already needs more than 32 bits.
TSpan ComputeSpan(int64_t P, int64_t N, int64_t M, int64_t O, int64_t Limit, Byte Mode) {
  TSpan S;
  auto Single = [&](int64_t J, int64_t W) {
    S.First = S.Last = int(J);
    S.WFirst = S.WLast = S.WMid = S.Total = W;
  };
  if (N == M) {
    Single(O + P, 1);
  } else if (Mode == 0) {
    Single(O + N * P / M, 1);
  } else if ((Mode == 2 && N < M) || (Mode == 1 && N > M)) {
    // Linear interpolation between the two nearest source pixels.
    const int64_t T = N * (2 * P + 1);
    const int64_t D = O + (T - M) / (2 * M), E = O + (T + M) / (2 * M);
    if (D == E || T == M * (2 * (D - O) + 1)) {
      Single(D, 2 * M);
    } else {
      S.First = int(D);
      S.Last = int(E);
      S.WFirst = 3 * M + 2 * M * (D - O) - T;
      S.WLast = M + T - 2 * M * (E - O);
      S.Total = 2 * M;
    }
    if (N < M) {
      const bool InFirst = S.First >= 0 && S.First < Limit, InLast = S.Last >= 0 && S.Last < Limit;
      if (InFirst != InLast) {
        S.First = int(std::clamp<int64_t>(S.First, 0, Limit - 1));
        S.Last = int(std::clamp<int64_t>(S.Last, 0, Limit - 1));
        if (S.First == S.Last) S.WFirst = S.WLast = S.WFirst + S.WLast;  // one pixel, both weights
      }
    }
  } else {
    // Box averaging over the source pixels the destination pixel covers.
    const int64_t F = O + N * P / M;
    int64_t L = O + N * (P + 1) / M;
    if (N * (P + 1) % M == 0) --L;
    if (F == L) {
      Single(F, N);
    } else {
      S.First = int(F);
      S.Last = int(L);
      S.WFirst = M * (F - O + 1) - N * P;
      S.WLast = N * (P + 1) - M * (L - O);
      S.WMid = M;
      S.Total = N;
    }
  }
  S.Valid = S.First >= 0 && S.First < Limit && S.Last >= 0 && S.Last < Limit;
  return S;
}

// Frees the error diffusion state when a conversion ends, also on failure.
struct TDitherGuard {
  TPixelGraphic* Image;
  ~TDitherGuard() { Image->FreeDitherState(); }
};

}  // namespace

// ---------------------------------------------------------------------------
// Reading and storing one colour

void TPixelGraphic::ReadColor(int X, int Y, int& R, int& G, int& B) {
  if (FPixelFormat == pgf24Bit) {
    const uint32_t C = GetPixel(X, Y);
    R = int(C & 0xFF), G = int((C >> 8) & 0xFF), B = int((C >> 16) & 0xFF);
  } else {
    const TColor C = PaletteColor(GetPixel(X, Y));
    R = GetRValue(C), G = GetGValue(C), B = GetBValue(C);
  }
}

void TPixelGraphic::StoreColor(int X, int Y, int R, int G, int B) {
  if (FPixelFormat == pgf24Bit) {
    Byte* P = FBits.get() + (int64_t(FHeight) - 1 - Y) * FRowBytes + 3 * int64_t(X);
    P[0] = Byte(B), P[1] = Byte(G), P[2] = Byte(R);
  } else if (FDither) {
    DitherPixel(X, Y, R, G, B);
  } else {
    SetPixel(X, Y, ColorToIndex(RGB(R, G, B)));
  }
}

// ---------------------------------------------------------------------------
// Conversion

void TPixelGraphic::CopyPixelsFrom(TPixelGraphic* Source) {
  StretchCopyRect(0, 0, FWidth, FHeight, 0, 0, Source->FWidth, Source->FHeight, Source);
}

void TPixelGraphic::StretchCopyRect(int DstLeft, int DstTop, int DstWidth, int DstHeight, int SrcLeft, int SrcTop,
                                    int SrcWidth, int SrcHeight, TPixelGraphic* Source) {
  if (SrcWidth == DstWidth && SrcHeight == DstHeight) {
    CopyRect(DstLeft, DstTop, DstWidth, DstHeight, SrcLeft, SrcTop, Source);
    return;
  }
  FlushPending();
  Source->FlushPending();
  if (FWidth < 1 || FHeight < 1 || !FBits || Source->FWidth < 1 || Source->FHeight < 1 || !Source->FBits) return;
  if (DstWidth < 1 || DstHeight < 1 || SrcWidth < 1 || SrcHeight < 1) return;
  if (Source == this) {
    // Reading pixels already written would smear the image: work from a copy.
    TPixelGraphic Copy;
    Copy.Assign(this);
    StretchCopyRect(DstLeft, DstTop, DstWidth, DstHeight, SrcLeft, SrcTop, SrcWidth, SrcHeight, &Copy);
    return;
  }
  const int X0 = int(std::max<int64_t>(DstLeft, 0));
  const int X1 = int(std::min<int64_t>(int64_t(DstLeft) + DstWidth - 1, FWidth - 1));
  const int Y0 = int(std::max<int64_t>(DstTop, 0));
  const int Y1 = int(std::min<int64_t>(int64_t(DstTop) + DstHeight - 1, FHeight - 1));

  TDitherGuard Guard{this};
  if (FDithering && FPixelFormat != pgf24Bit)
    InitDitherState();
  else
    FreeDitherState();

  std::vector<TSpan> Columns;
  if (X0 <= X1) {
    Columns.reserve(std::size_t(X1 - X0 + 1));
    for (int X = X0; X <= X1; ++X)
      Columns.push_back(ComputeSpan(X - int64_t(DstLeft), SrcWidth, DstWidth, SrcLeft, Source->FWidth, FResampling));
  }
  const bool Fast24 = FPixelFormat == pgf24Bit && Source->FPixelFormat == pgf24Bit;

  ProgressBegin();
  for (int Y = Y0; Y <= Y1; ++Y) {
    if (FDither) NextDitherRow();
    const TSpan Rows = ComputeSpan(Y - int64_t(DstTop), SrcHeight, DstHeight, SrcTop, Source->FHeight, FResampling);
    if (!Rows.Valid || X0 > X1) continue;
    const bool Forward = (Y & 1) == 0;
    for (int K = 0; K <= X1 - X0; ++K) {
      const int X = Forward ? X0 + K : X1 - K;
      const TSpan& Cols = Columns[std::size_t(X - X0)];
      if (!Cols.Valid) continue;
      int64_t Acc[3] = {0, 0, 0};
      for (int J = Rows.First; J <= Rows.Last; ++J) {
        const int64_t Wy = Rows.Weight(J);
        int64_t Sum[3] = {0, 0, 0};
        if (Fast24) {
          const Byte* Row = Source->FBits.get() + (int64_t(Source->FHeight) - 1 - J) * Source->FRowBytes;
          for (int I = Cols.First; I <= Cols.Last; ++I) {
            const int64_t Wx = Cols.Weight(I);
            const Byte* P = Row + 3 * int64_t(I);
            Sum[0] += P[2] * Wx, Sum[1] += P[1] * Wx, Sum[2] += P[0] * Wx;
          }
        } else {
          for (int I = Cols.First; I <= Cols.Last; ++I) {
            const int64_t Wx = Cols.Weight(I);
            int R, G, B;
            Source->ReadColor(I, J, R, G, B);
            Sum[0] += R * Wx, Sum[1] += G * Wx, Sum[2] += B * Wx;
          }
        }
        for (int C = 0; C < 3; ++C) Acc[C] += Sum[C] * Wy;
      }
      // One rounded division by both totals: truncating the row sums and
      // then the column sum darkened every resampled pixel (by 0.78 levels
      // on average at 25 %); rounded, a box average is the exact mean.
      const int64_t Total = Cols.Total * Rows.Total, Half = Total / 2;
      StoreColor(X, Y, int((Acc[0] + Half) / Total), int((Acc[1] + Half) / Total), int((Acc[2] + Half) / Total));
    }
    if (Progress(Y - Y0, Y1 - Y0)) break;
  }
  ProgressEnd();
  Changed();
}

void TPixelGraphic::CopyRect(int DstLeft, int DstTop, int DstWidth, int DstHeight, int SrcLeft, int SrcTop,
                             TPixelGraphic* Source) {
  FlushPending();
  Source->FlushPending();
  if (FWidth <= 0 || FHeight <= 0 || Source->FWidth <= 0 || Source->FHeight <= 0) return;
  if (!FBits || !Source->FBits) return;
  if (Source == this) {
    TPixelGraphic Copy;
    Copy.Assign(this);
    CopyRect(DstLeft, DstTop, DstWidth, DstHeight, SrcLeft, SrcTop, &Copy);
    return;
  }
  // Valid columns: inside the destination rectangle and image, with the
  // matching source column inside the source.
  const int64_t Shift = int64_t(SrcLeft) - DstLeft;  // source column = x + Shift
  const int X0 = int(std::max({int64_t(DstLeft), int64_t(0), -Shift}));
  const int X1 = int(std::min({int64_t(DstLeft) + DstWidth - 1, int64_t(FWidth) - 1, Source->FWidth - 1 - Shift}));
  const int Y0 = int(std::max<int64_t>(DstTop, 0));
  const int Y1 = int(std::min<int64_t>(int64_t(DstTop) + DstHeight - 1, FHeight - 1));

  TDitherGuard Guard{this};
  if (FDithering && FPixelFormat != pgf24Bit)
    InitDitherState();
  else
    FreeDitherState();
  const bool Both24 = FPixelFormat == pgf24Bit && Source->FPixelFormat == pgf24Bit;

  ProgressBegin();
  for (int Y = Y0; Y <= Y1; ++Y) {
    const int64_t SY = int64_t(Y) - DstTop + SrcTop;
    if (SY < 0 || SY >= Source->FHeight) continue;
    if (Both24) {
      if (X0 <= X1)
        std::memmove(GetScanLine(Y) + 3 * int64_t(X0), Source->GetScanLine(int(SY)) + 3 * (X0 + Shift),
                     std::size_t(3 * (int64_t(X1) - X0 + 1)));
    } else {
      if (FDither) NextDitherRow();
      const bool Forward = (Y & 1) == 0;
      for (int64_t K = 0; K <= int64_t(X1) - X0; ++K) {
        const int X = int(Forward ? X0 + K : X1 - K);
        int R, G, B;
        Source->ReadColor(int(X + Shift), int(SY), R, G, B);
        StoreColor(X, Y, R, G, B);
      }
    }
    if (Progress(Y - Y0, Y1 - Y0)) break;
  }
  ProgressEnd();
  Changed();
}

// ---------------------------------------------------------------------------
// Error diffusion

void TPixelGraphic::InitDitherState() {
  FreeDitherState();
  const uint64_t RowBytes = (uint64_t(FWidth) + 2) * 12;
  if (!WithinMemoryCap(2 * RowBytes)) throw EPixelGraphic(GetPGString1(31, "InitDitherState"));
  auto State = std::make_unique<TDitherState>();
  State->Current.assign((std::size_t(FWidth) + 2) * 3, 0);
  State->Next.assign((std::size_t(FWidth) + 2) * 3, 0);
  FGrayPalette = PaletteIsGray();

  int L;
  switch (FPaletteKind) {
    case pkBlackWhite: L = 255; break;
    case pkFourGrays:
    case pkSystem16:
    case pkFourLevels: L = 128; break;
    case pkGray236: L = 3; break;
    case pkGray256: L = 2; break;
    case pkCube5:
    case pkStandard252: L = 104; break;
    case pkCube6: L = 86; break;
    default: L = 32;
  }
  // Errors pass unchanged up to half the limit, then softly, and are cut at it.
  int32_t T[256];
  for (int E = 0; E < 256; ++E) T[E] = E;
  if (L != 255)
    for (int E = L; E < 256; ++E) T[E] = L;
  for (int E = L / 2; E <= 3 * L / 2 && E < 255; ++E) T[E] = E / 2 + L / 4;
  for (int E = 0; E < 256; ++E) {
    State->Limit[255 + E] = T[E];
    State->Limit[255 - E] = -T[E];
  }
  FDither = std::move(State);
}

void TPixelGraphic::NextDitherRow() {
  if (!FDither) return;
  std::swap(FDither->Current, FDither->Next);
  std::fill(FDither->Next.begin(), FDither->Next.end(), 0);
}

void TPixelGraphic::FreeDitherState() { FDither.reset(); }

void TPixelGraphic::DitherPixel(int X, int Y, int Red, int Green, int Blue) {
  if (!FDither || X < 0 || X >= FWidth) {
    SetPixel(X, Y, ColorToIndex(RGB(Red, Green, Blue)));
    return;
  }
  TDitherState& S = *FDither;
  const int Dir = (Y & 1) ? -1 : 1;
  int32_t* Cur = &S.Current[std::size_t(X + 1) * 3];
  int32_t* Ahead = &S.Current[std::size_t(X + 1 + Dir) * 3];
  int32_t* Below = &S.Next[std::size_t(X + 1) * 3];
  int32_t* BelowAhead = &S.Next[std::size_t(X + 1 + Dir) * 3];
  int32_t* BelowBehind = &S.Next[std::size_t(X + 1 - Dir) * 3];
  auto Error = [&](int32_t A) {
    int E = A >= 0 ? (A + 8) / 16 : (A - 8) / 16;
    return S.Limit[std::clamp(E, -255, 255) + 255];
  };
  auto Spread = [&](int C, int D) {
    BelowAhead[C] += D;
    BelowBehind[C] += 3 * D;
    Below[C] += 5 * D;
    Ahead[C] += 7 * D;
  };
  if (FGrayPalette) {
    const int V = PGClamp(ColorIntensity(RGB(Red, Green, Blue), FRGBWeighting) / 3 + Error(Cur[1]));
    const uint32_t Index = ColorToIndex(RGB(V, V, V));
    SetPixel(X, Y, Index);
    Spread(1, V - GetGValue(PaletteColor(Index)));
  } else {
    const int R = PGClamp(Red + Error(Cur[0])), G = PGClamp(Green + Error(Cur[1])), B = PGClamp(Blue + Error(Cur[2]));
    const uint32_t Index = ColorToIndex(RGB(R, G, B));
    SetPixel(X, Y, Index);
    const TColor C = PaletteColor(Index);
    Spread(0, R - GetRValue(C));
    Spread(1, G - GetGValue(C));
    Spread(2, B - GetBValue(C));
  }
}

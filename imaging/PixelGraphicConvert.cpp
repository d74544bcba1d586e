// Pixel format conversion of TPixelGraphic: one routine draws a rectangle of
// a source image onto a rectangle of this image, resampled when the sizes
// differ, with the colours turned into this image's format and, into a
// palette with dithering on, serpentine error diffusion.
#include <algorithm>
#include <cstring>
#include <numeric>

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

// The spans of one axis, flattened for the resampler: destination position k
// takes Taps[k] samples from Index[Offset[k]...] with Weight[Offset[k]...].
// All weights and the total are divided by their greatest common divisor,
// which leaves every quotient unchanged and keeps the sums small: at 400 %
// an axis' total falls from 2m to 8.
struct TAxis {
  std::vector<int> Offset, Taps, Index;
  std::vector<int64_t> Weight;
  std::vector<Byte> Valid;
  int64_t Total = 1;
  int MaxTaps = 0;
  bool NonNegative = true;
  bool AnyValid = false;
};

TAxis MakeAxis(int64_t From, int64_t To, int64_t Origin, int64_t N, int64_t M, int64_t O, int64_t Limit, Byte Mode) {
  TAxis A;
  int64_t G = 0;
  for (int64_t P = From; P <= To; ++P) {
    const TSpan S = ComputeSpan(P - Origin, N, M, O, Limit, Mode);
    A.Offset.push_back(int(A.Index.size()));
    A.Valid.push_back(S.Valid);
    A.Total = S.Total;  // the same for every position of an axis
    G = std::gcd(G, S.Total);
    int Taps = 0;
    if (S.Valid) {
      A.AnyValid = true;
      for (int J = S.First; J <= S.Last; ++J, ++Taps) {
        A.Index.push_back(J);
        A.Weight.push_back(S.Weight(J));
        G = std::gcd(G, S.Weight(J));
        A.NonNegative = A.NonNegative && S.Weight(J) >= 0;
      }
    }
    A.Taps.push_back(Taps);
    A.MaxTaps = std::max(A.MaxTaps, Taps);
  }
  if (G > 1) {
    A.Total /= G;
    for (int64_t& W : A.Weight) W /= G;
  }
  return A;
}

// Exact rounded quotients of the accumulated sums by the product of both
// totals. Small totals divide by multiplying: with d <= 2^23 and x < 256 d,
// (x * (2^55 div d + 1)) shr 55 is x div d exactly and fits in 64 bits.
struct TMagicDivider {
  uint64_t Half, Magic;
  explicit TMagicDivider(uint64_t D) : Half(D / 2), Magic((uint64_t(1) << 55) / D + 1) {}
  Byte operator()(uint32_t X) const { return Byte(((uint64_t(X) + Half) * Magic) >> 55); }
};

template <typename T>
struct TPlainDivider {
  T Total, Half;
  explicit TPlainDivider(T D) : Total(D), Half(D / 2) {}
  Byte operator()(T X) const { return Byte((X + Half) / Total); }
};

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

  // Separable: each source row the rectangle needs is resampled across once
  // (into exact weighted sums, kept for the next destination rows), then the
  // rows of a destination row's vertical span are combined and divided
  // once by both totals, rounded. The result equals the weighted sum over
  // the whole 2-D span divided once, pixel for pixel.
  const TAxis Cols = MakeAxis(X0, X1, DstLeft, SrcWidth, DstWidth, SrcLeft, Source->FWidth, FResampling);
  const TAxis Rows = MakeAxis(Y0, Y1, DstTop, SrcHeight, DstHeight, SrcTop, Source->FHeight, FResampling);
  const int Count = X1 >= X0 ? X1 - X0 + 1 : 0;
  const bool Work = Count > 0 && Cols.AnyValid;

  // Source columns any valid span reads; taps are kept relative to the first.
  int Base = 0, Span = 0;
  std::vector<int> Index = Cols.Index;
  if (!Index.empty()) {
    Base = *std::min_element(Index.begin(), Index.end());
    Span = *std::max_element(Index.begin(), Index.end()) - Base + 1;
    for (int& I : Index) I -= Base;
  }
  const bool Source24 = Source->FPixelFormat == pgf24Bit;
  const bool Dest24 = FPixelFormat == pgf24Bit;
  bool AllValid = true;
  for (Byte V : Cols.Valid) AllValid = AllValid && V;

  auto Run = [&]<typename HT, typename AccT, typename TDivider>(const TDivider& Divide) {
    // Two-tap columns (interpolation, nearest, equal sizes) take a fixed
    // inner loop; box spans walk their taps.
    std::vector<int> I0(Count), I1(Count);
    std::vector<HT> W0(Count), W1(Count);
    std::vector<HT> WAll(Cols.Weight.begin(), Cols.Weight.end());
    const bool TwoTaps = Cols.MaxTaps <= 2;
    for (int K = 0; K < Count; ++K) {
      const int O = Cols.Offset[std::size_t(K)], T = Cols.Taps[std::size_t(K)];
      I0[std::size_t(K)] = T > 0 ? Index[std::size_t(O)] : 0;
      I1[std::size_t(K)] = T > 1 ? Index[std::size_t(O) + 1] : I0[std::size_t(K)];
      W0[std::size_t(K)] = T > 0 ? HT(Cols.Weight[std::size_t(O)]) : HT(0);
      W1[std::size_t(K)] = T > 1 ? HT(Cols.Weight[std::size_t(O) + 1]) : HT(0);
    }
    std::vector<Byte> Converted(Source24 ? 0 : std::size_t(Span) * 3);
    auto SourceRow = [&](int J) -> const Byte* {
      if (Source24)
        return Source->FBits.get() + (int64_t(Source->FHeight) - 1 - J) * Source->FRowBytes + 3 * int64_t(Base);
      for (int I = 0; I < Span; ++I) {
        int R, G, B;
        Source->ReadColor(Base + I, J, R, G, B);
        Byte* P = &Converted[std::size_t(I) * 3];
        P[0] = Byte(B), P[1] = Byte(G), P[2] = Byte(R);
      }
      return Converted.data();
    };
    // The last three resampled rows: a vertical span moves down by at most
    // one new row per destination row when enlarging, and shares its edge
    // row with the next span when shrinking.
    struct TSlot {
      std::vector<HT> Sums;
      int Row = -1;
      unsigned Used = 0;
    } Slots[3];
    unsigned Clock = 0;
    for (TSlot& S : Slots) S.Sums.assign(std::size_t(Count) * 3, HT(0));
    auto Across = [&](int J) -> const HT* {
      for (TSlot& S : Slots)
        if (S.Row == J) {
          S.Used = ++Clock;
          return S.Sums.data();
        }
      TSlot* S = &Slots[0];
      for (TSlot& T : Slots)
        if (T.Used < S->Used) S = &T;
      S->Row = J;
      S->Used = ++Clock;
      const Byte* Src = SourceRow(J);
      HT* H = S->Sums.data();
      if (TwoTaps) {
        for (int K = 0; K < Count; ++K) {
          const Byte* A = Src + 3 * I0[std::size_t(K)];
          const Byte* B = Src + 3 * I1[std::size_t(K)];
          const HT Wa = W0[std::size_t(K)], Wb = W1[std::size_t(K)];
          H[3 * K] = HT(A[0]) * Wa + HT(B[0]) * Wb;
          H[3 * K + 1] = HT(A[1]) * Wa + HT(B[1]) * Wb;
          H[3 * K + 2] = HT(A[2]) * Wa + HT(B[2]) * Wb;
        }
      } else {
        for (int K = 0; K < Count; ++K) {
          HT S0 = 0, S1 = 0, S2 = 0;
          const int O = Cols.Offset[std::size_t(K)], T = Cols.Taps[std::size_t(K)];
          for (int Q = O; Q < O + T; ++Q) {
            const Byte* P = Src + 3 * Index[std::size_t(Q)];
            const HT W = WAll[std::size_t(Q)];
            S0 += HT(P[0]) * W, S1 += HT(P[1]) * W, S2 += HT(P[2]) * W;
          }
          H[3 * K] = S0, H[3 * K + 1] = S1, H[3 * K + 2] = S2;
        }
      }
      return H;
    };

    std::vector<AccT> Acc(std::size_t(Count) * 3);
    std::vector<Byte> Out(std::size_t(Count) * 3);
    const std::size_t N3 = std::size_t(Count) * 3;
    ProgressBegin();
    for (int Y = Y0; Y <= Y1; ++Y) {
      if (FDither) NextDitherRow();
      const std::size_t R = std::size_t(Y - Y0);
      if (!Rows.Valid[R] || Count == 0) continue;
      if (Work) {
        const int O = Rows.Offset[R], T = Rows.Taps[R];
        for (int Q = O; Q < O + T; ++Q) {
          const HT* H = Across(Rows.Index[std::size_t(Q)]);
          const AccT Wy = AccT(Rows.Weight[std::size_t(Q)]);
          AccT* A = Acc.data();
          if (Q == O)
            for (std::size_t K = 0; K < N3; ++K) A[K] = AccT(H[K]) * Wy;
          else
            for (std::size_t K = 0; K < N3; ++K) A[K] += AccT(H[K]) * Wy;
        }
        for (std::size_t K = 0; K < N3; ++K) Out[K] = Divide(Acc[K]);
        if (Dest24) {
          Byte* Line = FBits.get() + (int64_t(FHeight) - 1 - Y) * FRowBytes + 3 * int64_t(X0);
          if (AllValid) {
            std::memcpy(Line, Out.data(), N3);
          } else {
            for (int K = 0; K < Count; ++K)
              if (Cols.Valid[std::size_t(K)]) std::memcpy(Line + 3 * K, &Out[std::size_t(K) * 3], 3);
          }
        } else {
          // Palette images take their colours in serpentine order: the
          // error diffusion runs along the row.
          const bool Forward = (Y & 1) == 0;
          for (int K = 0; K < Count; ++K) {
            const int C = Forward ? K : Count - 1 - K;
            if (!Cols.Valid[std::size_t(C)]) continue;
            const Byte* P = &Out[std::size_t(C) * 3];
            StoreColor(X0 + C, Y, P[2], P[1], P[0]);
          }
        }
      }
      if (Progress(Y - Y0, Y1 - Y0)) break;
    }
    ProgressEnd();
  };

  // The narrowest sums that cannot overflow: the largest is 255 times the
  // product of the totals (the weights of a span add up to its total).
  using u128 = unsigned __int128;
  const u128 D = u128(Cols.Total) * u128(Rows.Total);
  if (Cols.NonNegative && Rows.NonNegative && Cols.Total > 0 && Rows.Total > 0 && D <= (u128(1) << 23)) {
    Run.template operator()<uint32_t, uint32_t>(TMagicDivider(uint64_t(D)));
  } else if (D <= (u128(1) << 54)) {
    Run.template operator()<int64_t, int64_t>(TPlainDivider<int64_t>(int64_t(D)));
  } else {
    Run.template operator()<int64_t, __int128>(TPlainDivider<__int128>(__int128(D)));
  }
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

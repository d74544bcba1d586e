/*
 * Averages a picture down to a smaller one while its rows arrive one by one. The constructor
 * clamps the sizes and precomputes which source pixels each output column covers, and how much of
 * the two edge ones (Spans). AddRow, AddIndexedRow and AddBGRRow each hand Add a reader for their
 * pixel layout. Add sums the row per output column into FRowSums, then spreads that, weighted,
 * into the FSums of the one or two output rows the source row falls in. Store divides every sum by
 * the source area and writes the 24-bit result, so it can be called after any number of rows.
 */
#include "platform/graphics/AreaReducer.h"

#include <algorithm>

#include "platform/core/SysUtils.h"
#include "platform/graphics/Graphics.h"

TAreaReducer::TAreaReducer(int SourceWidth, int SourceHeight, int Width, int Height)
    : FSourceWidth(std::max(SourceWidth, 1)), FSourceHeight(std::max(SourceHeight, 1)),
      FWidth(std::clamp(Width, 1, FSourceWidth)), FHeight(std::clamp(Height, 1, FSourceHeight)),
      FColumns(Spans(FSourceWidth, FWidth)), FRows(Spans(FSourceHeight, FHeight)),
      FSums(std::size_t(FWidth) * FHeight * 3, 0.0f), FRowSums(std::size_t(FWidth) * 3) {}

// Worked example, Source 5 and Out 2: output 0 spans units 0..5, so First is 0 (weight 2), pixel 1
// counts whole (2) and Last is 2 (weight 1). Output 1 gets pixel 2 (1), 3 (2) and 4 (2). Each
// output's weights add up to Source.
std::vector<TAreaReducer::TSpan> TAreaReducer::Spans(int Source, int Out) {
  // Output pixel I covers [I * Source, (I + 1) * Source) and source pixel
  // S covers [S * Out, (S + 1) * Out), in units of 1/(Source * Out).
  std::vector<TSpan> R(static_cast<std::size_t>(Out));
  for (int I = 0; I < Out; ++I) {
    const std::int64_t From = std::int64_t(I) * Source, To = From + Source;
    TSpan& S = R[std::size_t(I)];
    S.First = int(From / Out);
    S.Last = int((To - 1) / Out);
    // Only when one source pixel holds the whole output pixel; with Out at most Source, that means
    // Source equals Out.
    if (S.First == S.Last) {
      S.FirstWeight = std::uint32_t(Source);
    } else {
      S.FirstWeight = std::uint32_t((std::int64_t(S.First) + 1) * Out - From);
      S.LastWeight = std::uint32_t(To - std::int64_t(S.Last) * Out);
    }
  }
  return R;
}

template <class Pixel>
void TAreaReducer::Add(int Y, const Pixel& Source) {
  if (Y < 0 || Y >= FSourceHeight) return;
  // The row's sums over each output column, in units of 1/FWidth of a pixel.
  for (int X = 0; X < FWidth; ++X) {
    const TSpan& S = FColumns[std::size_t(X)];
    std::uint64_t Inner[3] = {0, 0, 0}, Edge[3] = {0, 0, 0};
    // Pixels strictly between the two edges weigh FWidth units each, a whole source pixel.
    if (S.Last > S.First + 1) Source(S.First + 1, S.Last, Inner);
    std::uint64_t* Sum = &FRowSums[std::size_t(X) * 3];
    for (int K = 0; K < 3; ++K) Sum[K] = Inner[K] * std::uint64_t(FWidth);
    Source(S.First, S.First + 1, Edge);
    for (int K = 0; K < 3; ++K) Sum[K] += Edge[K] * S.FirstWeight;
    if (S.Last != S.First) {
      std::uint64_t Last[3] = {0, 0, 0};
      Source(S.Last, S.Last + 1, Last);
      for (int K = 0; K < 3; ++K) Sum[K] += Last[K] * S.LastWeight;
    }
  }
  // The source row lies in one output row or across the border of two.
  const std::int64_t From = std::int64_t(Y) * FHeight, To = From + FHeight;
  // Example, 5 source rows into 2: row 2 covers units 4..6, so 1 unit goes to output row 0 and 1
  // unit to row 1.
  const int Y0 = int(From / FSourceHeight), Y1 = int((To - 1) / FSourceHeight);
  const auto Into = [&](int OutY, std::int64_t Weight) {
    float* Out = &FSums[std::size_t(OutY) * FWidth * 3];
    // A source row counts FHeight units in all, so a complete output row gathers FSourceHeight
    // units of rows; a row added twice counts twice.
    for (std::size_t I = 0; I < FRowSums.size(); ++I) Out[I] += float(double(Weight) * double(FRowSums[I]));
  };
  if (Y0 == Y1) {
    Into(Y0, FHeight);
  } else {
    Into(Y0, (std::int64_t(Y0) + 1) * FSourceHeight - From);
    Into(Y1, To - std::int64_t(Y1) * FSourceHeight);
  }
}

namespace {
// The channels of a run of 0x??RRGGBB pixels, added to Sums.
template <class Pixel>
void AddPacked(std::size_t From, std::size_t To, std::uint64_t* Sums, const Pixel& At) {
  std::uint64_t B = 0, G = 0, R = 0;
  for (std::size_t I = From; I < To; ++I) {
    const std::uint32_t P = At(I);
    B += P & 0xFF;
    G += (P >> 8) & 0xFF;
    R += (P >> 16) & 0xFF;
  }
  Sums[0] += B;
  Sums[1] += G;
  Sums[2] += R;
}
}  // namespace

void TAreaReducer::AddRow(int Y, const std::uint32_t* Pixels) {
  Add(Y, [Pixels](std::size_t From, std::size_t To, std::uint64_t* Sums) {
    AddPacked(From, To, Sums, [Pixels](std::size_t I) { return Pixels[I]; });
  });
}

void TAreaReducer::AddIndexedRow(int Y, const Byte* Indices, const std::uint32_t* Colors) {
  Add(Y, [Indices, Colors](std::size_t From, std::size_t To, std::uint64_t* Sums) {
    AddPacked(From, To, Sums, [Indices, Colors](std::size_t I) { return Colors[Indices[I]]; });
  });
}

void TAreaReducer::AddBGRRow(int Y, const Byte* Pixels, int Step) {
  const std::size_t Bytes = std::size_t(Step);
  Add(Y, [Pixels, Bytes](std::size_t From, std::size_t To, std::uint64_t* Sums) {
    std::uint64_t B = 0, G = 0, R = 0;
    for (const Byte *P = Pixels + From * Bytes, *End = Pixels + To * Bytes; P < End; P += Bytes) {
      B += P[0];
      G += P[1];
      R += P[2];
    }
    Sums[0] += B;
    Sums[1] += G;
    Sums[2] += R;
  });
}

void TAreaReducer::Store(TBitmap* Out) const {
  Out->SetPixelFormat(pf24bit);
  Out->SetSize(FWidth, FHeight);
  // Every output pixel gathered FSourceWidth x FSourceHeight units.
  const double Scale = 1.0 / (double(FSourceWidth) * double(FSourceHeight));
  for (int Y = 0; Y < FHeight; ++Y) {
    Byte* Row = static_cast<Byte*>(Out->ScanLine(Y));
    const float* Sum = &FSums[std::size_t(Y) * FWidth * 3];
    // The sums stay in blue, green, red order and are written as they are; rounding, then
    // clamping, keeps float error within 0..255.
    for (int I = 0; I < FWidth * 3; ++I)
      Row[I] = Byte(std::clamp<std::int64_t>(Round(double(Sum[I]) * Scale), 0, 255));
  }
  Out->BitsChanged();
}

// Reducing a picture by area averaging: every output pixel is the mean of
// the source area it covers, the source pixels on its edges weighted by the
// part of them inside. Rows are added one at a time, in any order, so that
// a decoder can reduce its rows as they come without ever holding the
// picture; what is held is one running sum per output pixel.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/Types.h"

class TBitmap;

class TAreaReducer {
 public:
  // Width and Height are brought within 1..the source's size (a reducer
  // never enlarges).
  TAreaReducer(int SourceWidth, int SourceHeight, int Width, int Height);

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }

  // Source row Y (0 = top) of 0x??RRGGBB pixels (the top byte is ignored).
  void AddRow(int Y, const std::uint32_t* Pixels);
  // Source row Y of colour indices into Colors (0x??RRGGBB, 256 entries).
  void AddIndexedRow(int Y, const Byte* Indices, const std::uint32_t* Colors);
  // Source row Y of pixels of Step bytes (3 or 4), blue, green, red first.
  void AddBGRRow(int Y, const Byte* Pixels, int Step);
  // Out becomes the 24-bit reduced picture (rows never added count as black).
  void Store(TBitmap* Out) const;

 private:
  // The source pixels of an output column (or rows of an output row): the
  // first and last, and their weights in units of 1/(output size) of a
  // pixel; those between weigh a whole pixel.
  struct TSpan {
    int First = 0, Last = 0;
    std::uint32_t FirstWeight = 0, LastWeight = 0;
  };
  static std::vector<TSpan> Spans(int Source, int Out);
  // Adds row Y whose pixels Source gives: Source(From, To, Sums) adds the
  // blue, green and red of pixels From..To - 1 to Sums[0..2].
  template <class Pixel>
  void Add(int Y, const Pixel& Source);

  int FSourceWidth, FSourceHeight, FWidth, FHeight;
  std::vector<TSpan> FColumns, FRows;
  // Running sums, blue, green, red for each output pixel, top row first.
  std::vector<float> FSums;
  std::vector<std::uint64_t> FRowSums;
};

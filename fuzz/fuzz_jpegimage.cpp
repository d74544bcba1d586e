// Fuzz target of the JPEG picture control's decoder: libjpeg through our
// stream source, error manager, BMP output and the bitmap the control
// shows, with options picked by the last byte (pictures of modest size only).
// fuzz-link: graphics
#include <cstddef>
#include <cstdint>

#include "graphics/JPEGImage.h"

namespace {

// The size a frame header claims; large pictures only make the run slow.
bool Modest(const std::uint8_t* Data, std::size_t Size) {
  for (std::size_t I = 0; I + 8 < Size; ++I)
    if (Data[I] == 0xFF && Data[I + 1] >= 0xC0 && Data[I + 1] <= 0xCF && Data[I + 1] != 0xC4 &&
        Data[I + 1] != 0xC8 && Data[I + 1] != 0xCC) {
      const std::uint64_t H = Data[I + 5] << 8 | Data[I + 6], W = Data[I + 7] << 8 | Data[I + 8];
      if (W * H > (1u << 22)) return false;
    }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (!Modest(Data, Size)) return 0;
  TJPEGDecodeOptions O;
  const std::uint8_t Pick = Size ? Data[Size - 1] : 0;
  O.NumOfColors = TNumOfColors(Pick % 3);
  O.DCTMethod = TDCTMethod((Pick >> 2) % 3);
  O.Dither = TDither((Pick >> 4) % 3);
  O.FastProcessing = Pick & 0x40;
  O.GrayScale = Pick & 0x80;
  TReadOnlyMemoryStream In(Data, std::int64_t(Size));
  TMemoryStream Out;
  try {
    DecodeJPEGToBMP(O, &In, &Out, [](int) {});
  } catch (const EJPEGError&) {
  }
  TReadOnlyMemoryStream Again(Data, std::int64_t(Size));
  TBitmap Shown;
  try {
    DecodeJPEGToBitmap(O, &Again, &Shown, [](int) {});
  } catch (const EJPEGError&) {
  }
  return 0;
}

// Fuzz target of the JPEG picture control's decoder: libjpeg through our
// stream source, error manager, BMP output and the bitmap the control
// shows, with options picked by the last byte, on pictures of any size the
// file declares; its oracle is the picture budget (memory and time).
// fuzz-link: graphics
#include <cstddef>
#include <cstdint>

#include "fuzz/BudgetOracle.h"
#include "graphics/JPEGImage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  TJPEGDecodeOptions O;
  const std::uint8_t Pick = Size ? Data[Size - 1] : 0;
  O.NumOfColors = TNumOfColors(Pick % 3);
  O.DCTMethod = TDCTMethod((Pick >> 2) % 3);
  O.Dither = TDither((Pick >> 4) % 3);
  O.FastProcessing = Pick & 0x40;
  O.GrayScale = Pick & 0x80;
  CheckWithinBudget([&] {
    TReadOnlyMemoryStream In(Data, std::int64_t(Size));
    TMemoryStream Out;
    try {
      DecodeJPEGToBMP(O, &In, &Out, [](int) {});
    } catch (const EJPEGError&) {
    }
  });
  CheckWithinBudget([&] {
    TReadOnlyMemoryStream Again(Data, std::int64_t(Size));
    TBitmap Shown;
    try {
      DecodeJPEGToBitmap(O, &Again, &Shown, [](int) {});
    } catch (const EJPEGError&) {
    }
  });
  return 0;
}

// Fuzzes the BMP reader of TBitmap (files and packed DIBs), then syncs the
// image view and writes the bitmap back.
// fuzz-link: platform_graphics
#include <cstddef>
#include <cstdint>

#include "platform/graphics/Graphics.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  for (int Packed = 0; Packed < 2; ++Packed) {
    TBitmap B;
    try {
      if (Packed) {
        if (Size < 14) break;
        B.LoadFromDIB(Data + 14, Size - 14);
      } else {
        TReadOnlyMemoryStream S(Data, std::int64_t(Size));
        B.LoadFromStream(&S);
      }
    } catch (const Exception&) {
      continue;
    }
    if (std::int64_t(B.Width()) * B.Height() <= 4000000) {
      B.Canvas()->Pixels(0, 0);
      TMemoryStream Out;
      B.SaveToStream(&Out);
    }
  }
  return 0;
}

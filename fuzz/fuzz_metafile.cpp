// Fuzzes the metafile reader (EMF and WMF) and plays what it accepts onto a
// small bitmap.
// fuzz-link: platform_graphics
#include <cstddef>
#include <cstdint>

#include "platform/graphics/Graphics.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  TMetafile M;
  try {
    TReadOnlyMemoryStream S(Data, std::int64_t(Size));
    M.LoadFromStream(&S);
  } catch (const Exception&) {
    return 0;
  }
  TBitmap B;
  B.SetSize(48, 32);
  B.Canvas()->StretchDraw(Rect(0, 0, 48, 32), &M);
  return 0;
}

// Fuzzes the icon reader and draws what it accepts.
// fuzz-link: platform_graphics
#include <cstddef>
#include <cstdint>

#include "platform/graphics/Graphics.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  TIcon I;
  try {
    TReadOnlyMemoryStream S(Data, std::int64_t(Size));
    I.LoadFromStream(&S);
  } catch (const Exception&) {
    return 0;
  }
  TBitmap B;
  B.SetSize(16, 16);
  B.Canvas()->Draw(0, 0, &I);
  return 0;
}

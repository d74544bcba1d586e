// Shared body of the image format fuzz targets: one reader's Read and GetInfo
// over arbitrary bytes. Library warnings are ignored (policy 0): no message
// box can come up without a window system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "imaging/FormatSupport.h"

inline void FuzzFormat(const uint8_t* Data, size_t Size,
                       const std::function<void(TStream*, TPixelGraphic*, int, TObject*)>& Read,
                       const std::function<void(TStream*, int, TPGImageInfo&)>& GetInfo, int Index = 0) {
  try {
    TReadOnlyMemoryStream S(Data, int64_t(Size));
    TPixelGraphic Image;
    Image.SetWarningPolicy(0);
    Read(&S, &Image, Index, nullptr);
  } catch (const Exception&) {
  } catch (const std::exception&) {
  }
  try {
    TReadOnlyMemoryStream S(Data, int64_t(Size));
    TPGImageInfo Info;
    GetInfo(&S, Index, Info);
  } catch (const Exception&) {
  } catch (const std::exception&) {
  }
}

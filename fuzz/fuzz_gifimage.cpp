// Fuzz target of the GIF picture control as the viewer shows a file: loaded,
// sized to its picture, painted, and stepped through its frames; its oracle
// is the picture budget: whatever screen and frames an input declares, it is
// refused or shown within the budget's memory and time.
// fuzz-link: graphics
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "fuzz/BudgetOracle.h"
#include "fuzz/ViewerFuzz.h"
#include "graphics/GIFImage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  FuzzApplication();
  CheckWithinBudget([&] {
    TGIFImage Gif(nullptr);
    Gif.SetAutoSize(true);
    TReadOnlyMemoryStream S(Data, std::int64_t(Size));
    if (!Gif.LoadFromStream(&S)) return;
    Gif.SetAnimate(true);
    // Paint errors reach the caller here (no event loop runs the paint).
    // A few ticks, fewer on large screens: each composes a frame and paints
    // the whole control, which is the design's cost, not the budget's. Yet
    // three at least, on a screen of any size: they dispose of frame 1,
    // compose frame 2 and wrap back to frame 1.
    const std::int64_t Screen = std::max<std::int64_t>(std::int64_t(Gif.ScreenWidth()) * Gif.ScreenHeight(), 1);
    const std::int64_t Affordable = std::max<std::int64_t>(3, std::min<std::int64_t>(16, (1 << 24) / Screen));
    const int Ticks = int(std::min<std::int64_t>(2 * std::int64_t(Gif.FrameCount()), Affordable));
    try {
      Gif.Repaint();
      for (int I = 0; I < Ticks; ++I) Gif.AnimationTimer(nullptr);
    } catch (const Exception&) {
    }
  });
  return 0;
}

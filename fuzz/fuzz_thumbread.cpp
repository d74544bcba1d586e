// Fuzz target of the thumbnail reader (its own JPEG and GIF decoders at a
// reduced size, and every other type through the shared loader), the cell drawn as
// the sheet draws it; its oracle is the picture budget: whatever an input
// declares, it is refused or read within the budget's memory and time.
// fuzz-link: viewer
#include <cstddef>
#include <cstdint>

#include "fuzz/BudgetOracle.h"
#include "fuzz/ViewerFuzz.h"
#include "viewer/ThumbRead.h"
#include "viewer/Thumbnail.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  FuzzApplication();
  TFuzzFile File(Data, Size);
  CheckWithinBudget([&] {
    // Never throws: a file that cannot be read gives the error picture.
    TCellPicture Cell = ReadCellPicture(File.Path, 64, 64);
    if (!Cell.Graphic) return;
    TBitmap Sheet;
    Sheet.SetSize(64, 64);
    Sheet.Canvas()->StretchDraw(ThumbPictureRect(Cell.Width, Cell.Height, 64, 64), Cell.Graphic);
  });
  return 0;
}

// Fuzz target of the viewer's shared loader (every type, as the main window,
// saving and printing read files), whose oracle is the picture budget:
// whatever an input declares, it is refused or read within the budget's
// memory and time.
// fuzz-link: viewer
#include <cstddef>
#include <cstdint>

#include "fuzz/BudgetOracle.h"
#include "fuzz/ViewerFuzz.h"
#include "viewer/ImageLoad.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  FuzzApplication();
  TFuzzFile File(Data, Size);
  CheckWithinBudget([&] {
    TPicture Picture;
    try {
      LoadImageFile(File.Path, GetImageTypeIndex(File.Path), &Picture, 24);
    } catch (const Exception&) {
    }
  });
  return 0;
}

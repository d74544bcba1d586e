// Fuzz target of GIF reading: the block parser, the LZW decoder and the
// composition of whatever frames come out, on screens of any size the file
// declares; what a read picture holds never passes the picture budget.
// fuzz-link: graphics
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "graphics/GIFDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  TGIFReader Reader;
  // A progress handler makes the decoder work row by row.
  if (Size > 0 && (Data[Size - 1] & 1))
    Reader.OnProgress = [](TObject*, int, int, int, bool&) {};
  if (!Reader.Parse(Data, Size)) return 0;
  std::uint64_t Held = GIFScreenBytes(Reader.ScreenWidth, Reader.ScreenHeight, Reader.AnyTransparent);
  for (auto& F : Reader.Frames) Held += F->Pixels.size();
  if (Held > PictureBudget) std::abort();
  TGIFScreen Screen;
  Screen.Reset(Reader.ScreenWidth, Reader.ScreenHeight, Reader.AnyTransparent);
  for (auto& F : Reader.Frames) {
    Screen.Compose(*F);
    Screen.Dispose(*F);
  }
  return 0;
}

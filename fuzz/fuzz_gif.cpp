// Fuzz target of GIF reading: the block parser, the LZW decoder and the
// composition of whatever frames come out (screens of modest size only).
// fuzz-link: graphics
#include <cstddef>
#include <cstdint>

#include "graphics/GIFDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  TGIFReader Reader;
  // A progress handler makes the decoder work row by row.
  if (Size > 0 && (Data[Size - 1] & 1))
    Reader.OnProgress = [](TObject*, int, int, int, bool&) {};
  if (!Reader.Parse(Data, Size)) return 0;
  if (std::int64_t(Reader.ScreenWidth) * Reader.ScreenHeight > (1 << 22)) return 0;
  TGIFScreen Screen;
  Screen.Reset(Reader.ScreenWidth, Reader.ScreenHeight, Reader.AnyTransparent);
  for (auto& F : Reader.Frames) {
    Screen.Compose(*F);
    Screen.Dispose(*F);
  }
  return 0;
}

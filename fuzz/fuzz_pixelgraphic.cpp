// Fuzzes loading a TPixelGraphic through the reader registry (every
// registered reader sees the bytes: by signature, and with each extension
// as a hint), the packed-DIB road of the clipboard, and the readers' GetInfo.
// fuzz-link: imaging
#include <cstddef>
#include <cstdint>

#include "imaging/PGFileFormats.h"
#include "platform/core/MessageService.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  static int Answers = 0;
  static const bool Ready = [] {
    InitPGraphicUnit();
    // Library warnings ask the user: answer without a window, OK and Cancel in turn.
    MessageBoxService() = [](const std::string&, const std::string&, unsigned) {
      return ++Answers % 2 ? int(idOK) : int(idCancel);
    };
    return true;
  }();
  (void)Ready;
  std::vector<std::string> Hints = {""};
  for (auto& R : FileFormatReaders)
    if (!R->HasMagic) Hints.push_back(R->Extension);
  for (const std::string& Hint : Hints) {
    TPixelGraphic G;
    TReadOnlyMemoryStream S(Data, std::int64_t(Size));
    try {
      G.LoadFromStreamHint(&S, Hint);
    } catch (const Exception&) {
    }
    if (!G.Empty() && G.ImageBytes() <= 4000000) {
      G.GetPixelColor(G.Width() - 1, G.Height() - 1);
      TMemoryStream Out;
      G.SaveToStream(&Out);
    }
    TReadOnlyMemoryStream Info(Data, std::int64_t(Size));
    if (TFileFormatReader* R = FindReaderForStream(&Info, Hint)) {
      TPGImageInfo I;
      try {
        R->GetInfo(&Info, 0, I);
      } catch (const Exception&) {
      }
    }
  }
  if (Size > 14) {
    TPixelGraphic G;
    try {
      G.LoadFromClipboardFormat(8, std::vector<Byte>(Data + 14, Data + Size), 0);
    } catch (const Exception&) {
    }
  }
  return 0;
}

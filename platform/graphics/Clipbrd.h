// TClipboard over the desktop clipboard. Bitmaps go out as "image/bmp" (a
// BMP file) plus "image/png" for other programs; a packed DIB (CF_DIB) is
// the BMP file without its 14-byte file header. Any image another program
// offers can be read as a bitmap.
#pragma once

#include <string>
#include <vector>

#include "platform/graphics/Graphics.h"

class TClipboard : public TPersistent {
 public:
  // The clipboard is always available here; Open/Close only nest.
  void Open() { ++FOpenCount; }
  void Close() { if (FOpenCount > 0) --FOpenCount; }
  void Clear();

  std::string AsText();
  void SetAsText(const std::string& Value);
  // CF_TEXT/CF_UNICODETEXT: text; CF_BITMAP/CF_DIB: an image; CF_PALETTE: never (24-bit display).
  bool HasFormat(Word Format);
  // Takes a TGraphic (bitmap, icon, metafile, or any graphic that makes a
  // packed DIB) or a TPicture; other sources: EConvertError.
  void Assign(TPersistent* Source) override;
  // The packed DIB for CF_DIB/CF_BITMAP (empty when there is no image).
  std::vector<Byte> GetAsHandle(Word Format);
  void SetAsHandle(Word Format, const std::vector<Byte>& Data);

 protected:
  // Fills a TBitmap or TPicture from the clipboard's image.
  void AssignTo(TPersistent* Dest) override;

 private:
  int FOpenCount = 0;
};

// The one clipboard of the program.
TClipboard* Clipboard();

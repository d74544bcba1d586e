// Replaceable services of the graphics layer: display depth, the file
// icons of the desktop, the printer back end. Tests overwrite them.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/graphics/Graphics.h"

class TPrinterBackend;

struct TGraphicsServices {
  // Bits per pixel of the display (24 by default).
  std::function<int()> DisplayDepth;
  // Pixels per inch of the screen (96 by default).
  std::function<int()> ScreenPixelsPerInch;
  // The small (16x16) icon of a file or extension, by MIME type from the
  // icon theme; a generic document icon when the theme has none. False
  // when no icon can be made.
  std::function<bool(const std::string& Path, TIcon* Icon)> SmallFileIcon;
  // The printer back end the program's printer starts with; when empty
  // (the default) Qt/CUPS when a printer exists, else a PDF file.
  std::function<std::unique_ptr<TPrinterBackend>()> PrinterBackend;
};

TGraphicsServices& GraphicsServices();
// Puts back the real implementations.
void ResetGraphicsServices();

int DisplayDepth();
int ScreenPixelsPerInch();
bool GetSmallFileIcon(const std::string& Path, TIcon* Icon);

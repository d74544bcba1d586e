// PCX (Paintbrush) reader: run-length encoded scan lines of 1, 4, 8 or 24
// bits per pixel. There is no PCX writer in the library.
#pragma once

#include "imaging/FormatSupport.h"

// True when the first byte of the stream is 0x0A.
bool PCXCheckHeader(const Byte* Header);
// Reads image Index (only 0) from the stream's position; progress events
// carry Sender.
void PCXRead(TStream* Stream, TPixelGraphic* Image, int Index, TObject* Sender);
void PCXGetInfo(TStream* Stream, int Index, TPGImageInfo& Info);

class TPCXFileFormatReader : public TFileFormatReader {
 public:
  TPCXFileFormatReader() {
    Extension = "pcx";
    Description = "Paintbrush";
    HasMagic = true;
  }
  std::string ClassName() const override { return "TPCXFileFormatReader"; }
  bool CheckHeader(const Byte* Header) override { return PCXCheckHeader(Header); }
  void Read(TStream* Stream, TPixelGraphic* Image, int Index) override { PCXRead(Stream, Image, Index, this); }
  void GetInfo(TStream* Stream, int Index, TPGImageInfo& Info) override { PCXGetInfo(Stream, Index, Info); }
};

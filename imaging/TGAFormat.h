// TGA (Truevision Targa): colour-mapped, true-colour and gray images, raw or
// run-length encoded, any of the four origins. The format has no signature:
// the registry picks the reader by the extension hint only.
#pragma once

#include "imaging/FormatSupport.h"

void TGARead(TStream* Stream, TPixelGraphic* Image, int Index, TObject* Sender);
void TGAGetInfo(TStream* Stream, int Index, TPGImageInfo& Info);
// Writes an 8-bit colour-mapped or a 24-bit true-colour file, uncompressed,
// bottom-left origin; other pixel formats are refused.
void TGAWrite(TStream* Stream, TPixelGraphic* Image);

// No signature: HasMagic stays false and the base's CheckHeader accepts nothing.
class TTGAFileFormatReader : public TFileFormatReader {
 public:
  TTGAFileFormatReader() {
    Extension = "tga";
    Description = "Truevision Targa";
  }
  std::string ClassName() const override { return "TTGAFileFormatReader"; }
  void Read(TStream* Stream, TPixelGraphic* Image, int Index) override { TGARead(Stream, Image, Index, this); }
  void GetInfo(TStream* Stream, int Index, TPGImageInfo& Info) override { TGAGetInfo(Stream, Index, Info); }
};

class TTGAFileFormatWriter : public TFileFormatWriter {
 public:
  TTGAFileFormatWriter() {
    Extension = "tga";
    Description = "Truevision Targa";
    CanWriteResolutions = PGResolution(crColors256) | PGResolution(crTrueColor);
  }
  std::string ClassName() const override { return "TTGAFileFormatWriter"; }
  void Write(TStream* Stream, TPixelGraphic* Image) override { TGAWrite(Stream, Image); }
};

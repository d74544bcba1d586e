// JPEG (JFIF) reader and writer over libjpeg. Library errors leave the C code
// by longjmp to a wrapper that cleans up and then raises
// EPGJPGFileFormatReaderWriter; no C++ exception ever crosses libjpeg's frames.
#pragma once

#include "imaging/FormatSupport.h"

// True when the stream starts FF D8.
bool JPGCheckHeader(const Byte* Header);
// Decodes into an 8-bit 256-gray image or a 24-bit image.
void JPGRead(TStream* Stream, TPixelGraphic* Image, int Index, TObject* Sender);
void JPGGetInfo(TStream* Stream, int Index, TPGImageInfo& Info);
// Encodes a 24-bit image or an 8-bit image with the 256 grays. Smoothing
// (0..100) is libjpeg's input smoothing: 0 leaves the picture as it is.
void JPGWrite(TStream* Stream, TPixelGraphic* Image, TObject* Sender, int Smoothing = 0);

class TJPGFileFormatReader : public TFileFormatReader {
 public:
  TJPGFileFormatReader() {
    Extension = "jpg";
    Description = "JPEG (JFIF compliant)";
    HasMagic = true;
  }
  std::string ClassName() const override { return "TJPGFileFormatReader"; }
  bool CheckHeader(const Byte* Header) override { return JPGCheckHeader(Header); }
  void Read(TStream* Stream, TPixelGraphic* Image, int Index) override { JPGRead(Stream, Image, Index, this); }
  void GetInfo(TStream* Stream, int Index, TPGImageInfo& Info) override { JPGGetInfo(Stream, Index, Info); }
};

class TJPEGFileFormatReader : public TJPGFileFormatReader {
 public:
  TJPEGFileFormatReader() { Extension = "jpeg"; }
  std::string ClassName() const override { return "TJPEGFileFormatReader"; }
};

class TJIFFileFormatReader : public TJPGFileFormatReader {
 public:
  TJIFFileFormatReader() { Extension = "jif"; }
  std::string ClassName() const override { return "TJIFFileFormatReader"; }
};

class TJPGFileFormatWriter : public TFileFormatWriter {
 public:
  TJPGFileFormatWriter() {
    Extension = "jpg";
    Description = "JPEG (JFIF compliant)";
    CanWriteResolutions = PGResolution(crGray256) | PGResolution(crTrueColor);
  }
  std::string ClassName() const override { return "TJPGFileFormatWriter"; }
  void Write(TStream* Stream, TPixelGraphic* Image) override { JPGWrite(Stream, Image, this); }
};

class TJPEGFileFormatWriter : public TJPGFileFormatWriter {
 public:
  TJPEGFileFormatWriter() { Extension = "jpeg"; }
  std::string ClassName() const override { return "TJPEGFileFormatWriter"; }
};

class TJIFFileFormatWriter : public TJPGFileFormatWriter {
 public:
  TJIFFileFormatWriter() { Extension = "jif"; }
  std::string ClassName() const override { return "TJIFFileFormatWriter"; }
};

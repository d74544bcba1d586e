// The portable bitmap family: PBM (P1, P4), PGM (P2, P5) and PPM (P3, P6),
// read by one body and written by one body for the three families.
#pragma once

#include <string>

#include "imaging/FormatSupport.h"

// Header tests of the three readers: 'P' and the kind digits of the family
// ("14" for PBM, "25" for PGM, "36" for PPM).
bool PxMCheckHeader(const Byte* Header, const char* Kinds);
// Reads any of the six kinds, whatever reader matched.
void PxMRead(TStream* Stream, TPixelGraphic* Image, int Index, TObject* Sender);
void PxMGetInfo(TStream* Stream, int Index, TPGImageInfo& Info);
// Writes the family named by Extension ("pbm", "pgm", "ppm"); text or binary
// by PGPxMBinary.
void PxMWrite(TStream* Stream, TPixelGraphic* Image, const std::string& Extension);

// One reader body for the six kinds; the three registered readers differ only
// in their header test.
class TPxMFileFormatReader : public TFileFormatReader {
 public:
  TPxMFileFormatReader() { HasMagic = true; }
  std::string ClassName() const override { return "TPxMFileFormatReader"; }
  void Read(TStream* Stream, TPixelGraphic* Image, int Index) override { PxMRead(Stream, Image, Index, this); }
  void GetInfo(TStream* Stream, int Index, TPGImageInfo& Info) override { PxMGetInfo(Stream, Index, Info); }
};

class TPBMFileFormatReader : public TPxMFileFormatReader {
 public:
  TPBMFileFormatReader() { Extension = "pbm"; Description = "Portable Bitmap"; }
  std::string ClassName() const override { return "TPBMFileFormatReader"; }
  bool CheckHeader(const Byte* Header) override { return PxMCheckHeader(Header, "14"); }
};

class TPGMFileFormatReader : public TPxMFileFormatReader {
 public:
  TPGMFileFormatReader() { Extension = "pgm"; Description = "Portable Graymap"; }
  std::string ClassName() const override { return "TPGMFileFormatReader"; }
  bool CheckHeader(const Byte* Header) override { return PxMCheckHeader(Header, "25"); }
};

class TPPMFileFormatReader : public TPxMFileFormatReader {
 public:
  TPPMFileFormatReader() { Extension = "ppm"; Description = "Portable Pixelmap"; }
  std::string ClassName() const override { return "TPPMFileFormatReader"; }
  bool CheckHeader(const Byte* Header) override { return PxMCheckHeader(Header, "36"); }
};

// One writer body; the family written follows the writer's own extension.
class TPXMFileFormatWriter : public TFileFormatWriter {
 public:
  std::string ClassName() const override { return "TPXMFileFormatWriter"; }
  void Write(TStream* Stream, TPixelGraphic* Image) override { PxMWrite(Stream, Image, Extension); }
};

class TPBMFileFormatWriter : public TPXMFileFormatWriter {
 public:
  TPBMFileFormatWriter() {
    Extension = "pbm";
    Description = "Portable Bitmap";
    CanWriteResolutions = PGResolution(crBlackWhite);
  }
  std::string ClassName() const override { return "TPBMFileFormatWriter"; }
};

class TPGMFileFormatWriter : public TPXMFileFormatWriter {
 public:
  TPGMFileFormatWriter() {
    Extension = "pgm";
    Description = "Portable Graymap";
    CanWriteResolutions = PGResolution(crGray256);
  }
  std::string ClassName() const override { return "TPGMFileFormatWriter"; }
};

class TPPMFileFormatWriter : public TPXMFileFormatWriter {
 public:
  TPPMFileFormatWriter() {
    Extension = "ppm";
    Description = "Portable Pixelmap";
    CanWriteResolutions = PGResolution(crTrueColor);
  }
  std::string ClassName() const override { return "TPPMFileFormatWriter"; }
};

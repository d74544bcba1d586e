// The Windows bitmap format in the reader and writer registry: a 14-byte
// file header followed by a packed DIB (TPixelGraphic::ReadDIB/WriteDIB).
// Files named .dib and .rle are the same format.
#pragma once

#include "imaging/PGFileFormats.h"

class TBMPFileFormatReader : public TFileFormatReader {
 public:
  TBMPFileFormatReader();
  std::string ClassName() const override { return "TBMPFileFormatReader"; }
  bool CheckHeader(const Byte* Header) override;
  void Read(TStream* Stream, TPixelGraphic* Image, int Index) override;
  void GetInfo(TStream* Stream, int Index, TPGImageInfo& Info) override;
};

class TDIBFileFormatReader : public TBMPFileFormatReader {
 public:
  TDIBFileFormatReader() { Extension = "dib"; }
  std::string ClassName() const override { return "TDIBFileFormatReader"; }
};

class TRLEFileFormatReader : public TBMPFileFormatReader {
 public:
  TRLEFileFormatReader() { Extension = "rle"; }
  std::string ClassName() const override { return "TRLEFileFormatReader"; }
};

class TBMPFileFormatWriter : public TFileFormatWriter {
 public:
  TBMPFileFormatWriter();
  std::string ClassName() const override { return "TBMPFileFormatWriter"; }
  void Write(TStream* Stream, TPixelGraphic* Image) override;
};

class TDIBFileFormatWriter : public TBMPFileFormatWriter {
 public:
  TDIBFileFormatWriter() { Extension = "dib"; }
  std::string ClassName() const override { return "TDIBFileFormatWriter"; }
};

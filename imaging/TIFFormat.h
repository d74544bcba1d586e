// TIFF (Tagged Image File Format): the reader takes uncompressed and PackBits
// strips of bilevel, gray, palette, RGB and CMYK images, several images per
// file with PGTIFMultiImage; the writer writes baseline files, one image or a
// chain of images through BeginWrite, WriteImage and EndWrite.
#pragma once

#include <vector>

#include "imaging/FormatSupport.h"

// True for "II" 42 or "MM" 42.
bool TIFCheckHeader(const Byte* Header);
void TIFRead(TStream* Stream, TPixelGraphic* Image, int Index, TObject* Sender);
void TIFGetInfo(TStream* Stream, int Index, TPGImageInfo& Info);

// The writer's state between BeginWrite and EndWrite.
struct TTIFWriteState {
  int64_t Base = 0;      // where the file starts; offsets count from here
  int64_t NextLink = 0;  // the pending next-IFD field
  bool MM = false;       // byte order chosen at BeginWrite
};
void TIFBeginWrite(TStream* Stream, TTIFWriteState& State);
void TIFWriteImage(TStream* Stream, TPixelGraphic* Image, TTIFWriteState& State, TObject* Sender);
// The last IFD's next offset stays 0: nothing to do.
inline void TIFEndWrite(TStream*, TTIFWriteState&) {}
void TIFWrite(TStream* Stream, TPixelGraphic* Image, TObject* Sender);

// PackBits packing of one row, as the writer does it (exposed for tests).
void PackBitsRow(const Byte* Row, int N, std::vector<Byte>& Out);

class TTIFFileFormatReader : public TFileFormatReader {
 public:
  TTIFFileFormatReader() {
    Extension = "tif";
    Description = "Tagged Image File Format";
    HasMagic = true;
  }
  std::string ClassName() const override { return "TTIFFileFormatReader"; }
  bool CheckHeader(const Byte* Header) override { return TIFCheckHeader(Header); }
  void Read(TStream* Stream, TPixelGraphic* Image, int Index) override { TIFRead(Stream, Image, Index, this); }
  void GetInfo(TStream* Stream, int Index, TPGImageInfo& Info) override { TIFGetInfo(Stream, Index, Info); }
};

class TTIFFFileFormatReader : public TTIFFileFormatReader {
 public:
  TTIFFFileFormatReader() { Extension = "tiff"; }
  std::string ClassName() const override { return "TTIFFFileFormatReader"; }
};

// The only writer that holds several images in one file: BeginWrite once,
// WriteImage per image, EndWrite once, on the same stream.
class TTIFFileFormatWriter : public TFileFormatWriter {
 public:
  TTIFFileFormatWriter() {
    Extension = "tif";
    Description = "Tagged Image File Format";
    CanWriteResolutions = PGAllResolutions & ~PGResolution(crTwoColors);
  }
  std::string ClassName() const override { return "TTIFFileFormatWriter"; }
  void Write(TStream* Stream, TPixelGraphic* Image) override {
    BeginWrite(Stream);
    WriteImage(Stream, Image);
    EndWrite(Stream);
  }
  void BeginWrite(TStream* Stream) override { TIFBeginWrite(Stream, FState); }
  void WriteImage(TStream* Stream, TPixelGraphic* Image) override { TIFWriteImage(Stream, Image, FState, this); }
  void EndWrite(TStream* Stream) override { TIFEndWrite(Stream, FState); }

 private:
  TTIFWriteState FState;
};

class TTIFFFileFormatWriter : public TTIFFileFormatWriter {
 public:
  TTIFFFileFormatWriter() { Extension = "tiff"; }
  std::string ClassName() const override { return "TTIFFFileFormatWriter"; }
};

// PNG reader and writer over libpng. Library errors leave the C code by
// longjmp to a wrapper that cleans up and then raises
// EPGPNGFileFormatReaderWriter; no C++ exception ever crosses libpng's frames.
#pragma once

#include "imaging/FormatSupport.h"

// What libpng may allocate for one ancillary chunk (its claimed length, or a
// compressed chunk's inflated size), and how many ancillary chunks it keeps.
inline constexpr std::size_t PNGChunkMemoryMax = std::size_t(8) << 20;
inline constexpr unsigned PNGChunkCountMax = 256;

// True when the stream starts with the PNG signature.
bool PNGCheckHeader(const Byte* Header);
// Reads every colour type, bit depth and interlace into 1, 4, 8 or 24 bits,
// transparent pixels composited against the background.
void PNGRead(TStream* Stream, TPixelGraphic* Image, int Index, TObject* Sender);
void PNGGetInfo(TStream* Stream, int Index, TPGImageInfo& Info);
// Writes the image in its own pixel format (gray PNG for 256 grays, palette
// PNG below 24 bits otherwise).
void PNGWrite(TStream* Stream, TPixelGraphic* Image, TObject* Sender);

class TPNGFileFormatReader : public TFileFormatReader {
 public:
  TPNGFileFormatReader() {
    Extension = "png";
    Description = "Portable Network Graphics";
    HasMagic = true;
  }
  std::string ClassName() const override { return "TPNGFileFormatReader"; }
  bool CheckHeader(const Byte* Header) override { return PNGCheckHeader(Header); }
  void Read(TStream* Stream, TPixelGraphic* Image, int Index) override { PNGRead(Stream, Image, Index, this); }
  void GetInfo(TStream* Stream, int Index, TPGImageInfo& Info) override { PNGGetInfo(Stream, Index, Info); }
};

class TPNGFileFormatWriter : public TFileFormatWriter {
 public:
  TPNGFileFormatWriter() {
    Extension = "png";
    Description = "Portable Network Graphics";
    CanWriteResolutions = PGAllResolutions;
  }
  std::string ClassName() const override { return "TPNGFileFormatWriter"; }
  void Write(TStream* Stream, TPixelGraphic* Image) override { PNGWrite(Stream, Image, this); }
};

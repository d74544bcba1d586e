// The reader and writer registry of the pixel image library, the colour
// resolutions writers accept, and the library's start-up and end.
//
// Adding a format: derive from TFileFormatReader / TFileFormatWriter, set
// Extension, Description and HasMagic / CanWriteResolutions in the
// constructor, override ClassName, CheckHeader, Read, GetInfo / Write, and
// register one object per extension with one line in RegisterPGFileFormats
// (PGFileFormats.cpp). The lists are sorted by extension before each use, so
// registration order does not matter.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "imaging/PixelGraphic.h"

enum TPGColorResolution : Byte {
  crBlackWhite = 0,   // "black and white"
  crTwoColors = 1,    // "2 colors"
  crGray16 = 2,       // "16 shades of gray"
  crSystem16 = 3,     // "16 system colors"
  crColors16 = 4,     // "16 colors"
  crGray256 = 5,      // "256 shades of gray"
  crColors256 = 6,    // "256 colors"
  crTrueColor = 7,    // "16.7 million colors"
};
// A set of colour resolutions, one bit per value.
using TPGColorResolutions = unsigned;
constexpr TPGColorResolutions PGResolution(TPGColorResolution R) { return 1u << R; }
inline constexpr TPGColorResolutions PGAllResolutions = 0xFF;

// The message name of a resolution (entry 8 + r).
std::string ColorResolutionName(TPGColorResolution R);
// The image's own resolution by pixel format and palette kind.
TPGColorResolution ImageColorResolution(TPixelGraphic* Image);
// The order in which resolutions are tried for an image of resolution Own.
extern const TPGColorResolution PGResolutionFallback[8][8];

// What GetInfo tells about one image of a file.
struct TPGImageInfo {
  std::string Details;  // the sub-format
  std::string Remark;   // what the reader cannot handle
  int Width = 0;
  int Height = 0;
  std::string Colors;   // the colour count as text
  int BitsPerPixel = 0;
  int ImageCount = 1;
};

class TFileFormatReaderWriter : public TObject {
 public:
  std::string Extension;    // lower case, without dot
  std::string Description;  // the format's name in messages
  virtual std::string ClassName() const = 0;
};

class TFileFormatReader : public TFileFormatReaderWriter {
 public:
  bool HasMagic = false;  // CheckHeader identifies the format
  // Header is the first 17 bytes of the stream (zeros beyond its end).
  virtual bool CheckHeader(const Byte* Header) { return false; }
  // Reads image Index (0 for the first) from the stream's position.
  virtual void Read(TStream* Stream, TPixelGraphic* Image, int Index) {}
  virtual void GetInfo(TStream* Stream, int Index, TPGImageInfo& Info) { Info = TPGImageInfo{}; }
};

class TFileFormatWriter : public TFileFormatReaderWriter {
 public:
  TPGColorResolutions CanWriteResolutions = 0;
  bool CanWrite(TPGColorResolution R) const { return CanWriteResolutions & PGResolution(R); }
  virtual void Write(TStream* Stream, TPixelGraphic* Image) {}
  // The steps of a file holding several images.
  virtual void BeginWrite(TStream* Stream) {}
  virtual void WriteImage(TStream* Stream, TPixelGraphic* Image) {}
  virtual void EndWrite(TStream* Stream) {}
};

extern std::vector<std::unique_ptr<TFileFormatReader>> FileFormatReaders;
extern std::vector<std::unique_ptr<TFileFormatWriter>> FileFormatWriters;

void RegisterFileFormatReader(std::unique_ptr<TFileFormatReader> Reader);
void RegisterFileFormatWriter(std::unique_ptr<TFileFormatWriter> Writer);
// Adds the library's readers and writers to the lists.
void RegisterPGFileFormats();

// -1, 0 or 1 by the lower-case extensions.
int CompareReaderWriters(const TFileFormatReaderWriter* A, const TFileFormatReaderWriter* B);
void SortFileFormatReaders();
void SortFileFormatWriters();

// The reader for a stream (by signature, else by the extension Hint for
// formats without one), or nullptr. Never raises; the position is kept.
TFileFormatReader* FindReaderForStream(TStream* Stream, const std::string& Hint);

// The library's own BMP writer (SaveToStream, WriteData).
TFileFormatWriter* PGBMPWriter();

// ---------------------------------------------------------------------------
// Start-up

extern bool PGGammaCorrection;  // correct loaded pixels to the display gamma
extern bool PGDIB16BitExpand;   // widen 16-bit DIB channels to 0..255

// Base ^ Exponent; raises EPixelGraphic "Invalid Argument" for Base < 0.
long double PGPower(long double Base, long double Exponent);

// Checks the message table and the JPEG and PNG libraries, sets the
// settings, creates the lists. Run once before anything else of the library.
void InitPGraphicUnit();
void DonePGraphicUnit();

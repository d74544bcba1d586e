// Helpers shared by the format readers and writers: progress brackets,
// buffered byte input bounded by the stream, the warning box, size checks,
// and the library options the formats read.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <memory>

#include "imaging/PGFileFormats.h"
#include "imaging/PixelGraphic.h"

// ---------------------------------------------------------------------------
// Library options read by the formats. The library's start-up sets them; a
// program may change them between operations.

extern Byte PGJPGReadDCTMethod;   // 0 integer slow, 1 integer fast, 2 float
extern Byte PGJPGWriteDCTMethod;
extern Byte PGJPGQuality;         // 0..100
extern bool PGJPGProgressive;
extern bool PGPNGWriteGamma;
extern bool PGPNGUseFileBackground;
extern bool PGPxMBinary;
extern bool PGTIFMultiImage;
extern int32_t PGTIFMaxIFDCount;
extern int32_t PGTIFCompression;  // 1 none, 32773 PackBits
extern bool PGTIFCMYK;
extern bool PGTIFWhiteIsZero;
extern bool PGTIFByteOrderMM;
extern Byte PGTIFResolutionUnit;  // 0 none, 1 inch, 2 centimetre
extern uint32_t PGTIFXResolution[2];
extern uint32_t PGTIFYResolution[2];

// Resets the options above to their defaults.
void SetDefaultFormatOptions();

// ---------------------------------------------------------------------------

// Raises the format's exception with its prefix: Fail("PCX: " + text).
using TFormatFail = std::function<void(const std::string& Message)>;

// "2", "16", "256" ... for bit counts below 24 (never shifting past 63 bits).
std::string PowerOfTwoText(int64_t Bits);

// Brackets the rows of a read or write with the image's OnProgressBegin and
// OnProgressEnd; End is fired also when an exception leaves the rows.
class TProgressScope {
 public:
  TProgressScope(TPixelGraphic* Image, TObject* Sender);
  ~TProgressScope();
  // Fires OnProgress; true when the handler asks to stop.
  bool Step(int Position, int Total);

 private:
  TPixelGraphic* FImage;
  TObject* FSender;
};

// Byte input through a 1024-byte buffer, refilled with what the stream still
// has; running dry raises entry 32 through Fail.
class TBufferedInput {
 public:
  TBufferedInput(TStream* Stream, TFormatFail Fail)
      : FStream(Stream), FFail(std::move(Fail)), FBuffer(new Byte[BufferSize]) {}
  Byte Next() {
    if (FPos == FCount) Refill();
    return FBuffer[FPos++];
  }
  // The next Count bytes into Dest (raises at the end of the data).
  void Take(Byte* Dest, int64_t Count);
  void Reset() { FPos = FCount = 0; }

 private:
  // Large enough that a big file is read in few calls; each refill reads
  // what the stream has without asking it for its size and position.
  static constexpr int BufferSize = 64 * 1024;
  void Refill();
  TStream* FStream;
  TFormatFail FFail;
  std::unique_ptr<Byte[]> FBuffer;
  int FPos = 0;
  int FCount = 0;
};

// Checks that an image of Width x Height at Bits per pixel may be made: both
// within 1..INT_MAX-ish limits, and its pixel memory with its 32-bit view
// within the picture budget; else raises "Invalid size of Image" (entry 27)
// through Fail.
void CheckImageSize(int64_t Width, int64_t Height, int Bits, const TFormatFail& Fail);

// A library warning under the image's warning policy: 0 ignored; 1 (and any
// value above 3) a box with OK; 2 a box with OK and Cancel (Cancel: Fail(entry
// 29)); 3 Fail(Message).
// Caption is e.g. "JPG " + "Warning".
void LibraryWarning(int Policy, const std::string& Message, const std::string& Caption,
                    const TFormatFail& Fail);

// Copies Count pixels of three bytes from Src to Dst with each pixel's first
// and third bytes exchanged: blue-green-red rows become red-green-blue and
// back. Src and Dst must not overlap.
void CopySwappingRedBlue(const Byte* Src, Byte* Dst, int64_t Count);
// The same exchange in place.
void SwapRedBlue(Byte* Row, int64_t Count);

// Little/big-endian helpers.
inline uint16_t GetLE16(const Byte* P) { return uint16_t(P[0] | (P[1] << 8)); }
inline uint32_t GetLE32(const Byte* P) {
  return uint32_t(P[0]) | (uint32_t(P[1]) << 8) | (uint32_t(P[2]) << 16) | (uint32_t(P[3]) << 24);
}
inline void PutLE16(Byte* P, uint16_t V) { P[0] = Byte(V); P[1] = Byte(V >> 8); }

#include "imaging/FormatSupport.h"

#include <algorithm>
#include <cstring>

#include <climits>
#include <exception>

#include "platform/core/MessageService.h"

Byte PGJPGReadDCTMethod = 0;
Byte PGJPGWriteDCTMethod = 2;
Byte PGJPGQuality = 80;
bool PGJPGProgressive = false;
bool PGPNGWriteGamma = true;
bool PGPNGUseFileBackground = true;
bool PGPxMBinary = false;
bool PGTIFMultiImage = false;
int32_t PGTIFMaxIFDCount = 1000;
int32_t PGTIFCompression = 1;
bool PGTIFCMYK = false;
bool PGTIFWhiteIsZero = false;
bool PGTIFByteOrderMM = false;
Byte PGTIFResolutionUnit = 1;
uint32_t PGTIFXResolution[2] = {300, 1};
uint32_t PGTIFYResolution[2] = {300, 1};

// Rows of pictures are exchanged on every read and write of the formats that
// keep red first: the processor's wide byte shuffles do it several times
// faster than byte moves, so a copy for them is chosen when the program loads.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
#define PG_ROW_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define PG_ROW_CLONES
#endif

PG_ROW_CLONES void CopySwappingRedBlue(const Byte* __restrict Src, Byte* __restrict Dst, int64_t Count) {
  for (int64_t X = 0; X < Count; ++X, Src += 3, Dst += 3) {
    Dst[0] = Src[2];
    Dst[1] = Src[1];
    Dst[2] = Src[0];
  }
}

void SwapRedBlue(Byte* Row, int64_t Count) {
  // Through a small copy that stays in the first-level cache.
  constexpr int64_t Chunk = 1024;
  Byte Copy[3 * Chunk];
  for (int64_t Done = 0; Done < Count; Done += Chunk) {
    const int64_t N = std::min(Chunk, Count - Done);
    std::memcpy(Copy, Row + 3 * Done, size_t(3 * N));
    CopySwappingRedBlue(Copy, Row + 3 * Done, N);
  }
}

void SetDefaultFormatOptions() {
  PGJPGReadDCTMethod = 0;
  PGJPGWriteDCTMethod = 2;
  PGJPGQuality = 80;
  PGJPGProgressive = false;
  PGPNGWriteGamma = true;
  PGPNGUseFileBackground = true;
  PGPxMBinary = false;
  PGTIFMultiImage = false;
  PGTIFMaxIFDCount = 1000;
  PGTIFCompression = 1;
  PGTIFCMYK = false;
  PGTIFWhiteIsZero = false;
  PGTIFByteOrderMM = false;
  PGTIFResolutionUnit = 1;
  PGTIFXResolution[0] = PGTIFYResolution[0] = 300;
  PGTIFXResolution[1] = PGTIFYResolution[1] = 1;
}

std::string PowerOfTwoText(int64_t Bits) {
  if (Bits < 0) return "0";
  if (Bits > 63) return "?";
  return std::to_string(uint64_t(1) << Bits);
}

TProgressScope::TProgressScope(TPixelGraphic* Image, TObject* Sender) : FImage(Image), FSender(Sender) {
  if (FImage->OnProgressBegin) FImage->OnProgressBegin(FSender);
}

TProgressScope::~TProgressScope() {
  if (!FImage->OnProgressEnd) return;
  if (std::uncaught_exceptions() > 0) {
    // Already unwinding with the real error: a second one from the handler
    // must not end the program.
    try {
      FImage->OnProgressEnd(FSender);
    } catch (...) {
    }
  } else {
    FImage->OnProgressEnd(FSender);
  }
}

bool TProgressScope::Step(int Position, int Total) {
  bool Abort = false;
  if (FImage->OnProgress) FImage->OnProgress(FSender, Position, Total, Abort);
  return Abort;
}

void TBufferedInput::Refill() {
  const int64_t Got = FStream->Read(FBuffer.get(), BufferSize);
  if (Got <= 0) FFail(GetPGString(32));
  FCount = int(Got);
  FPos = 0;
}

void TBufferedInput::Take(Byte* Dest, int64_t Count) {
  while (Count > 0) {
    if (FPos == FCount) Refill();
    const int64_t N = std::min<int64_t>(Count, FCount - FPos);
    std::memcpy(Dest, FBuffer.get() + FPos, size_t(N));
    FPos += int(N);
    Dest += N;
    Count -= N;
  }
}

void CheckImageSize(int64_t Width, int64_t Height, int Bits, const TFormatFail& Fail) {
  const int64_t Limit = INT_MAX / 32;  // keeps bits x width within 32 bits
  bool Ok = Width >= 0 && Height >= 0 && Width <= Limit && Height <= Limit;
  if (Ok) {
    // The pixels and the view they are shown through share one budget.
    Ok = WithinPictureBudget(Width, Height, Bits);
  }
  if (!Ok) Fail(GetPGString1(27, "Image"));
}

void LibraryWarning(int Policy, const std::string& Message, const std::string& Caption,
                    const TFormatFail& Fail) {
  switch (Policy) {
    case 0:
      return;
    case 2:
      if (AskUser(Message, Caption, MB_OKCANCEL | MB_ICONWARNING) != idOK) Fail(GetPGString(29));
      return;
    case 3:
      Fail(Message);
      return;
    default:
      AskUser(Message, Caption, MB_OK | MB_ICONWARNING);
      return;
  }
}

#include "imaging/FormatSupport.h"

#include <climits>
#include <exception>

#include "platform/gui/Dialogs.h"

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
  const int64_t Left = FStream->Size() - FStream->Position();
  const int64_t Want = Left < 1024 ? Left : 1024;
  const int64_t Got = Want > 0 ? FStream->Read(FBuffer, Want) : 0;
  if (Got <= 0) FFail(GetPGString(32));
  FCount = int(Got);
  FPos = 0;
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
      if (MessageBox(Message, Caption, MB_OKCANCEL | MB_ICONWARNING) != idOK) Fail(GetPGString(29));
      return;
    case 3:
      Fail(Message);
    default:
      MessageBox(Message, Caption, MB_OK | MB_ICONWARNING);
      return;
  }
}

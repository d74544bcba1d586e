// The JPEG picture control: holds the bytes of a JPEG file and decodes them
// with libjpeg into the bitmap that becomes the control's picture (a BMP in
// memory is also offered, with the same pixels).
// Every option writer decodes again; progress and completion are events.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/core/Classes.h"
#include "platform/core/SysUtils.h"
#include "platform/gui/ExtCtrls.h"

// The common base of the two JPEG exceptions, so that a caller can catch
// both with one handler.
PIXMIRA_EXCEPTION(EJPEGError, Exception);

// The control's own failure: libjpeg warned while decoding ("There are
// warnings"); the picture keeps its previous content.
PIXMIRA_EXCEPTION(EJPEGException, EJPEGError);

namespace JPEGLib {
// The decoder's failure, with libjpeg's message text (not a JPEG file,
// corrupt data, an image too large to hold); the picture keeps its previous
// content.
PIXMIRA_EXCEPTION(EJPEGException, EJPEGError);
}  // namespace JPEGLib

enum class TNumOfColors { _16, _256, TrueColor };
enum class TDCTMethod { Integ, FastInteg, FloatingPoint };
enum class TDither { None, FS, Ordered };
using TDelta = int;              // 1..100
using t_jpeg_quality = int;      // 0..100

// The decoding options as libjpeg gets them.
struct TJPEGDecodeOptions {
  TNumOfColors NumOfColors = TNumOfColors::_256;
  TDCTMethod DCTMethod = TDCTMethod::Integ;
  TDither Dither = TDither::FS;
  bool FastProcessing = false;
  bool GrayScale = false;
  bool NoSmooth = false;
  bool OnePass = false;
};

// Decodes the JPEG read from Source into a Windows BMP written to Out (from
// its start; Out is sized to the whole file). Progress gets the percent of
// output rows done after each row. Returns libjpeg's warning count; errors
// raise JPEGLib::EJPEGException. "Empty input file" when Source holds
// nothing.
int DecodeJPEGToBMP(const TJPEGDecodeOptions& Options, TStream* Source, TMemoryStream* Out,
                    const std::function<void(int Percent)>& Progress = {});

// Decodes the JPEG read from Source into Out, as the control shows it: true
// colour as a 24-bit bitmap decoded straight into the memory it is drawn
// from, one-byte output (colour indexes, greys) as an 8-bit bitmap with its
// 256-entry colour table; the same pixels as DecodeJPEGToBMP gives. Out may
// be changed also when decoding fails: pass a bitmap of no other use.
// Progress, result and errors as DecodeJPEGToBMP.
int DecodeJPEGToBitmap(const TJPEGDecodeOptions& Options, TStream* Source, TBitmap* Out,
                       const std::function<void(int Percent)>& Progress = {});

class TCustomJPEGImage : public TImage {
 public:
  explicit TCustomJPEGImage(TComponent* AOwner);
  ~TCustomJPEGImage() override;

  TNumOfColors NumOfColors() const { return FOptions.NumOfColors; }
  void SetNumOfColors(TNumOfColors Value);
  TDCTMethod DCTMethod() const { return FOptions.DCTMethod; }
  void SetDCTMethod(TDCTMethod Value);
  TDither Dither() const { return FOptions.Dither; }
  void SetDither(TDither Value);
  bool FastProcessing() const { return FOptions.FastProcessing; }
  void SetFastProcessing(bool Value) { SetOption(0, Value); }
  bool GrayScale() const { return FOptions.GrayScale; }
  void SetGrayScale(bool Value) { SetOption(1, Value); }
  bool NoSmooth() const { return FOptions.NoSmooth; }
  void SetNoSmooth(bool Value) { SetOption(2, Value); }
  bool OnePass() const { return FOptions.OnePass; }
  void SetOnePass(bool Value) { SetOption(3, Value); }

  // Percent step of OnProgress (1..100); values below 1 act as 1.
  TDelta ProgressStep = 10;
  // Kept for the caller; decoding does not use them.
  t_jpeg_quality Quality = 75;
  bool Progressive = false;

  TNotifyEvent OnProgress;
  // Decoding finished (also after clearing).
  TNotifyEvent OnLoaded;

  // Decodes the held bytes into the picture (nothing while loading from a
  // window definition). No bytes: the picture is cleared.
  void Decode();
  // The JPEG bytes the control holds.
  TMemoryStream* Data() const { return FData.get(); }

 protected:
  // The writer of the four Booleans: 0 FastProcessing, 1 GrayScale,
  // 2 NoSmooth, 3 OnePass.
  void SetOption(int Index, bool Value);
  std::unique_ptr<TMemoryStream> FData;
  TJPEGDecodeOptions FOptions;
};

class TJPEGImage : public TCustomJPEGImage {
 public:
  explicit TJPEGImage(TComponent* AOwner);

  const std::string& FileName() const { return FFileName; }
  // Stores the name, reads the file's bytes (none for an empty name) and
  // decodes them. Opening errors raise with the name already stored.
  void SetFileName(const std::string& Value);
  void LoadFromFile(const std::string& FileName) { SetFileName(FileName); }

 private:
  std::string FFileName;
};

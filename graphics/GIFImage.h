// The GIF picture control: loads a GIF file (or the GIF kept in its Data),
// shows the current frame plain, centred, stretched, stretched keeping the
// ratio or tiled, transparent over what lies behind it, and plays the
// frames on an extended timer. Also the GIF writer for platform bitmaps.
// Reading is in GIFDecoder, the encoder in GIFWriter.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "graphics/GIFDecoder.h"
#include "graphics/GIFWriter.h"
#include "graphics/TimerEx.h"
#include "platform/gui/Controls.h"

// One frame as a record: GetFrameInfo fills it, WriteGIF takes it.
struct TFrameInfo {
  TBitmap* Bitmap = nullptr;  // GetFrameInfo: a new bitmap owned by the caller
  int Left = 0, Top = 0, Width = 0, Height = 0;
  int Delay = 0;  // milliseconds
  bool Interlaced = false;
  bool Transparent = false;
  TColor TransparentColor = 0;
  int Disposal = 0;
  std::string Comment;
};

// A frame's colours as 24-bit pixels: writes rows of colour indices as the
// bitmap GetFrameInfo hands out holds them (every pixel its table colour,
// the transparent ones too), blue, green, red.
class TGIFRowColors {
 public:
  explicit TGIFRowColors(const TFrame& Frame);
  // Writes Width (at least 1) pixels of Indices to Dest.
  void Store(const Byte* Indices, int Width, Byte* Dest) const;

 private:
  // Each colour's three bytes and a fourth (the word of a little-endian
  // machine): a pixel is one four-byte store, the extra byte overwritten by
  // the next pixel.
  std::uint32_t FColors[256];
};

// The frames WriteGIF writes.
struct TGIFFrameList {
  std::vector<TFrameInfo*> Frames;  // 1 to 256
  Word LoopCount = 0;               // of the NETSCAPE block (several frames)
  bool OneTable = true;             // try one global colour table for all
};

// Writes the frames as a GIF89a file to Stream. The file is built in memory
// first: on False (last-error 4: a frame of more than 256 colours, 6: a
// bitmap without pixels, 2: a field beyond 16 bits) nothing is written.
bool WriteGIF(const TGIFFrameList& List, TStream* Stream);

// Writes one bitmap as a GIF file. The file is replaced only when the whole
// picture was encoded and written; a refused bitmap leaves it as it was.
bool SaveBitmapAsGIF(const std::string& FileName, TBitmap* Bitmap, bool Interlaced, TColor TransparentColor,
                     bool Transparent);

class TGIFImage : public TGraphicControl {
 public:
  explicit TGIFImage(TComponent* AOwner);
  ~TGIFImage() override;

  // False (last-error 7) and nothing changed when the file does not exist;
  // False with the control cleared when it cannot be read as a GIF. Errors
  // reading an existing file raise.
  bool LoadFromFile(const std::string& FileName);
  bool LoadFromStream(TStream* Stream);
  // Info gets a copy of frame Index (1-based), its bitmap new and owned by
  // the caller; a bad index leaves Info zeroed (last-error 5).
  void GetFrameInfo(int Index, TFrameInfo& Info);
  // Empties the control (as a failed load does): the frames and the screen
  // they are composed on are freed.
  void Clear();

  bool Animate() const { return FAnimate; }
  void SetAnimate(bool Value);
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool Value);
  bool Center() const { return FCenter; }
  void SetCenter(bool Value);
  int CurrentFrame() const { return FCurrentFrame; }
  void SetCurrentFrame(int Value);
  const std::string& FileName() const { return FFileName; }
  void SetFileName(const std::string& Value);
  bool Loop() const { return FLoop; }
  void SetLoop(bool Value);
  int Speed() const { return FSpeed; }
  void SetSpeed(int Value);
  bool Stretch() const { return FStretch; }
  void SetStretch(bool Value);
  bool StretchRatio() const { return FStretchRatio; }
  void SetStretchRatio(bool Value);
  bool Tile() const { return FTile; }
  void SetTile(bool Value);
  bool Threaded() const { return FTimer->Threaded(); }
  void SetThreaded(bool Value) { FTimer->SetThreaded(Value); }
  TThreadPriority ThreadPriority() const { return FTimer->ThreadPriority(); }
  void SetThreadPriority(TThreadPriority Value) { FTimer->SetThreadPriority(Value); }
  // Hiding the control also pauses its animation.
  void SetVisible(bool Value) override;

  int FrameCount() const { return int(FReader.Frames.size()); }
  bool Animated() const { return FAnimated; }
  bool Empty() const { return FEmpty; }
  int ScreenWidth() const { return FReader.ScreenWidth; }
  int ScreenHeight() const { return FReader.ScreenHeight; }
  int LoopCount() const { return FReader.LoopCount; }
  int Iterations() const { return FIterations; }
  TFrame* Frames(int Index) const;  // 1-based; nullptr when out of range

  // The bytes of the GIF kept with the control (the streamed Data property).
  TMemoryStream* Data() const { return FData.get(); }
  // Streaming of Data: a 32-bit byte count, then the bytes.
  virtual void ReadData(TStream* Stream);
  virtual void WriteData(TStream* Stream);
  // Whether Data would be stored (it holds bytes).
  bool HasData() const { return FData->Size() > 0; }

  // Reads the file bytes held for loading into frames.
  virtual bool ReadGIF();

  // One step of the animation, as the timer runs it (tests drive it
  // directly, without a clock).
  void AnimationTimer(TObject* Sender);
  // The composed frames, and the timer behind the animation.
  const TGIFScreen& Screen() const { return FScreen; }
  TTimerEx* AnimationClock() const { return FTimer; }
  // Milliseconds frame Index stays on show at the current Speed.
  int FrameInterval(int Index) const;

  TNotifyEvent OnChanging;
  TNotifyEvent OnChange;
  TProgressEvent OnProgress;
  TNotifyEvent OnWrapAnimation;

 protected:
  void Loaded() override;
  void PaintControl() override;
  void Paint() override;
  virtual void Changing();
  virtual void Change();

 private:
  void Reset();
  bool LoadHeldBytes();
  void ComposeFrame(int Index);
  void DisposeFrame(int Index);
  void UpdateTimerState();
  bool StoppedOnLoopCount() const;
  // Where the picture goes on the control when stretched.
  TRect StretchRect();

  TGIFReader FReader;
  TGIFScreen FScreen;
  TTimerEx* FTimer = nullptr;
  std::unique_ptr<TMemoryStream> FData;
  std::unique_ptr<TMemoryStream> FFileBytes;
  std::string FFileName;
  bool FAnimate = false, FAutoSize = false, FCenter = false, FLoop = false;
  bool FStretch = false, FStretchRatio = false, FTile = false;
  bool FShown = true;  // the control's own Visible
  int FSpeed = 100;
  int FCurrentFrame = 0;
  int FIterations = 1;
  bool FEmpty = true, FAnimated = false, FJustLoaded = false;
  bool FStretching = false, FCapturePending = false;
};

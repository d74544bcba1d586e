/*
 * Connects platform bitmaps to the GIF encoder for writing and runs the GIF picture control for
 * reading. WriteGIF turns each frame's bitmap into 0x00RRGGBB pixels and passes them to EncodeGIF,
 * and writes to the stream only once the whole file is built in memory. The control keeps the
 * bytes being loaded in FFileBytes for parsing and a copy in FData for streaming. ReadGIF parses
 * them with FReader, composes frame 1 on FScreen and empties the parse buffer. The timer drives
 * AnimationTimer, which disposes the frame on show and composes the next, and Paint copies the
 * composed screen onto the canvas a band of rows at a time.
 */
#include "graphics/GIFImage.h"

#include <algorithm>
#include <cstring>

#include "platform/gui/Forms.h"

namespace {

// Pixels of a bitmap as 0x00RRGGBB, top row first; empty when it has none.
std::vector<std::uint32_t> BitmapPixels(TBitmap* Bitmap) {
  std::vector<std::uint32_t> Pixels;
  // A missing bitmap or one with no area gives an empty vector, which WriteGIF treats as a frame
  // without pixels.
  if (!Bitmap || Bitmap->Width() <= 0 || Bitmap->Height() <= 0) return Pixels;
  TBitmap Copy;
  Copy.Assign(Bitmap);
  // The pixel format is changed on Copy, not on Bitmap, so every scan line becomes a row of
  // four-byte words whatever the source format was.
  Copy.SetPixelFormat(pf32bit);
  const int W = Copy.Width(), H = Copy.Height();
  Pixels.resize(std::size_t(W) * H);
  for (int Y = 0; Y < H; ++Y) {
    const auto* Row = static_cast<const std::uint32_t*>(Copy.ScanLine(Y));
    // The top byte is masked off so that alpha or padding never reaches the colour lookup.
    for (int X = 0; X < W; ++X) Pixels[std::size_t(Y) * W + X] = Row[X] & 0xFFFFFF;
  }
  return Pixels;
}

// Swaps the low and high bytes, turning 0x00RRGGBB into a TColor with red in the low byte:
// 0x00123456 gives 0x00563412.
TColor PixelToColor(std::uint32_t P) { return TColor(((P & 0xFF) << 16) | (P & 0xFF00) | ((P >> 16) & 0xFF)); }

}  // namespace

// ---------------------------------------------------------------------------
// Writing

bool WriteGIF(const TGIFFrameList& List, TStream* Stream) {
  // Stays 2 unless encoding succeeds; EncodeGIF and ConvertFrame overwrite it with their own
  // codes.
  GIFLastError = 2;
  // Each TGIFWriteFrame points into its element here, so these buffers must stay alive until
  // EncodeGIF returns.
  std::vector<std::vector<std::uint32_t>> Pixels;
  std::vector<TGIFWriteFrame> Frames;
  Pixels.reserve(List.Frames.size());
  for (const TFrameInfo* Info : List.Frames) {
    Pixels.push_back(BitmapPixels(Info ? Info->Bitmap : nullptr));
    TGIFWriteFrame F;
    // A null entry or an empty bitmap leaves F default-constructed, and EncodeGIF then checks it
    // for pixels and size.
    if (Info && !Pixels.back().empty()) {
      F.Width = Info->Bitmap->Width();
      F.Height = Info->Bitmap->Height();
      F.Pixels = Pixels.back().data();
      F.Left = Info->Left;
      F.Top = Info->Top;
      F.Delay = Info->Delay;
      F.Interlaced = Info->Interlaced;
      F.Transparent = Info->Transparent;
      // Masked to 24 bits; ConvertFrame swaps its byte order to match the pixels.
      F.TransparentColor = std::uint32_t(Info->TransparentColor) & 0xFFFFFF;
      F.Disposal = Info->Disposal;
      F.Comment = Info->Comment;
    }
    Frames.push_back(std::move(F));
  }
  std::vector<Byte> Out;
  if (!EncodeGIF(Frames, List.LoopCount, List.OneTable, Out)) return false;
  // Reached only with the whole file in Out, so a failed encode writes nothing to Stream.
  Stream->WriteBuffer(Out.data(), std::int64_t(Out.size()));
  GIFLastError = 0;
  return true;
}

// Builds a one-frame list around a local TFrameInfo. The list holds only its address, so it lives
// no longer than this call.
bool SaveBitmapAsGIF(const std::string& FileName, TBitmap* Bitmap, bool Interlaced, TColor TransparentColor,
                     bool Transparent) {
  TFrameInfo Info;
  Info.Bitmap = Bitmap;
  if (Bitmap) {
    Info.Width = Bitmap->Width();
    Info.Height = Bitmap->Height();
  }
  Info.Interlaced = Interlaced;
  Info.TransparentColor = TransparentColor;
  Info.Transparent = Transparent;
  TGIFFrameList List;
  List.Frames.push_back(&Info);
  // Encoded in full before the file is touched.
  TMemoryStream Encoded;
  if (!WriteGIF(List, &Encoded)) return false;
  // The file is opened only after encoding succeeded, and Commit follows the full write.
  TSafeFileStream File(FileName);
  File.WriteBuffer(Encoded.Memory(), Encoded.Size());
  File.Commit();
  GIFLastError = 0;
  return true;
}

// Packs each of the 256 table colours as blue, green, red and zero bytes, the order of a 24-bit
// scan line, so that Store can copy them directly.
TGIFRowColors::TGIFRowColors(const TFrame& Frame) {
  for (int I = 0; I < 256; ++I) {
    const std::uint32_t C = Frame.Color(Byte(I));
    const Byte Bytes[4] = {Byte(C), Byte(C >> 8), Byte(C >> 16), 0};
    std::memcpy(&FColors[I], Bytes, 4);
  }
}

void TGIFRowColors::Store(const Byte* Indices, int Width, Byte* Dest) const {
  // Four pixels at a time as three words (colours are blue, green, red from
  // the low byte up); the pixels left over one by one, the last of the row
  // byte by byte.
  const Byte* const Last = Indices + (Width - 1);
  // The group test of at least 4 always leaves the last pixel for the three-byte store. With Width
  // 6 there is one group of four, one four-byte store for pixel 4 and a three-byte store for pixel
  // 5: 18 bytes in all.
  for (; Last - Indices >= 4; Indices += 4, Dest += 12) {
    const std::uint32_t C0 = FColors[Indices[0]], C1 = FColors[Indices[1]], C2 = FColors[Indices[2]],
                        C3 = FColors[Indices[3]];
    // C0 fills bytes 0 to 2 and C1 starts at byte 3, so the shifts lay each colour three bytes
    // after the previous one across the word boundaries.
    const std::uint32_t Words[3] = {C0 | C1 << 24, C1 >> 8 | C2 << 16, C2 >> 16 | C3 << 8};
    std::memcpy(Dest, Words, 12);
  }
  for (; Indices < Last; ++Indices, Dest += 3) std::memcpy(Dest, &FColors[*Indices], 4);
  // The last pixel gets three bytes only, so the store never runs past the end of the row.
  std::memcpy(Dest, &FColors[*Last], 3);
}

// ---------------------------------------------------------------------------
// TGIFImage

TGIFImage::TGIFImage(TComponent* AOwner)
    : TGraphicControl(AOwner), FData(std::make_unique<TMemoryStream>()),
      FFileBytes(std::make_unique<TMemoryStream>()) {
  SetBounds(Left(), Top(), 105, 105);
  // Starts non-opaque; PaintControl sets csOpaque once it knows the picture covers the control.
  SetControlStyle((ControlStyle() & ~unsigned(csOpaque)) | csReplicatable);
  FTimer = new TTimerEx(this);
  FTimer->SetEnabled(false);
  // The timer calls back into this object, which is why the destructor deletes it first.
  FTimer->SetOnTimer([this](TObject* Sender) { AnimationTimer(Sender); });
  FReader.ProgressSender = this;
  // GIFComment is the global trailing comment that EncodeGIF appends to every file, so
  // constructing a control changes it for all writers.
  GIFComment = "Created by " + (Application ? Application->Title() : std::string());
}

TGIFImage::~TGIFImage() {
  // The clock goes first, so that no tick reaches a control being torn down.
  delete FTimer;
  FTimer = nullptr;
}

TFrame* TGIFImage::Frames(int Index) const {
  // The index is 1-based, while the reader's vector is 0-based.
  return Index >= 1 && Index <= FrameCount() ? FReader.Frames[Index - 1].get() : nullptr;
}

void TGIFImage::Changing() {
  if (OnChanging) OnChanging(this);
}

void TGIFImage::Change() {
  if (OnChange) OnChange(this);
}

// --- loading ---

void TGIFImage::Reset() {
  // Returns to the unloaded state. FFileBytes is only rewound, not emptied, because ReadGIF calls
  // this before parsing those bytes. The file name and the screen are kept.
  FEmpty = true;
  FTimer->SetEnabled(false);
  FReader.Reset();
  FFileBytes->SetPosition(0);
  FData->Clear();
  FCurrentFrame = 1;
  FIterations = 1;
  FAnimated = false;
  // Frame 1 is composed by the load, so the first tick must not compose it again.
  FJustLoaded = true;
}

// Unlike Reset, this also drops the file name and the composed screen.
void TGIFImage::Clear() {
  Reset();
  FFileName.clear();
  FScreen.Reset(0, 0, false);
  SetControlStyle(ControlStyle() & ~unsigned(csOpaque));
  Invalidate();
}

bool TGIFImage::ReadGIF() {
  GIFLastError = 3;
  Reset();
  // Data gets a copy of the exact bytes loaded, so the control can stream them out and reload them
  // in Loaded.
  FData->Write(FFileBytes->Memory(), FFileBytes->Size());
  FReader.OnProgress = OnProgress;
  const bool Ok = FReader.Parse(static_cast<const Byte*>(FFileBytes->Memory()), std::size_t(FFileBytes->Size()));
  // The reader's pointers into FFileBytes are cleared because that buffer is emptied below.
  FReader.Start = FReader.Cursor = FReader.End = nullptr;
  if (!Ok) {
    FFileBytes->Clear();
    return false;
  }
  FAnimated = FrameCount() > 1;
  FEmpty = false;
  // An interval of 1 makes the first tick come at once; that tick only schedules frame 1's real
  // delay.
  FTimer->SetInterval(1);
  // The screen takes the logical screen size and is told whether any frame is transparent.
  FScreen.Reset(FReader.ScreenWidth, FReader.ScreenHeight, FReader.AnyTransparent);
  Changing();
  ComposeFrame(1);
  Change();
  FFileBytes->Clear();
  GIFLastError = 0;
  // AutoSize sizes the control to the logical screen, not to frame 1.
  if (FAutoSize) SetBounds(Left(), Top(), FReader.ScreenWidth, FReader.ScreenHeight);
  Invalidate();
  return true;
}

bool TGIFImage::LoadHeldBytes() {
  try {
    // Abort raises, so both a parse failure and any exception from ReadGIF end in Clear and a
    // False result.
    if (!ReadGIF()) Abort();
    GIFLastError = 0;
    return true;
  } catch (...) {
    Clear();
    return false;
  }
}

bool TGIFImage::LoadFromFile(const std::string& FileName) {
  // A missing file leaves the control as it was.
  if (!FileExists(FileName)) {
    GIFLastError = 7;
    return false;
  }
  FFileName = FileName;
  {
    // The whole file is read into FFileBytes, and the file is closed at the end of this block,
    // before parsing.
    TFileStream File(FileName, fmOpenRead | fmShareDenyWrite);
    const std::int64_t Size = File.Size();
    // Files beyond the memory cap are refused before any allocation.
    if (!WithinMemoryCap(std::uint64_t(Size))) {
      Clear();
      return false;
    }
    FFileBytes->SetSize(Size);
    File.ReadBuffer(FFileBytes->Memory(), Size);
  }
  return LoadHeldBytes();
}

bool TGIFImage::LoadFromStream(TStream* Stream) {
  // A null Stream counts as size zero and loads no bytes.
  const std::int64_t Size = Stream ? Stream->Size() : 0;
  if (!WithinMemoryCap(std::uint64_t(std::max<std::int64_t>(Size, 0)))) {
    Clear();
    return false;
  }
  TMemoryStream Bytes;  // Stream may be Data itself, which reading empties
  if (Stream) Bytes.LoadFromStream(Stream);
  FFileBytes->Clear();
  FFileBytes->Write(Bytes.Memory(), Bytes.Size());
  return LoadHeldBytes();
}

void TGIFImage::Loaded() {
  TGraphicControl::Loaded();
  // Rebuilds the frames from the bytes streamed into Data.
  if (FData->Size() > 0) LoadFromStream(FData.get());
}

void TGIFImage::ReadData(TStream* Stream) {
  FData->Clear();
  std::int32_t Count = 0;
  // A short read or a count of zero or less leaves Data empty.
  if (Stream->Read(&Count, 4) != 4 || Count <= 0) return;
  // A count larger than what remains raises before anything is allocated.
  if (Count > Stream->Remaining()) throw EReadError("Stream read error");
  FData->SetSize(Count);
  Stream->ReadBuffer(FData->Memory(), Count);
}

void TGIFImage::WriteData(TStream* Stream) {
  // The count matches the 32-bit prefix that ReadData expects.
  const std::int32_t Count = std::int32_t(FData->Size());
  Stream->WriteBuffer(&Count, 4);
  Stream->WriteBuffer(FData->Memory(), Count);
}

void TGIFImage::GetFrameInfo(int Index, TFrameInfo& Info) {
  // Info is reset first, so a bad index leaves it zeroed rather than holding an earlier frame.
  Info = TFrameInfo();
  const TFrame* F = Frames(Index);
  if (!F) {
    GIFLastError = 5;
    return;
  }
  Info.Left = F->Left;
  Info.Top = F->Top;
  Info.Width = F->Width;
  Info.Height = F->Height;
  Info.Delay = F->Delay;
  Info.Interlaced = F->Interlaced;
  Info.Transparent = F->Transparent;
  // Color gives 0x00RRGGBB, which PixelToColor swaps into TColor order.
  Info.TransparentColor = F->Transparent ? PixelToColor(F->Color(F->TransparentIndex)) : 0;
  Info.Disposal = F->Disposal;
  Info.Comment = F->Comment;
  // Transparent pixels take the transparent colour, which is the colour of
  // their own index: the bitmap holds every pixel's table colour.
  auto Bitmap = std::make_unique<TBitmap>();
  Bitmap->SetPixelFormat(pf24bit);
  Bitmap->SetSize(F->Width, F->Height);
  const TGIFRowColors Colors(*F);
  // The Width test keeps Store from running with no pixels, since it needs at least one.
  for (int Y = 0; Y < F->Height && F->Width > 0; ++Y)
    Colors.Store(F->Pixels.data() + std::size_t(Y) * F->Width, F->Width, static_cast<Byte*>(Bitmap->ScanLine(Y)));
  Bitmap->BitsChanged();
  // Released to the caller, who owns the bitmap from here on.
  Info.Bitmap = Bitmap.release();
}

// --- properties ---

void TGIFImage::SetCenter(bool Value) {
  if (Value == FCenter) return;
  FCenter = Value;
  Invalidate();
}

void TGIFImage::SetStretch(bool Value) {
  if (Value == FStretch) return;
  FStretch = Value;
  Invalidate();
}

void TGIFImage::SetStretchRatio(bool Value) {
  if (Value == FStretchRatio) return;
  FStretchRatio = Value;
  Invalidate();
}

void TGIFImage::SetTile(bool Value) {
  if (Value == FTile) return;
  FTile = Value;
  Invalidate();
}

void TGIFImage::SetVisible(bool Value) {
  if (Value == FShown) return;
  // FShown is kept separately so that AnimationTimer and Paint can check the control's own
  // visibility.
  FShown = Value;
  TGraphicControl::SetVisible(Value);
  Invalidate();
}

void TGIFImage::SetAutoSize(bool Value) {
  if (Value == FAutoSize) return;
  FAutoSize = Value;
  // Resizes at once only when a picture is loaded; otherwise ReadGIF applies the size on the next
  // load.
  if (FAutoSize && !FEmpty) {
    SetBounds(Left(), Top(), FReader.ScreenWidth, FReader.ScreenHeight);
    Invalidate();
  }
}

void TGIFImage::SetSpeed(int Value) {
  // Speed is a percentage: 100 plays at the file's delays and 200 twice as fast. The floor of 1
  // keeps FrameInterval from dividing by zero.
  Value = std::max(Value, 1);
  if (Value == FSpeed) return;
  FSpeed = Value;
  // The next tick comes at once and takes the new speed.
  if (FrameCount() > 1 && FAnimate) FTimer->SetInterval(1);
}

void TGIFImage::SetFileName(const std::string& Value) {
  // Assigning the same name does not reload.
  if (Value == FFileName) return;
  LoadFromFile(Value);
}

bool TGIFImage::StoppedOnLoopCount() const {
  // A LoopCount of 0 means no limit. With LoopCount 2 the ticks raise FIterations to 2 and then to
  // 3, and it is stopped from 3 on.
  return !FLoop && FReader.LoopCount != 0 && FReader.LoopCount < FIterations;
}

void TGIFImage::SetCurrentFrame(int Value) {
  if (Value < 1 || Value > FrameCount()) {
    GIFLastError = 5;
    return;
  }
  if (Value == FCurrentFrame) return;
  Changing();
  // The frame on show is disposed before the new one is composed on the same screen.
  DisposeFrame(FCurrentFrame);
  FCurrentFrame = Value;
  // Choosing a frame restarts an animation that stopped on its loop count.
  if (StoppedOnLoopCount()) FIterations = 1;
  ComposeFrame(Value);
  Repaint();
  Change();
}

void TGIFImage::SetAnimate(bool Value) {
  if (Value == FAnimate) return;
  FAnimate = Value;
  FIterations = 1;
  // The current frame's delay is scheduled before the timer is enabled.
  if (FAnimate && FrameCount() > 1) FTimer->SetInterval(FrameInterval(FCurrentFrame));
  FTimer->SetEnabled(FAnimate && FAnimated && !FEmpty);
  // FCurrentFrame is the frame the next tick shows, so the picture on screen is FCurrentFrame - 1.
  // That frame is disposed, and frame 1 is composed again.
  if (!FAnimate && FCurrentFrame >= 2) {
    DisposeFrame(FCurrentFrame - 1);
    FCurrentFrame = 1;
    ComposeFrame(1);
    Invalidate();
  }
}

void TGIFImage::SetLoop(bool Value) {
  if (Value == FLoop) return;
  // Checked before FLoop changes. Turning Loop on restarts a stopped animation, and the next tick
  // then disposes the last frame and composes frame 1.
  const bool WasStopped = FrameCount() > 0 && FReader.LoopCount > 0 && FReader.LoopCount < FIterations;
  FLoop = Value;
  if (FLoop && WasStopped) {
    FCurrentFrame = 1;
    FIterations = 1;
    if (FAnimate && FrameCount() > 1) FTimer->SetInterval(FrameInterval(1));
    FTimer->SetEnabled(FAnimate && FAnimated);
  }
}

// --- animation ---

int TGIFImage::FrameInterval(int Index) const {
  if (FrameCount() == 0) return 1;
  // One past the last frame (stopped on the loop count) reads the last one.
  const TFrame* F = Frames(std::clamp(Index, 1, FrameCount()));
  // Delays under 50 ms count as 50, then are scaled by Speed. A delay of 30 at Speed 200 gives 50
  // * 100 / 200 = 25 ms, and the result is never below 1.
  return std::max(std::max(F->Delay, 50) * 100 / FSpeed, 1);
}

void TGIFImage::ComposeFrame(int Index) {
  TFrame* F = Frames(Index);
  if (!F) {
    GIFLastError = 5;
    return;
  }
  FScreen.Compose(*F);
}

void TGIFImage::DisposeFrame(int Index) {
  TFrame* F = Frames(Index);
  if (!F) {
    GIFLastError = 5;
    return;
  }
  FScreen.Dispose(*F);
}

void TGIFImage::AnimationTimer(TObject* Sender) {
  // Skipped while a paint waits for its background capture, or when there is nothing to animate.
  if (FCapturePending || FEmpty || !FAnimate || !FShown || FrameCount() == 0) return;
  // An out-of-range current frame, such as one past the last, restarts from frame 1.
  if (FCurrentFrame < 1 || FCurrentFrame > FrameCount()) FCurrentFrame = 1;
  Changing();
  if (FJustLoaded) {
    FJustLoaded = false;  // frame 1 was composed by the load
  } else {
    // The frame on show is the one before FCurrentFrame, which wraps to the last frame when
    // FCurrentFrame is 1.
    DisposeFrame(FCurrentFrame == 1 ? FrameCount() : FCurrentFrame - 1);
    ComposeFrame(FCurrentFrame);
    Repaint();
  }
  // The timer waits for the delay of the frame just shown.
  FTimer->SetInterval(FrameInterval(FCurrentFrame));
  ++FCurrentFrame;
  const bool Wrapped = FCurrentFrame > FrameCount();
  // Passes are counted only when Loop is off and the file sets a limited loop count.
  if (Wrapped && !FLoop && FReader.LoopCount > 0) {
    ++FIterations;
    const bool GoOn = FReader.LoopCount >= FIterations;
    FTimer->SetEnabled(GoOn);
    // Stopped: the last picture stays, CurrentFrame one past the last frame.
    if (GoOn) FCurrentFrame = 1;
  } else if (Wrapped) {
    FCurrentFrame = 1;
  }
  Change();
  // Fires after Change on every pass beyond the last frame, including the pass that stops the
  // animation.
  if (Wrapped && OnWrapAnimation) OnWrapAnimation(this);
}

void TGIFImage::UpdateTimerState() {
  // Same conditions as the tick itself, so a paint re-enables the timer after a load or a change
  // of Visible.
  FTimer->SetEnabled(FAnimated && FAnimate && !FEmpty && !StoppedOnLoopCount());
}

// --- painting ---

TRect TGIFImage::StretchRect() {
  const int W = Width(), H = Height();
  const TRect Client = Rect(0, 0, W, H);
  // Only the keep-ratio mode letterboxes; plain stretch uses the whole client area.
  if (!FStretchRatio || FStretch) return Client;
  const int SW = FScreen.Width(), SH = FScreen.Height();
  if (SW <= 0 || SH <= 0) return Client;
  const float Rx = float(W) / float(SW), Ry = float(H) / float(SH);
  // With a 200×100 control and a 100×100 screen, Rx is 2 and Ry is 1. The picture is then 100 wide
  // with a margin of 50 each side: Rect(50, 0, 150, 100).
  if (Rx > Ry) {
    const float Margin = (float(W) - float(SW) * Ry) / 2;
    return Rect(int(Round(Margin)), 0, int(Round(float(W) - Margin)), H);
  }
  const float Margin = (float(H) - float(SH) * Rx) / 2;
  return Rect(0, int(Round(Margin)), W, int(Round(float(H) - Margin)));
}

void TGIFImage::PaintControl() {
  const int SW = FScreen.Width(), SH = FScreen.Height();
  // Stretching is needed only when the control size differs from the screen.
  FStretching = (FStretch || FStretchRatio) && (Width() != SW || Height() != SH);
  bool Opaque;
  // Opaque only when solid picture covers every control pixel: no transparency, no letterbox, and
  // tiled, stretched or at least as large as the control.
  if (!FShown || FEmpty || FReader.AnyTransparent || FStretchRatio)
    Opaque = false;
  else
    Opaque = FTile || FStretch || (SW >= Width() && SH >= Height());
  SetControlStyle(Opaque ? ControlStyle() | csOpaque : ControlStyle() & ~unsigned(csOpaque));
  // Not opaque: the surface is first filled with what lies behind it.
  if (!Opaque) FCapturePending = true;
  TGraphicControl::PaintControl();
  // The timer state is checked again on each paint.
  UpdateTimerState();
}

void TGIFImage::Paint() {
  const bool Designing = (ComponentState() & csDesigning) != 0;
  const int W = Width(), H = Height(), SW = FScreen.Width(), SH = FScreen.Height();
  // Nothing is drawn without a composed picture and a control of some size. In design mode the
  // picture is drawn even when hidden.
  if (!FEmpty && (FShown || Designing) && FrameCount() > 0 && SW > 0 && SH > 0 && W > 0 && H > 0) {
    // Clears the flag that PaintControl set, which lets the timer run again.
    FCapturePending = false;
    // The canvas area the picture covers, and how its pixels map to the screen.
    TRect Area, Dest;
    int OffX = 0, OffY = 0;
    if (FStretching) {
      Dest = StretchRect();
      Area = Dest;
    } else if (FTile) {
      Area = Rect(0, 0, W, H);
    } else {
      if (FCenter) {
        OffX = (W - SW) / 2;
        OffY = (H - SH) / 2;
      }
      Area = Bounds(OffX, OffY, SW, SH);
    }
    // Clipped to the client area: a centred picture larger than the control has negative offsets.
    Area = Rect(std::max(Area.Left, 0), std::max(Area.Top, 0), std::min(Area.Right, W), std::min(Area.Bottom, H));
    if (!Area.IsEmpty() && (!FStretching || !Dest.IsEmpty())) {
      const bool Masked = FScreen.HasMask();
      const TGIFPixels& Image = FScreen.Image();
      const TGIFMask& Mask = FScreen.Mask();
      // The area is drawn a band of rows at a time: a scratch bitmap of the
      // whole picture would hold it a second time at every paint.
      const int Band = std::clamp((1 << 20) / std::max(Area.Width(), 1), 1, Area.Height());
      // The screen's row or column shown at canvas position V, along an axis
      // whose destination starts at Start, Extent long, over S source pixels.
      const auto Source = [&](int V, int Start, int Extent, int S, int Off) {
        // Stretching scales from Dest, tiling wraps with a modulo, and otherwise the centring
        // offset is subtracted; the clamp keeps the index inside the screen. A 100-wide Dest over
        // a 50-pixel screen maps column 99 to 49.
        int P = FStretching ? int(std::int64_t(V - Start) * S / Extent) : FTile ? V % S : V - Off;
        return std::clamp(P, 0, S - 1);
      };
      // Columns are mapped once per paint and reused for every row.
      std::vector<int> Columns(std::size_t(Area.Width()));
      for (int X = Area.Left; X < Area.Right; ++X)
        Columns[std::size_t(X - Area.Left)] = Source(X, Dest.Left, Dest.Width(), SW, OffX);
      TBitmap Scratch;
      Scratch.SetPixelFormat(pf32bit);
      Scratch.SetSize(Area.Width(), Band);
      for (int Top = Area.Top; Top < Area.Bottom; Top += Band) {
        const int Rows = std::min(Band, Area.Bottom - Top);
        // The last band may be shorter, so the scratch bitmap shrinks to fit it.
        if (Rows != Scratch.Height()) Scratch.SetSize(Area.Width(), Rows);
        // Transparent pixels keep what lies behind the control.
        if (Masked)
          Scratch.Canvas()->CopyRect(Rect(0, 0, Area.Width(), Rows), Canvas(),
                                     Rect(Area.Left, Top, Area.Right, Top + Rows));
        for (int Y = Top; Y < Top + Rows; ++Y) {
          auto* Row = static_cast<std::uint32_t*>(Scratch.ScanLine(Y - Top));
          const std::size_t Line = std::size_t(Source(Y, Dest.Top, Dest.Height(), SH, OffY)) * SW;
          for (std::size_t X = 0; X < Columns.size(); ++X) {
            const std::size_t P = Line + std::size_t(Columns[X]);
            // A mask entry of 0 marks an opaque pixel; any other value keeps the copied
            // background.
            if (!Masked || Mask[P] == 0) Row[X] = Image[P];
          }
        }
        Scratch.BitsChanged();
        Canvas()->Draw(Area.Left, Top, &Scratch);
      }
    }
  }
  // Design mode adds a dotted outline so that an empty control stays visible.
  if (Designing) {
    TCanvas* C = Canvas();
    C->Pen()->SetStyle(psDot);
    C->Pen()->SetColor(clBtnShadow);
    C->Brush()->SetStyle(bsClear);
    C->Rectangle(0, 0, W, H);
  }
}

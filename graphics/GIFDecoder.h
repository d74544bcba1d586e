// GIF reading: the block structure of a file held in memory, the frames it
// holds (descriptor, colours, LZW-decoded colour indices) and the screen the
// frames are composed on. Pure data; the picture control turns it into pixels
// on the window system.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Classes.h"

// The GIF unit's last-error code (0 success, 1 aborted by the progress
// handler, 2 nothing to read / write stopped early, 3 reading started,
// 4 more than 256 colours, 5 bad frame index, 6 bitmap unreadable,
// 7 missing file). Set by the unit's operations, never read by them.
extern Byte GIFLastError;

// Loading progress; the handler may set KeepOnProcessing False to stop.
using TProgressEvent = std::function<void(TObject* Sender, int BytesProcessed, int BytesToProcess,
                                          int PercentageProcessed, bool& KeepOnProcessing)>;

// 256 RGB triples.
using TGIFColorTable = std::array<Byte, 768>;

// The six bytes of a graphic control extension that follow its label.
struct TGIFControlData {
  Byte Length = 0;
  Byte Packed = 0;
  Word Delay = 0;  // hundredths of a second
  Byte TransparentIndex = 0;
  Byte Terminator = 0;
};

// The most frames a picture holds; further images are ignored.
inline constexpr int MaxGIFFrames = 256;

class TGIFReader;

// An allocator whose fresh memory comes zeroed from the system and is not
// written again when the elements are value-initialised: large screens are
// cleared by the kernel's zero pages instead of a second pass.
template <class T>
struct TZeroedAllocator {
  using value_type = T;
  TZeroedAllocator() = default;
  template <class U>
  TZeroedAllocator(const TZeroedAllocator<U>&) {}
  T* allocate(std::size_t N) {
    if (void* P = std::calloc(N, sizeof(T))) return static_cast<T*>(P);
    throw std::bad_alloc();
  }
  void deallocate(T* P, std::size_t) { std::free(P); }
  template <class U>
  void construct(U* P) noexcept {
    ::new (static_cast<void*>(P)) U;
  }
  template <class U, class... A>
  void construct(U* P, A&&... Args) {
    ::new (static_cast<void*>(P)) U(std::forward<A>(Args)...);
  }
  template <class U>
  bool operator==(const TZeroedAllocator<U>&) const { return true; }
};
using TGIFPixels = std::vector<std::uint32_t, TZeroedAllocator<std::uint32_t>>;
using TGIFIndices = std::vector<Byte, TZeroedAllocator<Byte>>;
using TGIFMask = TGIFIndices;

// One image of a GIF file.
class TFrame : public TObject {
 public:
  int ColorBits = 0;  // bits of its local table, 0 without one
  bool HasLocalTable = false;
  Byte TransparentRGB[3] = {0, 0, 0};
  TGIFColorTable ColorTable{};  // its local table, or a copy of the global one
  int PaletteCount = 0;         // entries of its palette
  int Left = 0, Top = 0, Width = 0, Height = 0;
  int Delay = 0;  // milliseconds
  bool Interlaced = false;
  bool Transparent = false;
  Byte TransparentIndex = 0;
  Byte Disposal = 0;
  std::string Comment;
  // Width x Height colour indices, top row first, rows in picture order.
  TGIFIndices Pixels;
  // What lay under the frame before it was drawn (disposal 3), at its size.
  TGIFPixels SavedImage;
  TGIFMask SavedMask;

  // The colour of index I as 0x00RRGGBB.
  std::uint32_t Color(Byte I) const {
    return (std::uint32_t(ColorTable[I * 3]) << 16) | (std::uint32_t(ColorTable[I * 3 + 1]) << 8) |
           ColorTable[I * 3 + 2];
  }
  bool IsTransparentAt(int X, int Y) const {
    return Transparent && Pixels[std::size_t(Y) * Width + X] == TransparentIndex;
  }

  // Reads one image starting at its ',' separator at the reader's cursor.
  virtual bool ReadImage(TGIFReader& Reader, const TGIFControlData& Control);
  // Reads the image's descriptor and colour table, leaving the cursor at its
  // data; False when there is none, or more pixels than the data can hold.
  bool ReadDescriptor(TGIFReader& Reader, const TGIFControlData& Control);
  // Decodes the image's data at the reader's cursor (after ReadDescriptor)
  // one row at a time, without holding the image: Row gets each row's
  // colour indices with its picture row, in the order the file stores them
  // (an interlaced image pass by pass); rows the data does not reach come as
  // index 0. Leaves the cursor after the image's block terminator; Pixels
  // stays empty.
  void DecodeRows(TGIFReader& Reader, const std::function<void(int Y, const Byte* Indices)>& Row);

 protected:
  // Decodes the LZW data at the reader's cursor into Pixels, leaving the
  // cursor after the image's block terminator.
  virtual void LZWDecode(TGIFReader& Reader);
};

// The reading state of a picture: the file's bytes with a cursor, the
// logical screen, the global colour table and the frames read.
class TGIFReader {
 public:
  virtual ~TGIFReader() = default;

  // Frees the frames and forgets everything read.
  void Reset();
  // Parses Size bytes at Data. False when there are no bytes (last-error 2),
  // the header is not a GIF header, or the picture (its frames, the screen
  // they are composed on and shown from) would pass the picture budget,
  // which is known before any frame is decoded; True otherwise, also when
  // the blocks end early.
  // EAbort when the progress handler stops the read (last-error 1).
  bool Parse(const Byte* Data, std::size_t Size);
  // Reads the blocks of the Size bytes at Data up to the first image, as
  // Parse would, and refuses what Parse refuses before decoding; True with
  // Frame holding the image's descriptor, colours, graphic control and
  // comment and the cursor at its data, for Frame.DecodeRows.
  bool FindFirstFrame(const Byte* Data, std::size_t Size, TFrame& Frame);
  // Fires OnProgress with the cursor's place; EAbort when it answers stop.
  void ProgressStep();
  // Counts PixelCount more pixels held by the frames; False (nothing
  // counted) when all frames together would pass the memory cap.
  bool Reserve(std::uint64_t PixelCount);
  // Skips sub-blocks up to and including the zero terminator.
  void SkipSubBlocks();

  int ScreenWidth = 0, ScreenHeight = 0;
  TGIFColorTable GlobalTable{};
  int GlobalBits = 0;
  std::vector<std::unique_ptr<TFrame>> Frames;
  int LoopCount = 1;
  bool AnyTransparent = false;
  bool AnyInterlaced = false;
  bool KeepOnProcessing = true;

  TProgressEvent OnProgress;
  TObject* ProgressSender = nullptr;

  // The bytes being read and the cursor into them.
  const Byte* Start = nullptr;
  const Byte* Cursor = nullptr;
  const Byte* End = nullptr;
  std::size_t Remaining() const { return std::size_t(End - Cursor); }

 protected:
  virtual std::unique_ptr<TFrame> NewFrame() { return std::make_unique<TFrame>(); }

 private:
  // Sets the bytes and reads the header, then refuses a picture over the
  // budget (measured from its descriptors) before any frame is decoded;
  // True with the cursor after the header.
  bool Begin(const Byte* Data, std::size_t Size);
  // One block at the cursor; False when parsing ends.
  bool ReadBlock(TGIFControlData& Control, std::string& Comment);
  // The logical screen and the global table; False when not a GIF header.
  bool ReadHeader();
  // The bytes the whole picture takes, from a walk over its blocks that
  // reads the frames' descriptors and skips their data.
  std::uint64_t MeasurePicture();
  bool MeasureImage(TGIFControlData& Control, std::string& Comment);

  struct TMeasure {
    int Frames = 0;
    std::uint64_t FrameBytes = 0, Right = 0, Bottom = 0;
  };
  bool FMeasuring = false;
  TMeasure FMeasure;
  std::uint64_t FPixelsHeld = 0;
};

// Bytes of a composed screen of W x H pixels: its image, its mask (when a
// frame is transparent) and the surface it is shown on, at the same size.
inline std::uint64_t GIFScreenBytes(std::uint64_t W, std::uint64_t H, bool WithMask) {
  return W * H * (WithMask ? 9 : 8);
}

// The frames composed on the logical screen: a 0x00RRGGBB image (black at
// first), and a mask (1 = transparent) when any frame is transparent.
class TGIFScreen {
 public:
  // Black image, mask all transparent.
  void Reset(int AWidth, int AHeight, bool WithMask);
  // Draws the frame (saving what lies under it first for disposal 3).
  void Compose(TFrame& Frame);
  // Undoes the frame as its disposal method says.
  void Dispose(TFrame& Frame);

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  bool HasMask() const { return !FMask.empty(); }
  const TGIFPixels& Image() const { return FImage; }
  const TGIFMask& Mask() const { return FMask; }

 private:
  // The frame's rectangle clipped to the screen.
  bool Clip(const TFrame& Frame, int& X0, int& Y0, int& X1, int& Y1) const;

  int FWidth = 0, FHeight = 0;
  TGIFPixels FImage;
  TGIFMask FMask;
};

// Maps the k-th row stored in the file to its picture row (the four passes
// of interlaced images: 0, 8, 16...; 4, 12...; 2, 6...; 1, 3...).
class TGIFRowOrder {
 public:
  TGIFRowOrder(int Height, bool Interlaced);
  int Next();  // the next picture row, -1 after the last

 private:
  int FHeight, FRow = 0, FPass = 0;
  bool FInterlaced;
};

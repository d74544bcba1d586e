/*
 * Keeps an image as a bottom-up, DIB-style bitmap: one heap pixel buffer whose rows are padded to
 * a multiple of 4 bytes and stored last row first. Next to it sits a header laid out like a
 * Windows BITMAPINFOHEADER, followed by its colour table. SetFormatAndSize is the only place that
 * allocates the buffer and builds the header; the width, height and format setters, Assign and
 * Clear all go through it or reuse its results. Pixel access converts between packed 1- and 4-bit
 * indices, 8-bit indices and B,G,R triples. The update lock batches change notifications until the
 * outermost EndUpdate.
 */
#include "imaging/PixelGraphic.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/core/LargeMemory.h"

// New images copy this as their gamma in the constructor, so later changes affect only images
// created afterwards.
long double PGDisplayGamma = 1.8L;

// Builds a table indexed by V + 510 for V from -510 to 510, clamping each V to 0..255. For
// example, V = -20 reads T[490] = 0, V = 100 reads T[610] = 100, and V = 300 reads T[810] = 255.
static std::array<int32_t, 1021> MakeClampTable() {
  std::array<int32_t, 1021> T{};
  for (int V = -510; V <= 510; ++V) T[V + 510] = V < 0 ? 0 : (V > 255 ? 255 : V);
  return T;
}

// Filled before any start-up code runs too, so that conversions work in any order.
std::array<int32_t, 1021> PGClampTable = MakeClampTable();

// Rebuilds the same contents as the static initialiser above.
void InitClampTable() { PGClampTable = MakeClampTable(); }

// Memory placed in FBits is released with std::free, so it must come from a malloc-family
// allocation.
void TPixelGraphic::TFreeDeleter::operator()(Byte* P) const { std::free(P); }

TPixelGraphic::TPixelGraphic() : FImageGamma(PGDisplayGamma) {}

TPixelGraphic::~TPixelGraphic() {
  FlushPending();
  FCanvas.reset();
  FreeDitherState();
  ClearColorCache();
}

// The lock never goes below zero. Changed is called every time, but it only reaches TGraphic at
// lock 0. With two nested BeginUpdate calls, the first EndUpdate (2 to 1) stays silent and the
// second (1 to 0) notifies. An unmatched EndUpdate at 0 still notifies.
void TPixelGraphic::EndUpdate() {
  if (FUpdateLock > 0) --FUpdateLock;
  Changed();
}

void TPixelGraphic::Changed(TObject* Sender) {
  if (FUpdateLock == 0) TGraphic::Changed(Sender);
}

// Returns true only when a handler sets Abort; without a handler the operation never stops.
bool TPixelGraphic::Progress(int Position, int Total) {
  bool Abort = false;
  if (OnProgress) OnProgress(this, Position, Total, Abort);
  return Abort;
}

void TPixelGraphic::ProgressBegin() {
  if (OnProgressBegin) OnProgressBegin(this);
}

void TPixelGraphic::ProgressEnd() {
  if (OnProgressEnd) OnProgressEnd(this);
}

// ---------------------------------------------------------------------------
// Size and format

int TPixelGraphic::BitCount() const {
  // Indexed by FPixelFormat, which SetFormatAndSize keeps at pgf24Bit or below.
  static constexpr int Bits[4] = {1, 4, 8, 24};
  return Bits[FPixelFormat];
}

int TPixelGraphic::MaxPaletteCount() const {
  // A 24-bit image has no palette, hence 0.
  static constexpr int Counts[4] = {2, 16, 256, 0};
  return Counts[FPixelFormat];
}

// Only 1, 4, 8 and 24 are accepted; any other count throws with text 20 ("Invalid value for
// BitCountNum").
TPGPixelFormat TPixelGraphic::BitCountToPixelFormat(int BitCount) {
  switch (BitCount) {
    case 1: return pgf1Bit;
    case 4: return pgf4Bit;
    case 8: return pgf8Bit;
    case 24: return pgf24Bit;
  }
  throw EPGInvalidBitCountNum(GetPGString1(20, "BitCountNum"));
}

// An image with zero width or height also counts as empty, because SetFormatAndSize allocates
// nothing when the byte count is 0.
bool TPixelGraphic::Empty() {
  FlushPending();
  return !FBits;
}

Byte* TPixelGraphic::Bits() {
  FlushPending();
  return FBits.get();
}

int64_t TPixelGraphic::GetPackedSize() const { return 58 + 4 * int64_t(DIBColorCount()) + FImageBytes; }

// Acts only on a real change, because SetFormatAndSize with unchanged values clears the pixels
// instead.
void TPixelGraphic::SetWidth(int Value) {
  if (Value != FWidth) SetFormatAndSize(Value, FHeight, FPixelFormat);
}

void TPixelGraphic::SetHeight(int Value) {
  if (Value != FHeight) SetFormatAndSize(FWidth, Value, FPixelFormat);
}

void TPixelGraphic::SetPixelFormat(TPGPixelFormat Value) {
  if (Value != FPixelFormat) SetFormatAndSize(FWidth, FHeight, Value);
}

// Checks width, then height, then format, before anything is changed. Asking for the current size
// and format keeps the buffer and just fills it with the background. Any other request discards
// the old pixels and header.
void TPixelGraphic::SetFormatAndSize(int AWidth, int AHeight, TPGPixelFormat APixelFormat) {
  if (AWidth < 0) throw EPGInvalidSize(GetPGString(22));
  if (AHeight < 0) throw EPGInvalidSize(GetPGString(21));
  if (APixelFormat > pgf24Bit) throw EPGInvalidBitCountNum(GetPGString1(20, "BitCountNum"));
  if (AWidth == FWidth && AHeight == FHeight && APixelFormat == FPixelFormat) {
    Clear();
    return;
  }
  FWidth = AWidth;
  FHeight = AHeight;
  FPixelFormat = APixelFormat;
  FlushPending();
  ReleaseCanvas();
  FBits.reset();
  FDIBHeader.clear();

  // 64-bit sizes: a crafted width must never wrap into a small buffer.
  FRowBytes = (int64_t(BitCount()) * AWidth + 31) / 32 * 4;
  // A product that would overflow saturates at INT64_MAX; that size then fails the memory cap
  // below and throws. A height of 0 gives 0 bytes.
  FImageBytes = AHeight > 0 && FRowBytes > INT64_MAX / AHeight ? INT64_MAX : FRowBytes * AHeight;
  // With a zero width or height, no header or buffer exists, yet the new size is kept and Changed
  // still runs.
  if (FImageBytes > 0) {
    const int N = MaxPaletteCount();
    // Trims the palette to the format's maximum; for 24 bits the maximum is 0, which drops the
    // palette entirely.
    if (FPaletteCount > N) SetPaletteCount(N);
    if (FPixelFormat == pgf24Bit) FPaletteKind = pkIdentity;

    // Holds 40 header bytes plus 4 per colour-table entry, with fields written little-endian by
    // Put32.
    std::vector<Byte> Header(40 + 4 * N, 0);
    auto Put32 = [&](int Offset, uint32_t V) {
      for (int I = 0; I < 4; ++I) Header[Offset + I] = Byte(V >> (8 * I));
    };
    Put32(0, 40);
    Put32(4, uint32_t(AWidth));
    // A positive height marks the DIB as bottom-up, which matches the row order used by
    // GetScanLine.
    Put32(8, uint32_t(AHeight));
    Header[12] = 1;
    Header[14] = Byte(BitCount());
    // The 32-bit size field is clamped to 32 bits; FImageBytes keeps the full value.
    Put32(20, uint32_t(std::min<int64_t>(FImageBytes, UINT32_MAX)));
    Put32(32, uint32_t(N));
    FDIBHeader = std::move(Header);
    // Table entries beyond the palette repeat entry 0, or black when there is no palette, matching
    // PaletteColor.
    for (int I = 0; I < N; ++I)
      SetHeaderColor(I, I < FPaletteCount ? FPalette[I] : (FPaletteCount > 0 ? FPalette[0] : 0));

    // A size over the memory cap is treated like a failed allocation. The header is then cleared,
    // so a header never exists without its buffer.
    Byte* Memory = WithinMemoryCap(uint64_t(FImageBytes))
                       ? static_cast<Byte*>(AllocateZeroed(std::size_t(FImageBytes)))
                       : nullptr;
    if (!Memory) {
      FDIBHeader.clear();
      throw EPixelGraphic(GetPGString1(31, "CreateDIBSection"));
    }
    FBits.reset(Memory);
  }
  Changed();
}

void TPixelGraphic::SetHeaderColor(int Index, TColor Color) {
  const std::size_t Offset = 40 + 4 * std::size_t(Index);
  // Indices outside the colour table, including every index when there is no header, are ignored.
  if (Index < 0 || Offset + 4 > FDIBHeader.size()) return;
  // Each entry is stored as B, G, R and a zero byte.
  FDIBHeader[Offset] = GetBValue(Color);
  FDIBHeader[Offset + 1] = GetGValue(Color);
  FDIBHeader[Offset + 2] = GetRValue(Color);
  FDIBHeader[Offset + 3] = 0;
}

void TPixelGraphic::Clear() {
  FlushPending();
  if (!FBits || FWidth <= 0 || FHeight <= 0) return;
  // A zero background clears the whole buffer, padding included. An 8-bit image fills each row's
  // pixel bytes. The packed and 24-bit formats go pixel by pixel through SetPixel.
  if (FBackground == 0) {
    std::memset(FBits.get(), 0, std::size_t(FImageBytes));
  } else if (FPixelFormat == pgf8Bit) {
    for (int Y = 0; Y < FHeight; ++Y) std::memset(GetScanLine(Y), Byte(FBackground), std::size_t(FWidth));
  } else {
    for (int Y = 0; Y < FHeight; ++Y)
      for (int X = 0; X < FWidth; ++X) SetPixel(X, Y, FBackground);
  }
  Changed();
}

// ---------------------------------------------------------------------------
// Pixels

Byte* TPixelGraphic::GetScanLine(int Y) {
  FlushPending();
  if (!FBits || Y < 0 || Y >= FHeight) return nullptr;
  // Row Y = 0 is last in memory. For example, with a height of 3, Y = 0 starts at 2 * FRowBytes.
  // Rows outside the image give a null pointer.
  return FBits.get() + (int64_t(FHeight) - 1 - Y) * FRowBytes;
}

uint32_t TPixelGraphic::GetPixel(int X, int Y) {
  FlushPending();
  // Out-of-range coordinates throw only when FRangeCheck is set; otherwise the background value is
  // returned.
  if (X < 0 || X >= FWidth || Y < 0 || Y >= FHeight) {
    if (FRangeCheck) throw EPGXYIndexOutOfRange(GetPGString(1));
    return FBackground;
  }
  if (!FBits) return FBackground;
  const Byte* Row = FBits.get() + (int64_t(FHeight) - 1 - Y) * FRowBytes;
  switch (FPixelFormat) {
    // 1-bit pixels are packed most significant bit first: X = 10 reads byte 1, shifted right by 5.
    // In 4-bit images, even X uses the high nibble. A 24-bit pixel stored as bytes 0x10, 0x20,
    // 0x30 returns 0x102030, with red 0x30 in the low byte.
    case pgf1Bit: return (Row[X >> 3] >> (7 - (X & 7))) & 1;
    case pgf4Bit: return (X & 1) ? Row[X >> 1] & 0x0F : Row[X >> 1] >> 4;
    case pgf8Bit: return Row[X];
    default: {
      const Byte* P = Row + 3 * int64_t(X);
      return uint32_t(P[2]) | (uint32_t(P[1]) << 8) | (uint32_t(P[0]) << 16);
    }
  }
}

void TPixelGraphic::SetPixel(int X, int Y, uint32_t Value) {
  FlushPending();
  if (X < 0 || X >= FWidth || Y < 0 || Y >= FHeight) {
    if (FRangeCheck) throw EPGXYIndexOutOfRange(GetPGString(1));
    return;
  }
  if (!FBits) return;
  Byte* Row = FBits.get() + (int64_t(FHeight) - 1 - Y) * FRowBytes;
  switch (FPixelFormat) {
    case pgf1Bit: {
      const Byte Mask = Byte(0x80 >> (X & 7));
      // Only the value 1 sets the bit; any other value, 2 for example, clears it.
      if (Value == 1)
        Row[X >> 3] |= Mask;
      else
        Row[X >> 3] &= Byte(~Mask);
      break;
    }
    case pgf4Bit: {
      Byte& B = Row[X >> 1];
      // Keeps the neighbouring nibble and uses only the low 4 bits of Value.
      B = (X & 1) ? Byte((B & 0xF0) | (Value & 0x0F)) : Byte((B & 0x0F) | ((Value & 0x0F) << 4));
      break;
    }
    case pgf8Bit: Row[X] = Byte(Value); break;
    default: {
      Byte* P = Row + 3 * int64_t(X);
      // Reverses the byte order used by GetPixel, so a value of 0x102030 is stored as 0x10, 0x20,
      // 0x30.
      P[0] = Byte(Value >> 16);
      P[1] = Byte(Value >> 8);
      P[2] = Byte(Value);
    }
  }
}

TColor TPixelGraphic::PaletteColor(uint32_t Index) const {
  // An index past the palette gives entry 0, or black when there is no palette.
  if (Index < uint32_t(FPaletteCount)) return FPalette[Index];
  return FPaletteCount > 0 ? FPalette[0] : 0;
}

TColor TPixelGraphic::GetPixelColor(int X, int Y) {
  const uint32_t V = GetPixel(X, Y);
  return FPixelFormat == pgf24Bit ? TColor(V) : PaletteColor(V);
}

void TPixelGraphic::SetPixelColor(int X, int Y, TColor Color) {
  SetPixel(X, Y, FPixelFormat == pgf24Bit ? uint32_t(Color) & 0xFFFFFF : ColorToIndex(Color));
}

TColor TPixelGraphic::GetBackgroundColor() {
  return FPixelFormat == pgf24Bit ? TColor(FBackground & 0xFFFFFF) : PaletteColor(FBackground);
}

void TPixelGraphic::SetBackgroundColor(TColor Color) {
  // The stored value depends on the format (an RGB value for 24 bits, a palette index otherwise),
  // so a later format change reinterprets it.
  FBackground = FPixelFormat == pgf24Bit ? uint32_t(Color) & 0xFFFFFF : ColorToIndex(Color);
}

// ---------------------------------------------------------------------------
// Assignment and drawing

void TPixelGraphic::Assign(TPersistent* Source) {
  // Self-assignment does nothing, other graphic types go to TGraphic, and a null Source empties
  // the image to 0 by 0 at 24 bits.
  if (Source == this) return;
  auto* Src = dynamic_cast<TPixelGraphic*>(Source);
  if (Source && !Src) {
    TGraphic::Assign(Source);
    return;
  }
  // Batches the many setters below into one notification; the catch releases the lock and lets
  // EndUpdate notify before the exception is rethrown.
  BeginUpdate();
  try {
    if (Src) {
      FlushPending();
      Src->FlushPending();
      // Both images then have equal size and format, so FImageBytes matches the source buffer for
      // the copy.
      SetFormatAndSize(Src->FWidth, Src->FHeight, Src->FPixelFormat);
      if (FBits && Src->FBits) std::memcpy(FBits.get(), Src->FBits.get(), std::size_t(FImageBytes));
      SetPaletteKind(Src->FPaletteKind);
      SetPaletteCount(Src->FPaletteCount);
      FBackground = Src->FBackground;
      FDithering = Src->FDithering;
      SetColorCache(Src->FColorCache);
      FImageGamma = Src->FImageGamma;
      SetRGBWeighting(Src->FRGBWeighting);
      FResampling = Src->FResampling;
      FWarningPolicy = Src->FWarningPolicy;
      FRangeCheck = Src->FRangeCheck;
      FSaveConfirmation = Src->FSaveConfirmation;
      // Entries are copied after SetPaletteCount has sized the palette, and DetectPaletteKind runs
      // once they are all in place.
      for (int I = 0; I < Src->FPaletteCount; ++I) SetPaletteEntry(I, Src->FPalette[I]);
      DetectPaletteKind();
    } else {
      SetFormatAndSize(0, 0, pgf24Bit);
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TPixelGraphic::Draw(TCanvas* ACanvas, const TRect& Rect) {
  // Uses the canvas's own copy mode as the raster operation.
  DrawToDC(ACanvas, Rect, ACanvas->CopyMode(), true);
}

void TPixelGraphic::DrawToDC(TCanvas* DC, const TRect& Rect, LongWord RasterOperation, bool ForceBackground) {
  if (FWidth <= 0 || FHeight <= 0 || !DC) return;
  FlushPending();
  if (!FBits) return;
  // The platform bitmap reads the packed DIB; its colour table shows indices
  // beyond the palette as entry 0, as the pixel memory's own table does.
  TMemoryStream Packed;
  // Each draw rebuilds the packed DIB in memory, loads it into a bitmap and stretches the whole
  // image onto Rect.
  WriteDIB(&Packed);
  TBitmap Bitmap;
  Bitmap.LoadFromDIB(Packed.Memory(), std::size_t(Packed.Size()));
  StretchDIBits(DC, Rect.Left, Rect.Top, Rect.Width(), Rect.Height(), 0, 0, FWidth, FHeight, &Bitmap,
                RasterOperation);
}


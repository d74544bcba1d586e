// TBitmap: the device-independent bitmap, its canvas and BMP reading and
// writing.
#include <QPainter>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <atomic>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>

#include <sys/mman.h>

#include "platform/graphics/AreaReducer.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/GraphicsQt.h"

// ---------------------------------------------------------------------------
// The canvas of a bitmap draws on the bitmap's image view.

class TBitmapCanvas : public TCanvas {
 public:
  explicit TBitmapCanvas(TBitmap* Bitmap) : FBitmap(Bitmap) {}
  QImage* GetSurface() override {
    if (FBitmap->Empty()) return nullptr;
    FBitmap->SyncImage();
    return FBitmap->FImage.get();
  }
  bool IsMonochrome() override { return FBitmap->Monochrome(); }
  void Changed() override {
    FBitmap->FBitsStale = true;
    TCanvas::Changed();
    FBitmap->Changed(FBitmap);
  }

 private:
  TBitmap* FBitmap;
};

namespace {

int FormatBits(TPixelFormat F) {
  switch (F) {
    case pf1bit: return 1;
    case pf4bit: return 4;
    case pf8bit: return 8;
    case pf32bit: return 32;
    default: return 24;
  }
}

// The formats a bitmap stores (15/16 bits and the device format become 24).
TPixelFormat StoredFormat(TPixelFormat F) {
  switch (F) {
    case pf1bit: case pf4bit: case pf8bit: case pf32bit: return F;
    default: return pf24bit;
  }
}

std::int64_t Stride(std::int64_t Width, int Bits) { return ((Width * Bits + 31) / 32) * 4; }

const TRGBQuad Vga16[16] = {
    {0, 0, 0, 0},       {0, 0, 128, 0},   {0, 128, 0, 0},   {0, 128, 128, 0},
    {128, 0, 0, 0},     {128, 0, 128, 0}, {128, 128, 0, 0}, {192, 192, 192, 0},
    {128, 128, 128, 0}, {0, 0, 255, 0},   {0, 255, 0, 0},   {0, 255, 255, 0},
    {255, 0, 0, 0},     {255, 0, 255, 0}, {255, 255, 0, 0}, {255, 255, 255, 0}};

std::vector<TRGBQuad> DefaultPaletteFor(int Bits) {
  std::vector<TRGBQuad> P;
  if (Bits == 1) {
    P = {TRGBQuad{0, 0, 0, 0}, TRGBQuad{255, 255, 255, 0}};
  } else if (Bits == 4) {
    P.assign(Vga16, Vga16 + 16);
  } else if (Bits == 8) {
    // The 16 standard colours, a 6x6x6 colour cube and 24 grays.
    P.assign(Vga16, Vga16 + 16);
    for (int R = 0; R < 6; ++R)
      for (int G = 0; G < 6; ++G)
        for (int B = 0; B < 6; ++B) P.push_back(TRGBQuad{Byte(B * 51), Byte(G * 51), Byte(R * 51), 0});
    for (int I = 0; I < 24; ++I) {
      Byte V = Byte(8 + I * 10);
      P.push_back(TRGBQuad{V, V, V, 0});
    }
  }
  return P;
}

[[noreturn]] void BadBitmap(const std::string& Why) { throw EInvalidGraphic("Bitmap image is not valid: " + Why); }

// The pixel memory and the 32-bit image view together.
bool SizeFits(std::int64_t Width, std::int64_t Height, int Bits) { return WithinPictureBudget(Width, Height, Bits); }

std::string SizeText(std::int64_t Width, std::int64_t Height) {
  return std::to_string(Width) + " x " + std::to_string(Height) + " pixels";
}

std::string BudgetText() { return std::to_string(PictureBudget >> 20) + " MB"; }

void CheckSize(std::int64_t Width, std::int64_t Height, int Bits) {
  if (!SizeFits(Width, Height, Bits))
    throw EOutOfResources("A bitmap of " + SizeText(Width, Height) + " is too large: a picture may use " +
                          BudgetText());
}

// Nearest palette entry (squared RGB distance), cached per colour.
class TNearest {
 public:
  explicit TNearest(const std::vector<TRGBQuad>& Pal) : FPal(Pal) {}
  Byte Index(std::uint32_t Rgb) {
    Rgb &= 0xFFFFFF;
    auto It = FCache.find(Rgb);
    if (It != FCache.end()) return It->second;
    int R = (Rgb >> 16) & 0xFF, G = (Rgb >> 8) & 0xFF, B = Rgb & 0xFF;
    int Best = 0, BestD = 1 << 30;
    for (std::size_t I = 0; I < FPal.size(); ++I) {
      int DR = R - FPal[I].rgbRed, DG = G - FPal[I].rgbGreen, DB = B - FPal[I].rgbBlue;
      int D = DR * DR + DG * DG + DB * DB;
      if (D < BestD) { BestD = D; Best = int(I); if (D == 0) break; }
    }
    if (FCache.size() < 65536) FCache.emplace(Rgb, Byte(Best));
    return Byte(Best);
  }

 private:
  const std::vector<TRGBQuad>& FPal;
  std::unordered_map<std::uint32_t, Byte> FCache;
};

inline std::uint32_t QuadPixel(const TRGBQuad& Q) {
  return 0xFF000000u | (std::uint32_t(Q.rgbRed) << 16) | (std::uint32_t(Q.rgbGreen) << 8) | Q.rgbBlue;
}

// Converts one stored row to RGB32.
void RowToPixels(const Byte* Src, std::uint32_t* Dst, int Width, int Bits, const std::vector<TRGBQuad>& Pal) {
  auto Entry = [&](unsigned I) { return I < Pal.size() ? QuadPixel(Pal[I]) : 0xFF000000u; };
  switch (Bits) {
    case 1:
      for (int X = 0; X < Width; ++X) Dst[X] = Entry((Src[X >> 3] >> (7 - (X & 7))) & 1);
      break;
    case 4:
      for (int X = 0; X < Width; ++X) Dst[X] = Entry((X & 1) ? (Src[X >> 1] & 0x0F) : (Src[X >> 1] >> 4));
      break;
    case 8:
      for (int X = 0; X < Width; ++X) Dst[X] = Entry(Src[X]);
      break;
    case 24:
      for (int X = 0; X < Width; ++X)
        Dst[X] = 0xFF000000u | (std::uint32_t(Src[3 * X + 2]) << 16) | (std::uint32_t(Src[3 * X + 1]) << 8) |
                 Src[3 * X];
      break;
    case 32:
      for (int X = 0; X < Width; ++X)
        Dst[X] = 0xFF000000u | (std::uint32_t(Src[4 * X + 2]) << 16) | (std::uint32_t(Src[4 * X + 1]) << 8) |
                 Src[4 * X];
      break;
  }
}

void PixelsToRow(const std::uint32_t* Src, Byte* Dst, int Width, int Bits, TNearest* Near) {
  switch (Bits) {
    case 1:
      for (int X = 0; X < Width; ++X) {
        Byte Bit = Byte(0x80 >> (X & 7));
        if (Near->Index(Src[X])) Dst[X >> 3] |= Bit;
        else Dst[X >> 3] &= Byte(~Bit);
      }
      break;
    case 4:
      for (int X = 0; X < Width; ++X) {
        Byte I = Near->Index(Src[X]) & 0x0F;
        Byte& D = Dst[X >> 1];
        D = (X & 1) ? Byte((D & 0xF0) | I) : Byte((D & 0x0F) | (I << 4));
      }
      break;
    case 8:
      for (int X = 0; X < Width; ++X) Dst[X] = Near->Index(Src[X]);
      break;
    case 24:
      for (int X = 0; X < Width; ++X) {
        Dst[3 * X] = Byte(Src[X]);
        Dst[3 * X + 1] = Byte(Src[X] >> 8);
        Dst[3 * X + 2] = Byte(Src[X] >> 16);
      }
      break;
    case 32:
      for (int X = 0; X < Width; ++X) {
        Dst[4 * X] = Byte(Src[X]);
        Dst[4 * X + 1] = Byte(Src[X] >> 8);
        Dst[4 * X + 2] = Byte(Src[X] >> 16);
      }
      break;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Pixel memory of large images

namespace {

// Fresh memory is made by the kernel page by page as it is first written,
// each page cleared first: for a photo that is as much work as decoding it.
// A helper thread asks for the pages of a new mapping, from its start, while
// the decoder fills the rows from the top on another core: the decoder then
// mostly finds its pages made. Asking only makes pages, it writes nothing,
// so the two never disturb each other's bytes.
class TPrefault {
 public:
  TPrefault(void* Start, std::size_t Bytes)
      : FThread([this, P = static_cast<char*>(Start), Bytes] {
          constexpr std::size_t Step = std::size_t(2) << 20;
          for (std::size_t Done = 0; Done < Bytes && !FStop.load(std::memory_order_relaxed); Done += Step)
            if (::madvise(P + Done, std::min(Step, Bytes - Done), MADV_POPULATE_WRITE) != 0) break;
        }) {}
  // The mapping may go only once the helper has let go of it.
  ~TPrefault() {
    FStop = true;
    FThread.join();
  }
  TPrefault(const TPrefault&) = delete;
  TPrefault& operator=(const TPrefault&) = delete;

 private:
  std::atomic<bool> FStop{false};
  std::thread FThread;  // last: it starts once the flag is made
};

struct TMappedPixels {
  void* Base = nullptr;
  std::size_t Size = 0;
  std::shared_ptr<TPrefault> Prefault;  // while fresh memory is being made
};

// Images from this size on get memory of their own, kept for the next one.
// Huge pages are not asked for: the kernel may first have to compact memory
// to find them, which on a busy machine made the first photo after start
// far slower than the next; a picture in the spare's memory needs no new
// pages of any size.
constexpr std::size_t LargeImage = std::size_t(4) << 20;

// The memory of the last large image freed, kept for the next one of about
// its size: a viewer going through a folder of photos from one camera
// needs the same amount again at once, and fresh memory must first be
// cleared by the kernel. One at most is kept.
std::mutex SpareLock;
TMappedPixels Spare;

void UnmapPixels(void* Info) {
  auto* M = static_cast<TMappedPixels*>(Info);
  M->Prefault.reset();
  TMappedPixels Old;
  {
    std::lock_guard<std::mutex> Hold(SpareLock);
    Old = Spare;
    Spare = *M;
  }
  if (Old.Base) ::munmap(Old.Base, Old.Size);
  delete M;
}

}  // namespace

void ReleaseSparePixels() {
  TMappedPixels Old;
  {
    std::lock_guard<std::mutex> Hold(SpareLock);
    Old = Spare;
    Spare = TMappedPixels();
  }
  if (Old.Base) ::munmap(Old.Base, Old.Size);
}

namespace {

// Mapped memory of at least Size bytes (Size and the mapping's own size in
// M), from the spare when it fits without wasting much; Fresh when it is
// new memory.
bool MapPixels(std::size_t Size, TMappedPixels& M, bool& Fresh) {
  Fresh = false;
  TMappedPixels Unfit;
  {
    std::lock_guard<std::mutex> Hold(SpareLock);
    if (Spare.Base && Spare.Size >= Size && Spare.Size - Size <= Size / 4) {
      M = Spare;
      Spare = TMappedPixels();
      return true;
    }
    Unfit = Spare;
    Spare = TMappedPixels();
  }
  if (Unfit.Base) ::munmap(Unfit.Base, Unfit.Size);
  void* Base = ::mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (Base == MAP_FAILED) return false;
  M = TMappedPixels{Base, Size, nullptr};
  Fresh = true;
  return true;
}

}  // namespace

QImage NewPixelImage(int Width, int Height, QImage::Format Format) {
  const bool Wide = Format == QImage::Format_RGB32 || Format == QImage::Format_ARGB32 ||
                    Format == QImage::Format_ARGB32_Premultiplied;
  if (Width <= 0 || Height <= 0 || !Wide) return QImage(Width, Height, Format);
  const std::size_t Line = std::size_t(Width) * 4;
  const std::size_t Bytes = Line * std::size_t(Height);
  if (Bytes < LargeImage) return QImage(Width, Height, Format);
  TMappedPixels M;
  bool Fresh = false;
  if (!MapPixels(Bytes, M, Fresh)) return QImage(Width, Height, Format);
  auto* Start = static_cast<uchar*>(M.Base);
  auto* Info = new TMappedPixels(M);
  QImage Img(Start, Width, Height, qsizetype(Line), Format, UnmapPixels, Info);
  if (Img.isNull()) {
    ::munmap(M.Base, M.Size);
    return QImage(Width, Height, Format);
  }
  if (Fresh) {
    try {
      Info->Prefault = std::make_shared<TPrefault>(Start, Bytes);
    } catch (const std::system_error&) {
      // No thread to be had: the decoder makes its pages itself, only slower.
    }
  }
  return Img;
}

// ---------------------------------------------------------------------------
// TBitmapRows

TBitmapRows::TBitmapRows(int Width, int Height) : FWidth(std::max(0, Width)), FHeight(std::max(0, Height)) {
  if (!WithinPictureBudget(FWidth, FHeight, 24))
    throw EOutOfResources("A bitmap of " + std::to_string(Width) + " x " + std::to_string(Height) +
                          " pixels is too large: a picture may use " + std::to_string(PictureBudget >> 20) + " MB");
  FImage = std::make_unique<QImage>();
  if (FWidth == 0 || FHeight == 0) {
    FWidth = FHeight = 0;
    return;
  }
  *FImage = NewPixelImage(FWidth, FHeight, QImage::Format_RGB32);
  if (FImage->isNull()) throw EOutOfResources("Out of memory for the bitmap's image");
}

TBitmapRows::~TBitmapRows() = default;

Byte* TBitmapRows::Row(int Y) {
  if (Y < 0 || Y >= FHeight) throw EInvalidGraphicOperation("Scan line index out of range");
  return FImage->scanLine(Y);
}

// ---------------------------------------------------------------------------
// TBitmap

TBitmap::TBitmap() : FImage(new QImage) {}

TBitmap::~TBitmap() = default;

bool TBitmap::Empty() { return FWidth == 0 || FHeight == 0; }

int TBitmap::BitCount() const { return FormatBits(FPixelFormat); }

int TBitmap::BytesPerLine() const { return int(Stride(FWidth, BitCount())); }

void TBitmap::SyncImage() {
  if (!FImageStale) return;
  if (Empty()) {
    *FImage = QImage();
    FImageStale = false;
    return;
  }
  if (FImage->width() != FWidth || FImage->height() != FHeight || FImage->format() != QImage::Format_RGB32)
    *FImage = NewPixelImage(FWidth, FHeight, QImage::Format_RGB32);
  if (FImage->isNull()) throw EOutOfResources("Out of memory for the bitmap's image");
  int Bits = BitCount();
  std::int64_t S = Stride(FWidth, Bits);
  for (int Y = 0; Y < FHeight; ++Y)
    RowToPixels(FBits.data() + (FHeight - 1 - Y) * S, reinterpret_cast<std::uint32_t*>(FImage->scanLine(Y)),
                FWidth, Bits, FPalette);
  // Up to date only once it holds the pixels: a view that could not be made
  // is made again at the next look, not shown blank for good.
  FImageStale = false;
}

void TBitmap::SyncBits() {
  if (!FBitsStale) return;
  if (Empty() || FImage->isNull()) {
    FBitsStale = false;
    return;
  }
  int Bits = BitCount();
  std::int64_t S = Stride(FWidth, Bits);
  // Rows taken over from a decoder come without pixel memory: it is made now.
  if (FBits.size() != std::size_t(S * FHeight)) FBits.assign(std::size_t(S * FHeight), 0);
  FBitsStale = false;
  TNearest Near(FPalette);
  for (int Y = 0; Y < FHeight; ++Y)
    PixelsToRow(reinterpret_cast<const std::uint32_t*>(FImage->constScanLine(Y)),
                FBits.data() + (FHeight - 1 - Y) * S, FWidth, Bits, &Near);
  // A palette bitmap's view shows the palette colours it was mapped to.
  if (Bits <= 8) FImageStale = true;
}

QImage& TBitmap::Image() {
  SyncImage();
  return *FImage;
}

void TBitmap::Dormant() {
  SyncBits();
  *FImage = QImage();
  FImageStale = true;
}

void TBitmap::BitsChanged() {
  FBitsStale = false;
  FImageStale = true;
  Changed(this);
}

void TBitmap::SetImage(const QImage& Img) {
  QImage Src = Img.convertToFormat(QImage::Format_RGB32);
  if (FPixelFormat > pf8bit || FPixelFormat < pf1bit) FPixelFormat = pf24bit;
  Resize(Src.width(), Src.height(), FPixelFormat, false);
  if (Empty()) return;
  *FImage = Src;
  FImageStale = false;
  FBitsStale = true;
  SyncBits();
  Changed(this);
}

void TBitmap::TakeRows(TBitmapRows& Rows) {
  QImage Taken;
  std::swap(Taken, *Rows.FImage);
  FWidth = Rows.FWidth;
  FHeight = Rows.FHeight;
  Rows.FWidth = Rows.FHeight = 0;
  FPixelFormat = pf24bit;
  FPalette.clear();
  std::vector<Byte>().swap(FBits);
  if (Empty() || Taken.isNull()) {
    FWidth = FHeight = 0;
    *FImage = QImage();
    FImageStale = true;
    FBitsStale = false;
  } else {
    *FImage = std::move(Taken);
    FImageStale = false;
    FBitsStale = true;
  }
  Changed(this);
}

QImage ToQImage(TBitmap* Bitmap) { return Bitmap->Image().copy(); }

void FromQImage(TBitmap* Bitmap, const QImage& Image) {
  Bitmap->SetPixelFormat(pf24bit);
  Bitmap->SetImage(Image);
}

void TBitmap::DefaultPalette() { FPalette = DefaultPaletteFor(BitCount()); }

void TBitmap::Resize(int AWidth, int AHeight, TPixelFormat Format, bool KeepPixels) {
  AWidth = std::max(0, AWidth);
  AHeight = std::max(0, AHeight);
  Format = StoredFormat(Format);
  int Bits = FormatBits(Format);
  CheckSize(AWidth, AHeight, Bits);
  QImage Old;
  if (KeepPixels && !Empty()) Old = Image().copy();
  bool FormatChanged = Format != FPixelFormat;
  FWidth = AWidth;
  FHeight = AHeight;
  FPixelFormat = Format;
  if (FormatChanged || (Bits <= 8 && FPalette.empty())) DefaultPalette();
  if (Bits > 8) FPalette.clear();
  FBits.assign(std::size_t(Stride(FWidth, Bits) * FHeight), 0);
  FBitsStale = false;
  FImageStale = true;
  if (Empty()) return;
  if (Bits > 8) {
    // New pixels of a colour bitmap are white, as a fresh bitmap's are.
    std::fill(FBits.begin(), FBits.end(), Byte(0xFF));
  } else {
    // The palette entry nearest to white.
    TNearest Near(FPalette);
    std::int64_t S = Stride(FWidth, Bits);
    std::vector<std::uint32_t> Row(FWidth, 0xFFFFFFFFu);
    std::vector<Byte> Packed(S, 0);
    PixelsToRow(Row.data(), Packed.data(), FWidth, Bits, &Near);
    for (int Y = 0; Y < FHeight; ++Y) std::memcpy(FBits.data() + Y * S, Packed.data(), S);
  }
  if (!Old.isNull()) {
    SyncImage();
    QPainter P(FImage.get());
    P.drawImage(0, 0, Old);
    P.end();
    FBitsStale = true;
    SyncBits();
  }
}

void TBitmap::SetWidth(int Value) {
  if (Value == FWidth) return;
  Resize(Value, FHeight, FPixelFormat, true);
  Changed(this);
}

void TBitmap::SetHeight(int Value) {
  if (Value == FHeight) return;
  Resize(FWidth, Value, FPixelFormat, true);
  Changed(this);
}

void TBitmap::SetSize(int AWidth, int AHeight) {
  if (AWidth == FWidth && AHeight == FHeight) return;
  Resize(AWidth, AHeight, FPixelFormat, true);
  Changed(this);
}

void TBitmap::SetPixelFormat(TPixelFormat Value) {
  Value = StoredFormat(Value);
  if (Value == FPixelFormat) return;
  CheckSize(FWidth, FHeight, FormatBits(Value));  // before anything changes
  QImage Old;
  if (!Empty()) Old = Image().copy();
  FPixelFormat = Value;
  DefaultPalette();
  if (FormatBits(Value) > 8) FPalette.clear();
  CheckSize(FWidth, FHeight, BitCount());
  FBits.assign(std::size_t(Stride(FWidth, BitCount()) * FHeight), 0);
  if (!Old.isNull()) {
    *FImage = Old;
    FImageStale = false;
    FBitsStale = true;
    SyncBits();
  }
  FImageStale = true;
  Changed(this);
}

void* TBitmap::ScanLine(int Row) {
  if (Row < 0 || Row >= FHeight) throw EInvalidGraphicOperation("Scan line index out of range");
  SyncBits();
  FImageStale = true;
  return FBits.data() + std::int64_t(FHeight - 1 - Row) * Stride(FWidth, BitCount());
}

Byte* TBitmap::Bits() {
  SyncBits();
  FImageStale = true;
  return FBits.data();
}

const std::vector<TRGBQuad>& TBitmap::PaletteEntries() {
  return FPalette;
}

void TBitmap::SetPaletteEntries(const std::vector<TRGBQuad>& Entries) {
  if (BitCount() > 8) return;
  SyncBits();
  FPalette = Entries;
  if (FPalette.size() > (std::size_t(1) << BitCount())) FPalette.resize(std::size_t(1) << BitCount());
  FImageStale = true;
  Changed(this);
}

HPALETTE TBitmap::Palette() { return BitCount() <= 8 ? HPALETTE(1) : 0; }

void TBitmap::SetMonochrome(bool Value) {
  if (Value == Monochrome()) return;
  SetPixelFormat(Value ? pf1bit : pf24bit);
}

void TBitmap::SetTransparent(bool Value) { TGraphic::SetTransparent(Value); }

TColor TBitmap::TransparentColor() {
  if (FTransparentMode == tmFixed && FTransparentColor != clDefault) return FTransparentColor;
  if (Empty()) return clDefault;
  return FromPixel(Image().pixel(0, FHeight - 1));
}

void TBitmap::SetTransparentColor(TColor Value) {
  if (Value == FTransparentColor) return;
  FTransparentColor = Value;
  FTransparentMode = Value == clDefault ? tmAuto : tmFixed;
  Changed(this);
}

void TBitmap::SetTransparentMode(TTransparentMode Value) {
  if (Value == FTransparentMode) return;
  if (Value == tmAuto) SetTransparentColor(clDefault);
  else SetTransparentColor(TransparentColor());
}

void TBitmap::Fill(TColor Color) {
  if (Empty()) return;
  const int Bits = BitCount();
  if (Bits <= 8) {
    SyncImage();
    FImage->fill(ToPixel(Color));
    FBitsStale = true;
    SyncBits();
    Changed(this);
    return;
  }
  // A colour bitmap is filled in its own memory: a large one (a sheet of
  // thumbnails) never needs the image view for it.
  const std::int64_t S = Stride(FWidth, Bits);
  FBits.resize(std::size_t(S * FHeight));
  std::vector<std::uint32_t> Pixels(std::size_t(FWidth), ToPixel(Color));
  PixelsToRow(Pixels.data(), FBits.data(), FWidth, Bits, nullptr);
  for (int Y = 1; Y < FHeight; ++Y) std::memcpy(FBits.data() + Y * S, FBits.data(), std::size_t(S));
  FBitsStale = false;
  FImageStale = true;
  Changed(this);
}

QImage TBitmap::PartImage(const TRect& Part) {
  const int L = std::max(0, Part.Left), T = std::max(0, Part.Top);
  const int R = std::min(FWidth, Part.Right), B = std::min(FHeight, Part.Bottom);
  if (L >= R || T >= B) return QImage();
  // A view that is up to date is cut; otherwise only the part is converted
  // from the pixel memory, and no view of the whole picture is made.
  if (!FImageStale && !FImage->isNull()) return FImage->copy(L, T, R - L, B - T);
  SyncBits();
  QImage Img(R - L, B - T, QImage::Format_RGB32);
  if (Img.isNull()) return Img;
  const int Bits = BitCount();
  const std::int64_t S = Stride(FWidth, Bits);
  std::vector<std::uint32_t> Row(Bits < 8 ? std::size_t(R) : 0);
  for (int Y = T; Y < B; ++Y) {
    const Byte* Src = FBits.data() + (FHeight - 1 - Y) * S;
    auto* Dst = reinterpret_cast<std::uint32_t*>(Img.scanLine(Y - T));
    if (Bits < 8) {
      // Pixels of a packed row start inside a byte: the row is converted up
      // to the part's right edge.
      RowToPixels(Src, Row.data(), R, Bits, FPalette);
      std::memcpy(Dst, Row.data() + L, std::size_t(R - L) * 4);
    } else {
      RowToPixels(Src + std::int64_t(L) * (Bits / 8), Dst, R - L, Bits, FPalette);
    }
  }
  return Img;
}

TCanvas* TBitmap::Canvas() {
  if (!FCanvas) FCanvas.reset(new TBitmapCanvas(this));
  return FCanvas.get();
}

void TBitmap::Changed(TObject* Sender) { TGraphic::Changed(Sender); }

void TBitmap::AssignReduced(TBitmap* Source, int Width, int Height) {
  if (!Source || Source == this || Source->Empty() || Width <= 0 || Height <= 0) {
    Resize(0, 0, pf24bit, false);
    Changed(this);
    return;
  }
  const int SW = Source->FWidth, SH = Source->FHeight, Bits = Source->BitCount();
  TAreaReducer Reducer(SW, SH, Width, Height);
  // The view when it is the newer of the two (a decoder's rows), else the
  // pixel memory, one source row at a time.
  const bool FromView = !Source->FImageStale && !Source->FImage->isNull();
  const std::int64_t SourceStride = Stride(SW, Bits);
  // Pixels of 8, 24 and 32 bits are read where they lie; fewer bits a pixel
  // are unpacked a row at a time.
  std::uint32_t Colors[256];
  for (unsigned I = 0; I < 256; ++I) Colors[I] = I < Source->FPalette.size() ? QuadPixel(Source->FPalette[I]) : 0;
  std::vector<std::uint32_t> Row(FromView || Bits >= 8 ? 0 : std::size_t(SW));
  for (int Y = 0; Y < SH; ++Y) {
    if (FromView) {
      Reducer.AddRow(Y, reinterpret_cast<const std::uint32_t*>(Source->FImage->constScanLine(Y)));
      continue;
    }
    const Byte* Bytes = Source->FBits.data() + (SH - 1 - Y) * SourceStride;
    if (Bits == 8) {
      Reducer.AddIndexedRow(Y, Bytes, Colors);
    } else if (Bits >= 24) {
      Reducer.AddBGRRow(Y, Bytes, Bits / 8);
    } else {
      RowToPixels(Bytes, Row.data(), SW, Bits, Source->FPalette);
      Reducer.AddRow(Y, Row.data());
    }
  }
  Reducer.Store(this);
}

void TBitmap::Assign(TPersistent* Source) {
  if (!Source) {
    Resize(0, 0, FPixelFormat, false);
    Changed(this);
    return;
  }
  if (auto* B = dynamic_cast<TBitmap*>(Source)) {
    if (B == this) return;
    B->SyncBits();
    FWidth = B->FWidth;
    FHeight = B->FHeight;
    FPixelFormat = B->FPixelFormat;
    FBits = B->FBits;
    FPalette = B->FPalette;
    FBitsStale = false;
    FImageStale = true;
    FTransparent = B->FTransparent;
    FTransparentColor = B->FTransparentColor;
    FTransparentMode = B->FTransparentMode;
    Changed(this);
    return;
  }
  if (auto* G = dynamic_cast<TGraphic*>(Source)) {
    // A graphic that knows how to become a bitmap does so; any other is drawn.
    try {
      TGraphic::Assign(Source);
      return;
    } catch (const EConvertError&) {
    }
    Resize(G->Width(), G->Height(), pf24bit, false);
    if (!Empty()) {
      Canvas()->Brush()->SetColor(clWhite);
      Canvas()->FillRect(TRect{0, 0, FWidth, FHeight});
      Canvas()->Draw(0, 0, G);
    }
    Changed(this);
    return;
  }
  TGraphic::Assign(Source);
}

void TBitmap::Draw(TCanvas* ACanvas, const TRect& Rect) {
  if (Empty() || !ACanvas) return;
  QImage Src = Image();  // shared, not copied: a picture holds one view
  if (Transparent()) {
    std::uint32_t Key = ToPixel(TransparentColor());
    Src = Src.convertToFormat(QImage::Format_ARGB32);
    for (int Y = 0; Y < Src.height(); ++Y) {
      auto* L = reinterpret_cast<std::uint32_t*>(Src.scanLine(Y));
      for (int X = 0; X < Src.width(); ++X)
        if ((L[X] | 0xFF000000u) == Key) L[X] = 0;
    }
  } else if (ACanvas->CopyMode() != SRCCOPY) {
    StretchDIBits(ACanvas, Rect.Left, Rect.Top, Rect.Width(), Rect.Height(), 0, 0, FWidth, FHeight, this,
                  ACanvas->CopyMode());
    return;
  }
  ACanvas->Changing();
  QPainter* P = ACanvas->AcquirePainter();
  if (P) {
    P->save();
    P->setRenderHint(QPainter::SmoothPixmapTransform, false);
    P->drawImage(ToQRect(Rect), Src);
    P->restore();
    ACanvas->ReleasePainter(P);
  }
  ACanvas->Changed();
}

// ---------------------------------------------------------------------------
// BMP reading

namespace {

inline std::uint16_t U16(const Byte* P) { return std::uint16_t(P[0] | (P[1] << 8)); }
inline std::uint32_t U32(const Byte* P) {
  return std::uint32_t(P[0]) | (std::uint32_t(P[1]) << 8) | (std::uint32_t(P[2]) << 16) | (std::uint32_t(P[3]) << 24);
}
inline void Put16(std::vector<Byte>& V, std::uint32_t X) {
  V.push_back(Byte(X));
  V.push_back(Byte(X >> 8));
}
inline void Put32(std::vector<Byte>& V, std::uint32_t X) {
  for (int I = 0; I < 4; ++I) V.push_back(Byte(X >> (8 * I)));
}

void ReadExact(TStream* S, void* Buf, std::int64_t Count) {
  if (Count <= 0) return;
  if (S->Read(Buf, Count) != Count) BadBitmap("the data ends early");
}

void Skip(TStream* S, std::int64_t Count) {
  if (Count <= 0) return;
  if (Count > S->Remaining()) BadBitmap("the data ends early");
  S->Seek(Count, soCurrent);
}

// One colour channel of a bit-field pixel, scaled to 0..255.
struct TChannel {
  std::uint32_t Mask = 0;
  int Shift = 0;
  std::uint64_t Max = 0;
  explicit TChannel(std::uint32_t M) : Mask(M) {
    if (!M) return;
    while (!((M >> Shift) & 1)) ++Shift;
    Max = M >> Shift;
  }
  Byte Get(std::uint32_t V) const {
    if (!Max) return 0;
    std::uint64_t C = (V & Mask) >> Shift;
    return Byte((C * 255 + Max / 2) / Max);
  }
};

struct TDibResult {
  int Width = 0, Height = 0;
  TPixelFormat Format = pf24bit;
  std::vector<Byte> Bits;
  std::vector<TRGBQuad> Palette;
};

// The part of a DIB to decode: a source rectangle (rows counted from the
// top) sampled down to OutWidth x OutHeight pixels, each output pixel taking
// the source pixel at its centre. A whole picture is the part of its full
// size at full size.
struct TDibPart {
  std::int64_t Left = 0, Top = 0, Width = 0, Height = 0;
  std::int64_t OutWidth = 0, OutHeight = 0;
  // The output column sampling source column X, or -1.
  std::int64_t Column(std::int64_t X) const { return Sample(X - Left, Width, OutWidth); }
  // The output row (from the top) sampling source row Y (from the top), or -1.
  std::int64_t Row(std::int64_t Y) const { return Sample(Y - Top, Height, OutHeight); }
  // The source column output column O samples.
  std::int64_t SourceColumn(std::int64_t O) const { return Left + (2 * O + 1) * Width / (2 * OutWidth); }

 private:
  static std::int64_t Sample(std::int64_t D, std::int64_t In, std::int64_t Out) {
    if (D < 0 || D >= In) return -1;
    if (In == Out) return D;
    std::int64_t O = D * Out / In;  // the only output whose sample can be D
    return (2 * O + 1) * In / (2 * Out) == D ? O : -1;
  }
};

// Stores index V (4 or 8 bits) at column X of a packed row.
inline void PutIndex(Byte* Row, std::int64_t X, Byte V, int Bits) {
  if (Bits == 8) {
    Row[X] = V;
  } else if (Bits == 4) {
    Byte& B = Row[X / 2];
    B = (X & 1) ? Byte((B & 0xF0) | (V & 0x0F)) : Byte((B & 0x0F) | (V << 4));
  } else {
    Byte Bit = Byte(0x80 >> (X & 7));
    if (V & 1) Row[X >> 3] |= Bit;
    else Row[X >> 3] &= Byte(~Bit);
  }
}

inline Byte GetIndex(const Byte* Row, std::int64_t X, int Bits) {
  if (Bits == 8) return Row[X];
  if (Bits == 4) return (X & 1) ? Byte(Row[X / 2] & 0x0F) : Byte(Row[X / 2] >> 4);
  return Byte((Row[X >> 3] >> (7 - (X & 7))) & 1);
}

// Decodes RLE8/RLE4 data into the stored rows of the part (row 0 = bottom),
// dropping pixels outside it; data that ends inside a run is corrupt.
// SourceHeight is the DIB's own height, whose bottom row the data starts at.
void DecodeRle(const std::vector<Byte>& D, TDibResult& R, const TDibPart& Part, std::int64_t SourceHeight,
               bool Rle4) {
  int Bits = Rle4 ? 4 : 8;
  std::int64_t S = Stride(R.Width, Bits);
  // The output row of the current source row, found once per row.
  std::int64_t RowOf = -2, RowY = -1;
  auto Put = [&](std::int64_t X, std::int64_t Y, Byte V) {
    if (Y != RowY) {
      RowY = Y;
      std::int64_t O = Part.Row(SourceHeight - 1 - Y);
      RowOf = O < 0 ? -1 : R.Height - 1 - O;
    }
    if (RowOf < 0) return;
    std::int64_t C = Part.Column(X);
    if (C < 0) return;
    PutIndex(R.Bits.data() + RowOf * S, C, V, Bits);
  };
  std::size_t Pos = 0, N = D.size();
  std::int64_t X = 0, Y = 0;
  while (Pos + 1 < N) {
    Byte Count = D[Pos], V = D[Pos + 1];
    Pos += 2;
    if (Count > 0) {
      for (int K = 0; K < Count; ++K, ++X) Put(X, Y, Rle4 ? Byte((K & 1) ? (V & 0x0F) : (V >> 4)) : V);
      continue;
    }
    if (V == 0) {
      X = 0;
      ++Y;
    } else if (V == 1) {
      return;
    } else if (V == 2) {
      if (Pos + 2 > N) BadBitmap("RLE data is corrupt");
      X += D[Pos];
      Y += D[Pos + 1];
      Pos += 2;
    } else {
      std::size_t Bytes = Rle4 ? (std::size_t(V) + 1) / 2 : V;
      if (Pos + Bytes > N) BadBitmap("RLE data is corrupt");
      for (int K = 0; K < V; ++K, ++X) {
        Byte P = Rle4 ? Byte((K & 1) ? (D[Pos + K / 2] & 0x0F) : (D[Pos + K / 2] >> 4)) : D[Pos + K];
        Put(X, Y, P);
      }
      Pos += Bytes;
      if (Pos & 1) ++Pos;  // runs are word-aligned
    }
    if (Y > SourceHeight) return;  // everything further is outside the image
  }
}

// The header fields of a DIB that say what it holds.
struct TDibHeader {
  std::uint32_t HeaderSize = 0;
  bool Core = false;
  std::int64_t Width = 0, Height = 0;
  bool TopDown = false;
  int Planes = 0, BitCount = 0;
  std::uint32_t Compression = 0, SizeImage = 0, ClrUsed = 0;
  Byte Raw[124] = {};
};

void ReadDibHeader(TStream* S, TDibHeader& H) {
  Byte* Head = H.Raw;
  ReadExact(S, Head, 4);
  H.HeaderSize = U32(Head);
  H.Core = H.HeaderSize == 12;
  if (!(H.Core || H.HeaderSize == 40 || H.HeaderSize == 52 || H.HeaderSize == 56 || H.HeaderSize == 64 ||
        H.HeaderSize == 108 || H.HeaderSize == 124))
    BadBitmap("unknown header size " + std::to_string(H.HeaderSize));
  ReadExact(S, Head + 4, H.HeaderSize - 4);
  if (H.Core) {
    H.Width = U16(Head + 4);
    H.Height = U16(Head + 6);
    H.Planes = U16(Head + 8);
    H.BitCount = U16(Head + 10);
  } else {
    H.Width = std::int32_t(U32(Head + 4));
    H.Height = std::int32_t(U32(Head + 8));
    H.Planes = U16(Head + 12);
    H.BitCount = U16(Head + 14);
    H.Compression = U32(Head + 16);
    H.SizeImage = U32(Head + 20);
    H.ClrUsed = U32(Head + 32);
  }
  H.TopDown = H.Height < 0;
  if (H.TopDown) H.Height = -H.Height;
}

// Reads a DIB (header, optional masks, colour table, pixels) from the
// stream. FileStart/OffBits locate the pixels of a BMP file (FileStart < 0:
// a packed DIB, pixels follow the colour table). Part, when given, is the
// part to decode (clipped to the picture by the caller); otherwise all of it.
TDibResult ReadDib(TStream* S, std::int64_t FileStart, std::uint32_t OffBits, const TDibPart* Wanted = nullptr) {
  TDibHeader DH;
  ReadDibHeader(S, DH);
  const Byte* Head = DH.Raw;
  const std::uint32_t HeaderSize = DH.HeaderSize, Compression = DH.Compression, SizeImage = DH.SizeImage,
                      ClrUsed = DH.ClrUsed;
  const bool Core = DH.Core, TopDown = DH.TopDown;
  const std::int64_t Width = DH.Width, Height = DH.Height;
  const int Planes = DH.Planes, BitCount = DH.BitCount;
  if (Planes != 1) BadBitmap("planes must be 1, not " + std::to_string(Planes));
  if (Width < 0) BadBitmap("negative width");
  bool BitsOk = BitCount == 1 || BitCount == 4 || BitCount == 8 || BitCount == 24 ||
                (!Core && (BitCount == 16 || BitCount == 32));
  if (!BitsOk) BadBitmap("unsupported bit count " + std::to_string(BitCount));
  bool Fields = Compression == 3 || Compression == 6;
  bool CompressionOk = Compression == 0 || (Fields && (BitCount == 16 || BitCount == 32)) ||
                       (Compression == 1 && BitCount == 8 && !TopDown) ||
                       (Compression == 2 && BitCount == 4 && !TopDown);
  if (HeaderSize == 64 && Compression > 2) CompressionOk = false;  // OS/2 Huffman and RLE24
  if (!CompressionOk) BadBitmap("unsupported compression " + std::to_string(Compression));

  // Bit-field masks.
  std::uint32_t Masks[3] = {0, 0, 0};
  if (BitCount == 16) { Masks[0] = 0x7C00; Masks[1] = 0x03E0; Masks[2] = 0x001F; }
  if (BitCount == 32) { Masks[0] = 0xFF0000; Masks[1] = 0xFF00; Masks[2] = 0xFF; }
  if (Fields) {
    if (HeaderSize >= 52) {
      for (int I = 0; I < 3; ++I) Masks[I] = U32(Head + 40 + 4 * I);
    } else {
      Byte M[16];
      ReadExact(S, M, Compression == 6 ? 16 : 12);
      for (int I = 0; I < 3; ++I) Masks[I] = U32(M + 4 * I);
    }
    if (!Masks[0] || !Masks[1] || !Masks[2]) BadBitmap("a colour mask is zero");
  }

  TDibResult R;
  R.Format = BitCount == 1 ? pf1bit : BitCount == 4 ? pf4bit : BitCount == 8 ? pf8bit
           : BitCount == 32 ? pf32bit : pf24bit;
  int OutBits = FormatBits(R.Format);
  TDibPart Part;
  if (Wanted) {
    Part = *Wanted;
    if (Part.Left < 0 || Part.Top < 0 || Part.Width <= 0 || Part.Height <= 0 || Part.Left + Part.Width > Width ||
        Part.Top + Part.Height > Height || Part.OutWidth <= 0 || Part.OutHeight <= 0 ||
        Part.OutWidth > Part.Width || Part.OutHeight > Part.Height)
      BadBitmap("the part asked for lies outside the picture");
  } else {
    Part = TDibPart{0, 0, Width, Height, Width, Height};
  }
  // One picture, one budget: what is declared must fit with its view before
  // anything is allocated, however little data follows (an RLE picture may
  // be mostly empty).
  if (!SizeFits(Part.OutWidth, Part.OutHeight, std::max(OutBits, BitCount)))
    BadBitmap(SizeText(Part.OutWidth, Part.OutHeight) + " are too many: a picture may use " + BudgetText());
  R.Width = int(Part.OutWidth);
  R.Height = int(Part.OutHeight);

  // Colour table.
  std::int64_t EntrySize = Core ? 3 : 4;
  std::int64_t Declared = Core ? (BitCount <= 8 ? (1 << BitCount) : 0) : ClrUsed;
  std::int64_t Here = S->Position();
  bool OffsetSane = FileStart >= 0 && OffBits != 0 && FileStart + std::int64_t(OffBits) >= Here;
  if (BitCount <= 8) {
    if (Declared == 0) Declared = 1 << BitCount;
    std::int64_t Keep = std::min<std::int64_t>(Declared, 1 << BitCount);
    // A short table ends where the file says the pixels start.
    if (OffsetSane) Keep = std::min<std::int64_t>(Keep, (FileStart + OffBits - Here) / EntrySize);
    std::vector<Byte> Table(static_cast<std::size_t>(Keep * EntrySize));
    ReadExact(S, Table.data(), Keep * EntrySize);
    for (std::int64_t I = 0; I < Keep; ++I) {
      const Byte* E = Table.data() + I * EntrySize;
      R.Palette.push_back(TRGBQuad{E[0], E[1], E[2], 0});
    }
    Declared -= Keep;
  }
  // Pixels: at the file's offset when it is sane, else after the table.
  if (OffsetSane) {
    if (FileStart + std::int64_t(OffBits) > S->Size()) BadBitmap("the pixel offset lies beyond the data");
    S->SetPosition(FileStart + OffBits);
  } else {
    Skip(S, Declared * EntrySize);  // rest of the declared colour table
  }

  std::int64_t InStride = Stride(Width, BitCount);
  std::int64_t OutStride = Stride(R.Width, OutBits);
  if (R.Width == 0 || R.Height == 0) return R;

  if (Compression == 1 || Compression == 2) {
    std::int64_t Avail = S->Remaining();
    std::int64_t Size = SizeImage ? std::int64_t(SizeImage) : Avail;
    if (Size > Avail) BadBitmap("the data ends early");
    if (!WithinMemoryCap(std::uint64_t(Size))) throw EOutOfResources("Bitmap data too large");
    std::vector<Byte> Data(static_cast<std::size_t>(Size));
    ReadExact(S, Data.data(), Size);
    R.Bits.assign(std::size_t(OutStride * R.Height), 0);
    DecodeRle(Data, R, Part, Height, Compression == 2);
    return R;
  }

  // A part may be asked of a picture of any size: no product that can overflow.
  if (InStride > 0 && Height > S->Remaining() / InStride) BadBitmap("the data ends early");
  R.Bits.assign(std::size_t(OutStride * R.Height), 0);
  // Rows taken whole: the part spans the picture's width, unscaled. (Any
  // narrower part, even one at the left edge, has shorter output rows.)
  const bool Whole = Part.Left == 0 && Part.Width == Width && Part.OutWidth == Width;
  bool Direct = BitCount != 16 && !(BitCount == 32 && Fields);
  std::vector<Byte> Row(static_cast<std::size_t>(InStride));
  TChannel Red(Masks[0]), Green(Masks[1]), Blue(Masks[2]);
  for (std::int64_t I = 0; I < Height; ++I) {
    std::int64_t Target = TopDown ? Height - 1 - I : I;  // stored row index, 0 = bottom
    std::int64_t OutRow = Part.Row(Height - 1 - Target);
    if (OutRow < 0) {
      Skip(S, InStride);
      continue;
    }
    Byte* Out = R.Bits.data() + (R.Height - 1 - OutRow) * OutStride;
    if (Direct && Whole) {
      ReadExact(S, Out, InStride);
      continue;
    }
    ReadExact(S, Row.data(), InStride);
    for (std::int64_t X = 0; X < R.Width; ++X) {
      const std::int64_t SX = Whole ? X : Part.SourceColumn(X);
      if (BitCount <= 8) {
        PutIndex(Out, X, GetIndex(Row.data(), SX, BitCount), BitCount);
      } else if (Direct) {
        std::memcpy(Out + X * (OutBits / 8), Row.data() + SX * (BitCount / 8), std::size_t(BitCount / 8));
      } else {
        std::uint32_t V = BitCount == 16 ? U16(Row.data() + 2 * SX) : U32(Row.data() + 4 * SX);
        Byte* P = Out + X * (OutBits / 8);
        P[0] = Blue.Get(V);
        P[1] = Green.Get(V);
        P[2] = Red.Get(V);
      }
    }
  }
  return R;
}

std::vector<Byte> DibHeader(int Width, int Height, int Bits, std::size_t PaletteCount, std::size_t ImageSize) {
  std::vector<Byte> H;
  Put32(H, 40);
  Put32(H, std::uint32_t(Width));
  Put32(H, std::uint32_t(Height));
  Put16(H, 1);
  Put16(H, std::uint32_t(Bits));
  Put32(H, 0);
  Put32(H, std::uint32_t(ImageSize));
  Put32(H, 0);
  Put32(H, 0);
  Put32(H, std::uint32_t(PaletteCount));
  Put32(H, 0);
  return H;
}

}  // namespace

// Moves a decoded DIB into a bitmap's fields.
static void TakeDib(TDibResult& R, std::vector<Byte>& Bits, std::vector<TRGBQuad>& Pal, int& W, int& H,
                    TPixelFormat& F) {
  W = R.Width;
  H = R.Height;
  F = R.Format;
  Bits.swap(R.Bits);
  Pal.swap(R.Palette);
  if (FormatBits(F) <= 8 && Pal.empty()) Pal = DefaultPaletteFor(FormatBits(F));
  if (W == 0 || H == 0) { W = H = 0; Bits.clear(); }
}

void TBitmap::LoadFromDIB(const void* Data, std::size_t Size) {
  TReadOnlyMemoryStream S(Data, std::int64_t(Size));
  TDibResult R = ReadDib(&S, -1, 0);
  TakeDib(R, FBits, FPalette, FWidth, FHeight, FPixelFormat);
  FBitsStale = false;
  FImageStale = true;
  Changed(this);
}

void TBitmap::LoadFromDIBPart(const void* Data, std::size_t Size, const TRect& Part, int OutWidth, int OutHeight) {
  TReadOnlyMemoryStream S(Data, std::int64_t(Size));
  TDibPart P{Part.Left, Part.Top, std::int64_t(Part.Right) - Part.Left, std::int64_t(Part.Bottom) - Part.Top,
             OutWidth, OutHeight};
  TDibResult R = ReadDib(&S, -1, 0, &P);
  TakeDib(R, FBits, FPalette, FWidth, FHeight, FPixelFormat);
  FBitsStale = false;
  FImageStale = true;
  Changed(this);
}

bool DibExtent(const void* Data, std::size_t Size, int& Width, int& Height) {
  try {
    TReadOnlyMemoryStream S(Data, std::int64_t(Size));
    TDibHeader H;
    ReadDibHeader(&S, H);
    if (H.Width < 0 || H.Width > INT32_MAX || H.Height > INT32_MAX) return false;
    Width = int(H.Width);
    Height = int(H.Height);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

// Reads a BMP file's own header; the offset of its pixels.
static std::uint32_t ReadFileHeader(TStream* Stream) {
  Byte FileHeader[14];
  if (Stream->Read(FileHeader, 14) != 14) BadBitmap("the data ends early");
  if (FileHeader[0] != 'B' || FileHeader[1] != 'M') BadBitmap("no BMP signature");
  return U32(FileHeader + 10);
}

TBitmapFileInfo ReadBitmapFileInfo(TStream* Stream) {
  ReadFileHeader(Stream);
  TDibHeader H;
  ReadDibHeader(Stream, H);
  TBitmapFileInfo Info;
  Info.Width = int(std::clamp<std::int64_t>(H.Width, 0, INT32_MAX));
  Info.Height = int(std::clamp<std::int64_t>(H.Height, 0, INT32_MAX));
  Info.BitCount = H.BitCount;
  Info.HeaderSize = H.HeaderSize;
  Info.TopDown = H.TopDown;
  return Info;
}

void TBitmap::LoadFromStream(TStream* Stream) {
  std::int64_t Start = Stream->Position();
  const std::uint32_t OffBits = ReadFileHeader(Stream);
  TDibResult R = ReadDib(Stream, Start, OffBits);
  TakeDib(R, FBits, FPalette, FWidth, FHeight, FPixelFormat);
  FBitsStale = false;
  FImageStale = true;
  Changed(this);
}

// A packed DIB's headers: the info header and the colour table; the pixel
// memory follows them.
static std::vector<Byte> DibHeaders(int Width, int Height, int Bits, const std::vector<TRGBQuad>& Palette,
                                    std::size_t ImageSize) {
  std::size_t PalCount = Bits <= 8 ? Palette.size() : 0;
  std::vector<Byte> D = DibHeader(Width, Height, Bits, PalCount, ImageSize);
  for (std::size_t I = 0; I < PalCount; ++I) {
    D.push_back(Palette[I].rgbBlue);
    D.push_back(Palette[I].rgbGreen);
    D.push_back(Palette[I].rgbRed);
    D.push_back(0);
  }
  return D;
}

std::vector<Byte> TBitmap::SaveToDIB() {
  SyncBits();
  std::vector<Byte> D = DibHeaders(FWidth, FHeight, BitCount(), FPalette, FBits.size());
  D.reserve(D.size() + FBits.size());
  D.insert(D.end(), FBits.begin(), FBits.end());
  return D;
}

// A BMP file's headers: the file header, then the packed DIB's.
static std::vector<Byte> FileHeaders(std::vector<Byte> Dib, std::size_t ImageSize) {
  std::vector<Byte> F;
  F.push_back('B');
  F.push_back('M');
  Put32(F, std::uint32_t(14 + Dib.size() + ImageSize));
  Put32(F, 0);
  Put32(F, std::uint32_t(14 + Dib.size()));
  F.insert(F.end(), Dib.begin(), Dib.end());
  return F;
}

// The file is written from the pixel memory itself: a large picture is not
// copied whole to be saved.
void TBitmap::SaveToStream(TStream* Stream) {
  SyncBits();
  const std::vector<Byte> F = FileHeaders(DibHeaders(FWidth, FHeight, BitCount(), FPalette, FBits.size()), FBits.size());
  Stream->WriteBuffer(F.data(), std::int64_t(F.size()));
  Stream->WriteBuffer(FBits.data(), std::int64_t(FBits.size()));
}

QByteArray BitmapFileBytes(TBitmap* Bitmap) {
  Bitmap->SyncBits();
  const std::vector<Byte>& Pixels = Bitmap->FBits;
  const std::vector<Byte> F = FileHeaders(
      DibHeaders(Bitmap->FWidth, Bitmap->FHeight, Bitmap->BitCount(), Bitmap->FPalette, Pixels.size()),
      Pixels.size());
  QByteArray Bytes(qsizetype(F.size() + Pixels.size()), Qt::Uninitialized);
  std::memcpy(Bytes.data(), F.data(), F.size());
  if (!Pixels.empty()) std::memcpy(Bytes.data() + F.size(), Pixels.data(), Pixels.size());
  return Bytes;
}

void TBitmap::LoadFromClipboardFormat(Word AFormat, const std::vector<Byte>& Data, HPALETTE) {
  if (AFormat != CF_DIB && AFormat != CF_BITMAP) throw EInvalidGraphic("Unsupported clipboard format");
  LoadFromDIB(Data.data(), Data.size());
}

void TBitmap::SaveToClipboardFormat(Word& AFormat, std::vector<Byte>& Data, HPALETTE& APalette) {
  AFormat = CF_DIB;
  Data = SaveToDIB();
  APalette = 0;
}

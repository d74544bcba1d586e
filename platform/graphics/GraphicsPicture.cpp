// TIcon and TPicture.
#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <algorithm>
#include <map>
#include <typeinfo>

#include "platform/graphics/Graphics.h"
#include "platform/graphics/GraphicsQt.h"

namespace {

// Reads everything from the current position to the end of the stream. A negative remaining count
// is treated as zero. The size is checked against the memory cap before anything is allocated, so
// an oversized stream throws instead of trying the allocation.
std::vector<Byte> ReadRest(TStream* Stream) {
  std::int64_t N = Stream->Remaining();
  if (N < 0) N = 0;
  if (!WithinMemoryCap(std::uint64_t(N))) throw EOutOfResources("Graphic data too large");
  std::vector<Byte> Data(static_cast<std::size_t>(N));
  if (N) Stream->ReadBuffer(Data.data(), N);
  return Data;
}

// The extension counts only when its dot comes after the last '/'. For example, "a/B.ICO" gives
// "ico", while "dir.x/file" and "file" give "". Only '/' is treated as a separator.
std::string LowerExt(const std::string& FileName) {
  std::size_t Slash = FileName.find_last_of('/');
  std::size_t Dot = FileName.find_last_of('.');
  if (Dot == std::string::npos || (Slash != std::string::npos && Dot < Slash)) return "";
  std::string E = FileName.substr(Dot + 1);
  for (char& C : E) C = char(std::tolower(static_cast<unsigned char>(C)));
  return E;
}

}  // namespace

// ---------------------------------------------------------------------------
// TIcon

TIcon::TIcon() : FImage(new QImage) {}

TIcon::~TIcon() = default;

// A null source clears both the image and the cached file bytes. Another icon copies both. Any
// other source is handed to the base class.
void TIcon::Assign(TPersistent* Source) {
  if (!Source) {
    *FImage = QImage();
    FData.clear();
    Changed(this);
    return;
  }
  if (auto* I = dynamic_cast<TIcon*>(Source)) {
    *FImage = *I->FImage;
    FData = I->FData;
    Changed(this);
    return;
  }
  TGraphic::Assign(Source);
}

bool TIcon::Empty() { return FImage->isNull(); }
int TIcon::Width() { return FImage->width(); }
int TIcon::Height() { return FImage->height(); }

// Icons take their size from the decoded image only, so resizing always throws.
void TIcon::SetWidth(int) { throw EInvalidGraphicOperation("Cannot change the size of an icon"); }
void TIcon::SetHeight(int) { throw EInvalidGraphicOperation("Cannot change the size of an icon"); }

const QImage& TIcon::Image() { return *FImage; }

// The cached file bytes are dropped here so that the next save encodes this new image rather than
// writing the old file.
void TIcon::SetImage(const QImage& Img) {
  *FImage = Img.convertToFormat(QImage::Format_ARGB32);
  FData.clear();
  Changed(this);
}

// The drawing is bracketed by Changing and Changed. The painter state is saved and restored so
// that the turned-off smoothing does not leak into later canvas drawing. If no painter is
// available, nothing is drawn, but Changed still fires.
void TIcon::Draw(TCanvas* ACanvas, const TRect& Rect) {
  if (Empty() || !ACanvas) return;
  ACanvas->Changing();
  QPainter* P = ACanvas->AcquirePainter();
  if (P) {
    P->save();
    P->setRenderHint(QPainter::SmoothPixmapTransform, false);
    P->drawImage(ToQRect(Rect), *FImage);
    P->restore();
    ACanvas->ReleasePainter(P);
  }
  ACanvas->Changed();
}

void TIcon::LoadFromStream(TStream* Stream) {
  std::int64_t Start = Stream->Position();
  std::vector<Byte> Data = ReadRest(Stream);
  // The directory is checked here, so the decoder only sees sane offsets.
  auto U16 = [&](std::size_t P) { return unsigned(Data[P] | (Data[P + 1] << 8)); };
  auto U32 = [&](std::size_t P) {
    return std::uint32_t(Data[P]) | (std::uint32_t(Data[P + 1]) << 8) | (std::uint32_t(Data[P + 2]) << 16) |
           (std::uint32_t(Data[P + 3]) << 24);
  };
  // The header must have 0 in its first word, type 1 or 2, and a non-zero image count. Each
  // directory entry is 16 bytes long and starts at byte 6.
  if (Data.size() < 6 || U16(0) != 0 || (U16(2) != 1 && U16(2) != 2) || U16(4) == 0)
    throw EInvalidGraphic("Icon image is not valid");
  unsigned Count = U16(4);
  if (6 + std::uint64_t(Count) * 16 > Data.size()) throw EInvalidGraphic("Icon image is not valid");
  std::uint64_t End = 6 + std::uint64_t(Count) * 16;
  for (unsigned I = 0; I < Count; ++I) {
    // Each entry's size sits at +8 and its offset at +12. Every image must be at least 12 bytes
    // and must lie inside the data. End tracks the furthest byte used. For example, with one entry
    // at offset 22 and size 1000, End is 1022.
    std::uint64_t Size = U32(6 + I * 16 + 8), Offset = U32(6 + I * 16 + 12);
    if (Size < 12 || Offset + Size > Data.size()) throw EInvalidGraphic("Icon image is not valid");
    End = std::max(End, Offset + Size);
  }
  // Only the bytes up to End go to the decoder.
  QByteArray Bytes(reinterpret_cast<const char*>(Data.data()), qsizetype(End));
  QBuffer Buffer(&Bytes);
  Buffer.open(QIODevice::ReadOnly);
  QImageReader Reader(&Buffer, "ico");
  QImage Best;
  // Up to Count images are read. The loop stops early when the reader cannot advance, and images
  // that fail to decode are skipped. The largest area wins. When two images have the same
  // dimensions, the greater bit depth wins.
  for (int I = 0; I < int(Count); ++I) {
    if (I > 0 && !Reader.jumpToNextImage()) break;
    QImage Img = Reader.read();
    if (Img.isNull()) continue;
    if (Best.isNull() || std::int64_t(Img.width()) * Img.height() > std::int64_t(Best.width()) * Best.height() ||
        (Img.width() == Best.width() && Img.height() == Best.height() && Img.depth() > Best.depth()))
      Best = Img;
  }
  if (Best.isNull()) throw EInvalidGraphic("Icon image is not valid");
  *FImage = Best.convertToFormat(QImage::Format_ARGB32);
  // The original file bytes are kept so that saving writes them back unchanged. The stream is left
  // just past End, so any trailing data stays for the next reader.
  FData.assign(Data.begin(), Data.begin() + std::ptrdiff_t(End));
  Stream->SetPosition(Start + std::int64_t(End));
  Changed(this);
}

void TIcon::SaveToStream(TStream* Stream) {
  // The encoder runs only when there are no cached bytes and the image is not empty. Its output is
  // cached. An empty icon writes nothing.
  if (FData.empty() && !FImage->isNull()) {
    QByteArray Bytes;
    QBuffer Buffer(&Bytes);
    Buffer.open(QIODevice::WriteOnly);
    QImageWriter Writer(&Buffer, "ico");
    if (!Writer.write(*FImage)) throw EInvalidGraphic("Cannot write the icon");
    FData.assign(Bytes.begin(), Bytes.end());
  }
  if (!FData.empty()) Stream->WriteBuffer(FData.data(), std::int64_t(FData.size()));
}

// ---------------------------------------------------------------------------
// TPicture

namespace {

struct TFileFormat {
  std::string Description;
  TGraphicClass Class;
};

// The registry is a function-local static keyed by lowercase extension without a dot. Because it
// is a map, the entries are iterated in alphabetical order.
std::map<std::string, TFileFormat>& FileFormats() {
  static std::map<std::string, TFileFormat> Formats = {
      {"bmp", {"Bitmaps", [] { return static_cast<TGraphic*>(new TBitmap); }}},
      {"ico", {"Icons", [] { return static_cast<TGraphic*>(new TIcon); }}},
      {"emf", {"Enhanced Metafiles", [] { return static_cast<TGraphic*>(new TMetafile); }}},
      {"wmf", {"Metafiles", [] { return static_cast<TGraphic*>(new TMetafile); }}},
  };
  return Formats;
}

// For example, ".BMP" becomes "bmp".
std::string NoDot(const std::string& Ext) {
  std::string E = (!Ext.empty() && Ext[0] == '.') ? Ext.substr(1) : Ext;
  for (char& C : E) C = char(std::tolower(static_cast<unsigned char>(C)));
  return E;
}

// A new, empty graphic of the same class as G.
TGraphic* NewLike(TGraphic* G) {
  // The match is on exact dynamic type, so a subclass is not matched by the built-in cases. The
  // registered factories are then probed by constructing one of each. If none matches, the call
  // throws.
  if (typeid(*G) == typeid(TBitmap)) return new TBitmap;
  if (typeid(*G) == typeid(TIcon)) return new TIcon;
  if (typeid(*G) == typeid(TMetafile)) return new TMetafile;
  for (auto& [Ext, F] : FileFormats()) {
    std::unique_ptr<TGraphic> Probe(F.Class());
    if (Probe && typeid(*Probe) == typeid(*G)) return Probe.release();
  }
  throw EInvalidGraphic("Unknown graphic class");
}

}  // namespace

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

void TPicture::RegisterFileFormat(const std::string& Extension, const std::string& Description,
                                  TGraphicClass GraphicClass) {
  // Registering an extension that already exists replaces its entry.
  FileFormats()[NoDot(Extension)] = TFileFormat{Description, std::move(GraphicClass)};
}

void TPicture::UnregisterFileFormat(const std::string& Extension) { FileFormats().erase(NoDot(Extension)); }

// For example, with only bmp and ico registered, the result is "All
// (*.bmp;*.ico)|*.bmp;*.ico|Bitmaps (*.bmp)|*.bmp|Icons (*.ico)|*.ico".
std::string TPicture::GraphicFilter() {
  std::string All, Each;
  for (auto& [Ext, F] : FileFormats()) {
    All += (All.empty() ? "*." : ";*.") + Ext;
    Each += "|" + F.Description + " (*." + Ext + ")|*." + Ext;
  }
  return "All (" + All + ")|" + All + Each;
}

void TPicture::Changed(TObject*) {
  if (OnChange) OnChange(this);
}

// The picture takes ownership and deletes the previous graphic. Changes to the new graphic are
// routed to the picture's OnChange. The notification fires even when the new graphic is null.
void TPicture::TakeGraphic(TGraphic* NewGraphic) {
  FGraphic.reset(NewGraphic);
  if (FGraphic) FGraphic->OnChange = [this](TObject* Sender) { Changed(Sender); };
  Changed(this);
}

void TPicture::SetGraphic(TGraphic* Value) {
  if (!Value) {
    TakeGraphic(nullptr);
    return;
  }
  // The copy is built before it is installed, so if NewLike or Assign throws, the current graphic
  // stays as it was. The caller's object is never shared.
  std::unique_ptr<TGraphic> Copy(NewLike(Value));
  Copy->Assign(Value);
  TakeGraphic(Copy.release());
}

void TPicture::Assign(TPersistent* Source) {
  if (!Source) {
    SetGraphic(nullptr);
  } else if (auto* P = dynamic_cast<TPicture*>(Source)) {
    SetGraphic(P->Graphic());
  } else if (auto* G = dynamic_cast<TGraphic*>(Source)) {
    SetGraphic(G);
  } else {
    TPersistent::Assign(Source);
  }
}

TBitmap* TPicture::Bitmap() {
  // If the current graphic is of another kind, it is discarded and replaced by a new, empty
  // bitmap, and OnChange fires.
  if (!dynamic_cast<TBitmap*>(FGraphic.get())) TakeGraphic(new TBitmap);
  return static_cast<TBitmap*>(FGraphic.get());
}

TIcon* TPicture::Icon() {
  if (!dynamic_cast<TIcon*>(FGraphic.get())) TakeGraphic(new TIcon);
  return static_cast<TIcon*>(FGraphic.get());
}

TMetafile* TPicture::Metafile() {
  if (!dynamic_cast<TMetafile*>(FGraphic.get())) TakeGraphic(new TMetafile);
  return static_cast<TMetafile*>(FGraphic.get());
}

int TPicture::Width() const { return FGraphic ? FGraphic->Width() : 0; }
int TPicture::Height() const { return FGraphic ? FGraphic->Height() : 0; }

void TPicture::LoadFromFile(const std::string& FileName) {
  std::string Ext = LowerExt(FileName);
  // The graphic class is chosen by file extension alone. The new graphic is loaded before it
  // replaces the current one, so a failed load leaves the picture unchanged.
  auto It = FileFormats().find(Ext);
  if (It == FileFormats().end())
    throw EInvalidGraphic("Unknown picture file extension (." + Ext + ")");
  std::unique_ptr<TGraphic> G(It->second.Class());
  G->LoadFromFile(FileName);
  TakeGraphic(G.release());
}

void TPicture::SaveToFile(const std::string& FileName) {
  // With no graphic, nothing is saved.
  if (FGraphic) FGraphic->SaveToFile(FileName);
}

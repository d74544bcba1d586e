// TClipboard.
#include "platform/graphics/Clipbrd.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "platform/graphics/GraphicsQt.h"

namespace {

QClipboard* Board() {
  if (!QGuiApplication::instance()) throw EInvalidOperation("Cannot open clipboard");
  return QGuiApplication::clipboard();
}

// The clipboard's picture, held once as a BMP file. The PNG other programs
// may ask for is made from it only when one asks, and let go after: a large
// copy is not held in several forms at once.
class TBitmapMimeData : public QMimeData {
 public:
  explicit TBitmapMimeData(TBitmap* Bitmap)
      : FBmp(BitmapFileBytes(Bitmap)), FWidth(Bitmap->Width()), FHeight(Bitmap->Height()),
        FBits(Bitmap->BitCount()) {}
  const QByteArray& Bmp() const { return FBmp; }
  QStringList formats() const override { return {"image/bmp", "image/png"}; }
  bool hasFormat(const QString& Format) const override { return formats().contains(Format); }

 protected:
  QVariant retrieveData(const QString& Format, QMetaType) const override {
    if (Format == "image/bmp") return FBmp;
    if (Format != "image/png") return {};
    // Asked for by another program, from the event loop: a failure is no
    // answer, never an exception.
    try {
      QByteArray Png;
      QBuffer Buf(&Png);
      Buf.open(QIODevice::WriteOnly);
      if (FBits == 24) {
        Rows().save(&Buf, "PNG");
      } else {
        {
          TBitmap B;
          TReadOnlyMemoryStream S(FBmp.constData(), FBmp.size());
          B.LoadFromStream(&S);
          B.Image().save(&Buf, "PNG");
        }
        // The view's memory is not kept for a next picture.
        ReleaseSparePixels();
      }
      return Png;
    } catch (const std::exception&) {
      return {};
    }
  }

 private:
  // A 24-bit picture (every copy of one) as a 24-bit image, its rows taken
  // straight from the file's: no 32-bit view is made of it.
  QImage Rows() const {
    QImage Img(FWidth, FHeight, QImage::Format_RGB888);
    if (Img.isNull()) throw EOutOfResources("Not enough memory for the clipboard's picture");
    const std::size_t Stride = (std::size_t(FWidth) * 3 + 3) / 4 * 4;
    const Byte* Pixels = reinterpret_cast<const Byte*>(FBmp.constData()) + FBmp.size() - Stride * FHeight;
    for (int Y = 0; Y < FHeight; ++Y) {
      const Byte* Src = Pixels + Stride * std::size_t(FHeight - 1 - Y);
      uchar* Dst = Img.scanLine(Y);
      for (int X = 0; X < FWidth; ++X) {
        Dst[3 * X] = Src[3 * X + 2];
        Dst[3 * X + 1] = Src[3 * X + 1];
        Dst[3 * X + 2] = Src[3 * X];
      }
    }
    return Img;
  }

  QByteArray FBmp;
  int FWidth, FHeight, FBits;
};

void PutBitmap(TBitmap* Bitmap) { Board()->setMimeData(new TBitmapMimeData(Bitmap)); }

// Puts a packed DIB on the clipboard (read first, so that only a valid one
// goes out).
void PutDib(const std::vector<Byte>& Dib) {
  TBitmap B;
  B.LoadFromDIB(Dib.data(), Dib.size());
  PutBitmap(&B);
}

}  // namespace

TClipboard* Clipboard() {
  static TClipboard Instance;
  return &Instance;
}

void TClipboard::Clear() { Board()->clear(); }

std::string TClipboard::AsText() { return Board()->text().toStdString(); }

void TClipboard::SetAsText(const std::string& Value) { Board()->setText(QString::fromStdString(Value)); }

bool TClipboard::HasFormat(Word Format) {
  const QMimeData* M = Board()->mimeData();
  if (!M) return false;
  switch (Format) {
    case CF_TEXT:
    case CF_UNICODETEXT: return M->hasText();
    case CF_BITMAP:
    case CF_DIB: return M->hasFormat("image/bmp") || M->hasImage();
    default: return false;
  }
}

std::vector<Byte> TClipboard::GetAsHandle(Word Format) {
  if (Format != CF_DIB && Format != CF_BITMAP) return {};
  const QMimeData* M = Board()->mimeData();
  if (!M) return {};
  // Our own picture: the packed DIB is the file less its file header.
  if (const auto* Ours = dynamic_cast<const TBitmapMimeData*>(M))
    return std::vector<Byte>(Ours->Bmp().begin() + 14, Ours->Bmp().end());
  if (M->hasFormat("image/bmp")) {
    // Read and written again: the file's pixels may not follow its colour
    // table directly, as they must in a packed DIB.
    QByteArray Bmp = M->data("image/bmp");
    TReadOnlyMemoryStream S(Bmp.constData(), Bmp.size());
    TBitmap B;
    try {
      B.LoadFromStream(&S);
      return B.SaveToDIB();
    } catch (const Exception&) {
      // another program's BMP we cannot read: try its other image formats
    }
  }
  QImage Img = qvariant_cast<QImage>(M->imageData());
  if (Img.isNull()) return {};
  TBitmap B;
  FromQImage(&B, Img);
  return B.SaveToDIB();
}

void TClipboard::SetAsHandle(Word Format, const std::vector<Byte>& Data) {
  if (Format != CF_DIB && Format != CF_BITMAP) throw EInvalidGraphic("Unsupported clipboard format");
  PutDib(Data);
}

void TClipboard::Assign(TPersistent* Source) {
  if (auto* P = dynamic_cast<TPicture*>(Source)) Source = P->Graphic();
  auto* G = dynamic_cast<TGraphic*>(Source);
  if (!G) {
    TPersistent::Assign(Source);
    return;
  }
  if (auto* B = dynamic_cast<TBitmap*>(G)) {
    PutBitmap(B);
    return;
  }
  // Icons, metafiles and others go as their picture.
  Word Format = 0;
  std::vector<Byte> Data;
  HPALETTE Pal = 0;
  try {
    G->SaveToClipboardFormat(Format, Data, Pal);
  } catch (const EInvalidGraphic&) {
    TBitmap B;
    B.Assign(G);
    PutBitmap(&B);
    return;
  }
  SetAsHandle(Format, Data);
}

void TClipboard::AssignTo(TPersistent* Dest) {
  std::vector<Byte> Dib = GetAsHandle(CF_DIB);
  if (auto* B = dynamic_cast<TBitmap*>(Dest)) {
    if (Dib.empty()) throw EInvalidGraphic("Unsupported clipboard format");
    B->LoadFromDIB(Dib.data(), Dib.size());
    return;
  }
  if (auto* P = dynamic_cast<TPicture*>(Dest)) {
    if (Dib.empty()) throw EInvalidGraphic("Unsupported clipboard format");
    P->Bitmap()->LoadFromDIB(Dib.data(), Dib.size());
    return;
  }
  TPersistent::AssignTo(Dest);
}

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

// Puts a packed DIB on the clipboard as a BMP file and as PNG.
void PutDib(const std::vector<Byte>& Dib) {
  TBitmap B;
  B.LoadFromDIB(Dib.data(), Dib.size());
  TMemoryStream S;
  B.SaveToStream(&S);
  auto* Mime = new QMimeData;
  Mime->setData("image/bmp", QByteArray(static_cast<const char*>(S.Memory()), qsizetype(S.Size())));
  QByteArray Png;
  QBuffer Buf(&Png);
  Buf.open(QIODevice::WriteOnly);
  B.Image().save(&Buf, "PNG");
  Mime->setData("image/png", Png);
  Board()->setMimeData(Mime);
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
  Word Format = 0;
  std::vector<Byte> Data;
  HPALETTE Pal = 0;
  if (dynamic_cast<TBitmap*>(G)) {
    G->SaveToClipboardFormat(Format, Data, Pal);
  } else {
    // Icons, metafiles and others go as their picture.
    try {
      G->SaveToClipboardFormat(Format, Data, Pal);
    } catch (const EInvalidGraphic&) {
      TBitmap B;
      B.Assign(G);
      Data = B.SaveToDIB();
      Format = CF_DIB;
    }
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

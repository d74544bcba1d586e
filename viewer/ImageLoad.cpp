/*
 * Maps a file name to an image type index and loads the file into a caller's TPicture by that
 * index, each family by its own route: the platform's graphic classes, a GIF's first frame, the
 * JPEG control, or the imaging library's read functions. The routes that throw build their graphic
 * privately and hand it to the picture only once it is known to hold an image, so a throw leaves
 * the picture as it was. ReadWholeFile and TGIFFirstFrame serve the GIF route when no control is
 * given. LoadImageErrorBitmap draws what the picture gets when the library fails.
 */
#include "viewer/ImageLoad.h"

#include <cctype>
#include <memory>

#include "graphics/GIFImage.h"
#include "graphics/JPEGImage.h"
#include "outside/Sky32v3c.h"

int GetImageTypeIndex(const std::string& FileName) {
  static const char* const Exts[] = {".bmp", ".ico", ".emf", ".wmf", ".gif", ".jpg",
                                     ".jpeg", ".jpe", ".pcx", ".png", ".tif"};
  std::string Name = FileName;
  for (char& C : Name) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
  // Only the last dot counts: "a.b.gif" gives ".gif", and a name without a dot gives 0.
  const size_t Dot = Name.rfind('.');
  if (Dot == std::string::npos) return 0;
  const std::string Ext = Name.substr(Dot);
  for (int I = 0; I < 11; ++I)
    if (Ext == Exts[I]) return I + 1;
  return 0;
}

namespace {

// The picture takes the bitmap over without a copy.
void Take(TPicture* Picture, std::unique_ptr<TBitmap> Bitmap) { Picture->TakeGraphic(Bitmap.release()); }

std::unique_ptr<TBitmap> FirstGIFFrame(const std::string& FileName, TGIFImage* Gif) {
  // Checked before either path, so a missing file raises EFOpenError with or without a control.
  if (!FileExists(FileName)) throw EFOpenError("Cannot open file \"" + FileName + "\"");
  if (!Gif) {
    // Without a control, each row of colour indices is turned into 24-bit pixels straight in the
    // bitmap's scan line; only the file's bytes and the bitmap are held.
    TGIFFirstFrame First(FileName);
    const TGIFRowColors Colors(First.Frame());
    auto Bitmap = std::make_unique<TBitmap>();
    Bitmap->SetPixelFormat(pf24bit);
    Bitmap->SetSize(First.Width(), First.Height());
    First.DecodeRows([&](int Y, const Byte* Indices) {
      Colors.Store(Indices, First.Width(), static_cast<Byte*>(Bitmap->ScanLine(Y)));
    });
    // Called once, after every row has been written through ScanLine.
    Bitmap->BitsChanged();
    return Bitmap;
  }
  Gif->SetStretch(false);
  Gif->SetAutoSize(true);
  // The control answers False or leaves no frames for a file it refuses.
  Gif->LoadFromFile(FileName);
  TFrameInfo Info;
  Gif->GetFrameInfo(1, Info);
  // Frame 1's bitmap is owned at once, so it is freed if the check below throws; a missing or
  // empty bitmap means the control refused the file.
  std::unique_ptr<TBitmap> Bitmap(Info.Bitmap);
  if (!Bitmap || Bitmap->Empty()) throw EInvalidGraphic("Not a GIF picture: " + FileName);
  return Bitmap;
}

std::unique_ptr<TBitmap> DecodedJPEG(const std::string& FileName, TJPEGImage* Jpeg) {
  // Holds a private control only when the caller gave none; it is freed on return or throw, after
  // the copy below is made.
  std::unique_ptr<TJPEGImage> Own;
  if (!Jpeg) {
    Own = std::make_unique<TJPEGImage>(nullptr);
    Jpeg = Own.get();
    Jpeg->SetNumOfColors(TNumOfColors::TrueColor);
  }
  Jpeg->SetStretch(false);
  Jpeg->SetAutoSize(true);
  Jpeg->SetFileName(FileName);
  // The decoded graphic stays the control's, so it is copied into a new bitmap with Assign rather
  // than taken.
  TGraphic* G = Jpeg->Picture()->Graphic();
  // A zero-byte file decodes to nothing, without an error of its own.
  if (!G || G->Empty()) throw EInvalidGraphic("The file holds no picture: " + FileName);
  auto Bitmap = std::make_unique<TBitmap>();
  Bitmap->Assign(G);
  return Bitmap;
}

}  // namespace

std::vector<unsigned char> ReadWholeFile(const std::string& Path) {
  TFileStream S(Path, fmOpenRead | fmShareDenyWrite);
  const std::int64_t Size = S.Size();
  // A negative size, or one past WithinMemoryCap, raises before anything is allocated.
  if (Size < 0 || !WithinMemoryCap(std::uint64_t(Size))) throw EInOutError("File too large: " + Path);
  std::vector<unsigned char> Bytes(static_cast<size_t>(Size));
  // An empty file gives an empty vector without calling ReadBuffer.
  if (Size > 0) S.ReadBuffer(Bytes.data(), Size);
  return Bytes;
}

TGIFFirstFrame::TGIFFirstFrame(const std::string& Path) : FBytes(ReadWholeFile(Path)) {
  // Frames found with a zero or negative width or height are refused like a file with no frame.
  if (!FReader.FindFirstFrame(FBytes.data(), FBytes.size(), FFrame) || FFrame.Width <= 0 || FFrame.Height <= 0)
    throw EInvalidGraphic("Not a GIF picture: " + Path);
}

void TGIFFirstFrame::DecodeRows(const std::function<void(int Y, const Byte* Indices)>& Row) {
  FFrame.DecodeRows(FReader, Row);
}

TImageLoadResult LoadImageFile(const std::string& FileName, int Type, TPicture* Picture, Word Depth,
                               TGIFImage* Gif, TJPEGImage* Jpeg) {
  switch (Type) {
    case 1:
    case 2:
    case 3:
    case 4: {
      // A graphic of our own first: the caller's picture keeps its graphic
      // when the file cannot be read.
      std::unique_ptr<TGraphic> G;
      // Types 3 and 4 (emf and wmf) both load through TMetafile.
      if (Type == 1)
        G = std::make_unique<TBitmap>();
      else if (Type == 2)
        G = std::make_unique<TIcon>();
      else
        G = std::make_unique<TMetafile>();
      G->LoadFromFile(FileName);
      // A metafile of only its header and settings draws nothing either.
      const auto* M = dynamic_cast<const TMetafile*>(G.get());
      if (G->Empty() || (M && !M->HasDrawing())) throw EInvalidGraphic("The file holds no picture: " + FileName);
      // Ownership passes to the picture only after the checks; on a throw, G frees the graphic.
      Picture->TakeGraphic(G.release());
      return TImageLoadResult::Loaded;
    }
    case 5:
      Take(Picture, FirstGIFFrame(FileName, Gif));
      return TImageLoadResult::Loaded;
    case 6:
    case 7:
    case 8:
      Take(Picture, DecodedJPEG(FileName, Jpeg));
      return TImageLoadResult::Loaded;
    case 9:
    case 10:
    case 11: {
      TSkyBitmap Handle = nullptr;
      HPALETTE Palette = 0;
      // R stays 0 unless one of the reads runs; only R == 1 with a non-empty bitmap counts as
      // read.
      TSkyResult R = 0;
      const char* Name = FileName.c_str();
      if (Type == 9) R = readpcxfile(Name, int16_t(Depth), 0, &Handle, &Palette, 0, 0);
      if (Type == 10) R = readpngfile(Name, int16_t(Depth), 0, &Handle, &Palette, 0, 0);
      if (Type == 11) R = readtiffile(Name, int16_t(Depth), 0, &Handle, &Palette, 0, 0, 0);
      // Owned at once, so a bitmap the library did hand back is freed on the failure path too.
      std::unique_ptr<TBitmap> Bitmap(Handle);
      if (R == 1 && Bitmap && !Bitmap->Empty()) {
        Take(Picture, std::move(Bitmap));
        return TImageLoadResult::Loaded;
      }
      // Unlike the throwing paths, this failure replaces the picture's old graphic with the error
      // bitmap; the caller learns of it from LibraryFailed.
      auto Error = std::make_unique<TBitmap>();
      LoadImageErrorBitmap(Error.get());
      Take(Picture, std::move(Error));
      return TImageLoadResult::LibraryFailed;
    }
    // Type 0, and any index outside 1..11, ends here.
    default: throw EInvalidGraphic("Not an image file of the viewer: " + FileName);
  }
}

void LoadImageErrorBitmap(TBitmap* Bitmap) {
  // A torn picture: a grey card with a broken landscape and a red cross.
  constexpr int W = 96, H = 72;
  Bitmap->SetPixelFormat(pf24bit);
  Bitmap->SetSize(W, H);
  TCanvas* C = Bitmap->Canvas();
  C->Brush()->SetStyle(bsSolid);
  C->Brush()->SetColor(clSilver);
  C->FillRect(TRect{0, 0, W, H});
  C->Pen()->SetColor(clGray);
  C->Pen()->SetWidth(1);
  C->Brush()->SetColor(clWhite);
  C->Rectangle(8, 8, W - 8, H - 8);
  // Sky and a hill.
  C->Brush()->SetColor(TColor(0xF0C890));
  C->Pen()->SetColor(TColor(0xF0C890));
  C->Rectangle(12, 12, W - 12, H - 24);
  C->Brush()->SetColor(TColor(0x40A040));
  C->Pen()->SetColor(TColor(0x40A040));
  C->Polygon({TPoint{12, H - 24}, TPoint{40, 30}, TPoint{60, 44}, TPoint{W - 12, 26}, TPoint{W - 12, H - 24}});
  // The cross over it.
  C->Pen()->SetColor(clRed);
  C->Pen()->SetWidth(5);
  C->MoveTo(30, 18);
  C->LineTo(W - 30, H - 18);
  C->MoveTo(W - 30, 18);
  C->LineTo(30, H - 18);
  // The pen width goes back to 1 once the cross's 5-pixel strokes are drawn.
  C->Pen()->SetWidth(1);
}

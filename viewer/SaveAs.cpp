#include "viewer/SaveAs.h"

#include <unistd.h>

#include <cstdint>

#include "graphics/GIFImage.h"
#include "outside/Sky32v3c.h"
#include "platform/core/Services.h"
#include "platform/graphics/Clipbrd.h"
#include "viewer/BitmapTools.h"

namespace {

const TSaveFormatInfo Formats[SaveFormatCount] = {
    {"BMP", "BMP|*.BMP", ".bmp", true},
    {"GIF", "GIF|*.GIF", ".gif", true},
    {"jpg", "JPEG|*.jpg;*.jpe;*.jpeg", ".jpg", false},
    {"pcx", "PCX|*.pcx", ".pcx", false},
    {"png", "PNG|*.png", ".png", false},
    {"tif", "TIFF|*.tif", ".tif", false},
};

// The name without folder, its extension replaced.
std::string WithExtension(const std::string& File, const std::string& Extension) {
  return ChangeFileExt(ExtractFileName(File), Extension);
}

bool WriteScaled(TSaveFormat Format, const std::string& FileName, TBitmap* B, const TSaveSettings& S) {
  const char* F = FileName.c_str();
  const int16_t Depth = int16_t(S.Depth);
  switch (Format) {
    case sfBitmap: return writebmpfile(F, Depth, B, 0, 0, 0) == 1;
    case sfJPEG:
      return writejpgfile(F, int16_t(S.JPEGQuality), int16_t(S.JPEGSmoothness), int16_t(S.JPEGBits), B, 0, 0,
                          0) == 1;
    case sfPCX: return writepcxfile(F, Depth, B, 0, 0, 0) == 1;
    case sfPNG: return writepngfile(F, Depth, 0, B, 0, 0, 0) == 1;
    case sfTIFF: return writetiffile(F, int16_t(S.TIFFWord1), S.TIFFWord2, Depth, B, 0, 0, 0, 0) == 1;
    case sfGIF: break;
  }
  // The GIF writer raises when the file cannot be written.
  try {
    return SaveBitmapAsGIF(FileName, B, false, 0, false);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

const TSaveFormatInfo& SaveFormatInfo(TSaveFormat Format) { return Formats[int(Format)]; }

TShownPicture ShownPicture(bool ThumbnailView, bool ImageShown, bool GIFVisible, bool JPEGVisible) {
  if (ThumbnailView) return spThumbnails;
  if (ImageShown) return spImage;
  if (GIFVisible) return spGIF;
  if (JPEGVisible) return spJPEG;
  return spNothing;
}

TSaveSource SaveSourceFor(TSaveFormat Format, TShownPicture Shown) {
  switch (Shown) {
    case spNothing: return ssNothing;
    case spThumbnails: return Format == sfBitmap || Format == sfGIF ? ssSheet : ssNothing;
    case spImage: return ssImage;
    case spGIF: return Format == sfGIF ? ssNothing : ssGIFFrame;
    case spJPEG: return Format == sfJPEG ? ssNothing : ssJPEG;
  }
  return ssNothing;
}

std::string ProposedSaveName(TSaveFormat Format, TSaveSource Source, const TSaveNameFacts& Facts) {
  const std::string Ext = SaveFormatInfo(Format).Extension;
  if (Format == sfBitmap) {
    switch (Source) {
      case ssNothing: return "";
      case ssSheet: return Facts.SheetFile.empty() ? "" : WithExtension(Facts.SheetFile, Ext);
      case ssImage: return Facts.SelectedFile.empty() ? "" : WithExtension(Facts.SelectedFile, Ext);
      case ssGIFFrame: {
        // "anim.gif", frame 3: "anim3.bmp". Only the extension goes, so a
        // name without one keeps all its letters.
        std::string Base = ExtractFileName(Facts.GIFFile);
        Base = Base.substr(0, Base.size() - ExtractFileExt(Base).size());
        return Base + std::to_string(Facts.GIFFrame) + Ext;
      }
      case ssJPEG: return Facts.JPEGFile.empty() ? "" : WithExtension(Facts.JPEGFile, Ext);
    }
  }
  return Facts.SelectedFile.empty() ? "" : WithExtension(Facts.SelectedFile, Ext);
}

std::unique_ptr<TBitmap> BitmapOfGraphic(TGraphic* Graphic) {
  if (!Graphic || Graphic->Empty() || Graphic->Width() <= 0 || Graphic->Height() <= 0) return nullptr;
  auto B = std::make_unique<TBitmap>();
  if (auto* Source = dynamic_cast<TBitmap*>(Graphic)) {
    B->Assign(Source);
  } else {
    // Icons and metafiles are drawn at their own size on white.
    B->SetPixelFormat(pf24bit);
    B->SetSize(Graphic->Width(), Graphic->Height());
    B->Fill(clWhite);
    B->Canvas()->StretchDraw(Rect(0, 0, B->Width(), B->Height()), Graphic);
  }
  return B;
}

bool SaveBitmapAs(TSaveFormat Format, const std::string& FileName, TBitmap* Source,
                  const TSaveSettings& Settings, std::string* Why) {
  if (!Source || Source->Empty() || FileName.empty()) return false;
  // The picture on show is never touched: the copy is scaled and written.
  TBitmap Copy;
  Copy.Assign(Source);
  const double Factor = Settings.Zoom / 100.0;
  std::string Error;
  if (Factor != 1.0 && !(Settings.Scale ? Settings.Scale(&Copy, Factor) : ScaleBitmap(&Copy, Factor, &Error))) {
    if (Why) *Why = (Error.empty() ? "The picture could not be scaled" : Error) + " at zoom " +
                    std::to_string(Settings.Zoom) + " %.";
    return false;
  }
  if (WriteScaled(Format, FileName, &Copy, Settings)) return true;
  if (Format != sfGIF) return false;
  // More than 256 colours: reduced, then once more.
  try {
    if (Settings.Reduce)
      Settings.Reduce(&Copy);
    else
      ReduceBitmapColors(&Copy, true, true);
  } catch (const std::exception&) {
    return false;
  }
  return WriteScaled(Format, FileName, &Copy, Settings);
}

std::string SaveFailedText(const std::string& Why) {
  return Why.empty() ? std::string(SaveFailedMessage) : std::string(SaveFailedMessage) + "\r\n" + Why;
}

int JPEGResolutionIndex(int Bits) {
  switch (Bits) {
    case 1: return 0;
    case 4: return 1;
    case 8: return 2;
    case 24: return 3;
    default: return -1;
  }
}

int JPEGBitsOfIndex(int Index) {
  static const int Bits[] = {1, 4, 8, 24};
  return Index >= 0 && Index < 4 ? Bits[Index] : 24;
}

std::unique_ptr<TBitmap> StretchedCopy(TGraphic* Graphic, int W, int H) {
  if (!Graphic || Graphic->Empty() || W <= 0 || H <= 0) return nullptr;
  auto B = std::make_unique<TBitmap>();
  B->SetPixelFormat(pf24bit);
  B->SetSize(W, H);
  B->Fill(clWhite);
  B->Canvas()->StretchDraw(Rect(0, 0, W, H), Graphic);
  return B;
}

std::uint64_t ClipboardCopyBytes(int W, int H) { return BytesSum({PictureBytes(W, H, 24), PixelBytes(W, H, 24)}); }

bool CopyGraphicToClipboard(TGraphic* Graphic, int W, int H) {
  if (!Graphic || Graphic->Empty() || W <= 0 || H <= 0) return false;
  // The whole road is counted before anything is made: the copy drawn at
  // the zoomed size, with its view, and the clipboard's file of it, which
  // lives on while another program's PNG is made from it.
  if (ClipboardCopyBytes(W, H) > PictureBudget)
    throw EOutOfResources("A copy of " + std::to_string(W) + " x " + std::to_string(H) +
                          " pixels is too large for the clipboard: a picture may use " +
                          std::to_string(PictureBudget >> 20) + " MB");
  std::unique_ptr<TBitmap> B = StretchedCopy(Graphic, W, H);
  // Drawn: the view goes before the clipboard's file is made, and its
  // memory is not kept for a next picture, as a picture's is: no picture of
  // that size is coming.
  B->Dormant();
  ReleaseSparePixels();
  Clipboard()->Assign(B.get());
  return true;
}

namespace {

std::string& PreviewFolder() {
  static std::string Folder;
  return Folder;
}

// Removes the preview folder when the program ends, however main returns.
struct TPreviewCleanup {
  ~TPreviewCleanup() { RemovePreviewFile(); }
};

}  // namespace

std::string PreviewFileName() {
  // The folder's name is made first, so that it outlives the clean-up.
  std::string& Folder = PreviewFolder();
  static TPreviewCleanup Cleanup;
  if (Folder.empty() || !DirectoryExists(Folder)) Folder = CreatePrivateTempDir("pixmira-");
  return Folder + "/~pixmira.jpg";
}

bool IsPreviewFile(const std::string& FileName) {
  const std::string& Folder = PreviewFolder();
  return !Folder.empty() && !FileName.empty() && FileName == Folder + "/~pixmira.jpg";
}

void RemovePreviewFile() {
  std::string& Folder = PreviewFolder();
  if (Folder.empty()) return;
  ::unlink((Folder + "/~pixmira.jpg").c_str());
  ::rmdir(Folder.c_str());
  Folder.clear();
}

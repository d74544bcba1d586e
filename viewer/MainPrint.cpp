// The main window's print commands.
#include <memory>

#include "platform/core/SysUtils.h"

#include "graphics/GIFImage.h"
#include "viewer/ImageLoad.h"
#include "viewer/ImgPrint.h"
#include "viewer/Main.h"
#include "viewer/Thumbnail.h"

void TForm1::btnPrintClick(TObject*) {
  PrintFileName = FileBox1->FileName();
  if (ThumbnailView()) {
    TH->PrintThumbnails();
    return;
  }
  const int Type = GetImageTypeIndex(PrintFileName);
  if (Type == 3 || Type == 4) {
    TMetafile* Shown = Image->Visible() ? dynamic_cast<TMetafile*>(Image->Picture()->Graphic()) : nullptr;
    TPicture Loaded;
    if (!Shown && FileExists(PrintFileName)) {
      try {
        LoadImageFile(PrintFileName, Type, &Loaded, 24);
        Shown = dynamic_cast<TMetafile*>(Loaded.Graphic());
      } catch (const Exception&) {
        Shown = nullptr;
      }
    }
    PrintMetafile(Shown);
    return;
  }
  // The picture on show: the GIF's current frame, else the image's bitmap.
  std::unique_ptr<TBitmap> Frame;
  TBitmap* Bitmap = nullptr;
  if (GIF->Visible() && GIF->FrameCount() > 0) {
    TFrameInfo Info;
    GIF->GetFrameInfo(std::max(1, GIF->CurrentFrame()), Info);
    Frame.reset(Info.Bitmap);
    Bitmap = Frame.get();
  } else if (Image->Visible()) {
    Bitmap = dynamic_cast<TBitmap*>(Image->Picture()->Graphic());
  }
  // Nothing on show (yet) for the selected picture file: it is read for the
  // print, so that the command prints what the file list selects.
  TPicture Loaded;
  if ((!Bitmap || Bitmap->Empty()) && Type > 0 && FileExists(PrintFileName)) {
    try {
      if (LoadImageFile(PrintFileName, Type, &Loaded, 24) == TImageLoadResult::Loaded)
        Bitmap = dynamic_cast<TBitmap*>(Loaded.Graphic());
    } catch (const Exception&) {
      Bitmap = nullptr;  // refused below with the usual message
    }
  }
  PrintBitmap(Bitmap);
}

void TForm1::PrinterSetup1Click(TObject*) { PrinterSetupDialog1->Execute(); }

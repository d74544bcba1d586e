// The main window's print commands.
#include <memory>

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
    PrintMetafile(Image->Visible() ? dynamic_cast<TMetafile*>(Image->Picture()->Graphic()) : nullptr);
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
  PrintBitmap(Bitmap);
}

void TForm1::PrinterSetup1Click(TObject*) { PrinterSetupDialog1->Execute(); }

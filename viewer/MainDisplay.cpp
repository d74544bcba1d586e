// The main window's road from a chosen file to a picture on screen: the
// navigation buttons, the status line, the loaders by file type, zoom and
// placement, the frame buttons of animated GIFs and the loading panel.
#include <cstdint>

#include "outside/Sky32v3c.h"
#include "platform/graphics/Printers.h"
#include "viewer/BitmapTools.h"
#include "viewer/ImageLoad.h"
#include "viewer/Main.h"


// ---------------------------------------------------------------------------
// Navigation

void TForm1::btnFirstClick(TObject*) {
  FinishStartListing();
  if (btnTour->Down()) {
    SetTourSlide(1);
    return;
  }
  FileBox1->SetItemIndex(0);
  FileBox1Change(this);
}

void TForm1::btnPrevClick(TObject*) {
  FinishStartListing();
  if (btnTour->Down()) {
    SetTourSlide(FTourSlide - 1);
    return;
  }
  // At the first item the selection stays where it is rather than leaving
  // the list without one.
  const int Sel = FileBox1->ItemIndex();
  if (Sel > 0) FileBox1->SetItemIndex(Sel - 1);
  FileBox1Change(this);
}

void TForm1::btnNextClick(TObject*) {
  FinishStartListing();
  if (btnTour->Down()) {
    SetTourSlide(FTourSlide + 1);
    return;
  }
  const int Sel = FileBox1->ItemIndex();
  if (Sel < FileBox1->Items()->Count() - 1) FileBox1->SetItemIndex(Sel + 1);
  FileBox1Change(this);
}

void TForm1::btnLastClick(TObject*) {
  FinishStartListing();
  if (btnTour->Down()) {
    SetTourSlide(TourView->Items()->Count());
    return;
  }
  FileBox1->SetItemIndex(FileBox1->Items()->Count() - 1);
  FileBox1Change(this);
}

void TForm1::UpdateCommands(int Type) {
  const bool Selected = FileBox1->ItemIndex() >= 0;
  if (Type == -1) Type = Selected ? GetImageTypeIndex(FileBox1->FileName()) : 0;
  EnableCommands(Selected, Type);
}

void TForm1::EnableCommands(bool Selected, int Type) {
  for (TMenuItem* I : {SaveAs1, SaveAsBitmap1, SaveAsGIF1, SaveAsJPEG1, SaveAsPCX1, SaveAsPNG1, SaveAsTIFF1,
                       SaveAsBitmap2, SaveAsGIF2, SaveAsJPEG2, SaveAsPCX2, SaveAsPNG2, SaveAsTIFF2})
    I->SetEnabled(Selected);
  btnSaveAs->SetEnabled(Selected);
  btnCopy->SetEnabled(Selected);
  CopytoClipboard1->SetEnabled(Selected);
  CopytoClipboard2->SetEnabled(Selected);
  const bool CanPrint = FThumbnailView || Selected;
  btnPrint->SetEnabled(CanPrint);
  Print1->SetEnabled(CanPrint);
  Print2->SetEnabled(CanPrint);
  JPEGMenu->SetVisible(Type == 6);
}

// ---------------------------------------------------------------------------
// The status line

void TForm1::ShowImageInfo(const std::string& Name, int Type) {
  std::string Text;
  if (Name.empty()) {
    Text = IntToStr(FileBox1->Items()->Count()) + " Images" + SheetNote();
  } else if (Type >= 2 && Type <= 4) {
    // The icon or metafile goes into Image now; its loader shows it.
    try {
      LoadImageFile(Name, Type, Image->Picture(), FDisplayDepth);
      if (Type == 2) {
        Text = IntToStr(Image->Picture()->Width()) + "x" + IntToStr(Image->Picture()->Height());
      } else {
        auto* M = dynamic_cast<TMetafile*>(Image->Picture()->Graphic());
        // The frame is kept in hundredths of a millimetre.
        const int MMW = M ? int(Round(M->MMWidth() / 100.0)) : 0;
        const int MMH = M ? int(Round(M->MMHeight() / 100.0)) : 0;
        Text = IntToStr(Image->Picture()->Width()) + "x" + IntToStr(Image->Picture()->Height()) + "pixels (" +
               IntToStr(MMW) + "x" + IntToStr(MMH) + " mm)";
      }
    } catch (const Exception& E) {
      Text = "Error Loading File - " + E.Message();
    }
  } else {
    // The library zeroes its outputs when it cannot read the file.
    int16_t W = 0, H = 0, Bits = 0, Images = 0, Colors = 0;
    char Format[64] = {}, Details[64] = {};
    fileinfo(Name.c_str(), Format, &W, &H, &Bits, &Images, &Colors, Details, 0);
    FColorCount = Word(Colors);
    Text = IntToStr(W) + "x" + IntToStr(H) + ", " + (Colors < 1 ? std::string("24M colors") : IntToStr(Colors) + " colors");
  }
  if (!Name.empty() && FileExists(Name)) {
    const std::int64_t Size = FileSizeByName(Name);
    Text += ", " + IntToStr(Round(double(Size) / 1024 + 0.5)) + " K";
  }
  Panel9->SetCaption(Text);
  Printer()->SetTitle("Pixmira 2.01 - " + ExtractFileName(Name));
}

// ---------------------------------------------------------------------------
// Loaders

void TForm1::LoadPicture(const std::string& Name) {
  try {
    LoadImageFile(Name, GetImageTypeIndex(Name), Image->Picture(), FDisplayDepth);
  } catch (const Exception& E) {
    // An empty picture area and the reason, instead of the last picture.
    Image->Picture()->SetGraphic(nullptr);
    Panel9->SetCaption("Error Loading File - " + E.Message());
    return;
  }
  ShowBitmapImage();
}

void TForm1::LoadPCX(const std::string& Name) {
  if (LoadImageFile(Name, 9, Image->Picture(), FDisplayDepth) != TImageLoadResult::Loaded)
    Panel9->SetCaption("File Format Error");
  ShowBitmapImage();
}

void TForm1::LoadPNG(const std::string& Name) {
  if (LoadImageFile(Name, 10, Image->Picture(), FDisplayDepth) != TImageLoadResult::Loaded)
    Panel9->SetCaption("File Format Error");
  ShowBitmapImage();
}

void TForm1::LoadTIFF(const std::string& Name) {
  if (LoadImageFile(Name, 11, Image->Picture(), FDisplayDepth) != TImageLoadResult::Loaded)
    Panel9->SetCaption("File Format Error");
  ShowBitmapImage();
}

void TForm1::LoadGIF(const std::string& Name) {
  Screen->SetCursor(crHourGlass);
  GIF->SetStretch(false);
  GIF->SetAutoSize(true);
  bool Loaded = false;
  try {
    Loaded = GIF->LoadFromFile(Name) && GIF->FrameCount() > 0;
  } catch (const Exception& E) {
    Panel9->SetCaption("Error Loading File - " + E.Message());
    Screen->SetCursor(crDefault);
    return;
  }
  FGIFFileName = Name;
  if (!Loaded) {
    // The control refused the file: no OnChange comes to restore the cursor.
    Screen->SetCursor(crDefault);
    Panel9->SetCaption("Error Loading File");
    return;
  }
  FNaturalWidth = GIF->ScreenWidth();
  FNaturalHeight = GIF->ScreenHeight();
  GIF->SetAutoSize(Zoom->Value() == 100);
  GIF->SetStretch(!GIF->AutoSize());
  PlaceImage(GIF);
  GIF->SetVisible(true);
  ShowFrameButtons(true);
  GIF->SetAnimate(btnAnim->Down() && !FSlideShow);
  // A still GIF may not change again; the hourglass must not stay.
  Screen->SetCursor(crDefault);
}

void TForm1::LoadJPEG(const std::string& Name) {
  Screen->SetCursor(crHourGlass);
  ShowLoadingPanel(true);
  JPEG->SetStretch(false);
  JPEG->SetAutoSize(true);
  // The last photo goes before the next is decoded, so that one picture is
  // held at a time and the next one's pixels reuse its memory rather than
  // fresh pages the kernel must clear first. The control is hidden by now,
  // and hidden it stays should the next one fail.
  JPEG->Picture()->SetGraphic(nullptr);
  std::string Failure;
  try {
    JPEG->SetFileName(Name);
    TGraphic* G = JPEG->Picture()->Graphic();
    // A zero-byte file decodes to nothing, without an error.
    if (!G || G->Empty()) Failure = "Error Loading File - the file holds no picture";
  } catch (const EJPEGException&) {
    Failure = "Error Loading File";
  } catch (const Exception& E) {
    // The decoder's own errors (not a JPEG file, corrupt data) and a file
    // that cannot be opened are reported the same way, with the reason.
    Failure = "Error Loading File - " + E.Message();
  }
  if (!Failure.empty()) {
    JPEGLoaded(this);
    JPEG->Hide();
    Panel9->SetCaption(Failure);
    return;
  }
  // The panel and the cursor go also when OnLoaded was taken by someone else.
  HideLoadingPanel();
  Screen->SetCursor(crDefault);
  FNaturalWidth = JPEG->Picture()->Width();
  FNaturalHeight = JPEG->Picture()->Height();
  JPEG->SetAutoSize(Zoom->Value() == 100);
  JPEG->SetStretch(!JPEG->AutoSize());
  PlaceImage(JPEG);
  JPEG->SetVisible(true);
}

void TForm1::ShowBitmapImage() {
  Image->SetStretch(false);
  Image->SetAutoSize(true);
  FNaturalWidth = Image->Picture()->Width();
  FNaturalHeight = Image->Picture()->Height();
  // On a display of 256 colours or fewer a true-colour BMP is reduced first.
  if (FDisplayDepth <= 8 && FileBox1->ItemIndex() >= 0 && GetImageTypeIndex(FileBox1->FileName()) == 1 &&
      FColorCount == 0) {
    if (auto* B = dynamic_cast<TBitmap*>(Image->Picture()->Graphic())) ReduceBitmapColors(B);
  }
  Image->SetAutoSize(Zoom->Value() == 100);
  Image->SetStretch(!Image->AutoSize());
  PlaceImage(Image);
  Image->SetVisible(true);
  if (FSlideShow) FSlideCounter = 0;
}

void TForm1::PlaceImage(TControl* Control) {
  Control->SetVisible(false);
  const int Z = Zoom->Value();
  const int W = ZoomedSide(Z, FNaturalWidth), H = ZoomedSide(Z, FNaturalHeight);
  const int BoxW = ScrollBox->ClientWidth(), BoxH = ScrollBox->ClientHeight();
  ScrollBox->HorzScrollBar()->SetPosition(0);
  ScrollBox->VertScrollBar()->SetPosition(0);
  Control->SetBounds(PlaceOffset(BoxW, W), PlaceOffset(BoxH, H), W, H);
  ScrollBox->HorzScrollBar()->SetRange(W);
  ScrollBox->VertScrollBar()->SetRange(H);
  // A picture scrolls by lines (the thumbnail sheet scrolled by rows).
  ScrollBox->VertScrollBar()->SetIncrement(8);
  // Shown as this picture needs them: the thumbnail sheet hides the bars it
  // does not need.
  ScrollBox->HorzScrollBar()->SetVisible(true);
  ScrollBox->VertScrollBar()->SetVisible(true);
  ScrollBox->HorzScrollBar()->SetPosition(0);
  ScrollBox->VertScrollBar()->SetPosition(0);
  lbZoom->SetCaption(IntToStr(W) + "\r\n" + IntToStr(H));
  Control->SetVisible(true);
}

void TForm1::ZoomChange(TObject*) {
  if (Zoom->Text().empty()) return;
  const int V = Zoom->Value();
  if (V < Zoom->MinValue() || V > Zoom->MaxValue()) return;
  if (Image->Visible()) {
    Image->SetAutoSize(V == 100);
    Image->SetStretch(V != 100);
    PlaceImage(Image);
  } else if (GIF->Visible()) {
    GIF->SetAutoSize(V == 100);
    GIF->SetStretch(V != 100);
    PlaceImage(GIF);
  } else if (JPEG->Visible()) {
    JPEG->SetAutoSize(V == 100);
    JPEG->SetStretch(V != 100);
    PlaceImage(JPEG);
  }
}

void TForm1::ScrollBoxResize(TObject*) {
  // The thumbnail sheet lays itself out; only a picture is placed.
  if (FThumbnailView) return;
  if (Image->Visible())
    PlaceImage(Image);
  else if (GIF->Visible())
    PlaceImage(GIF);
  else if (JPEG->Visible())
    PlaceImage(JPEG);
}

// ---------------------------------------------------------------------------
// Animated GIFs

void TForm1::ShowFrameButtons(bool On) {
  if (!On) {
    btnAnim->SetVisible(false);
    btnPrevFrame->SetVisible(false);
    btnNextFrame->SetVisible(false);
    return;
  }
  const bool Several = GIF->FrameCount() > 1;
  btnAnim->SetVisible(Several && !FSlideShow);
  btnPrevFrame->SetVisible(Several && !btnAnim->Down() && !FSlideShow);
  btnNextFrame->SetVisible(btnPrevFrame->Visible());
}

void TForm1::btnAnimClick(TObject*) {
  GIF->SetAnimate(btnAnim->Down());
  ShowFrameButtons(true);
}

void TForm1::btnPrevFrameClick(TObject*) {
  const int Count = GIF->FrameCount();
  if (Count < 1) return;
  GIF->SetCurrentFrame(GIF->CurrentFrame() <= 1 ? Count : GIF->CurrentFrame() - 1);
  Panel9->SetCaption("Frame " + IntToStr(GIF->CurrentFrame()) + " of " + IntToStr(Count));
}

void TForm1::btnNextFrameClick(TObject*) {
  const int Count = GIF->FrameCount();
  if (Count < 1) return;
  GIF->SetCurrentFrame(GIF->CurrentFrame() >= Count ? 1 : GIF->CurrentFrame() + 1);
  Panel9->SetCaption("Frame " + IntToStr(GIF->CurrentFrame()) + " of " + IntToStr(Count));
}

void TForm1::GIFChange(TObject*) {
  Screen->SetCursor(crDefault);
  if (FSlideShow) FSlideCounter = 0;
}

// ---------------------------------------------------------------------------
// The loading panel

void TForm1::ShowLoadingPanel(bool Single) {
  ProgBar->SetPosition(0);
  plLoading->SetBounds((Width() - plLoading->Width()) / 2, (Height() - plLoading->Height()) / 2,
                       plLoading->Width(), plLoading->Height());
  plLoadingInfo->SetCaption(Single ? std::string("Reading image...")
                                   : "Reading 1 of " + IntToStr(FileBox1->Items()->Count()) + " images");
  plLoading->Show();
  plLoading->BringToFront();
  plLoading->Repaint();
}

void TForm1::HideLoadingPanel() {
  TH->StopLoading();
  ProgBar->SetPosition(0);
  plLoading->Hide();
}

void TForm1::JPEGProgress(TObject*) {
  if (ProgBar->Position() < 100) {
    ProgBar->SetPosition(ProgBar->Position() + 10);
    ProgBar->Repaint();
  }
}

void TForm1::JPEGLoaded(TObject*) {
  HideLoadingPanel();
  Screen->SetCursor(crDefault);
  if (FSlideShow) FSlideCounter = 0;
}

void TForm1::SpeedButton1Click(TObject*) { HideLoadingPanel(); }

// ---------------------------------------------------------------------------
// Background and colour reduction

void TForm1::Background1Click(TObject*) {
  ColorDialog1->SetColor(ScrollBox->Color());
  if (ColorDialog1->Execute()) ScrollBox->SetColor(ColorDialog1->Color());
}

void TForm1::Dithering1Click(TObject*) { Dithering1->SetChecked(!Dithering1->Checked()); }

void TForm1::RGBWeighting1Click(TObject*) { RGBWeighting1->SetChecked(!RGBWeighting1->Checked()); }

void TForm1::ReduceBitmapColors(TBitmap* Bitmap) {
  ::ReduceBitmapColors(Bitmap, Dithering1->Checked(), RGBWeighting1->Checked());
}

// The main window's view modes and help aids: the slide show, full screen,
// the thumbnail view, the quick tour with its tips, and the tips dialog.
#include "viewer/Main.h"

#include <algorithm>
#include <exception>
#include <tuple>

#include "viewer/FormTips.h"
#include "viewer/Option.h"

// ---------------------------------------------------------------------------
// Slide show

void TForm1::SetSlideShow(bool On) {
  if (On == FSlideShow) return;
  // The show is on before its first file is loaded, so that an animated GIF
  // shows as it does in a show: still. Animating, each frame would restart
  // the slide count, and the show would never move on.
  FSlideShow = On;
  GIF->SetAnimate(btnAnim->Down() && !FSlideShow);
  if (On && FileBox1->Items()->Count() > 0) {
    FileBox1->SetItemIndex(0);
    FileBox1Change(this);
  }
  SetSlideTimer(On);
  SlideShow1->SetChecked(On);
  SlideShow2->SetChecked(On);
  SlideTime->SetVisible(On);
}

void TForm1::SetSlideTimer(bool On) {
  if (On) {
    FSlideCounter = 0;
    Timer1->SetEnabled(true);
    CmdToolbar->SetVisible(false);
  } else {
    FSlideCounter = -1;
    Timer1->SetEnabled(false);
    CmdToolbar->SetVisible(true);
  }
}

void TForm1::Timer1Timer(TObject*) {
  if (FSlideCounter == -1) return;
  ++FSlideCounter;
  // Reaching the slide time (not only meeting it exactly) advances the show,
  // and the count starts again here: a file that shows nothing, and so never
  // restarts the count itself, does not stop the show for good.
  if (FSlideCounter < SlideTime->Value()) return;
  FSlideCounter = 0;
  const int Count = FileBox1->Items()->Count();
  if (Count == 0) return;
  int Next = FileBox1->ItemIndex() + 1;
  if (Next >= Count || Next < 0) Next = 0;
  FileBox1->SetItemIndex(Next);
  FileBox1Change(this);
}

void TForm1::SlideShow1Click(TObject*) {
  SetSlideShow(!FSlideShow);
  // The frame buttons come back for an animated GIF on show (only for one
  // on show: the control may still hold an earlier file).
  ShowFrameButtons(!FSlideShow && GIF->Visible());
  SaveAs1->SetEnabled(!FSlideShow);
}

void TForm1::SlideTimeChange(TObject*) {
  if (SlideTime->Text().empty()) return;
  const int V = SlideTime->Value();
  if (V >= SlideTime->MinValue() && V <= SlideTime->MaxValue()) FSlideCounter = 0;
}

// ---------------------------------------------------------------------------
// Full screen

void TForm1::FullScreen1Click(TObject*) {
  FullScreen1->SetChecked(!FullScreen1->Checked());
  FullScreen2->SetChecked(FullScreen1->Checked());
  if (FullScreen1->Checked()) {
    Panel1->Hide();
    Panel8->Hide();
    Panel9->Hide();
    FSavedMainMenu = ShowMain->Checked();
    if (FSavedMainMenu) ShowMainClick(this);
    SetBorderStyle(bsNone);
    SetWindowState(wsMaximized);
    return;
  }
  SetBorderStyle(bsSizeable);
  if (FSavedMainMenu) ShowMainClick(this);
  Panel1->Show();
  Panel8->Show();
  Panel9->Show();
  // A tour still running ends as its own commands end it, so that the tool
  // bar goes back where it was instead of staying hidden for good.
  if (QuickTour1->Checked()) QuickTour1Click(this);
  SetWindowState(wsNormal);
  SetBounds(Screen->Width() / 2 - 240, Screen->Height() / 2 - 193, 480, 386);
}

// ---------------------------------------------------------------------------
// Thumbnail view

void TForm1::SetThumbnailView(bool On) {
  FinishStartListing();
  if (On == FThumbnailView) return;
  FThumbnailView = On;
  btnThumbNail->SetDown(On);
  ThumbNailView1->SetChecked(On);
  ThumbnailView2->SetChecked(On);
  SlideShow1->SetEnabled(!On);
  SlideShow2->SetEnabled(!On);
  Background1->SetEnabled(!On);
  Background2->SetEnabled(!On);
  TH->SetVisible(On);
  if (!On) {
    // Leaving the view ends a load that is still going on.
    TH->StopLoading();
    return;
  }
  SetSlideShow(false);
  for (TControl* C : std::initializer_list<TControl*>{Image, GIF, JPEG, SlideTime, Zoom, btnAnim, btnPrevFrame,
                                                      btnNextFrame})
    C->Hide();
  DirBoxChange(this);
  FileBox1Change(this);
}

void TForm1::ThumbNailView1Click(TObject*) {
  TH->SetColor(ScrollBox->Color());
  SetThumbnailView(!FThumbnailView);
  if (!FThumbnailView) FileBox1Change(this);
}

void TForm1::LoadThumbnailList() {
  ScrollBox->HorzScrollBar()->SetPosition(0);
  ScrollBox->VertScrollBar()->SetPosition(0);
  ProgBar->SetPosition(0);
  plLoading->SetBounds((Width() - plLoading->Width()) / 2, (Height() - plLoading->Height()) / 2,
                       plLoading->Width(), plLoading->Height());
  plLoadingInfo->SetCaption("Reading 1 of " + IntToStr(FileBox1->Items()->Count()) + " images");
  plLoading->Show();
  plLoading->BringToFront();
  plLoading->Repaint();
  TStringList* L = TH->FileList();
  // A load still running ends before its list is refilled.
  TH->StopLoading();
  ReleasePicture();
  L->Clear();
  const std::string Folder = IncludeTrailingPathDelimiter(FileBox1->Directory());
  for (int I = 0; I < FileBox1->Items()->Count(); ++I) L->Add(Folder + FileBox1->GetItemFileName(I));
  // However the load ends (a sheet too large, a damaged file), the loading
  // panel goes before the error is shown.
  struct TLoadEnd {
    TForm1* F;
    ~TLoadEnd() {
      F->TH->StopLoading();
      F->ProgBar->SetPosition(0);
      F->plLoading->Hide();
      F->ShowSheetStatus();
    }
  } End{this};
  const auto Layout = [this] {
    return std::make_tuple(TH->LayoutMode(), TH->TnWidth(), TH->TnHeight(), TH->WMargin(), TH->HMargin(),
                           TH->Cols(), TH->Rows());
  };
  const auto Asked = Layout();
  try {
    TH->LoadThumbnails();
  } catch (const EOutOfResources&) {
    // A layout refused has given way to the one the sheet had: the sheet is
    // shown in that one, and then the refusal is said.
    if (Layout() == Asked) throw;
    const std::exception_ptr Refusal = std::current_exception();
    TH->LoadThumbnails();
    std::rethrow_exception(Refusal);
  }
}

void TForm1::ShowSheetStatus() { Panel9->SetCaption(IntToStr(TH->FileList()->Count()) + " image(s)" + SheetNote()); }

std::string TForm1::SheetNote() const {
  if (!FThumbnailView) return "";
  const int N = TH->RefusedTIFFs();
  return N > 0 ? " - Error loading TIF (" + IntToStr(N) + (N == 1 ? " file)" : " files)") : "";
}

void TForm1::ReleasePicture() {
  // The sheet's pictures are read with no other picture held: one budget
  // holds for the process. The picture comes back from its file when the
  // view is left (FileBox1Change).
  Image->Picture()->SetGraphic(nullptr);
  JPEG->Picture()->SetGraphic(nullptr);
  GIF->Clear();
  // Its size goes with it, as a tour slide's does.
  lbZoom->SetCaption("");
  // Nor is the memory kept for a next picture of the same size: the sheet's
  // pictures are of other sizes.
  ReleaseSparePixels();
}

void TForm1::THLoad(TObject*, int PerCent) {
  ProgBar->SetPosition(PerCent);
  const int Count = TH->FileList()->Count();
  plLoadingInfo->SetCaption("Reading " + IntToStr(std::int64_t(PerCent) * Count / 100) + " of " +
                            IntToStr(Count) + " images");
  plLoadingInfo->Repaint();
}

void TForm1::THSelected(TObject*) {
  FileBox1->SetItemIndex(TH->Selected());
  FileBox1Change(this);
}

void TForm1::THDblClick(TObject*) {
  if (!FThumbnailView || TH->Selected() < 0) return;
  FileBox1->SetItemIndex(TH->Selected());
  ThumbNailView1Click(this);
}

void TForm1::DirBoxMouseDown(TObject*, TMouseButton, TShiftState, int, int) {
  if (TH->Loading()) TH->StopLoading();
}

void TForm1::ThumbnailOptions1Click(TObject*) {
  if (!OptionForm) OptionForm = new TOptionForm(Application);
  TOptionForm* F = OptionForm;
  F->edCols->SetValue(TH->Cols());
  F->edRows->SetValue(TH->Rows());
  F->RadioGroup1->SetItemIndex(TH->LayoutMode());
  F->edWidth->SetValue(TH->TnWidth());
  F->edHeight->SetValue(TH->TnHeight());
  F->edWMargin->SetValue(TH->WMargin());
  F->edHMargin->SetValue(TH->HMargin());
  if (F->ShowModal() != mrOk) return;
  ScrollBox->HorzScrollBar()->SetPosition(0);
  ScrollBox->VertScrollBar()->SetPosition(0);
  // Outside thumbnail view the layout is only kept: the sheet fills when the
  // view is next turned on.
  if (!FThumbnailView) TH->FileList()->Clear();
  try {
    TH->SetLayout(F->RadioGroup1->ItemIndex(), F->edCols->Value(), F->edRows->Value(), F->edWidth->Value(),
                  F->edHeight->Value(), F->edWMargin->Value(), F->edHMargin->Value());
  } catch (const EOutOfResources&) {
    // Refused: the sheet comes back in the layout it had, then the refusal
    // is said.
    if (FThumbnailView) LoadThumbnailList();
    throw;
  }
  if (FThumbnailView) ShowSheetStatus();
}

// ---------------------------------------------------------------------------
// Quick tour

void TForm1::QuickTour1Click(TObject*) {
  QuickTour1->SetChecked(!QuickTour1->Checked());
  QuickTour2->SetChecked(QuickTour1->Checked());
  const bool On = QuickTour1->Checked();
  btnTour->SetDown(On);
  SetSlideShow(false);
  plTour->SetVisible(On);
  // The tour's bar goes and comes with the tour, also when it floats (a
  // window of its own, which the panel does not hide) or was closed.
  TourToolbar->SetVisible(On);
  GIF->Hide();
  JPEG->Hide();
  Image->SetVisible(On);
  Panel1->SetVisible(!On);
  Panel8->SetVisible(!On);
  Panel9->SetVisible(!On);
  if (On) {
    FSavedToolbarPosition = FToolbarPosition;
    SetToolbarPosition(0);
    SetThumbnailView(false);
    // Selecting the item shows its slide (OnChange); a slide that cannot be
    // read is reported there, once, and the tour still starts whole.
    if (TourView->Items()->Count() > 0) TourView->SetSelected(TourView->Items()->Item(0));
    SetMenu(nullptr);
  } else {
    // The slide's size goes with the slide; a picture shown now gives its own.
    lbZoom->SetCaption("");
    FileBox1Change(this);
    SetMenu(ShowMain->Checked() ? MainMenu1 : nullptr);
    SetToolbarPosition(FSavedToolbarPosition);
  }
}

void TForm1::TourViewChange(TObject*, TListItem*, TItemChange) {
  TListItem* Item = TourView->Selected();
  if (!Item) return;
  const int N = Item->Index() + 1;
  const std::string Name = std::string("tour/slide") + (N < 10 ? "0" : "") + IntToStr(N) + ".bmp";
  // No part of the picture shown before stays when the slide cannot be read.
  Image->Hide();
  Image->Picture()->LoadFromFile(ProgramDataFile(Name));
  // Sized to the slide and placed as any picture is.
  ShowBitmapImage();
}

void TForm1::SetTourSlide(int N) {
  if (N == FTourSlide) return;
  const int Count = TourView->Items()->Count();
  N = std::clamp(N, 1, std::max(Count, 1));
  if (Count > 0) TourView->SetSelected(TourView->Items()->Item(N - 1));
  FTourSlide = N;
  btnFirst->SetEnabled(N > 1);
  btnPrev->SetEnabled(btnFirst->Enabled());
  btnNext->SetEnabled(N < Count);
  btnLast->SetEnabled(btnNext->Enabled());
}

// ---------------------------------------------------------------------------
// Tips

void TForm1::ShowTip(int N) {
  if (N == FTourTipIndex || !FTips || FTips->Count() <= 3) return;
  const int Count = TipCount(FTips->Count());
  N = std::clamp(N, 1, Count);
  FTourTipIndex = N;
  TipLabel->SetCaption(FTips->Strings(2 * N));
  TipMemo->Lines()->Clear();
  TipMemo->Lines()->Add(FTips->Strings(2 * N + 1));
  btnFirstTip->SetEnabled(N > 1);
  btnPrevTip->SetEnabled(btnFirstTip->Enabled());
  btnNextTip->SetEnabled(N < Count);
  btnLastTip->SetEnabled(btnNextTip->Enabled());
}

void TForm1::btnFirstTipClick(TObject*) { ShowTip(1); }
void TForm1::btnPrevTipClick(TObject*) { ShowTip(FTourTipIndex - 1); }
void TForm1::btnNextTipClick(TObject*) { ShowTip(FTourTipIndex + 1); }
void TForm1::btnLastTipClick(TObject*) { ShowTip(FTips ? FTips->Count() / 2 : 1); }

void TForm1::Tips1Click(TObject*) {
  FShowTips = ShowTipsDialog(FTipIndex, FShowTips, ProgramDataFile("tips.txt"));
}

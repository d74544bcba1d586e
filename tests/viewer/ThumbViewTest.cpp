// The main window's view modes: slide show, full screen, thumbnail view,
// quick tour and tips.
#include <gtest/gtest.h>

#include <QImage>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/core/Services.h"
#include "platform/graphics/Clipbrd.h"
#include "platform/graphics/GraphicsQt.h"
#include "support/XDrive.h"
#include "support/XSession.h"
#include "viewer/FormTips.h"
#include "viewer/Main.h"
#include "viewer/Option.h"
#include "tests/viewer/ViewerSandbox.h"

namespace {

namespace fs = std::filesystem;

// A window over a private registry, configuration folder, program folder
// (tips, tour) and picture folder; message boxes are recorded.
class ThumbViewTest : public ::testing::Test, protected TViewerSandbox {
 protected:
  ThumbViewTest() : TViewerSandbox("pixmira-views-") {}
  void SetUp() override {
    for (const char* D : {"empty", "program/tour"}) fs::create_directories(Root / D);
    SavedProgram = Services().ProgramFolder;
    Services().ProgramFolder = [this] { return (Root / "program").string(); };
    SavedModal = ShowTipFormModal;
  }
  void TearDown() override {
    delete Window;
    Services().ProgramFolder = SavedProgram;
    ShowTipFormModal = SavedModal;
  }
  void WriteTips(int Lines) {
    std::ofstream Out((Root / "program" / "tips.txt").string());
    for (int I = 0; I < Lines; ++I) Out << (I % 2 == 0 ? "T" + std::to_string(I) + " title " : "text ") << I << "\n";
  }
  void WritePictures(std::initializer_list<const char*> Names) {
    for (const char* N : Names) {
      TBitmap B;
      B.SetSize(20, 10);
      B.Fill(clRed);
      B.SaveToFile((Root / "pics" / N).string());
    }
  }
  TForm1* Open(const std::string& Folder = "pics") {
    std::ofstream((Root / "config").string() + "/x");  // folder exists
    fs::create_directories(Root / "config" / "Tarnwick");
    std::ofstream((Root / "config" / "Tarnwick" / "Pixmira.cfg").string())
        << "LASTPATH=" << (Root / Folder).string() << "\nSHOWTIPS=FALSE\n";
    Window = NewMainWindow();
    return Window;
  }
  void Tick(int N) {
    for (int I = 0; I < N; ++I) Window->Timer1Timer(Window->Timer1);
  }
  TForm1* Window = nullptr;
  std::function<std::string()> SavedProgram;
  std::function<TModalResult(TTipForm*)> SavedModal;
};

}  // namespace

TEST_F(ThumbViewTest, SlideShowTimerTable) {
  WritePictures({"a.bmp", "b.bmp", "c.bmp"});
  // A file that shows nothing (its bytes are no picture) in the middle.
  std::ofstream((Root / "pics" / "bb.bmp").string()) << "not a picture";
  Open();
  ASSERT_EQ(Window->FileBox1->Items()->Count(), 4);
  Window->SlideTime->SetValue(2);
  Window->SlideShow1Click(nullptr);
  ASSERT_TRUE(Window->SlideShowOn());
  EXPECT_TRUE(Window->Timer1->Enabled());
  EXPECT_EQ(Window->FileBox1->ItemIndex(), 0);
  struct Row {
    int Ticks, Want;
  } Rows[] = {{1, 0}, {1, 1}, {2, 2}, {2, 3}, {2, 0}, {1, 0}, {1, 1}};
  for (const Row& R : Rows) {
    Tick(R.Ticks);
    EXPECT_EQ(Window->FileBox1->ItemIndex(), R.Want);
  }
  // A count that went past the slide time (nothing restarted it) still
  // advances at the next tick.
  Window->SlideTime->SetValue(5);
  Tick(1);
  EXPECT_EQ(Window->FileBox1->ItemIndex(), 1);
  Window->SlideTime->SetValue(1);
  Tick(1);
  EXPECT_EQ(Window->FileBox1->ItemIndex(), 2);
  // Off: the ticks do nothing.
  Window->SlideShow1Click(nullptr);
  EXPECT_FALSE(Window->Timer1->Enabled());
  EXPECT_EQ(Window->SlideCounter(), -1);
  Tick(5);
  EXPECT_EQ(Window->FileBox1->ItemIndex(), 2);
  EXPECT_TRUE(Window->CmdToolbar->Visible());
}

TEST_F(ThumbViewTest, SlideShowOfAnEmptyFolder) {
  Open("empty");
  Window->SlideShow1Click(nullptr);
  EXPECT_TRUE(Window->SlideShowOn());
  EXPECT_FALSE(Window->CmdToolbar->Visible());
  Tick(20);
  EXPECT_EQ(Window->FileBox1->ItemIndex(), -1);
  EXPECT_EQ(Window->SlideCounter(), 0);
}

TEST_F(ThumbViewTest, TipsFilesOfManyLengths) {
  struct Row {
    int Lines, Tips;
  } Rows[] = {{0, 0}, {3, 0}, {4, 1}, {10, 4}, {11, 4}};
  for (const Row& R : Rows) {
    SCOPED_TRACE(R.Lines);
    EXPECT_EQ(TipCount(R.Lines), R.Tips);
    WriteTips(R.Lines);
    std::vector<std::string> Titles;
    ShowTipFormModal = [&](TTipForm* F) {
      Titles.push_back(F->TipTitle->Caption());
      // Next goes round: after the last tip comes the first.
      for (int I = 0; I < R.Tips; ++I) {
        F->NextClick(F->Next);
        Titles.push_back(F->TipTitle->Caption());
      }
      F->ShowAtStart->SetChecked(false);
      return mrOk;
    };
    for (int Stored : {0, R.Tips, -7, 1000}) {
      SCOPED_TRACE(Stored);
      Titles.clear();
      int Index = Stored;
      if (R.Tips == 0) {
        EXPECT_THROW(ShowTipsDialog(Index, true, (Root / "program" / "tips.txt").string()), Exception);
        EXPECT_TRUE(Titles.empty());
        continue;
      }
      EXPECT_FALSE(ShowTipsDialog(Index, true, (Root / "program" / "tips.txt").string()));
      // The tip after the stored one, the first after the last, and a stored
      // index out of range starts at the first.
      const int First = Stored >= 0 && Stored < R.Tips ? Stored + 1 : 1;
      ASSERT_EQ(int(Titles.size()), R.Tips + 1);
      EXPECT_EQ(Titles[0], "title " + std::to_string(2 * First));
      EXPECT_EQ(Titles.back(), Titles[0]);
      EXPECT_EQ(Index, First);
    }
    // The tour panel.
    delete Window;
    Window = nullptr;
    Open();
    if (R.Lines <= 3) {
      EXPECT_EQ(Window->TourTipIndex(), 0);
      EXPECT_EQ(Window->TipLabel->Caption(), "");
      continue;
    }
    EXPECT_EQ(Window->TourTipIndex(), 1);
    EXPECT_EQ(Window->TipLabel->Caption(), "T2 title 2");
    Window->btnLastTipClick(nullptr);
    EXPECT_EQ(Window->TourTipIndex(), R.Tips);
    EXPECT_EQ(Window->TipMemo->Lines()->Strings(0), "text " + std::to_string(2 * R.Tips + 1));
    EXPECT_FALSE(Window->btnNextTip->Enabled());
    EXPECT_FALSE(Window->btnLastTip->Enabled());
    EXPECT_EQ(Window->btnFirstTip->Enabled(), R.Tips > 1);
    Window->btnNextTipClick(nullptr);
    EXPECT_EQ(Window->TourTipIndex(), R.Tips);
    Window->btnFirstTipClick(nullptr);
    Window->btnPrevTipClick(nullptr);
    EXPECT_EQ(Window->TourTipIndex(), 1);
  }
  // The start-up dialog with TipIndex 4 in a file of four tips shows tip 1
  // and stores 1.
  WriteTips(10);
  delete Window;
  Window = nullptr;
  std::ofstream((Root / "config" / "Tarnwick" / "Pixmira.cfg").string()) << "TIPINDEX=4\n";
  Window = NewMainWindow();
  std::string Shown;
  ShowTipFormModal = [&](TTipForm* F) {
    Shown = F->TipTitle->Caption();
    return mrOk;
  };
  Window->FormShow(Window);
  EXPECT_EQ(Shown, "title 2");
  EXPECT_EQ(Window->TipIndex(), 1);
  EXPECT_TRUE(Window->ShowTips());
  Shown.clear();
  Window->FormShow(Window);
  EXPECT_EQ(Shown, "");
}

TEST_F(ThumbViewTest, TourSlidesAndTheToolBar) {
  for (int N = 1; N <= 12; ++N) {
    TBitmap B;
    B.SetSize(30 + N, 20);
    B.SaveToFile((Root / "program" / "tour" / ((N < 10 ? "slide0" : "slide") + std::to_string(N) + ".bmp")).string());
  }
  WriteTips(10);
  Open();
  Window->Left1Click(nullptr);
  ASSERT_EQ(Window->ToolbarPosition(), 3);
  Window->QuickTour1Click(nullptr);
  EXPECT_TRUE(Window->TourOn());
  EXPECT_TRUE(Window->plTour->Visible());
  EXPECT_FALSE(Window->Panel1->Visible());
  EXPECT_EQ(Window->ToolbarPosition(), 0);
  EXPECT_EQ(Window->Menu(), nullptr);
  EXPECT_EQ(Window->Image->Picture()->Width(), 31);
  // "Special Features" shows slide12.bmp.
  Window->TourView->SetSelected(Window->TourView->Items()->Item(11));
  EXPECT_EQ(Window->Image->Picture()->Width(), 42);
  Window->SetTourSlide(20);
  EXPECT_EQ(Window->TourSlide(), 12);
  EXPECT_FALSE(Window->btnNext->Enabled());
  EXPECT_TRUE(Window->btnPrev->Enabled());
  Window->SetTourSlide(-3);
  EXPECT_EQ(Window->TourSlide(), 1);
  EXPECT_EQ(Window->Image->Picture()->Width(), 31);
  Window->QuickTour1Click(nullptr);
  EXPECT_FALSE(Window->TourOn());
  EXPECT_EQ(Window->ToolbarPosition(), 3);
  EXPECT_EQ(Window->Menu(), Window->MainMenu1);

  // Leaving full screen while the tour runs puts the tool bar back too.
  Window->QuickTour1Click(nullptr);
  Window->FullScreen1Click(nullptr);
  EXPECT_EQ(Window->BorderStyle(), int(bsNone));
  Window->FullScreen1Click(nullptr);
  EXPECT_FALSE(Window->TourOn());
  EXPECT_FALSE(Window->plTour->Visible());
  EXPECT_EQ(Window->ToolbarPosition(), 3);
  EXPECT_TRUE(Window->Panel1->Visible());
  EXPECT_EQ(Window->Menu(), Window->MainMenu1);
  EXPECT_EQ(Window->BorderStyle(), int(bsSizeable));
  EXPECT_EQ(Window->Width(), 480);
  EXPECT_EQ(Window->Height(), 386);
}

// The size beside the zoom edit is the picture's on show: a slide's while
// the tour runs, and after it the file's shown again, or none.
TEST_F(ThumbViewTest, TheZoomedSizeGoesWithTheTour) {
  TBitmap Slide;
  Slide.SetSize(31, 20);
  Slide.SaveToFile((Root / "program" / "tour" / "slide01.bmp").string());
  WritePictures({"a.bmp"});
  Open();
  for (int Selected : {-1, 0}) {
    SCOPED_TRACE(Selected);
    Window->FileBox1->SetItemIndex(Selected);
    Window->FileBox1Change(nullptr);
    Window->QuickTour1Click(nullptr);
    ASSERT_TRUE(Window->TourOn());
    EXPECT_EQ(Window->lbZoom->Caption(), "31\r\n20");
    Window->QuickTour1Click(nullptr);
    EXPECT_EQ(Window->lbZoom->Caption(), Selected < 0 ? "" : "20\r\n10");
  }
}

// The same for the thumbnail view, which lets the picture on show go: the
// view shows no size, and after it the file chosen there gives its own, or
// none is shown over the empty picture area.
TEST_F(ThumbViewTest, TheZoomedSizeGoesWithThePictureTheSheetReleases) {
  WritePictures({"a.bmp"});
  Open();
  for (int Picked : {-1, 0}) {
    SCOPED_TRACE(Picked);
    Window->FileBox1->SetItemIndex(0);
    Window->FileBox1Change(nullptr);
    ASSERT_EQ(Window->lbZoom->Caption(), "20\r\n10");
    Window->ThumbNailView1Click(nullptr);
    ASSERT_TRUE(Window->TH->SheetReady());
    EXPECT_EQ(Window->lbZoom->Caption(), "");
    if (Picked >= 0) {
      Window->TH->SetSelected(Picked);
      Window->THSelected(Window->TH);
    }
    Window->ThumbNailView1Click(nullptr);
    ASSERT_FALSE(Window->ThumbnailView());
    EXPECT_EQ(Window->lbZoom->Caption(), Picked < 0 ? "" : "20\r\n10");
  }
}

// The tour's first slide shows whole, on screen, whatever was on show
// before: a smaller picture, or the thumbnail sheet; the scroll bars reach
// what the picture area is too small for.
TEST_F(ThumbViewTest, TheTourShowsItsFirstSlideWhole) {
  for (int N = 1; N <= 12; ++N) {
    TBitmap B;
    B.SetSize(900, 700);
    B.Fill(clBlue);
    B.SaveToFile((Root / "program" / "tour" / ((N < 10 ? "slide0" : "slide") + std::to_string(N) + ".bmp")).string());
  }
  WritePictures({"small.bmp"});  // 20 x 10, red
  Open();
  Window->SetBounds(0, 0, 800, 600);
  Window->Show();
  // The colour at (X, Y) of the slide as the picture area shows it.
  const auto SlidePixel = [&](int X, int Y) {
    QWidget* Area = Window->ScrollBox->Widget();
    const QImage Shown = Area->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QPoint P = Window->Image->Widget()->mapTo(Area, QPoint(X, Y));
    return Shown.rect().contains(P) ? TColor(RGB(qRed(Shown.pixel(P)), qGreen(Shown.pixel(P)), qBlue(Shown.pixel(P))))
                                    : clNone;
  };
  const struct {
    const char* Before;
    std::function<void()> Show;
  } Cases[] = {{"a small picture",
                [&] {
                  Window->FileBox1->SetItemIndex(0);
                  Window->FileBox1Change(nullptr);
                  ASSERT_EQ(Window->Image->Width(), 20);
                }},
               {"the thumbnail sheet", [&] { Window->ThumbNailView1Click(nullptr); }}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Before);
    C.Show();
    Window->QuickTour1Click(nullptr);
    ASSERT_TRUE(Window->TourOn());
    Application->ProcessMessages();
    EXPECT_TRUE(Window->Image->Showing());
    EXPECT_EQ(Window->Image->Width(), 900);
    EXPECT_EQ(Window->Image->Height(), 700);
    for (const TPoint& P : {TPoint{1, 1}, TPoint{150, 100}, TPoint{298, 198}}) EXPECT_EQ(SlidePixel(P.X, P.Y), clBlue);
    EXPECT_TRUE(Window->ScrollBox->HorzScrollBar()->IsScrollBarVisible());
    EXPECT_TRUE(Window->ScrollBox->VertScrollBar()->IsScrollBarVisible());
    Window->QuickTour1Click(nullptr);
  }
}

// A slide that cannot be read is reported once, and the tour still starts
// whole: its panel, no menu, no tool bar, nothing of the last picture.
TEST_F(ThumbViewTest, AMissingSlideIsReportedOnceAndTheTourStillStarts) {
  WritePictures({"a.bmp"});
  Open();
  Window->FileBox1->SetItemIndex(0);
  Window->FileBox1Change(nullptr);
  std::vector<std::string> Shown;
  const auto SavedShow = Application->ShowExceptionMessage;
  Application->ShowExceptionMessage = [&](const std::string& M) { Shown.push_back(M); };
  int Raised = 0;
  try {
    Window->QuickTour1Click(nullptr);
  } catch (const std::exception& E) {
    ++Raised;
    Shown.push_back(E.what());
  }
  Application->ShowExceptionMessage = SavedShow;
  EXPECT_EQ(Raised, 0);
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_NE(Shown[0].find("slide01.bmp"), std::string::npos) << Shown[0];
  EXPECT_TRUE(Window->TourOn());
  EXPECT_TRUE(Window->plTour->Visible());
  EXPECT_FALSE(Window->Panel1->Visible());
  EXPECT_EQ(Window->Menu(), nullptr);
  EXPECT_EQ(Window->ToolbarPosition(), 0);
  EXPECT_FALSE(Window->Image->Visible());
  Window->QuickTour1Click(nullptr);
  EXPECT_FALSE(Window->TourOn());
  EXPECT_EQ(Window->Menu(), Window->MainMenu1);
  EXPECT_TRUE(Window->Image->Visible());
}

// Stopping the slide show on an animated GIF brings its Anim button back;
// on another picture the buttons stay away.
TEST_F(ThumbViewTest, StoppingTheSlideShowGivesAnAnimatedGIFItsButtons) {
  fs::copy_file(fs::path(PIXMIRA_TEST_DATA) / "viewer" / "anim.gif", Root / "pics" / "a.gif");
  WritePictures({"b.bmp"});
  Open();
  Window->SlideShow1Click(nullptr);
  ASSERT_EQ(Window->FileBox1->ItemIndex(), 0);
  ASSERT_TRUE(Window->GIF->Visible());
  EXPECT_FALSE(Window->btnAnim->Visible());
  Window->SlideShow1Click(nullptr);
  EXPECT_TRUE(Window->btnAnim->Visible());
  EXPECT_EQ(Window->btnPrevFrame->Visible(), !Window->btnAnim->Down());
  // The show moves on to the bitmap; the GIF control still holds its file.
  Window->SlideShow1Click(nullptr);
  Window->btnNext->Click();
  ASSERT_TRUE(Window->Image->Visible());
  Window->SlideShow1Click(nullptr);
  EXPECT_FALSE(Window->btnAnim->Visible());
  EXPECT_FALSE(Window->btnPrevFrame->Visible());
}

TEST_F(ThumbViewTest, ThumbnailViewFollowsTheListAndShowsThePicture) {
  WritePictures({"a.bmp", "b.bmp", "c.bmp", "d.bmp", "e.bmp"});
  Open();
  Window->ThumbNailView1Click(nullptr);
  ASSERT_TRUE(Window->ThumbnailView());
  EXPECT_TRUE(Window->TH->Visible());
  EXPECT_TRUE(Window->TH->SheetReady());
  EXPECT_EQ(Window->TH->FileList()->Count(), 5);
  EXPECT_FALSE(Window->plLoading->Visible());
  Window->LoadThumbnailList();
  EXPECT_EQ(Window->Panel9->Caption(), "5 image(s)");
  EXPECT_FALSE(Window->SlideShow1->Enabled());
  // A click on a cell selects its file.
  Window->TH->SetSelected(3);
  Window->THSelected(Window->TH);
  EXPECT_EQ(Window->FileBox1->ItemIndex(), 3);
  // The list's selection moves the sheet's.
  Window->FileBox1->SetItemIndex(1);
  Window->FileBox1Change(nullptr);
  EXPECT_EQ(Window->TH->Selected(), 1);
  // Keys move it in full screen; Enter shows the picture.
  Window->FullScreen1Click(nullptr);
  Word Key = VK_END;
  Window->FormKeyDown(Window, Key, 0);
  EXPECT_EQ(Window->TH->Selected(), 4);
  Key = VK_UP;
  Window->FormKeyDown(Window, Key, 0);
  EXPECT_EQ(Window->TH->Selected(), 3);
  Key = VK_RETURN;
  Window->FormKeyDown(Window, Key, 0);
  EXPECT_FALSE(Window->ThumbnailView());
  EXPECT_EQ(Window->FileBox1->ItemIndex(), 3);
  EXPECT_EQ(Key, 0);
  // Escape leaves full screen.
  Key = VK_ESCAPE;
  Window->FormKeyDown(Window, Key, 0);
  EXPECT_FALSE(Window->FullScreen1->Checked());
  EXPECT_EQ(Window->BorderStyle(), int(bsSizeable));
}

// The sheet is read with no other picture held: the picture on show goes
// when the view is turned on (whichever control shows it), and the picture
// of the cell chosen is read from its file when the view is left.
TEST_F(ThumbViewTest, ThePictureOnShowIsReleasedForTheSheetAndShownAgainAfter) {
  WritePictures({"a.bmp"});
  for (const char* N : {"b.gif", "c.jpg"})
    fs::copy_file(fs::path(PIXMIRA_TEST_DATA) / "viewer" / (std::string("quad") + fs::path(N).extension().string()),
                  Root / "pics" / N);
  Open();
  const auto Held = [&](int I) {
    switch (I) {
      case 0: return Window->Image->Picture()->Graphic() && !Window->Image->Picture()->Graphic()->Empty();
      case 1: return !Window->GIF->Empty() && Window->GIF->FrameCount() > 0;
      default: return Window->JPEG->Picture()->Graphic() && !Window->JPEG->Picture()->Graphic()->Empty();
    }
  };
  const auto Shown = [&](int I) {
    TControl* C = I == 0 ? static_cast<TControl*>(Window->Image) : I == 1 ? static_cast<TControl*>(Window->GIF)
                                                                             : Window->JPEG;
    return C->Visible() && Held(I);
  };
  ASSERT_EQ(Window->FileBox1->Items()->Count(), 3);
  for (int I = 0; I < 3; ++I) {
    Window->FileBox1->SetItemIndex(I);
    Window->FileBox1Change(nullptr);
    ASSERT_TRUE(Shown(I)) << I;
    Window->ThumbNailView1Click(nullptr);
    ASSERT_TRUE(Window->TH->SheetReady());
    for (int K = 0; K < 3; ++K) EXPECT_FALSE(Held(K)) << I << " " << K;
    // The user picks the cell (which reads nothing more), then leaves.
    Window->TH->SetSelected(I);
    Window->THSelected(Window->TH);
    for (int K = 0; K < 3; ++K) EXPECT_FALSE(Held(K)) << I << " " << K;
    Window->ThumbNailView1Click(nullptr);
    EXPECT_FALSE(Window->ThumbnailView());
    EXPECT_TRUE(Shown(I)) << I;
  }
}

// A layout the Options dialog allows but whose sheet would pass the picture
// budget: refused with a message, once; the sheet comes back in the layout
// it had, and so it is at every return to the view. Asked for in the view,
// and outside it (refused when the view next loads the sheet).
TEST_F(ThumbViewTest, ALayoutPastTheBudgetIsRefusedOnceAndThePreviousOneKept) {
  WritePictures({"a.bmp", "b.bmp", "c.bmp", "d.bmp", "e.bmp"});
  Open();
  TThumbnail* TH = Window->TH;
  for (bool InView : {true, false}) {
    SCOPED_TRACE(InView ? "in the view" : "outside the view");
    Window->ThumbNailView1Click(nullptr);
    ASSERT_TRUE(TH->SheetReady());
    const int Cols = TH->Cols(), Width = TH->Width();
    if (!InView) Window->ThumbNailView1Click(nullptr);
    // 100 fixed columns of 2048 x 2048: 205810 x 2081 pixels.
    QTimer::singleShot(0, [] {
      OptionForm->RadioGroup1->SetItemIndex(tlFixedColumns);
      OptionForm->edCols->SetValue(100);
      OptionForm->edWidth->SetValue(2048);
      OptionForm->edHeight->SetValue(2048);
      OptionForm->SetModalResult(mrOk);
    });
    if (InView) {
      EXPECT_THROW(Window->ThumbnailOptions1Click(nullptr), EOutOfResources);
    } else {
      Window->ThumbnailOptions1Click(nullptr);
      EXPECT_THROW(Window->ThumbNailView1Click(nullptr), EOutOfResources);
    }
    for (int Return = 0; Return < 2; ++Return) {
      SCOPED_TRACE(Return);
      EXPECT_TRUE(TH->SheetReady());
      EXPECT_EQ(TH->LayoutMode(), int(tlAuto));
      EXPECT_EQ(TH->TnWidth(), 64);
      EXPECT_EQ(TH->Cols(), Cols);
      EXPECT_EQ(TH->Width(), Width);
      EXPECT_FALSE(Window->plLoading->Visible());
      EXPECT_EQ(Window->Panel9->Caption(), Return == 0 ? "5 image(s)" : "5 Images");
      // Left and shown again: no refusal, the same sheet.
      Window->ThumbNailView1Click(nullptr);
      EXPECT_NO_THROW(Window->ThumbNailView1Click(nullptr));
    }
    Window->ThumbNailView1Click(nullptr);
  }
}

// TIFF files the TIFF reader refuses (LZW and Deflate, as most are): each
// cell shows the error picture, no message box holds up the load (or the
// window's closing), and the status line says it once, at every load.
TEST_F(ThumbViewTest, RefusedTIFFsShowInTheirCellsAndAreSaidOnce) {
  WritePictures({"a.bmp"});
  for (const char* C : {"lzw", "zip"}) {
    const std::string Cmd = "/usr/bin/convert -size 40x30 gradient:red-blue -compress " + std::string(C) + " '" +
                            (Root / "pics" / (std::string(C) + ".tif")).string() + "' 2>/dev/null";
    ASSERT_EQ(std::system(Cmd.c_str()), 0) << Cmd;
  }
  Open();
  Window->ThumbNailView1Click(nullptr);
  TThumbnail* TH = Window->TH;
  for (int Load = 0; Load < 2; ++Load) {
    SCOPED_TRACE(Load);
    if (Load > 0) Window->LoadThumbnailList();
    ASSERT_TRUE(TH->SheetReady());
    ASSERT_EQ(TH->FileList()->Count(), 3);
    EXPECT_TRUE(Messages.empty());
    // The view shows no file chosen: the count and the refusal.
    EXPECT_EQ(Window->Panel9->Caption(),
              std::string(Load == 0 ? "3 Images" : "3 image(s)") + " - Error loading TIF (2 files)");
    // Both TIFF cells hold the same picture (the error picture), not the
    // sheet's bare colour.
    const std::unique_ptr<TBitmap> Lzw = TH->SheetPart(ThumbPictureBox(TH->Geometry(), 1));
    const std::unique_ptr<TBitmap> Zip = TH->SheetPart(ThumbPictureBox(TH->Geometry(), 2));
    EXPECT_EQ(ToQImage(Lzw.get()), ToQImage(Zip.get()));
    const TRect Box = TH->GetCellRect(1);
    EXPECT_EQ(TH->GetSheetCanvas()->Pixels(Box.Left + 32, Box.Top + 32), clRed);
  }
}

// ---------------------------------------------------------------------------
// Full screen under a real X server with a window manager. The test starts
// its own Xvfb (on a display it picks) and openbox, and runs the window in a
// child copy of this program on that display.

TEST_F(ThumbViewTest, FullScreenCoversTheScreenUnderAWindowManager) {
  RunChildTestsUnderX("ThumbViewTest.FullScreenChild", 1);
}

TEST_F(ThumbViewTest, FullScreenChild) {
  if (!std::getenv("PIXMIRA_X_CHILD")) GTEST_SKIP() << "run by FullScreenCoversTheScreenUnderAWindowManager";
  Open();
  Window->Show();
  // Waits (a bounded while) for the window manager to do what was asked.
  auto WaitFor = [](const std::function<bool()>& Done) {
    for (int I = 0; I < 200 && !Done(); ++I) {
      Application->ProcessMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return Done();
  };
  // On screen, as a user sees it, before full screen is asked for.
  ASSERT_TRUE(WaitFor([&] {
    const QWindow* H = Window->Widget()->windowHandle();
    return Window->Showing() && Window->Width() > 0 && H && H->isExposed();
  }));
  const int SW = Screen->Width(), SH = Screen->Height();
  ASSERT_EQ(SW, 1280);
  ASSERT_EQ(SH, 1024);
  Window->FullScreen1Click(nullptr);
  // The window manager may size the window before it moves it.
  EXPECT_TRUE(WaitFor([&] {
    const TPoint O = Window->ClientToScreen(Point(0, 0));
    return Window->Width() == SW && Window->Height() == SH && O.X == 0 && O.Y == 0;
  })) << Window->Left() << "," << Window->Top() << " " << Window->Width() << "x" << Window->Height();
  const TPoint Origin = Window->ClientToScreen(Point(0, 0));
  EXPECT_EQ(Origin.X, 0);
  EXPECT_EQ(Origin.Y, 0);
  EXPECT_EQ(Window->WindowState(), wsMaximized);
  Window->FullScreen1Click(nullptr);
  EXPECT_TRUE(WaitFor([&] { return Window->Width() == 480 && Window->Height() == 386; }))
      << Window->Width() << "x" << Window->Height();
  EXPECT_EQ(Window->WindowState(), wsNormal);
  EXPECT_EQ(Window->BorderStyle(), int(bsSizeable));
  EXPECT_TRUE(Window->Panel1->Visible());
  EXPECT_TRUE(Window->Menu() == Window->MainMenu1);
}

// ---------------------------------------------------------------------------
// The sheet under a real X server: painted from its bitmap, scrolled, a cell
// picked and copied with real mouse clicks.

TEST_F(ThumbViewTest, TheSheetUnderARealXServer) {
  RunChildTestsUnderX("ThumbViewTest.SheetChild", 1);
}

TEST_F(ThumbViewTest, SheetChild) {
  if (!std::getenv("PIXMIRA_X_CHILD")) GTEST_SKIP() << "run by TheSheetUnderARealXServer";
  // 30 pictures of 64 x 64, each of its own colour, filling their cells.
  for (int I = 0; I < 30; ++I) {
    TBitmap B;
    B.SetSize(64, 64);
    B.Fill(RGB(I * 8, 255 - I * 8, 100));
    B.SaveToFile((Root / "pics" / ("p" + std::to_string(100 + I) + ".bmp")).string());
  }
  Open();
  Window->Show();
  ASSERT_TRUE(WaitForShown(Window->Widget()));
  Window->ThumbNailView1Click(nullptr);
  TThumbnail* TH = Window->TH;
  ASSERT_TRUE(TH->SheetReady());
  ASSERT_GT(TH->Height(), Window->ScrollBox->ClientHeight());  // it scrolls
  XSync();
  // The visible part of the sheet, on the screen and in the sheet.
  auto Visible = [&] {
    const TPoint O = Window->ScrollBox->ClientToScreen(Point(0, 0));
    const TPoint S = TH->ScreenToClient(O);
    const int W = std::min(Window->ScrollBox->ClientWidth(), TH->Width() - S.X);
    const int H = std::min(Window->ScrollBox->ClientHeight(), TH->Height() - S.Y);
    return std::make_pair(Rect(O.X, O.Y, O.X + W, O.Y + H), Rect(S.X, S.Y, S.X + W, S.Y + H));
  };
  auto Shows = [&](const TRect& Screen, const TRect& Part) {
    const QImage Got = GrabScreen(Screen);
    const QImage Want = ToQImage(TH->SheetPart(Part).get());
    return Got.convertToFormat(QImage::Format_RGB32) == Want.convertToFormat(QImage::Format_RGB32);
  };
  auto [ScreenRect, SheetRect] = Visible();
  EXPECT_TRUE(Shows(ScreenRect, SheetRect));
  // Scrolled by a click below the scroll bar's thumb: the newly shown rows
  // are the sheet's, before and after a real expose.
  const TPoint Bar = Window->ScrollBox->ClientToScreen(
      Point(Window->ScrollBox->ClientWidth() + 5, Window->ScrollBox->ClientHeight() - 30));
  XDo({"mousemove", std::to_string(Bar.X), std::to_string(Bar.Y), "click", "1"});
  ASSERT_TRUE(WaitUntil([&] { return Window->ScrollBox->VertScrollBar()->Position() > 0; }));
  XSync();
  std::tie(ScreenRect, SheetRect) = Visible();
  ASSERT_GT(SheetRect.Top, 0);
  EXPECT_TRUE(Shows(ScreenRect, SheetRect));
  ForceExpose(ScreenRect);
  EXPECT_TRUE(Shows(ScreenRect, SheetRect));
  // A click on the first cell in view selects it; its highlight shows and
  // survives an expose.
  const int First = (SheetRect.Top / ThumbRowPitch(TH->Geometry()) + 1) * TH->Cols();
  const TRect Cell = TH->GetCellRect(First);
  const TPoint At = TH->ClientToScreen(Point(Cell.Left + 20, Cell.Top + 20));
  XDo({"mousemove", std::to_string(At.X), std::to_string(At.Y), "click", "1"});
  ASSERT_TRUE(WaitUntil([&] { return TH->Selected() == First; }));
  XSync();
  const QImage Highlighted = GrabScreen(ScreenRect);
  EXPECT_FALSE(Shows(ScreenRect, SheetRect));
  ForceExpose(ScreenRect);
  EXPECT_EQ(GrabScreen(ScreenRect), Highlighted);
  // Copy to Clipboard on the tool bar: the cell's picture inside its frame.
  const TPoint Copy = Window->btnCopy->ClientToScreen(Point(10, 10));
  XDo({"mousemove", std::to_string(Copy.X), std::to_string(Copy.Y), "click", "1"});
  TBitmap Pasted;
  ASSERT_TRUE(WaitUntil([&] {
    Pasted.Assign(Clipboard());
    return Pasted.Width() == 64;
  }));
  const TColor Fill = RGB((First % 30) * 8, 255 - (First % 30) * 8, 100);
  for (const TPoint P : {Point(0, 0), Point(63, 0), Point(0, 63), Point(63, 63), Point(32, 32)})
    EXPECT_EQ(Pasted.Canvas()->Pixels(P.X, P.Y), Fill) << P.X << "," << P.Y;
}

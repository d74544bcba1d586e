// The main window shows pictures: every type on screen with its known
// colours, zoom and placement, the frame buttons of an animated GIF, the
// status line, broken files followed by good ones, navigation, and where
// every panel and splitter sits.
#include <gtest/gtest.h>

#include <QImage>
#include <QPoint>
#include <QWidget>

#include <filesystem>
#include <fstream>
#include <algorithm>


#include "platform/core/Services.h"
#include "outside/Sky32v3c.h"
#include "tests/support/PeakHeap.h"
#include "viewer/BitmapTools.h"
#include "viewer/Main.h"
#include "tests/support/WmfBytes.h"
#include "tests/viewer/ViewerSandbox.h"

namespace {

namespace fs = std::filesystem;

const fs::path Data = fs::path(PIXMIRA_TEST_DATA) / "viewer";

class MainDisplayTest : public ::testing::Test, protected TViewerSandbox {
 protected:
  MainDisplayTest() : TViewerSandbox("pixmira-display-") {}
  void TearDown() override {
    delete Window;
    Screen->SetCursor(crDefault);
  }
  void Copy(const std::string& Name, const std::string& As = "") {
    fs::copy_file(Data / Name, Root / "pics" / (As.empty() ? Name : As), fs::copy_options::overwrite_existing);
  }
  void WriteBytes(const std::string& Name, const std::string& Bytes) {
    std::ofstream(Root / "pics" / Name, std::ios::binary) << Bytes;
  }
  // The window opened on the file Name of the picture folder, shown.
  TForm1* OpenOn(const std::string& Name) {
    Arg = (Root / "pics" / Name).string();
    Window = NewMainWindow();
    Window->Show();
    return Window;
  }
  // Every image of the folder listed, as the "All Images" filter lists them.
  void AllImages() {
    Window->FilterBox->SetItemIndex(9);
    Window->FilterBoxChange(Window);
  }
  void Select(const std::string& Name) {
    TForm1* F = Window;
    for (int I = 0; I < F->FileBox1->Items()->Count(); ++I)
      if (F->FileBox1->GetItemFileName(I) == Name) {
        F->FileBox1->SetItemIndex(I);
        F->FileBox1Change(F);
        return;
      }
    FAIL() << Name << " is not listed";
  }
  // The picture control on show (exactly one of the three).
  TControl* Shown() {
    TForm1* F = Window;
    int N = F->Image->Visible() + F->GIF->Visible() + F->JPEG->Visible();
    EXPECT_LE(N, 1);
    if (F->Image->Visible()) return F->Image;
    if (F->GIF->Visible()) return F->GIF;
    if (F->JPEG->Visible()) return F->JPEG;
    return nullptr;
  }
  // The picture area as the user sees it, and the colour at (X, Y) of the
  // control on show, read from that screen.
  TColor ShownPixel(int X, int Y) {
    TControl* C = Shown();
    if (!C) return clNone;
    QWidget* Area = Window->ScrollBox->Widget();
    const QImage Screen = Area->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QPoint P = C->Widget()->mapTo(Area, QPoint(X, Y));
    if (!Screen.rect().contains(P)) return clNone;
    const QRgb V = Screen.pixel(P);
    return RGB(qRed(V), qGreen(V), qBlue(V));
  }
  TForm1* Window = nullptr;
};

bool Near(TColor A, TColor B, int Tolerance) {
  return std::abs(GetRValue(A) - GetRValue(B)) <= Tolerance && std::abs(GetGValue(A) - GetGValue(B)) <= Tolerance &&
         std::abs(GetBValue(A) - GetBValue(B)) <= Tolerance;
}

std::string Hex(TColor C) { return IntToHex(std::uint32_t(C), 6); }

struct TShowCase {
  const char* File;
  int W, H, Tolerance;
  const char* Control;
};

// Each of the 11 types on the real window, started as "Pixmira <file>",
// and the quarters of the picture read back from the screen.
TEST_F(MainDisplayTest, EveryTypeShowsItsPicture) {
  const TShowCase Cases[] = {{"quad.bmp", 40, 30, 0, "Image"},  {"quad.ico", 32, 32, 0, "Image"},
                             {"quad.gif", 40, 30, 0, "GIF"},    {"quad.jpg", 40, 30, 24, "JPEG"},
                             {"quad.jpeg", 40, 30, 24, "JPEG"}, {"quad.jpe", 40, 30, 24, "JPEG"},
                             {"quad.pcx", 40, 30, 0, "Image"},  {"quad.png", 40, 30, 0, "Image"},
                             {"quad.tif", 40, 30, 0, "Image"}};
  for (const TShowCase& C : Cases) Copy(C.File);
  Copy("rich.emf");
  Copy("rich.wmf");
  // Started on a file, the window shows it; then each of the others chosen
  // in the list.
  TForm1* F = OpenOn("quad.bmp");
  bool First = true;
  for (const TShowCase& C : Cases) {
    SCOPED_TRACE(C.File);
    if (!First) Select(C.File);
    if (First) AllImages();
    First = false;
    ASSERT_NE(Shown(), nullptr);
    EXPECT_EQ(Shown()->Name(), C.Control);
    EXPECT_EQ(Shown()->Width(), C.W);
    EXPECT_EQ(Shown()->Height(), C.H);
    // Centred in the picture area.
    EXPECT_EQ(Shown()->Left(), (F->ScrollBox->ClientWidth() - C.W) / 2);
    EXPECT_EQ(Shown()->Top(), (F->ScrollBox->ClientHeight() - C.H) / 2);
    const int QX = C.W / 4, QY = C.H / 4;
    EXPECT_TRUE(Near(ShownPixel(QX, QY), clRed, C.Tolerance)) << Hex(ShownPixel(QX, QY));
    EXPECT_TRUE(Near(ShownPixel(C.W - QX, QY), clLime, C.Tolerance)) << Hex(ShownPixel(C.W - QX, QY));
    EXPECT_TRUE(Near(ShownPixel(QX, C.H - QY), clBlue, C.Tolerance));
    EXPECT_TRUE(Near(ShownPixel(C.W - QX, C.H - QY), clWhite, C.Tolerance));
    EXPECT_FALSE(F->plLoading->Visible());
    EXPECT_EQ(Screen->Cursor(), crDefault);
    EXPECT_EQ(F->lbZoom->Caption(), IntToStr(C.W) + "\r\n" + IntToStr(C.H));
  }
  for (const char* File : {"rich.emf", "rich.wmf"}) {
    SCOPED_TRACE(File);
    Select(File);
    ASSERT_EQ(Shown(), F->Image);
    EXPECT_EQ(F->Image->Width(), 100);
    EXPECT_EQ(ShownPixel(10, 10), clLime);
  }
  // And started on a file of a type read by a picture control of its own.
  delete Window;
  Window = nullptr;
  F = OpenOn("quad.png");
  EXPECT_EQ(Shown(), F->Image);
  EXPECT_EQ(ShownPixel(30, 22), clWhite);
}

TEST_F(MainDisplayTest, StatusLineTellsSizeDimensionsAndColours) {
  Copy("quad.bmp");
  Copy("quad.png");
  Copy("quad.ico");
  Copy("rich.emf");
  Copy("quad.jpg");
  TForm1* F = OpenOn("quad.bmp");
  EXPECT_EQ(F->Panel9->Caption(), "40x30, 24M colors, 4 K");  // 3654 bytes
  AllImages();
  Select("quad.png");
  EXPECT_EQ(F->Panel9->Caption(), "40x30, 4 colors, 1 K");
  Select("quad.ico");
  // No colours for an icon, and no zoom either.
  EXPECT_EQ(F->Panel9->Caption(), "32x32, 5 K");
  EXPECT_FALSE(F->Zoom->Visible());
  Select("rich.emf");
  EXPECT_EQ(F->Panel9->Caption(), "100x100pixels (26x26 mm), 2 K");
  EXPECT_TRUE(F->Zoom->Visible());
  // Shown again, the zoom edit is back at the right edge, the size beside it.
  EXPECT_GT(F->Zoom->Left(), F->lbZoom->Left());
  EXPECT_EQ(F->lbZoom->Left() + F->lbZoom->Width(), F->Zoom->Left());
  Select("quad.jpg");
  EXPECT_EQ(F->Panel9->Caption(), "40x30, 24M colors, 1 K");
  // No selection: the count of the list, and the last picture stays.
  F->FileBox1->SetItemIndex(-1);
  F->FileBox1Change(F);
  EXPECT_EQ(F->Panel9->Caption(), "5 Images");
  EXPECT_EQ(Shown(), F->JPEG);
}

// Started on a file while the settings name another folder of pictures:
// the window opens the file's folder (not the other one), lists it with the
// file's filter, selects the file, and shows it with its status.
TEST_F(MainDisplayTest, StartsInTheFilesFolderWithItSelected) {
  fs::create_directories(Root / "other");
  fs::copy_file(Data / "quad.png", Root / "other" / "quad.jpg");
  Copy("quad.jpg");
  Copy("quad.jpg", "Another.JPE");
  Copy("quad.bmp");
  fs::create_directories(Root / "config" / "Tarnwick");
  std::ofstream(Root / "config" / "Tarnwick" / "Pixmira.cfg")
      << "SHOWTIPS=FALSE\nFILTERINDEX=0\nLASTPATH=" << (Root / "other").string() << "\n";
  TForm1* F = OpenOn("quad.jpg");
  EXPECT_EQ(F->DirBox->Directory(), (Root / "pics").string());
  EXPECT_EQ(F->DirBox->Selected()->FullPath(), (Root / "pics").string());
  EXPECT_EQ(F->FileBox1->Directory(), (Root / "pics").string());
  EXPECT_EQ(F->FilterBox->ItemIndex(), 4);  // JPEG
  EXPECT_EQ(F->FileBox1->Mask(), F->FilterBox->Mask());
  ASSERT_EQ(F->FileBox1->Items()->Count(), 2);
  EXPECT_EQ(F->FileBox1->GetItemFileName(0), "Another.JPE");
  EXPECT_EQ(F->FileBox1->ItemIndex(), 1);
  EXPECT_EQ(F->Panel8->Caption(), (Root / "pics" / "quad.jpg").string());
  EXPECT_EQ(F->Panel9->Caption(), "40x30, 24M colors, 1 K");
  EXPECT_TRUE(F->btnPrev->Enabled());
  EXPECT_FALSE(F->btnNext->Enabled());
  ASSERT_EQ(Shown(), F->JPEG);
  EXPECT_TRUE(Near(ShownPixel(10, 7), clRed, 24)) << Hex(ShownPixel(10, 7));
}

TEST_F(MainDisplayTest, ZoomChangesTheShownSize) {
  Copy("quad.bmp");
  TForm1* F = OpenOn("quad.bmp");
  struct TCase {
    int Zoom, W, H;
  };
  for (const TCase& C : {TCase{25, 10, 8}, TCase{400, 160, 120}, TCase{100, 40, 30}, TCase{1, 1, 1},
                         TCase{50, 20, 15}}) {
    SCOPED_TRACE(C.Zoom);
    F->Zoom->SetValue(C.Zoom);
    EXPECT_EQ(F->Zoom->Value(), C.Zoom) << F->Zoom->Text();
    EXPECT_EQ(F->Image->Width(), C.W);
    EXPECT_EQ(F->Image->Height(), C.H);
    EXPECT_EQ(F->Image->Stretch(), C.Zoom != 100);
    EXPECT_EQ(F->lbZoom->Caption(), IntToStr(C.W) + "\r\n" + IntToStr(C.H));
    if (C.W >= 4) {
      EXPECT_EQ(ShownPixel(C.W / 4, C.H / 4), clRed);
      EXPECT_EQ(ShownPixel(C.W - 1 - C.W / 4, C.H - 1 - C.H / 4), clWhite);
    }
  }
  // 0 and 401 typed in change nothing.
  F->Zoom->SetText("0");
  F->ZoomChange(F);
  EXPECT_EQ(F->Image->Width(), 20);
  F->Zoom->SetText("401");
  F->ZoomChange(F);
  EXPECT_EQ(F->Image->Width(), 20);
  // A picture larger than the box sits at 0, 0 and the box scrolls.
  F->Zoom->SetValue(400);
  F->SetBounds(0, 0, 300, 200);
  ASSERT_LT(F->ScrollBox->ClientWidth(), 160);
  ASSERT_LT(F->ScrollBox->ClientHeight(), 120);
  EXPECT_EQ(F->Image->Left(), 0);
  EXPECT_EQ(F->Image->Top(), 0);
  EXPECT_EQ(F->ScrollBox->HorzScrollBar()->Range(), 160);
  EXPECT_EQ(F->ScrollBox->VertScrollBar()->Range(), 120);
}

TEST_F(MainDisplayTest, AnimatedGIFAnimatesAndTheFrameButtonsStepIt) {
  Copy("anim.gif");
  TForm1* F = OpenOn("anim.gif");
  ASSERT_EQ(Shown(), F->GIF);
  EXPECT_EQ(F->GIF->FrameCount(), 3);
  EXPECT_TRUE(F->btnAnim->Visible());
  EXPECT_TRUE(F->btnAnim->Down());
  EXPECT_TRUE(F->GIF->Animate());
  EXPECT_FALSE(F->btnPrevFrame->Visible());
  // The animation steps frames as its timer runs.
  const int Before = F->GIF->CurrentFrame();
  F->GIF->AnimationTimer(F->GIF);
  EXPECT_NE(F->GIF->CurrentFrame(), Before);

  F->btnAnim->SetDown(false);
  F->btnAnimClick(F->btnAnim);
  EXPECT_FALSE(F->GIF->Animate());
  EXPECT_TRUE(F->btnPrevFrame->Visible());
  EXPECT_TRUE(F->btnNextFrame->Visible());
  F->GIF->SetCurrentFrame(3);
  F->btnNextFrameClick(F);
  EXPECT_EQ(F->GIF->CurrentFrame(), 1);
  EXPECT_EQ(F->Panel9->Caption(), "Frame 1 of 3");
  EXPECT_EQ(ShownPixel(10, 10), clRed);
  F->btnNextFrameClick(F);
  EXPECT_EQ(ShownPixel(10, 10), clLime);
  F->btnPrevFrameClick(F);
  F->btnPrevFrameClick(F);
  EXPECT_EQ(F->Panel9->Caption(), "Frame 3 of 3");
  EXPECT_EQ(ShownPixel(10, 10), clBlue);
  // A still GIF shows no frame buttons.
  Copy("quad.gif");
  F->DirBoxChange(F);
  Select("quad.gif");
  EXPECT_FALSE(F->btnAnim->Visible());
  EXPECT_FALSE(F->btnPrevFrame->Visible());
}

// A broken file of each type, then a good one: no panel, no hourglass, the
// error picture or an empty area, and the status saying why.
TEST_F(MainDisplayTest, BrokenFilesThenGoodOnes) {
  const std::string Junk = "this is not a picture at all, only some text";
  std::string Cut;
  {
    std::ifstream In(Data / "quad.jpg", std::ios::binary);
    Cut.assign((std::istreambuf_iterator<char>(In)), {});
    Cut.resize(Cut.size() / 2);
  }
  struct TCase {
    const char* Bad;
    std::string Bytes;
    const char* Good;
    const char* Status;  // the start of the status line
    bool ErrorPicture;
  };
  const std::vector<TCase> Cases = {
      {"a.bmp", Junk, "quad.bmp", "Error Loading File", false},
      {"a.ico", Junk, "quad.ico", "Error Loading File", false},
      {"a.emf", Junk, "rich.emf", "Error Loading File", false},
      {"a.wmf", Junk, "rich.wmf", "Error Loading File", false},
      {"a.gif", Junk, "quad.gif", "Error Loading File", false},
      {"a.jpg", Junk, "quad.jpg", "Error Loading File - Not a JPEG file", false},
      {"b.jpg", "", "quad.jpg", "Error Loading File", false},
      {"c.jpg", Cut, "quad.jpg", "Error Loading File", false},
      {"a.pcx", Junk, "quad.pcx", "File Format Error", true},
      {"a.png", Junk, "quad.png", "File Format Error", true},
      {"a.tif", Junk, "quad.tif", "File Format Error", true}};
  for (const char* G : {"quad.bmp", "quad.ico", "rich.emf", "rich.wmf", "quad.gif", "quad.jpg", "quad.pcx",
                        "quad.png", "quad.tif"})
    Copy(G);
  for (const TCase& C : Cases) WriteBytes(C.Bad, C.Bytes);
  TForm1* F = OpenOn("quad.bmp");
  AllImages();
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Bad);
    Select(C.Bad);
    EXPECT_EQ(F->Panel9->Caption().rfind(C.Status, 0), 0u) << F->Panel9->Caption();
    EXPECT_FALSE(F->plLoading->Visible());
    EXPECT_EQ(Screen->Cursor(), crDefault);
    if (C.ErrorPicture) {
      ASSERT_EQ(Shown(), F->Image);
      EXPECT_EQ(ShownPixel(F->Image->Width() / 2, F->Image->Height() / 2), clRed);
    } else {
      EXPECT_EQ(Shown(), nullptr);
    }
    Select(C.Good);
    ASSERT_NE(Shown(), nullptr);
    EXPECT_EQ(F->Panel9->Caption().find("Error"), std::string::npos);
    EXPECT_EQ(F->Panel9->Caption().find("File Format"), std::string::npos);
  }
  // A file deleted after it was listed.
  Select("quad.bmp");
  fs::remove(Root / "pics" / "quad.png");
  Select("quad.png");
  EXPECT_EQ(F->Panel9->Caption(), "File Format Error");
  fs::remove(Root / "pics" / "quad.jpg");
  Select("quad.jpg");
  EXPECT_EQ(F->Panel9->Caption().rfind("Error Loading File", 0), 0u);
  EXPECT_FALSE(F->plLoading->Visible());
  EXPECT_EQ(Shown(), nullptr);
  Select("quad.gif");
  EXPECT_EQ(Shown(), F->GIF);
  // Nothing about the pictures went to a message box.
  for (const std::string& M : Messages) EXPECT_EQ(M.find("pics"), std::string::npos) << M;
}

// Every type broken three ways, {empty, its first half, text} (and a
// metafile that draws nothing): started as
// "Pixmira <file>" the window ends with the status a pick in the list
// gives, once its folder is listed, and that status says the file could not
// be read.
TEST_F(MainDisplayTest, ABrokenFileStartedOrPickedSaysSo) {
  const std::vector<std::pair<std::string, std::string>> Types = {
      {"bmp", "quad.bmp"}, {"ico", "quad.ico"}, {"emf", "rich.emf"}, {"wmf", "rich.wmf"},
      {"gif", "quad.gif"}, {"jpg", "quad.jpg"}, {"jpeg", "quad.jpeg"}, {"jpe", "quad.jpe"},
      {"pcx", "quad.pcx"}, {"png", "quad.png"}, {"tif", "quad.tif"}};
  Copy("quad.bmp", "good.bmp");
  for (const auto& [Ext, Good] : Types) {
    std::string Whole;
    {
      std::ifstream In(Data / Good, std::ios::binary);
      Whole.assign((std::istreambuf_iterator<char>(In)), {});
    }
    std::vector<std::pair<const char*, std::string>> Breaks = {
        {"empty", ""}, {"half", Whole.substr(0, Whole.size() / 2)}, {"text", "Holiday pictures, 2024\n"}};
    // A metafile can also be whole and draw nothing.
    if (Ext == "emf" || Ext == "wmf") {
      const wmfbytes::Bytes B = wmfbytes::HeaderOnlyMetafile(Ext == "emf");
      Breaks.emplace_back("header", std::string(B.begin(), B.end()));
    }
    for (const auto& [How, Bytes] : Breaks) {
      const std::string Name = std::string(How) + "." + Ext;
      SCOPED_TRACE(Name);
      WriteBytes(Name, Bytes);
      delete Window;
      Window = nullptr;
      const std::string Started = OpenOn(Name)->Panel9->Caption();
      ASSERT_FALSE(Window->StartListingPending());
      EXPECT_EQ(Window->FileBox1->GetItemFileName(Window->FileBox1->ItemIndex()), Name);
      AllImages();
      Select("good.bmp");
      Select(Name);
      EXPECT_EQ(Started, Window->Panel9->Caption());
      // What is left of a GIF's first half still decodes, and shows.
      if (Name == "half.gif")
        EXPECT_EQ(Started.rfind("40x30, ", 0), 0u) << Started;
      else
        EXPECT_TRUE(Started.starts_with("Error Loading File") || Started == "File Format Error") << Started;
      fs::remove(Root / "pics" / Name);
    }
  }
}

// The zoomed size under the zoom edit shows whole in the 24-pixel status
// bar (every pixel of its text that a roomy label shows is on screen), and
// only while a picture is: a file that cannot be read leaves no old size.
TEST_F(MainDisplayTest, TheSizeLabelShowsWholeAndOnlyForAPicture) {
  Copy("quad.jpg");
  WriteBytes("b.jpg", "not a picture");
  TForm1* F = OpenOn("quad.jpg");
  F->Zoom->SetValue(400);
  Application->ProcessMessages();
  ASSERT_EQ(F->lbZoom->Caption(), "160\r\n120");
  const auto Ink = [](const QImage& I) {
    int N = 0;
    for (int Y = 0; Y < I.height(); ++Y)
      for (int X = 0; X < I.width(); ++X) N += (I.pixel(X, Y) & 0xFFFFFF) == 0;
    return N;
  };
  TBitmap Roomy;
  Roomy.SetPixelFormat(pf24bit);
  Roomy.SetSize(F->lbZoom->Width(), 4 * F->lbZoom->Height());
  Roomy.Fill(clWhite);
  Roomy.Canvas()->Font()->Assign(F->lbZoom->Font());
  Roomy.Canvas()->Font()->SetColor(clBlack);
  Roomy.Canvas()->Brush()->SetStyle(bsClear);
  TRect R = Rect(0, 0, Roomy.Width(), Roomy.Height());
  DrawText(Roomy.Canvas(), F->lbZoom->Caption(), R, DT_CENTER | DT_WORDBREAK);
  const int Whole = Ink(Roomy.Image().convertToFormat(QImage::Format_RGB32));
  ASSERT_GT(Whole, 20);
  EXPECT_EQ(Ink(F->lbZoom->Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32)), Whole);
  Select("b.jpg");
  EXPECT_EQ(F->Panel9->Caption().rfind("Error Loading File", 0), 0u);
  EXPECT_EQ(F->lbZoom->Caption(), "");
}

TEST_F(MainDisplayTest, NavigationButtonsStepThroughTheList) {
  for (const char* N : {"quad.bmp", "quad.gif", "quad.png"}) Copy(N);
  TForm1* F = OpenOn("quad.bmp");
  EXPECT_EQ(F->FileBox1->GetItemFileName(F->FileBox1->ItemIndex()), "quad.bmp");
  AllImages();
  Select("quad.bmp");
  EXPECT_FALSE(F->btnFirst->Enabled());
  EXPECT_FALSE(F->btnPrev->Enabled());
  EXPECT_TRUE(F->btnNext->Enabled());
  F->btnNext->Click();
  EXPECT_EQ(F->FileBox1->ItemIndex(), 1);
  EXPECT_EQ(Shown(), F->GIF);
  F->btnLast->Click();
  EXPECT_EQ(F->FileBox1->ItemIndex(), 2);
  EXPECT_EQ(Shown(), F->Image);
  EXPECT_FALSE(F->btnNext->Enabled());
  EXPECT_FALSE(F->btnLast->Enabled());
  F->btnPrev->Click();
  EXPECT_EQ(Shown(), F->GIF);
  F->btnFirst->Click();
  EXPECT_EQ(F->FileBox1->ItemIndex(), 0);
  EXPECT_EQ(Shown(), F->Image);
  // The commands follow the selection; the JPEG menu only for ".jpg".
  EXPECT_TRUE(F->btnSaveAs->Enabled());
  EXPECT_TRUE(F->CopytoClipboard1->Enabled());
  EXPECT_FALSE(F->JPEGMenu->Visible());
}

// Started from inside the picture's folder, as from a shell: the picture is
// on show before the folder is read; the folder is then read once by the
// list (and once by the outline, for its sub-folders), the file selected
// there without being loaded again, and the buttons step from it. A
// command that needs the list lists the folder first.
TEST_F(MainDisplayTest, StartShowsThePictureThenListsItsFolderOnce) {
  for (const char* N : {"quad.bmp", "quad.gif", "quad.png", "quad.pcx"}) Copy(N);
  Copy("quad.png", "a.png");
  Copy("quad.png", "z.png");
  const std::string Pics = (Root / "pics").string();
  const std::string Saved = GetCurrentDir();
  ASSERT_TRUE(SetCurrentDir(Pics));
  std::vector<std::string> Reads;
  FindAllObserver = [&](const std::string& F) { Reads.push_back(ExcludeTrailingPathDelimiter(F)); };
  struct TRestore {
    std::string Dir;
    ~TRestore() {
      FindAllObserver = nullptr;
      SetCurrentDir(Dir);
    }
  } Restore{Saved};
  for (bool ByCommand : {false, true}) {
    SCOPED_TRACE(ByCommand ? "Next before the listing" : "events processed");
    Reads.clear();
    delete Window;
    Arg = "quad.png";  // relative to the folder the program starts in
    Window = new TForm1(nullptr);
    Window->AfterConstruction();
    TForm1* F = Window;
    // The picture, its path and its status, with the folder not read.
    EXPECT_TRUE(F->StartListingPending());
    EXPECT_EQ(std::count(Reads.begin(), Reads.end(), Pics), 0);
    ASSERT_EQ(Shown(), F->Image);
    TGraphic* const Picture = F->Image->Picture()->Graphic();
    EXPECT_EQ(F->Panel8->Caption(), Pics + "/quad.png");
    const std::string Status = F->Panel9->Caption();
    EXPECT_EQ(Status.rfind("40x30, ", 0), 0u) << Status;
    for (TToolbarButton* B : {F->btnFirst, F->btnPrev, F->btnNext, F->btnLast}) EXPECT_FALSE(B->Enabled());
    if (ByCommand) {
      // Next waits for the listing, then steps from the file on show.
      F->btnNext->Click();
      EXPECT_FALSE(F->StartListingPending());
      EXPECT_EQ(F->FileBox1->GetItemFileName(F->FileBox1->ItemIndex()), "z.png");
      EXPECT_EQ(std::count(Reads.begin(), Reads.end(), Pics), 2);
      continue;
    }
    F->Show();
    for (int I = 0; I < 500 && F->StartListingPending(); ++I) Application->ProcessMessages();
    ASSERT_FALSE(F->StartListingPending());
    EXPECT_EQ(std::count(Reads.begin(), Reads.end(), Pics), 2);
    EXPECT_EQ(F->DirBox->Selected()->FullPath(), Pics);
    EXPECT_EQ(F->FilterBox->ItemIndex(), 7);  // PNG
    ASSERT_EQ(F->FileBox1->Items()->Count(), 3);
    EXPECT_EQ(F->FileBox1->GetItemFileName(F->FileBox1->ItemIndex()), "quad.png");
    EXPECT_EQ(F->Image->Picture()->Graphic(), Picture);  // not loaded again
    EXPECT_EQ(F->Panel8->Caption(), Pics + "/quad.png");
    EXPECT_EQ(F->Panel9->Caption(), Status);
    EXPECT_TRUE(F->btnPrev->Enabled());
    EXPECT_TRUE(F->btnNext->Enabled());
    EXPECT_TRUE(F->btnSaveAs->Enabled());
    F->btnFirst->Click();
    EXPECT_EQ(F->FileBox1->GetItemFileName(F->FileBox1->ItemIndex()), "a.png");
    EXPECT_NE(F->Image->Picture()->Graphic(), Picture);
    EXPECT_FALSE(F->btnPrev->Enabled());
    F->btnLast->Click();
    EXPECT_EQ(F->FileBox1->GetItemFileName(F->FileBox1->ItemIndex()), "z.png");
    EXPECT_FALSE(F->btnNext->Enabled());
    EXPECT_EQ(std::count(Reads.begin(), Reads.end(), Pics), 2);
  }
}

// A file the list does not show (a hidden one) stays on show after the
// listing, with no selection; a file that does not exist shows nothing.
TEST_F(MainDisplayTest, StartWithAFileTheListDoesNotShow) {
  Copy("quad.png");
  Copy("quad.png", ".hidden.png");
  Window = NewMainWindow();
  delete Window;
  Arg = (Root / "pics" / ".hidden.png").string();
  Window = NewMainWindow();
  EXPECT_EQ(Shown(), Window->Image);
  EXPECT_EQ(Window->FileBox1->ItemIndex(), -1);
  EXPECT_EQ(Window->FileBox1->Items()->Count(), 1);
  EXPECT_EQ(Window->Panel9->Caption(), "1 Images");
  delete Window;
  Arg = (Root / "pics" / "gone.png").string();
  Window = NewMainWindow();
  EXPECT_EQ(Shown(), nullptr);
  EXPECT_EQ(Window->FileBox1->ItemIndex(), -1);
  EXPECT_EQ(Window->FileBox1->Items()->Count(), 1);
}

TEST_F(MainDisplayTest, OneFileDisablesAllFourButtonsAndTheJPEGMenuIsForJpgOnly) {
  Copy("quad.jpeg");
  TForm1* F = OpenOn("quad.jpeg");
  for (TToolbarButton* B : {F->btnFirst, F->btnPrev, F->btnNext, F->btnLast}) EXPECT_FALSE(B->Enabled());
  EXPECT_EQ(Shown(), F->JPEG);
  EXPECT_FALSE(F->JPEGMenu->Visible());
  delete Window;
  Window = nullptr;
  Copy("quad.jpg");
  F = OpenOn("quad.jpg");
  EXPECT_TRUE(F->JPEGMenu->Visible());
}

// Going from one photo to the next holds one picture at a time: the last
// one is let go before the next is decoded, whose pixels then take its
// memory instead of fresh memory as large again. Two photos of 2000 x 1500
// (12 MB of pixels each), made by cjpeg.
TEST_F(MainDisplayTest, TheNextPhotoTakesTheMemoryOfTheLast) {
  if (!fs::exists("/usr/bin/cjpeg")) GTEST_SKIP() << "cjpeg is not installed";
  const int W = 4000, H = 3000;
  for (const auto& [Name, Colour] : {std::pair{"first.jpg", 0xC03020}, std::pair{"second.jpg", 0x2040C0}}) {
    const fs::path Ppm = Root / "photo.ppm";
    {
      std::ofstream P(Ppm, std::ios::binary);
      P << "P6\n" << W << " " << H << "\n255\n";
      std::string Row(std::size_t(W) * 3, '\0');
      for (int Y = 0; Y < H; ++Y) {
        for (int X = 0; X < W; ++X) {
          // The colour with a grain, so that it is a photo's worth of work.
          const int G = (X * 7 + Y * 13) % 17 - 8;
          Row[3 * X] = char(std::clamp((Colour >> 16) + G, 0, 255));
          Row[3 * X + 1] = char(std::clamp((Colour >> 8 & 0xFF) + G, 0, 255));
          Row[3 * X + 2] = char(std::clamp((Colour & 0xFF) + G, 0, 255));
        }
        P << Row;
      }
    }
    const std::string Cmd = "/usr/bin/cjpeg -quality 85 '" + Ppm.string() + "' > '" + (Root / "pics" / Name).string() + "'";
    ASSERT_EQ(std::system(Cmd.c_str()), 0);
  }
  TForm1* F = OpenOn("first.jpg");
  ASSERT_EQ(Shown(), F->JPEG);
  const std::int64_t Growth = PeakResidentGrowthDuring([&] { Select("second.jpg"); });
  if (Growth < 0) GTEST_SKIP() << "the kernel's high-water mark cannot be reset here";
  ASSERT_EQ(Shown(), F->JPEG);
  EXPECT_TRUE(Near(ShownPixel(20, 20), TColor(0xC04020), 24)) << Hex(ShownPixel(20, 20));
  // Held twice, memory would have grown by a whole picture.
  EXPECT_LT(Growth, std::int64_t(W) * H * 4 / 2) << "resident memory grew by " << Growth / 1048576 << " MB";
}

TEST_F(MainDisplayTest, JPEGProgressFillsTheLoadingPanel) {
  Copy("quad.jpg");
  TForm1* F = OpenOn("quad.jpg");
  F->ShowLoadingPanel(true);
  EXPECT_TRUE(F->plLoading->Visible());
  EXPECT_EQ(F->plLoadingInfo->Caption(), "Reading image...");
  EXPECT_EQ(F->plLoading->Left(), (F->Width() - F->plLoading->Width()) / 2);
  for (int I = 0; I < 12; ++I) F->JPEGProgress(F->JPEG);
  EXPECT_EQ(F->ProgBar->Position(), 100);
  F->SpeedButton1Click(F);
  EXPECT_FALSE(F->plLoading->Visible());
  EXPECT_EQ(F->ProgBar->Position(), 0);
}

TEST_F(MainDisplayTest, BackgroundColourAndReductionToggles) {
  TForm1* F = OpenOn("none.bmp");
  DialogServices().ChooseColor = [](TColor& Color, std::vector<TColor>&) {
    Color = clTeal;
    return true;
  };
  F->Background1->Click();
  EXPECT_EQ(F->ScrollBox->Color(), clTeal);
  EXPECT_TRUE(F->Dithering1->Checked());
  F->Dithering1->Click();
  EXPECT_FALSE(F->Dithering1->Checked());
  F->RGBWeighting1->Click();
  EXPECT_FALSE(F->RGBWeighting1->Checked());
}

// Every panel and splitter where the window definition puts it, at the
// default size and after resizing.
TEST_F(MainDisplayTest, Geometry) {
  TForm1* F = OpenOn("none.bmp");
  for (TPoint Size : {TPoint(F->Width(), F->Height()), TPoint(900, 700), TPoint(420, 300)}) {
    SCOPED_TRACE(std::to_string(Size.X) + " x " + std::to_string(Size.Y));
    F->SetBounds(10, 10, Size.X, Size.Y);
    const int CW = F->ClientWidth(), CH = F->ClientHeight();
    const int Top = F->DockTop->Height(), Bottom = CH - F->DockBottom->Height();
    // Left to right: the folder side, its splitter, the picture side.
    // (The left dock holds no bar at the default tool-bar position: it is a
    // thin strip at the window's edge.)
    EXPECT_EQ(F->DockLeft->Left(), 0);
    EXPECT_EQ(F->Panel1->Left(), F->DockLeft->Width());
    EXPECT_EQ(F->Panel1->Width(), F->WDir());
    EXPECT_EQ(F->Panel2->Left(), F->Panel1->Left() + F->Panel1->Width());
    EXPECT_EQ(F->Panel2->Width(), 1);
    EXPECT_EQ(F->Panel3->Left(), F->Panel2->Left() + 1);
    EXPECT_EQ(F->Panel3->Left() + F->Panel3->Width(), CW - F->DockRight->Width());
    for (TControl* C : {static_cast<TControl*>(F->Panel1), static_cast<TControl*>(F->Panel2),
                        static_cast<TControl*>(F->Panel3)}) {
      EXPECT_EQ(C->Top(), Top) << C->Name();
      EXPECT_EQ(C->Top() + C->Height(), Bottom) << C->Name();
    }
    // Top to bottom on the folder side: drive and outline, splitter, files
    // and the filter box at the bottom.
    EXPECT_EQ(F->Panel4->Top(), 0);
    EXPECT_EQ(F->Panel4->Height(), std::min(F->Height() * F->HDir() / 100,
                                            F->Panel1->ClientHeight() - 1 - F->FilterBox->Height() -
                                                TForm1::MinFileListHeight));
    EXPECT_EQ(F->Panel5->Top(), F->Panel4->Top() + F->Panel4->Height());
    EXPECT_EQ(F->Panel5->Height(), 1);
    EXPECT_EQ(F->Panel6->Top(), F->Panel5->Top() + 1);
    EXPECT_EQ(F->Panel6->Top() + F->Panel6->Height(), F->Panel1->ClientHeight());
    EXPECT_EQ(F->DriveBox->Top(), 0);
    EXPECT_EQ(F->DirBox->Top(), F->DriveBox->Height());
    EXPECT_EQ(F->DirBox->Top() + F->DirBox->Height(), F->Panel4->ClientHeight());
    EXPECT_EQ(F->FilterBox->Top() + F->FilterBox->Height(), F->Panel6->ClientHeight());
    EXPECT_EQ(F->FileBox1->Top() + F->FileBox1->Height(), F->FilterBox->Top());
    EXPECT_GE(F->FileBox1->Height(), TForm1::MinFileListHeight);
    // The picture side: path on top, status at the bottom, pictures between.
    EXPECT_EQ(F->Panel8->Top(), 0);
    EXPECT_EQ(F->Panel8->Height(), 24);
    EXPECT_EQ(F->Panel9->Height(), 24);
    EXPECT_EQ(F->Panel9->Top() + 24, F->Panel3->ClientHeight());
    EXPECT_EQ(F->ScrollBox->Top(), 24);
    EXPECT_EQ(F->ScrollBox->Top() + F->ScrollBox->Height(), F->Panel9->Top());
    EXPECT_EQ(F->ScrollBox->Width(), F->Panel3->ClientWidth());
    // The zoom edit and its size label at the right of the status line.
    EXPECT_GE(F->Zoom->Left() + F->Zoom->Width(), F->Panel9->Width() - 2);
    EXPECT_EQ(F->lbZoom->Left() + F->lbZoom->Width(), F->Zoom->Left());
  }
  // The splitters can be dragged.
  F->SetBounds(10, 10, 800, 600);
  F->Panel2MouseMove(F->Panel2, ssLeft, 40, 0);
  EXPECT_EQ(F->Panel1->Width(), F->WDir());
  EXPECT_EQ(F->Panel2->Left(), F->Panel1->Left() + F->Panel1->Width());
  const int Before = F->Panel4->Height();
  F->Panel5MouseMove(F->Panel5, ssLeft, 0, 60);
  EXPECT_GT(F->Panel4->Height(), Before);
  EXPECT_EQ(F->Panel5->Top(), F->Panel4->Height());
  // However far it is dragged, the file list and the filter keep room.
  F->Panel5MouseMove(F->Panel5, ssLeft, 0, 5000);
  EXPECT_GE(F->FileBox1->Height(), TForm1::MinFileListHeight);
  EXPECT_GT(F->FilterBox->Height(), 0);
  EXPECT_EQ(F->FilterBox->Top() + F->FilterBox->Height(), F->Panel6->ClientHeight());
}

TEST(PlaceImage, ZoomedSidesInIntegersRoundHalvesToEven) {
  struct TCase {
    int Zoom, Side, Expected;
  };
  for (const TCase& C : {TCase{50, 101, 50}, TCase{50, 51, 26}, TCase{100, 37, 37}, TCase{400, 37, 148},
                         TCase{1, 49, 1}, TCase{1, 50, 1}, TCase{1, 99, 1}, TCase{1, 150, 2}, TCase{1, 250, 2},
                         TCase{1, 350, 4}, TCase{3, 50, 2}, TCase{7, 50, 4}, TCase{25, 30, 8}, TCase{25, 10, 2},
                         TCase{35, 10, 4}, TCase{15, 10, 2}, TCase{5, 10, 1}, TCase{0, 10, 0}, TCase{50, 0, 0},
                         TCase{400, 30000, 120000}}) {
    EXPECT_EQ(ZoomedSide(C.Zoom, C.Side), C.Expected) << C.Zoom << " % of " << C.Side;
  }
  // Every zoom and side up to 2000: the nearest integer to Zoom x Side / 100,
  // the even one on a tie, never 0.
  for (int Z = 1; Z <= 400; ++Z)
    for (int S = 1; S <= 2000; ++S) {
      const std::int64_t W = ZoomedSide(Z, S), P = std::int64_t(Z) * S;
      const std::int64_t Off = W * 100 - P;
      if (W == 1 && P <= 50) continue;
      ASSERT_LE(std::abs(Off), 50) << Z << " " << S;
      if (std::abs(Off) == 50) {
        ASSERT_EQ(W % 2, 0) << Z << " " << S;
      }
    }
  EXPECT_EQ(PlaceOffset(100, 40), 30);
  EXPECT_EQ(PlaceOffset(100, 41), 29);
  EXPECT_EQ(PlaceOffset(100, 100), 0);
  EXPECT_EQ(PlaceOffset(100, 160), 0);
}

TEST(BitmapTools, ScaleAndReduce) {
  // The pixel image library with its BMP reader and writer, as the window starts it.
  InitDll(nullptr);
  TBitmap B;
  B.SetSize(101, 51);
  B.Canvas()->Brush()->SetColor(clRed);
  B.Canvas()->FillRect(TRect(0, 0, 101, 51));
  TBitmap Copy;
  Copy.Assign(&B);
  EXPECT_TRUE(ScaleBitmap(&B, 1.0));
  EXPECT_EQ(B.Width(), 101);
  EXPECT_TRUE(ScaleBitmap(&B, 0.5));
  EXPECT_EQ(B.Width(), 50);
  EXPECT_EQ(B.Height(), 26);
  EXPECT_EQ(B.Canvas()->Pixels(25, 13), clRed);
  // Past the memory cap the bitmap stays as it was, the reason is given and
  // the cursor comes back.
  Screen->SetCursor(crDefault);
  std::string Error;
  EXPECT_FALSE(ScaleBitmap(&B, 4000.0, &Error));
  EXPECT_FALSE(Error.empty());
  EXPECT_EQ(B.Width(), 50);
  EXPECT_EQ(B.Height(), 26);
  EXPECT_EQ(Screen->Cursor(), crDefault);
  EXPECT_TRUE(ScaleBitmap(&Copy, 0.01));
  EXPECT_EQ(Copy.Width(), 1);
  EXPECT_EQ(Copy.Height(), 1);

  TBitmap Rich;
  Rich.SetSize(64, 64);
  for (int Y = 0; Y < 64; ++Y)
    for (int X = 0; X < 64; ++X) Rich.Canvas()->SetPixels(X, Y, RGB(X * 4, Y * 4, (X + Y) * 2));
  ReduceBitmapColors(&Rich, true, true);
  EXPECT_EQ(Rich.PixelFormat(), pf8bit);
  EXPECT_LE(Rich.PaletteEntries().size(), 256u);
  EXPECT_EQ(Rich.Width(), 64);
  EXPECT_EQ(Screen->Cursor(), crDefault);
}

}  // namespace

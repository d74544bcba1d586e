/*
 * Tests the viewer's main window: a file on the command line picks the folder, filter and
 * selection; closing writes the settings file in a fixed key order, and the next start reads it
 * back, clamping bad values; splitters keep panels in bounds while the stored sizes survive a
 * shrink; off-screen bounds move onto the work area; toolbar docks and the main menu switch. Each
 * test gets its window from Open, and TearDown deletes it. Tests that open twice must delete and
 * null Window in between, or TearDown would delete it a second time.
 */
#include "viewer/Main.h"
#include "tests/viewer/ViewerSandbox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>



namespace {

namespace fs = std::filesystem;

// A window over a private registry, configuration folder and picture
// folder; message boxes are recorded and answered OK.
class MainWindowTest : public ::testing::Test, protected TViewerSandbox {
 protected:
  MainWindowTest() : TViewerSandbox("pixmira-main-") {}
  void SetUp() override {
    // Three pictures and one text file, plus an empty subfolder. The "All Images" filter lists
    // only the three pictures, and the upper-case JPG still matches the JPEG filter.
    fs::create_directories(Root / "pics" / "sub");
    for (const char* N : {"one.gif", "Two.JPG", "three.bmp", "notes.txt"})
      std::ofstream((Root / "pics" / N).string()) << std::string(3000, 'x');
  }
  void TearDown() override { delete Window; }
  TForm1* Open() {
    Window = NewMainWindow();
    return Window;
  }
  // The query handler is called directly, so the window stays alive afterwards. CanClose starts
  // false, so true means the handler allowed the close.
  bool Close() {
    bool CanClose = false;
    Window->FormCloseQuery(Window, CanClose);
    return CanClose;
  }
  fs::path Cfg() const { return Root / "config" / "Tarnwick" / "Pixmira.cfg"; }
  // A missing file gives an empty vector, because the read loop never runs.
  std::vector<std::string> CfgLines() const {
    std::vector<std::string> L;
    std::ifstream In(Cfg().string());
    for (std::string S; std::getline(In, S);) L.push_back(S);
    return L;
  }
  void WriteCfg(const std::vector<std::string>& Lines) {
    fs::create_directories(Cfg().parent_path());
    std::ofstream Out(Cfg().string());
    for (const std::string& L : Lines) Out << L << "\n";
  }
  TForm1* Window = nullptr;
};

TEST_F(MainWindowTest, CommandLineFileOpensItsFolderAndFilter) {
  // An absolute path to the JPG. Folder, filter and selection all follow from it, and the toolbar
  // and custom colours take their defaults.
  Arg = (Root / "pics" / "Two.JPG").string();
  TForm1* F = Open();
  EXPECT_EQ(F->Caption(), "Pixmira");
  EXPECT_EQ(F->DirBox->Directory(), (Root / "pics").string());
  EXPECT_EQ(F->FileBox1->Directory(), (Root / "pics").string());
  EXPECT_EQ(F->FilterBox->ItemIndex(), 4);  // JPEG
  ASSERT_EQ(F->FileBox1->Items()->Count(), 1);
  EXPECT_EQ(F->FileBox1->ItemIndex(), 0);
  EXPECT_EQ(F->FileBox1->FileName(), (Root / "pics" / "Two.JPG").string());
  EXPECT_EQ(F->Panel8->Caption(), (Root / "pics" / "Two.JPG").string());
  EXPECT_EQ(F->ToolbarPosition(), 1);
  EXPECT_EQ(F->DriveBox->Drive(), MountPointOf(Root.string()));
  EXPECT_EQ(F->ColorDialog1->CustomColors()->Strings(0), "ColorA=8000000F");
  EXPECT_EQ(F->ColorDialog1->CustomColors()->Strings(1), "ColorB=80000010");
}

TEST_F(MainWindowTest, RelativeCommandLinePathAndMissingFolder) {
  const std::string Here = GetCurrentDir();
  // The relative argument resolves against the current folder at creation, so the folder is
  // restored right after Open to keep other tests unaffected.
  ASSERT_TRUE(SetCurrentDir((Root / "pics").string()));
  Arg = "three.bmp";
  TForm1* F = Open();
  SetCurrentDir(Here);
  EXPECT_EQ(F->FileBox1->FileName(), (Root / "pics" / "three.bmp").string());
  // Index 0 is the filter the .bmp file selects.
  EXPECT_EQ(F->FilterBox->ItemIndex(), 0);
  delete Window;
  Window = nullptr;

  // A folder that is gone: the program starts in a folder that exists.
  Arg = (Root / "gone" / "x.gif").string();
  F = Open();
  EXPECT_TRUE(DirectoryExists(F->DirBox->Directory()));
  // No file is selected in the substitute folder.
  EXPECT_EQ(F->FileBox1->ItemIndex(), -1);
}

TEST_F(MainWindowTest, CloseWritesSettingsInOrderAndTheNextStartRestoresThem) {
  TForm1* F = Open();
  // Toggling the main menu off below is what writes MAINMENU=0.
  EXPECT_EQ(F->FilterBox->ItemIndex(), 9);  // "All Images" without a file
  F->DirBox->SetDirectory((Root / "pics").string());
  F->SetBounds(40, 50, 640, 480);
  F->SetDirPanelWidth(200);
  F->SetDirTreeHeight(55);
  F->SetToolbarPosition(3);
  F->ShowMainClick(F);
  EXPECT_TRUE(Close());
  // All thirteen keys in this exact order. The window is normal, so the bounds keys are written.
  EXPECT_EQ(CfgLines(),
            (std::vector<std::string>{"WINDOWSTATE=0", "LEFT=40", "TOP=50", "WIDTH=640", "HEIGHT=480",
                                      "WDIR=200", "HDIR=55", "ORIENT=3", "MAINMENU=0",
                                      "FILTERINDEX=9", "LASTPATH=" + (Root / "pics").string(),
                                      "SHOWTIPS=TRUE", "TIPINDEX=0"}));
  delete Window;
  Window = nullptr;

  F = Open();
  EXPECT_EQ(F->Left(), 40);
  EXPECT_EQ(F->Width(), 640);
  EXPECT_EQ(F->WDir(), 200);
  EXPECT_EQ(F->HDir(), 55);
  EXPECT_EQ(F->DirBox->Directory(), (Root / "pics").string());
  // one.gif, Two.JPG and three.bmp: the text file and the subfolder are not listed.
  EXPECT_EQ(F->FileBox1->Items()->Count(), 3);
  EXPECT_FALSE(F->ShowMain->Checked());
  EXPECT_EQ(F->Menu(), nullptr);
  // Orient and FilterIndex hold only until the end of creation.
  EXPECT_EQ(F->ToolbarPosition(), 1);
  EXPECT_TRUE(F->Top1->Checked());
  EXPECT_EQ(F->FilterBox->ItemIndex(), 9);
}

TEST_F(MainWindowTest, ReadTable) {
  // Lower- and mixed-case keys are still read. Negative, oversized, non-numeric and
  // vanished-folder values each fall back or are clamped.
  WriteCfg({"windowstate=2", "width=900", "wdir=-50", "HDIR=400", "LastPath=" + (Root / "gone").string(),
            "ShowTips=false", "TipIndex=x"});
  TForm1* F = Open();
  EXPECT_EQ(F->WindowState(), wsMaximized);
  // When the window starts maximised, the width is not taken from the file.
  EXPECT_NE(F->Width(), 900);
  EXPECT_EQ(F->WDir(), MinDirPanel);
  // As high as leaves the file list and the filter box their room.
  EXPECT_LE(F->HDir(), MaxDirTreePercent);
  EXPECT_GT(F->HDir(), 40);
  EXPECT_LE(F->Panel4->Height() + F->Panel5->Height() + F->FilterBox->Height() + TForm1::MinFileListHeight,
            F->Panel1->ClientHeight());
  EXPECT_FALSE(F->ShowTips());
  EXPECT_EQ(F->TipIndex(), 0);
  EXPECT_TRUE(DirectoryExists(F->DirBox->Directory()));
  EXPECT_TRUE(Close());
  const std::vector<std::string> L = CfgLines();
  // With the window maximised, WDIR follows WINDOWSTATE directly, so no bounds keys are written.
  // The rfind check is a starts-with test.
  ASSERT_GE(L.size(), 2u);
  EXPECT_EQ(L[0], "WINDOWSTATE=2");
  EXPECT_EQ(L[1].rfind("WDIR=", 0), 0u);
}

TEST_F(MainWindowTest, FailedWriteIsReportedAndTheWindowCloses) {
  TForm1* F = Open();
  // A file where the settings folder should be.
  fs::remove_all(Root / "config" / "Tarnwick");
  std::ofstream((Root / "config" / "Tarnwick").string()) << "x";
  EXPECT_TRUE(Close());
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_NE(Messages[0].find("Pixmira.cfg"), std::string::npos);
  (void)F;
}

TEST_F(MainWindowTest, SplittersKeepPanelsInBounds) {
  TForm1* F = Open();
  F->SetBounds(0, 0, 600, 400);
  // Drags far past either edge clamp the width to MinDirPanel at the left and to ClientWidth minus
  // MinDirPanel at the right.
  F->Panel2MouseMove(F->Panel2, ssLeft, 5000, 0);
  EXPECT_EQ(F->WDir(), F->ClientWidth() - MinDirPanel);
  F->Panel2MouseMove(F->Panel2, ssLeft, -5000, 0);
  EXPECT_EQ(F->WDir(), MinDirPanel);
  EXPECT_EQ(F->Panel1->Width(), MinDirPanel);
  F->Panel5MouseMove(F->Panel5, ssLeft, 0, -5000);
  EXPECT_EQ(F->HDir(), MinDirTreePercent);
  // Halves go to the even neighbour: (Y + Panel4 height) / 400 = 50.5 % -> 50.
  F->SetDirTreeHeight(40);
  // Y is chosen so that Y plus the current Panel4 height is 202.
  F->Panel5MouseMove(F->Panel5, ssLeft, 0, 202 - F->Panel4->Height());
  EXPECT_EQ(F->HDir(), 50);
  // 50 % of the form height of 400 gives 200, so the height follows from the form's height, not
  // its client height.
  EXPECT_EQ(F->Panel4->Height(), 200);
}

// The folder panel's width the user set survives a window too narrow to
// show it and a maximised start (read while the window still had its design
// size): the panel shows what fits, the settings keep the width.
TEST_F(MainWindowTest, TheFolderPanelWidthSurvivesAShrinkAndAMaximisedStart) {
  // Returns the saved WDIR value, or "none" when the key is absent, so a missing key fails the
  // comparison visibly.
  const auto SavedWDir = [&] {
    for (const std::string& L : CfgLines())
      if (L.rfind("WDIR=", 0) == 0) return L.substr(5);
    return std::string("none");
  };
  WriteCfg({"WINDOWSTATE=0", "LEFT=0", "TOP=0", "WIDTH=700", "HEIGHT=500", "WDIR=300"});
  TForm1* F = Open();
  EXPECT_EQ(F->WDir(), 300);
  EXPECT_EQ(F->Panel1->Width(), 300);
  F->SetBounds(0, 0, 250, 400);
  // At 250 wide, the panel shows only what fits, yet WDir keeps 300.
  EXPECT_EQ(F->Panel1->Width(), F->ClientWidth() - MinDirPanel);
  // A pointer resting on the splitter changes nothing.
  F->Panel2MouseMove(F->Panel2, 0, 0, 3);
  EXPECT_EQ(F->WDir(), 300);
  F->SetBounds(0, 0, 700, 500);
  EXPECT_EQ(F->Panel1->Width(), 300);
  // Closing while narrow must still save the stored 300, not the shown width.
  F->SetBounds(0, 0, 250, 400);
  EXPECT_TRUE(Close());
  EXPECT_EQ(SavedWDir(), "300");
  delete Window;
  Window = nullptr;

  // Maximised at start, so WDIR is read while the form still has its design size. The panel is
  // only limited once it is shown.
  WriteCfg({"WINDOWSTATE=2", "WDIR=700"});
  F = Open();
  F->Show();
  EXPECT_EQ(F->WDir(), 700);
  EXPECT_EQ(F->Panel1->Width(), std::min(700, F->ClientWidth() - MinDirPanel));
  EXPECT_TRUE(Close());
  EXPECT_EQ(SavedWDir(), "700");
  // A drag in a narrow window sets the width it shows.
  F->SetWindowState(wsNormal);
  F->SetBounds(0, 0, 300, 400);
  const int Shown = F->Panel1->Width();
  F->Panel2MouseMove(F->Panel2, ssLeft, -10, 0);
  // The drag starts from the width shown, not from the stored 700.
  EXPECT_EQ(F->WDir(), Shown - 10);
  EXPECT_EQ(F->Panel1->Width(), Shown - 10);
}

// The same for the folder outline's share of the window's height.
TEST_F(MainWindowTest, TheFolderOutlineHeightSurvivesAShrink) {
  const auto SavedHDir = [&] {
    for (const std::string& L : CfgLines())
      if (L.rfind("HDIR=", 0) == 0) return L.substr(5);
    return std::string("none");
  };
  WriteCfg({"WINDOWSTATE=0", "LEFT=0", "TOP=0", "WIDTH=700", "HEIGHT=700", "HDIR=60"});
  TForm1* F = Open();
  EXPECT_EQ(F->HDir(), 60);
  const int Tall = F->Panel4->Height();
  F->SetBounds(0, 0, 700, 220);
  // The limit is 60 % of 220, that is 132 pixels.
  EXPECT_LT(F->Panel4->Height(), F->Height() * 60 / 100) << "a short window shows less of it";
  // A pointer resting on the splitter changes nothing.
  F->Panel5MouseMove(F->Panel5, 0, 3, 0);
  EXPECT_EQ(F->HDir(), 60);
  F->SetBounds(0, 0, 700, 700);
  EXPECT_EQ(F->Panel4->Height(), Tall);
  F->SetBounds(0, 0, 700, 220);
  EXPECT_TRUE(Close());
  EXPECT_EQ(SavedHDir(), "60");
  // A drag in a short window sets the height it shows.
  F->SetBounds(0, 0, 700, 220);
  const int Shown = F->Panel4->Height();
  F->Panel5MouseMove(F->Panel5, ssLeft, 0, -10);
  // The new height is HDir percent of the form height, using integer division.
  EXPECT_EQ(F->Panel4->Height(), F->HDir() * F->Height() / 100);
  EXPECT_LT(F->Panel4->Height(), Shown);
}

// Bounds kept from a screen that is gone open the window on the screen
// there is.
TEST_F(MainWindowTest, AWindowRestoredOffScreenKeepsItsTitleBarOnTheScreen) {
  // These bounds lie beyond the work area.
  WriteCfg({"WINDOWSTATE=0", "LEFT=3500", "TOP=2600", "WIDTH=640", "HEIGHT=480"});
  TForm1* F = Open();
  const TRect Work = Screen->WorkAreaRect();
  EXPECT_GE(F->Left(), Work.Left);
  EXPECT_LE(F->Left() + F->Width(), Work.Right);
  EXPECT_GE(F->Top(), Work.Top);
  EXPECT_LE(F->Top() + F->Height(), Work.Bottom);
  // The width shrinks only when the work area is narrower than 640.
  EXPECT_EQ(F->Width(), std::min(640, Work.Width()));
}

TEST_F(MainWindowTest, ToolbarPositionsAndMainMenu) {
  TForm1* F = Open();
  struct {
    Byte Code;
    TBarDock* Dock;
    TMenuItem* Item;
  } Cases[] = {{4, F->DockRight, F->Right1}, {2, F->DockBottom, F->Bottom1},
               {3, F->DockLeft, F->Left1},   {1, F->DockTop, F->Top1}};
  for (auto& C : Cases) {
    F->SetToolbarPosition(C.Code);
    EXPECT_EQ(F->CmdToolbar->Parent(), C.Dock);
    EXPECT_TRUE(F->CmdToolbar->Visible());
    EXPECT_TRUE(C.Item->Checked());
  }
  // Hiding the toolbar checks None2 and clears the dock items.
  F->None1Click(F);
  EXPECT_FALSE(F->CmdToolbar->Visible());
  EXPECT_TRUE(F->None2->Checked());
  EXPECT_FALSE(F->Top1->Checked());

  EXPECT_EQ(F->Menu(), F->MainMenu1);
  // ShowMainClick toggles Menu between MainMenu1 and none, and ShowMain2 follows its state.
  F->ShowMainClick(F);
  EXPECT_EQ(F->Menu(), nullptr);
  EXPECT_FALSE(F->ShowMain2->Checked());
  F->ShowMainClick(F);
  EXPECT_EQ(F->Menu(), F->MainMenu1);
  EXPECT_EQ(F->ShowMain->ShortCut(), ShortCut(VK_F1, ssCtrl));
  EXPECT_EQ(F->SlideShow1->ShortCut(), ShortCut('S', ssCtrl));
  EXPECT_EQ(F->QuickTour1->ShortCut(), ShortCut(VK_F1, 0));
}

}  // namespace

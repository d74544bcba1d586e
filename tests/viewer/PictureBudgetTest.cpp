// Files made to be costly (written by tests/data/budget/make_crafted.py):
// each is refused, or shown within the picture budget, in under 2 s, by the
// viewer's shared loader and by the thumbnail reader (its cell drawn as the
// sheet draws it). Memory is the resident memory the process gains, which
// holds under the address sanitizer too (its shadow is inside the margin).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>

#include <time.h>
#include <unistd.h>

#include <QWidget>

#include "graphics/GIFImage.h"
#include "platform/core/Services.h"
#include "platform/core/SysUtils.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Forms.h"
#include "support/XDrive.h"
#include "support/XSession.h"
#include "tests/support/PeakHeap.h"
#include "tests/viewer/ViewerSandbox.h"
#include "viewer/FormTips.h"
#include "viewer/Main.h"
#include "viewer/ImageLoad.h"
#include "viewer/ThumbRead.h"
#include "viewer/Thumbnail.h"

namespace {

namespace fs = std::filesystem;

// What a road may hold besides the picture budget: the sanitizer's shadow
// and the program's own working memory.
constexpr std::int64_t Margin = std::int64_t(512) << 20;
// What a road that refuses a file may hold: the file and what reading its
// header takes, nothing of the picture it declares.
constexpr std::int64_t RefusedBound = std::int64_t(64) << 20;
// What the main window takes to show a sheet beside reading its pictures:
// the sheet's bitmap, its cells, the painting.
constexpr std::int64_t SheetWindowBound = std::int64_t(160) << 20;
// The time is the test thread's own processor time, which other work on a
// busy machine does not lengthen.
constexpr double Seconds = 2.0;

double ThreadSeconds() {
  timespec T{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &T);
  return double(T.tv_sec) + double(T.tv_nsec) / 1e9;
}

// The player: the picture shown in an image control at its own size in a
// window, as the viewer shows it, and painted.
enum class TRoad { Loader, Thumbnail, Player };

struct TCrafted {
  const char* Name;
  // Within the budget on that road: shown; otherwise refused. A thumbnail
  // may be decoded at a reduced size where the loader needs the whole one.
  bool ShownByLoader, ShownInThumbnail;
  // What a refusal may hold besides RefusedBound: a file refused for the
  // work of its scans holds the coefficients that libjpeg fills while it
  // reads them (within the budget), and never the picture.
  int RefusedMB = 0;
  bool Shown(TRoad Road) const { return Road == TRoad::Thumbnail ? ShownInThumbnail : ShownByLoader; }
};

const TCrafted Crafted[] = {
    {"screen12000.gif", false, false},       {"picture12000.gif", false, false},
    {"picture10900.gif", true, true},        {"frames16x8000.gif", false, false},
    {"frames60x4000.gif", false, false},     {"progressive30000.jpg", false, false},
    {"progressive65500.jpg", false, false},  {"progressive12300.jpg", false, false},
    {"progressive8000.jpg", true, true},     {"coefficients14000.jpg", false, false},
    {"scans10000.jpg", false, false},        {"scans200x4096.jpg", false, false, 32},
    {"scans500x10500.jpg", false, false, 220},
    {"scans500x22000.jpg", false, false},    {"rle14000.bmp", true, true},
    {"grey10000.png", true, true},
};

void PrintTo(const TCrafted& C, std::ostream* Out) { *Out << C.Name; }
const char* RoadName(TRoad Road) {
  return Road == TRoad::Loader ? "Loader" : Road == TRoad::Thumbnail ? "Thumbnail" : "Player";
}

void PrintTo(TRoad Road, std::ostream* Out) { *Out << RoadName(Road); }

// The crafted file Name, written for this test into a folder of its own.
class TCraftedFolder {
 public:
  TCraftedFolder() {
    char Template[] = "/tmp/pixmira-budget-XXXXXX";
    Dir = ::mkdtemp(Template);
  }
  ~TCraftedFolder() { fs::remove_all(Dir); }
  std::string Make(const std::string& Name) {
    const std::string Script = std::string(PIXMIRA_TEST_DATA) + "/budget/make_crafted.py";
    const std::string Command = "/usr/bin/python3 " + Script + " " + Dir.string() + " " + Name;
    EXPECT_EQ(std::system(Command.c_str()), 0) << Command;
    return (Dir / Name).string();
  }
  fs::path Dir;
};

// Shows the picture of Path in an image control sized to it, in a window
// of 1024 x 768, and paints what shows; true when a picture was painted.
bool Play(const std::string& Path) {
  TForm Window(nullptr);
  Window.SetBounds(0, 0, 1024, 768);
  auto* Box = new TScrollBox(&Window);
  Box->SetParent(&Window);
  Box->SetAlign(alClient);
  auto* Image = new TImage(&Window);
  Image->SetParent(Box);
  Image->SetAutoSize(true);
  try {
    if (LoadImageFile(Path, GetImageTypeIndex(Path), Image->Picture(), 24) != TImageLoadResult::Loaded)
      return false;
  } catch (const Exception&) {
    return false;
  }
  Box->HorzScrollBar()->SetRange(Image->Width());
  Box->VertScrollBar()->SetRange(Image->Height());
  Image->Repaint();
  return Image->Picture()->Graphic() && !Image->Picture()->Graphic()->Empty();
}

// Reads Path by Road; true when a picture came out.
bool Read(TRoad Road, const std::string& Path) {
  if (Road == TRoad::Player) return Play(Path);
  if (Road == TRoad::Loader) {
    TPicture Picture;
    try {
      return LoadImageFile(Path, GetImageTypeIndex(Path), &Picture, 24) == TImageLoadResult::Loaded &&
             Picture.Graphic() && !Picture.Graphic()->Empty();
    } catch (const Exception&) {
      return false;
    }
  }
  TCellPicture Cell = ReadCellPicture(Path, 64, 64);
  if (Cell.Graphic) {
    TBitmap Sheet;
    Sheet.SetSize(64, 64);
    Sheet.Canvas()->StretchDraw(ThumbPictureRect(Cell.Width, Cell.Height, 64, 64), Cell.Graphic);
  }
  return Cell.Graphic && !Cell.Error;
}

class CraftedFiles : public ::testing::TestWithParam<std::tuple<TCrafted, TRoad>> {};

TEST_P(CraftedFiles, RefusedOrShownWithinTheBudgetQuickly) {
  const auto [File, Road] = GetParam();
  TCraftedFolder Folder;
  const std::string Path = Folder.Make(File.Name);
  bool Shown = false;
  const double Start = ThreadSeconds();
  const std::int64_t Peak = PeakResidentGrowthDuring([&] { Shown = Read(Road, Path); });
  const double Took = ThreadSeconds() - Start;
  EXPECT_EQ(Shown, File.Shown(Road));
  EXPECT_LT(Took, Seconds);
  std::printf("%s: %.2f s, %lld MB\n", File.Name, Took, static_cast<long long>(Peak >> 20));
  if (Peak >= 0) {
    const std::int64_t Bound =
        Shown ? std::int64_t(PictureBudget) + Margin : RefusedBound + (std::int64_t(File.RefusedMB) << 20);
    EXPECT_LT(Peak, Bound) << (Peak >> 20) << " MB";
  }
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<TCrafted, TRoad>>& Info) {
  std::string Name = std::get<0>(Info.param).Name;
  for (char& C : Name)
    if (!std::isalnum(static_cast<unsigned char>(C))) C = '_';
  return Name + "_" + RoadName(std::get<1>(Info.param));
}

INSTANTIATE_TEST_SUITE_P(Budget, CraftedFiles,
                         ::testing::Combine(::testing::ValuesIn(Crafted),
                                            ::testing::Values(TRoad::Loader, TRoad::Thumbnail)),
                         CaseName);

// Metafiles whose frame is far larger than their bytes, or whose drawing is
// far more work than their records: each is refused, or shown with surfaces
// of the window's size, also when played.
const TCrafted CraftedMetafiles[] = {
    {"window32767.wmf", true, true},       {"frame20000.emf", true, true},
    {"frame2g.emf", false, false},         {"polygons50x20000.emf", false, false},
    {"polygons30x65535.wmf", false, false}, {"savedc1000000.emf", true, true},
};

INSTANTIATE_TEST_SUITE_P(Metafiles, CraftedFiles,
                         ::testing::Combine(::testing::ValuesIn(CraftedMetafiles),
                                            ::testing::Values(TRoad::Loader, TRoad::Thumbnail, TRoad::Player)),
                         CaseName);

// A picture within the budget is read for its cell no larger than the
// loader reads it: drawing it whole into the cell would convert it whole,
// holding it twice.
TEST(CraftedThumbnails, NeverHoldThePictureTwice) {
  TCraftedFolder Folder;
  for (const char* Name : {"rle14000.bmp", "grey10000.png"}) {
    const std::string Path = Folder.Make(Name);
    const std::int64_t Loader = PeakResidentGrowthDuring([&] { EXPECT_TRUE(Read(TRoad::Loader, Path)); });
    const std::int64_t Thumbnail = PeakResidentGrowthDuring([&] { EXPECT_TRUE(Read(TRoad::Thumbnail, Path)); });
    if (Loader < 0 || Thumbnail < 0) GTEST_SKIP() << "resident memory is not measured here";
    EXPECT_LT(Thumbnail, Loader + Loader / 4 + (std::int64_t(64) << 20))
        << Name << ": " << (Thumbnail >> 20) << " MB, the loader " << (Loader >> 20) << " MB";
  }
}

// A GIF's thumbnail is made from its first frame at the cell's size, its
// rows reduced as they are decoded: the largest frame within the budget
// takes no more memory for its cell than a refused file does.
TEST(CraftedThumbnails, GIFFramesAreReducedAsTheyAreDecoded) {
  TCraftedFolder Folder;
  const std::string Path = Folder.Make("picture10900.gif");
  const std::int64_t Peak = PeakResidentGrowthDuring([&] { EXPECT_TRUE(Read(TRoad::Thumbnail, Path)); });
  if (Peak < 0) GTEST_SKIP() << "resident memory is not measured here";
  EXPECT_LT(Peak, RefusedBound) << (Peak >> 20) << " MB";
}

// The 12000 x 12000 GIF opened from the command line in the shown window,
// under a real X server with a window manager: one status, no box, and the
// window goes on with the user's keys. The outer test starts Xvfb and
// openbox and runs the child on that display.
TEST(LargeGIFX, OpenedInAShownWindow) {
  RunChildTestsUnderX("LargeGIFXChild.*", 1);
}

// The process's resident memory now; -1 where it is not known.
std::int64_t ResidentBytes() {
  std::ifstream Status("/proc/self/status");
  std::string Line;
  while (std::getline(Status, Line))
    if (Line.rfind("VmRSS:", 0) == 0) return std::stoll(Line.substr(6)) * 1024;
  return -1;
}

// A main window over a private folder whose message boxes and exception
// messages are recorded; the tip of the day is answered at once.
class CraftedWindow : public ::testing::Test, protected TViewerSandbox {
 protected:
  CraftedWindow() : TViewerSandbox("pixmira-largegif-") {}
  void SetUp() override {
    FSaved = Application->ShowExceptionMessage;
    Application->ShowExceptionMessage = [this](const std::string& Text) { Messages.push_back(Text); };
    // The program's folder with its tips, as installed.
    fs::create_directories(Root / "program");
    std::ofstream(Root / "program" / "tips.txt") << "Tips\n\nA tip\nIts text\n";
    FSavedProgram = Services().ProgramFolder;
    Services().ProgramFolder = [this] { return (Root / "program").string(); };
    // The tip of the day is answered at once.
    FSavedTips = ShowTipFormModal;
    ShowTipFormModal = [](TTipForm*) { return TModalResult(mrOk); };
  }
  void TearDown() override {
    delete Window;
    if (FSaved) Application->ShowExceptionMessage = FSaved;
    if (FSavedProgram) Services().ProgramFolder = FSavedProgram;
    if (FSavedTips) ShowTipFormModal = FSavedTips;
  }
  TForm1* Window = nullptr;

 private:
  std::function<void(const std::string&)> FSaved;
  std::function<std::string()> FSavedProgram;
  std::function<TModalResult(TTipForm*)> FSavedTips;
};

class LargeGIFXChild : public CraftedWindow {
 protected:
  void SetUp() override {
    if (!std::getenv("PIXMIRA_X_CHILD")) GTEST_SKIP() << "run by LargeGIFX.OpenedInAShownWindow";
    CraftedWindow::SetUp();
  }
};

// The picture on show is released before the sheet is read: with the
// largest pictures within the budget on show, turning the thumbnail view on
// leaves no picture in the controls and takes no more memory than reading
// the sheet alone does; the picture of the cell chosen is shown again when
// the view is left.
TEST_F(CraftedWindow, TheSheetIsReadWithThePictureOnShowReleased) {
  TCraftedFolder Folder;
  for (const char* Name : {"picture10900.gif", "rle14000.bmp"}) {
    SCOPED_TRACE(Name);
    fs::remove_all(Root / "pics");
    fs::create_directories(Root / "pics");
    fs::copy_file(Folder.Make(Name), Root / "pics" / Name);
    const std::int64_t Sheet = PeakResidentGrowthDuring([&] { Read(TRoad::Thumbnail, (Root / "pics" / Name).string()); });
    Arg = (Root / "pics" / Name).string();
    delete Window;
    Window = NewMainWindow();
    const bool IsGIF = fs::path(Name).extension() == ".gif";
    TControl* Shown = IsGIF ? static_cast<TControl*>(Window->GIF) : Window->Image;
    ASSERT_TRUE(Shown->Visible());
    // On the screen, as the user sees it: a bitmap is drawn through a view
    // of its size.
    Window->Show();
    Application->ProcessMessages();
    const std::int64_t Before = ResidentBytes();
    const std::int64_t Peak = PeakResidentGrowthDuring([&] { Window->ThumbNailView1Click(nullptr); });
    const std::int64_t After = ResidentBytes();
    ASSERT_TRUE(Window->TH->SheetReady());
    EXPECT_TRUE(Window->GIF->Empty());
    EXPECT_TRUE(!Window->Image->Picture()->Graphic() || Window->Image->Picture()->Graphic()->Empty());
    if (Peak >= 0 && Sheet >= 0) {
      EXPECT_LT(Peak, Sheet + SheetWindowBound) << (Peak >> 20) << " MB, the sheet alone " << (Sheet >> 20) << " MB";
    }
    // The bitmap's view (784 MB, memory of its own) is given back, not kept
    // for a next picture of its size.
    if (!IsGIF && Before > 0 && After > 0) {
      EXPECT_LT(After, Before - (std::int64_t(512) << 20)) << (Before >> 20) << " MB before, " << (After >> 20)
                                                           << " MB after";
    }
    // The user picks the cell, then leaves the view.
    Window->TH->SetSelected(0);
    Window->THSelected(Window->TH);
    Window->ThumbNailView1Click(nullptr);
    EXPECT_TRUE(Shown->Visible());
    EXPECT_TRUE(IsGIF ? !Window->GIF->Empty() : !Window->Image->Picture()->Graphic()->Empty());
    EXPECT_TRUE(Messages.empty()) << Messages.front();
  }
}

TEST_F(LargeGIFXChild, OneStatusNoBoxAndTheWindowGoesOn) {
  TCraftedFolder Folder;
  fs::copy_file(Folder.Make("picture12000.gif"), Root / "pics" / "big.gif");
  fs::copy_file(std::string(PIXMIRA_TEST_DATA) + "/viewer/quad.gif", Root / "pics" / "small.gif");
  Arg = (Root / "pics" / "big.gif").string();
  Window = NewMainWindow();
  Window->Show();
  ASSERT_TRUE(WaitForShown(Window->Widget()));
  // The folder is listed after the window's first paint, the file selected.
  ASSERT_TRUE(WaitUntil([&] { return Window->FileBox1->Items()->Count() == 2; }));
  EXPECT_EQ(Window->FileBox1->ItemIndex(), 0);
  const TPoint O = Window->ClientToScreen(TPoint{0, 0});
  for (int I = 0; I < 3; ++I) ForceExpose(Bounds(O.X, O.Y, Window->ClientWidth(), Window->ClientHeight()));
  XSync();
  EXPECT_EQ(Window->Panel9->Caption(), "Error Loading File");
  EXPECT_FALSE(Window->GIF->Visible());
  EXPECT_TRUE(Messages.empty()) << Messages.front();
  // The next file, by the user's key in the file list.
  Window->FileBox1->SetFocus();
  XDo({"windowactivate", "--sync", std::to_string(Window->Widget()->window()->winId()), "key", "Down"});
  EXPECT_TRUE(WaitUntil([&] { return Window->GIF->Visible(); }));
  EXPECT_EQ(Window->FileBox1->ItemIndex(), 1);
  EXPECT_EQ(Window->Panel9->Caption().rfind("40x30", 0), 0u) << Window->Panel9->Caption();
}

}  // namespace

/*
 * Checks the logic behind the viewer's main window without opening it. It covers reading and
 * writing settings lines, the settings file name, and the limits on the folder panel's width and
 * tree height. It also covers keeping a restored window's title bar on a screen, mapping a file
 * name to an image type and filter, and the arithmetic for thumbnail keys and scrolling. Each
 * settings test reads its lines over the fallbacks from Defaults, so an expected 237, 102, 553,
 * 411 or "/opt/pixmira" shows that a line was rejected. The last two tests build real folders in a
 * temporary directory to check how "~N" short path names are expanded.
 */
#include "viewer/MainCore.h"

#include <gtest/gtest.h>

namespace {

// Key codes as the controls layer delivers them.
enum : Word { VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26, VK_DOWN = 0x28 };

// Fallback bounds and path passed to ReadSettingsLines; the other fields keep TViewerSettings' own
// defaults.
TViewerSettings Defaults() {
  TViewerSettings D;
  D.Left = 237;
  D.Top = 102;
  D.Width = 553;
  D.Height = 411;
  D.LastPath = "/opt/pixmira";
  return D;
}

// With no lines at all, the bounds come from Defaults and the rest from the struct: Orient 1, WDir
// 160, HDir 40, MainMenu 1, FilterIndex 9 and tips shown.
TEST(ViewerSettings, MissingFileGivesDefaults) {
  TViewerSettings S = ReadSettingsLines({}, Defaults());
  EXPECT_EQ(S.WindowState, 0);
  EXPECT_EQ(S.Left, 237);
  EXPECT_EQ(S.Width, 553);
  EXPECT_EQ(S.Orient, 1);
  EXPECT_EQ(S.WDir, 160);
  EXPECT_EQ(S.HDir, 40);
  EXPECT_EQ(S.MainMenu, 1);
  EXPECT_EQ(S.LastPath, "/opt/pixmira");
  EXPECT_EQ(S.FilterIndex, 9);
  EXPECT_TRUE(S.ShowTips);
  EXPECT_EQ(S.TipIndex, 0);
}

// Keys match in any case and values are trimmed, so "width= 700 " gives 700. "abc", an empty
// value, "12x" and a lone "-" keep the fallback, "+4" reads as 4, and a line without "=" is
// skipped.
TEST(ViewerSettings, KeysAnyCaseAndMalformedIntegers) {
  TViewerSettings S = ReadSettingsLines(
      {"windowstate=0", "width= 700 ", "HEIGHT=abc", "Top=", "left=12x", "orient=3", "WDIR=200",
       "hdir=-", "MainMenu=0", "lastpath=/home/u/Pictures", "FilterIndex=2", "TIPINDEX=+4",
       "garbage line"},
      Defaults());
  EXPECT_EQ(S.Width, 700);
  EXPECT_EQ(S.Height, 411);
  EXPECT_EQ(S.Top, 102);
  EXPECT_EQ(S.Left, 237);
  EXPECT_EQ(S.Orient, 3);
  EXPECT_EQ(S.WDir, 200);
  EXPECT_EQ(S.HDir, 40);
  EXPECT_EQ(S.MainMenu, 0);
  EXPECT_EQ(S.LastPath, "/home/u/Pictures");
  EXPECT_EQ(S.FilterIndex, 2);
  EXPECT_EQ(S.TipIndex, 4);
}

// A WINDOWSTATE of 2 makes the reader ignore the bound lines. The writer then leaves out LEFT,
// TOP, WIDTH and HEIGHT, so the saved lines start with the state and go straight to WDIR.
TEST(ViewerSettings, MaximisedSkipsBounds) {
  TViewerSettings S =
      ReadSettingsLines({"WINDOWSTATE=2", "WIDTH=900", "LEFT=5"}, Defaults());
  EXPECT_EQ(S.WindowState, 2);
  EXPECT_EQ(S.Width, 553);
  EXPECT_EQ(S.Left, 237);
  std::vector<std::string> Out = WriteSettingsLines(S);
  std::vector<std::string> Want = {"WINDOWSTATE=2", "WDIR=160",          "HDIR=40",
                                   "ORIENT=1",      "MAINMENU=1",        "FILTERINDEX=9",
                                   "LASTPATH=/opt/pixmira", "SHOWTIPS=TRUE", "TIPINDEX=0"};
  EXPECT_EQ(Out, Want);
}

// Only "false", in any case, turns tips off; "no", an empty value or a missing line all leave them
// on.
TEST(ViewerSettings, ShowTipsTable) {
  struct Case {
    std::vector<std::string> Lines;
    bool Want;
  } Cases[] = {
      {{"SHOWTIPS=false"}, false}, {{"ShowTips=FALSE"}, false}, {{"SHOWTIPS=TRUE"}, true},
      {{"SHOWTIPS=no"}, true},     {{"SHOWTIPS="}, true},       {{}, true},
  };
  for (const Case& C : Cases) EXPECT_EQ(ReadSettingsLines(C.Lines, Defaults()).ShowTips, C.Want);
}

// The writer emits the keys in upper case in a fixed order, with the path written as it is (its
// space unquoted). Reading the output over empty settings restores every value checked.
TEST(ViewerSettings, WriteOrderAndRoundTrip) {
  TViewerSettings S = Defaults();
  S.Left = 10;
  S.Top = 20;
  S.Width = 640;
  S.Height = 480;
  S.WDir = 180;
  S.HDir = 55;
  S.Orient = 4;
  S.MainMenu = 0;
  S.FilterIndex = 3;
  S.LastPath = "/tmp/a b";
  S.ShowTips = false;
  S.TipIndex = 7;
  std::vector<std::string> Out = WriteSettingsLines(S);
  std::vector<std::string> Want = {"WINDOWSTATE=0", "LEFT=10",  "TOP=20",     "WIDTH=640",
                                   "HEIGHT=480",    "WDIR=180", "HDIR=55",    "ORIENT=4",
                                   "MAINMENU=0",    "FILTERINDEX=3", "LASTPATH=/tmp/a b",
                                   "SHOWTIPS=FALSE", "TIPINDEX=7"};
  EXPECT_EQ(Out, Want);
  TViewerSettings Back = ReadSettingsLines(Out, TViewerSettings());
  EXPECT_EQ(Back.Left, 10);
  EXPECT_EQ(Back.Height, 480);
  EXPECT_EQ(Back.LastPath, "/tmp/a b");
  EXPECT_FALSE(Back.ShowTips);
  EXPECT_EQ(Back.TipIndex, 7);
}

// Values the reader rejects fall back: state 7 becomes 0, a negative or zero width or height keeps
// the default, and orientation 9 becomes 1, while 3 and 4 are accepted elsewhere.
TEST(ViewerSettings, OutOfRangeStateAndSizes) {
  TViewerSettings S = ReadSettingsLines({"WINDOWSTATE=7", "WIDTH=-5", "HEIGHT=0", "ORIENT=9"},
                                        Defaults());
  EXPECT_EQ(S.WindowState, 0);
  EXPECT_EQ(S.Width, 553);
  EXPECT_EQ(S.Height, 411);
  EXPECT_EQ(S.Orient, 1);
}

// A configuration folder gets "Tarnwick/Pixmira.cfg" appended; an empty one puts "Pixmira.cfg"
// straight into the second folder.
TEST(ViewerSettings, FileName) {
  EXPECT_EQ(SettingsFileName("/home/u/.config", "/opt/p"), "/home/u/.config/Tarnwick/Pixmira.cfg");
  EXPECT_EQ(SettingsFileName("", "/opt/p"), "/opt/p/Pixmira.cfg");
}

// The panel width stays between MinDirPanel and the window width less MinDirPanel. When the window
// is narrower than both limits allow, as with 20, the lower limit wins. The tree height is a
// percentage clamped to its own two limits.
TEST(ViewerSettings, PanelClamps) {
  EXPECT_EQ(ClampDirPanelWidth(160, 553), 160);
  EXPECT_EQ(ClampDirPanelWidth(-30, 553), MinDirPanel);
  EXPECT_EQ(ClampDirPanelWidth(100000, 553), 553 - MinDirPanel);
  EXPECT_EQ(ClampDirPanelWidth(100, 20), MinDirPanel);
  EXPECT_EQ(ClampDirTreeHeight(40), 40);
  EXPECT_EQ(ClampDirTreeHeight(-3), MinDirTreePercent);
  EXPECT_EQ(ClampDirTreeHeight(250), MaxDirTreePercent);
}

// A window fully off the screen is pulled back on, e.g. left 5000 with width 700 becomes 1280 -
// 700 = 580, and top 2000 becomes 1024 - 500 = 524. One hanging below with its title bar visible
// stays put. A window larger than the screen is cut to the screen's size. The INT32 extremes still
// land at 580, 0, without overflowing.
TEST(ViewerSettings, WindowKeepsItsTitleBarOnAScreen) {
  const TRect Screen1 = Bounds(0, 0, 1280, 1024), Screen2 = Bounds(1280, 0, 1024, 768);
  struct {
    int Left, Top, Width, Height;
    TRect Work, Want;
  } Cases[] = {
      {100, 80, 700, 500, Screen1, Bounds(100, 80, 700, 500)},      // on the screen: as it was
      {5000, 80, 700, 500, Screen1, Bounds(580, 80, 700, 500)},     // right of it
      {-2000, 80, 700, 500, Screen1, Bounds(0, 80, 700, 500)},      // left of it
      {100, -300, 700, 500, Screen1, Bounds(100, 0, 700, 500)},     // title bar above it
      {100, 2000, 700, 500, Screen1, Bounds(100, 524, 700, 500)},   // below it
      {100, 900, 700, 500, Screen1, Bounds(100, 900, 700, 500)},    // hanging below, its title bar on
      {700, 80, 700, 500, Screen1, Bounds(580, 80, 700, 500)},      // its title bar half off
      {0, 0, 3000, 2000, Screen1, Bounds(0, 0, 1280, 1024)},        // larger than the screen
      {1500, 100, 700, 500, Screen2, Bounds(1500, 100, 700, 500)},  // on a second screen
      {INT32_MAX, INT32_MIN, 700, 500, Screen1, Bounds(580, 0, 700, 500)},
  };
  // The trace names the failing case by its starting corner.
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::to_string(C.Left) + "," + std::to_string(C.Top));
    EXPECT_EQ(KeepTitleBarOnScreen(C.Left, C.Top, C.Width, C.Height, C.Work), C.Want);
  }
  // The middle is left plus half the width, 100 + 350 = 450, and at INT32_MAX it saturates instead
  // of wrapping.
  EXPECT_EQ(TitleBarMiddle(INT32_MAX, 5, 700).X, INT32_MAX);
  EXPECT_EQ(TitleBarMiddle(100, 5, 700).X, 450);
}

// The type comes from the last extension of the file name, in any case: ".tiff" is unknown (0),
// and a dot in a folder name is ignored. Type 0 maps to filter 9, the "All Images" entry.
TEST(CommandLine, FilterForFileType) {
  struct Case {
    const char* Name;
    int Type;
    int Filter;
  } Cases[] = {
      {"a.bmp", 1, 0},  {"a.ICO", 2, 3},  {"a.emf", 3, 1},   {"a.wmf", 4, 5},
      {"a.Gif", 5, 2},  {"a.jpg", 6, 4},  {"a.JPEG", 7, 4},  {"a.jpe", 8, 4},
      {"a.pcx", 9, 6},  {"a.png", 10, 7}, {"a.tif", 11, 8},  {"a.tiff", 0, 9},
      {"noext", 0, 9},  {"dir.gif/x", 0, 9}, {"x.tar.png", 10, 7},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(GetImageTypeIndex(C.Name), C.Type) << C.Name;
    EXPECT_EQ(FilterIndexForType(C.Type), C.Filter) << C.Name;
  }
}

// Page keys move by 10 and clamp to the list: 3 gives 13, 4 gives 14, and 9 goes up to 0. Arrow
// keys move by 1, Down from no selection gives 0, and keys not handled leave the selection alone.
// An empty list always yields -1.
TEST(ThumbnailKeys, SelectionTable) {
  struct Case {
    Word Key;
    int Selected, Count, Want;
  } Cases[] = {
      {VK_NEXT, 3, 15, 13},  {VK_NEXT, 4, 15, 14},  {VK_NEXT, 14, 15, 14},
      {VK_PRIOR, 13, 15, 3}, {VK_PRIOR, 9, 15, 0},  {VK_PRIOR, 10, 15, 0},
      {VK_END, 2, 15, 14},   {VK_HOME, 9, 15, 0},   {VK_UP, 5, 15, 4},
      {VK_UP, 0, 15, 0},     {VK_DOWN, 5, 15, 6},   {VK_DOWN, 14, 15, 14},
      {VK_DOWN, -1, 15, 0},  {VK_LEFT, 5, 15, 5},   {'A', 5, 15, 5},
      {VK_HOME, -1, 0, -1},  {VK_END, -1, 0, -1},   {VK_NEXT, -1, 0, -1},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(ThumbnailKeySelection(C.Key, C.Selected, C.Count), C.Want)
        << C.Key << " " << C.Selected << "/" << C.Count;
}

// The view spans Position to Position + Extent. An item below it scrolls to High - Extent, so 230
// - 100 = 130. An item taller than the view shows its bottom, 90 - 50 = 40.
TEST(ThumbnailKeys, ScrollTable) {
  struct Case {
    int Position, Extent, Low, High, Want;
  } Cases[] = {
      {0, 100, 10, 90, 0},      // already in view
      {50, 100, 10, 90, 10},    // above the view: scroll up to its top
      {0, 100, 150, 230, 130},  // below: scroll until its bottom shows
      {0, 50, 10, 90, 40},      // taller than the view: its bottom wins
      {200, 100, 200, 300, 200},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(ScrollPositionFor(C.Position, C.Extent, C.Low, C.High), C.Want);
}

}  // namespace

#include <filesystem>

#include "platform/core/SysUtils.h"

namespace {

namespace fs = std::filesystem;

// Each test gets its own folder tree, named from the run's random seed and the fixture's address.
// "real~1" is a folder whose real name only looks short.
class ShortPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Root = fs::temp_directory_path() /
           ("pixmira-short-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    for (const char* D : {"My Photos", "MyPhotoz", "Other", "real~1", "My Photos/Deep Folder"})
      fs::create_directories(Root / D);
    Base = Root.string() + "/";
  }
  // Deletes the whole tree, whatever a test left inside it.
  void TearDown() override { fs::remove_all(Root); }
  fs::path Root;
  std::string Base;
};

// A folder part "name~N" becomes the Nth folder that matches in any case. The last part, a folder
// that really has that name, a non-digit after "~" and a missing Nth match are all kept as
// written.
TEST_F(ShortPathTest, ExpansionTable) {
  struct Case {
    std::string In, Want;
  } Cases[] = {
      {"myphot~1/a.gif", "My Photos/a.gif"},
      {"MYPHOT~2/a.gif", "MyPhotoz/a.gif"},
      {"myphot~3/a.gif", "myphot~3/a.gif"},          // no third folder: kept as written
      {"myphot~1/deepfo~1/B.JPG", "My Photos/Deep Folder/B.JPG"},
      {"Other/Pic~1.GIF", "Other/Pic~1.GIF"},         // the file name stays as it is
      {"real~1/x.png", "real~1/x.png"},               // a real folder of that name
      {"ab~c/x.png", "ab~c/x.png"},                   // not a digit after "~"
      {"Other/Sub/X.Png", "Other/Sub/X.Png"},         // no "~": case kept
  };
  for (const Case& C : Cases) EXPECT_EQ(ExpandShortPathName(Base + C.In), Base + C.Want) << C.In;
  EXPECT_EQ(ExpandShortPathName("a~1.jpg"), "a~1.jpg");
}

// A relative path is resolved against the folder with or without a trailing "/", short names are
// expanded, ".." is collapsed, an absolute path ignores the folder, and an empty path stays empty.
TEST_F(ShortPathTest, RelativeCommandLinePath) {
  EXPECT_EQ(CommandLinePath("myphot~1/a.gif", Root.string()), Base + "My Photos/a.gif");
  EXPECT_EQ(CommandLinePath("Other/../Other/a.gif", Base), Base + "Other/a.gif");
  EXPECT_EQ(CommandLinePath(Base + "Other/a.gif", "/nowhere"), Base + "Other/a.gif");
  EXPECT_EQ(CommandLinePath("", Base), "");
}

}  // namespace

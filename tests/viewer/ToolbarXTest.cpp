// The tool bars under a real X server with a window manager, driven by real
// pointer events (xdotool): the outer test starts Xvfb and openbox and runs
// the ToolbarXChild tests in a child process on that display.
#include "viewer/Main.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <filesystem>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/core/Services.h"
#include "viewer/About.h"
#include "support/XSession.h"

namespace {

namespace fs = std::filesystem;

TEST(ToolbarX, DragsUnderARealXServer) {
  if (std::getenv("PIXMIRA_X_CHILD")) GTEST_SKIP() << "runs in the child";
  TXSession X;
  if (X.Display().empty()) GTEST_SKIP() << X.Missing();
  std::string Output;
  int Code = RunSelfUnderX(X.Display(), "ToolbarXChild.*", Output);
  EXPECT_EQ(Code, 0) << Output;
  EXPECT_EQ(Output.find("[  SKIPPED ]"), std::string::npos) << Output;
}

// Waits while the application runs, for Ms milliseconds.
void Pump(int Ms) {
  for (int T = 0; T < Ms; T += 10) {
    Application->ProcessMessages();
    ::usleep(10000);
  }
}

// Runs xdotool with the arguments, keeping the application running (the
// mouse loops run inside) until it is done.
void XDo(const std::vector<std::string>& Args) {
  std::vector<std::string> A{"xdotool"};
  A.insert(A.end(), Args.begin(), Args.end());
  pid_t Pid = Spawn(A);
  ASSERT_GT(Pid, 0);
  int Status = 0;
  while (::waitpid(Pid, &Status, WNOHANG) == 0) {
    Application->ProcessMessages();
    ::usleep(5000);
  }
  Pump(300);
}

std::string P(int V) { return std::to_string(V); }

// A press at From, moves in steps, a release at To.
void Drag(TPoint From, TPoint To, bool Ctrl = false) {
  std::vector<std::string> A{"mousemove", P(From.X), P(From.Y), "sleep", "0.3"};
  if (Ctrl) A.insert(A.end(), {"keydown", "ctrl", "sleep", "0.2"});
  A.insert(A.end(), {"mousedown", "1", "sleep", "0.3"});
  for (int I = 1; I <= 4; ++I)
    A.insert(A.end(), {"mousemove", P(From.X + (To.X - From.X) * I / 4), P(From.Y + (To.Y - From.Y) * I / 4),
                       "sleep", "0.15"});
  A.insert(A.end(), {"sleep", "0.2", "mouseup", "1", "sleep", "0.2"});
  if (Ctrl) A.insert(A.end(), {"keyup", "ctrl"});
  XDo(A);
}

class ToolbarXChild : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("PIXMIRA_X_CHILD")) GTEST_SKIP() << "run by ToolbarX under its own X server";
    Root = fs::temp_directory_path() / ("pixmira-toolbarx-" + std::to_string(::getpid()));
    fs::create_directories(Root / "config");
    fs::create_directories(Root / "registry");
    setenv("PIXMIRA_REGISTRY_DIR", (Root / "registry").c_str(), 1);
    Services().ConfigFolder = [this] { return (Root / "config").string(); };
    CommandLineFile = [] { return std::string(); };
    DialogServices().MessageBox = [](const std::string&, const std::string&, TMsgDlgType, TMsgDlgButtons) {
      return int(idOK);
    };
    if (!AboutForm) AboutForm = new TAboutForm(nullptr);
  }
  void TearDown() override {
    if (Root.empty()) return;
    fs::remove_all(Root);
  }
  fs::path Root;
};

TEST_F(ToolbarXChild, CommandBarDragsBetweenTheDocks) {
  auto* F = new TForm1(nullptr);
  F->AfterConstruction();
  F->SetBounds(100, 100, 700, 500);
  F->Show();
  Pump(1000);
  F->Widget()->activateWindow();
  Pump(300);
  TDockToolbar* Bar = F->CmdToolbar;
  ASSERT_EQ(Bar->DockedTo(), F->DockTop);
  // The grips lie 4 to 10 pixels from the start of the bar.
  auto Grip = [&] {
    bool Vert = Bar->CurrentPlacement() == bpVertical;
    return Bar->ClientToScreen(Vert ? TPoint{Bar->ClientWidth() / 2, 6} : TPoint{6, Bar->ClientHeight() / 2});
  };
  auto Middle = [](TBarDock* D) { return D->ClientToScreen(TPoint{D->ClientWidth() / 2, D->ClientHeight() / 2}); };

  // Into the right dock: vertical, at the window's right edge, checked in the menu.
  TPoint R = Middle(F->DockRight);
  Drag(Grip(), TPoint{R.X - 6, R.Y});
  EXPECT_EQ(Bar->DockedTo(), F->DockRight);
  EXPECT_EQ(F->ToolbarPosition(), 4);
  EXPECT_TRUE(F->Right1->Checked());
  EXPECT_TRUE(F->Right2->Checked());
  EXPECT_FALSE(F->Top1->Checked());
  EXPECT_GT(Bar->Height(), Bar->Width());
  TPoint BarRight = Bar->ClientToScreen(TPoint{Bar->ClientWidth(), 0});
  TPoint FormRight = F->ClientToScreen(TPoint{F->ClientWidth(), 0});
  EXPECT_NEAR(BarRight.X, FormRight.X, 2);

  // Back to the top dock, then the bottom and the left one.
  TPoint T = Middle(F->DockTop);
  Drag(Grip(), TPoint{T.X, T.Y});
  EXPECT_EQ(Bar->DockedTo(), F->DockTop);
  EXPECT_TRUE(F->Top1->Checked());
  TPoint B = Middle(F->DockBottom);
  Drag(Grip(), TPoint{B.X, B.Y});
  EXPECT_EQ(Bar->DockedTo(), F->DockBottom);
  EXPECT_TRUE(F->Bottom1->Checked());
  TPoint L = Middle(F->DockLeft);
  Drag(Grip(), TPoint{L.X - 4, L.Y});
  EXPECT_EQ(Bar->DockedTo(), F->DockLeft);
  EXPECT_TRUE(F->Left1->Checked());

  // With Ctrl held it floats, which this window takes as hiding it.
  Drag(Grip(), TPoint{640, 500}, true);
  EXPECT_TRUE(Bar->Floating());
  EXPECT_FALSE(Bar->Visible());
  EXPECT_EQ(F->ToolbarPosition(), 0);
  EXPECT_TRUE(F->None1->Checked());
  // The menu brings it back.
  F->Top1Click(F);
  EXPECT_EQ(Bar->DockedTo(), F->DockTop);
  EXPECT_TRUE(Bar->Visible());
  bool CanClose = false;
  F->FormCloseQuery(F, CanClose);
  delete F;
}

TEST_F(ToolbarXChild, FloatingBarDocksOnDoubleClickAndClosesByItsSquare) {
  auto* F = new TForm(nullptr);
  F->SetBounds(100, 100, 600, 400);
  auto* Top = new TBarDock(F);
  Top->SetParent(F);
  Top->SetFixAlign(true);
  auto* Bar = new TDockToolbar(F);
  Bar->SetCaption("Bar");
  for (int I = 0; I < 4; ++I) {
    auto* Btn = new TToolbarButton(F);
    Btn->SetBounds(0, 0, 40, 30);
    Btn->SetParent(Bar);
  }
  Bar->SetDefaultDock(Top);
  Bar->SetDockedTo(Top);
  int Closed = 0;
  Bar->OnClose = [&](TObject*) { ++Closed; };
  F->Show();
  Pump(1000);
  F->Widget()->activateWindow();
  Pump(300);
  // Ctrl-drag floats it where it is dropped.
  Drag(Bar->ClientToScreen(TPoint{6, 10}), TPoint{500, 600}, true);
  ASSERT_TRUE(Bar->Floating());
  // The window manager may take a while on a loaded machine to report
  // where it put the new floating window.
  auto CaptionPoint = [&] { return Bar->ClientToScreen(TPoint{10, -CaptionHeight() / 2}); };
  for (int I = 0; I < 50 && std::abs(CaptionPoint().Y - 600) > 60; ++I) Pump(100);
  EXPECT_FALSE(Bar->OffScreen());
  TPoint Caption = CaptionPoint();
  EXPECT_NEAR(Caption.Y, 600, 60);
  // A double click on its caption docks it in its default dock.
  XDo({"mousemove", P(Caption.X), P(Caption.Y), "sleep", "0.3", "click", "--repeat", "2", "--delay", "80", "1"});
  EXPECT_EQ(Bar->DockedTo(), Top);
  // A plain drag off the dock floats it; a drag of the floating window
  // back over the dock docks it.
  Drag(Bar->ClientToScreen(TPoint{6, 10}), TPoint{700, 400});
  ASSERT_TRUE(Bar->Floating());
  Pump(300);
  // The close square hides it and tells OnClose.
  TRect Sq = Bar->CloseSquare();
  TPoint O = Bar->ClientToScreen(TPoint{0, 0});
  TPoint CO{O.X - FrameWidth(), O.Y - FrameWidth() - CaptionHeight()};
  TPoint Centre{CO.X + (Sq.Left + Sq.Right) / 2, CO.Y + (Sq.Top + Sq.Bottom) / 2};
  XDo({"mousemove", P(Centre.X), P(Centre.Y), "sleep", "0.3", "click", "1"});
  EXPECT_FALSE(Bar->Visible());
  EXPECT_EQ(Closed, 1);
  delete F;
}

TEST_F(ToolbarXChild, DragFrameShowsOnlyTheFrameAndLeavesTheScreenAsItWas) {
  // A window with a known picture under the frame, no compositor running.
  auto* F = new TForm(nullptr);
  F->SetBounds(50, 50, 400, 300);
  F->SetColor(TColor(0x00C08040));
  F->Show();
  Pump(800);
  QScreen* S = QApplication::primaryScreen();
  auto Grab = [&] { return S->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32); };
  const QImage Before = Grab();
  TPoint O = F->ClientToScreen(TPoint{0, 0});
  TRect R = Bounds(O.X + 40, O.Y + 40, 200, 120);
  DrawDragFrame(R, TRect{}, 4, 0);
  Pump(300);
  const QImage During = Grab();
  int BandChanged = 0, InsideChanged = 0;
  for (int Y = R.Top; Y < R.Bottom; ++Y)
    for (int X = R.Left; X < R.Right; ++X) {
      bool Band = X < R.Left + 4 || X >= R.Right - 4 || Y < R.Top + 4 || Y >= R.Bottom - 4;
      bool Changed = Before.pixel(X, Y) != During.pixel(X, Y);
      (Band ? BandChanged : InsideChanged) += Changed ? 1 : 0;
    }
  EXPECT_GT(BandChanged, 0) << "the frame shows";
  EXPECT_EQ(InsideChanged, 0) << "what lies inside the frame still shows";
  DrawDragFrame(TRect{}, R, 0, 4);
  Pump(300);
  EXPECT_TRUE(Grab() == Before) << "erasing leaves the screen as it was";
  delete F;
}

}  // namespace

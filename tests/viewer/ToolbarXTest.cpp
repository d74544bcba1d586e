// The tool bars under a real X server with a window manager, driven by real
// pointer and key events (xdotool): the outer test starts Xvfb and openbox
// and runs the ToolbarXChild tests in a child process on that display.
#include "viewer/Main.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <QApplication>
#include <QImage>
#include <QWidget>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/core/Services.h"
#include "platform/core/Timer.h"
#include "support/XDrive.h"
#include "support/XSession.h"
#include "viewer/About.h"

namespace {

namespace fs = std::filesystem;

TEST(ToolbarX, DragsUnderARealXServer) {
  RunChildTestsUnderX("ToolbarXChild.*", 6);
}

std::string P(int V) { return std::to_string(V); }

// Runs xdotool to its end, keeping the application running, until the
// application has received Buttons button events in all.
void XDoAll(pid_t Pid, int Buttons) {
  int Status = 0;
  while (Pid > 0 && ::waitpid(Pid, &Status, WNOHANG) == 0) {
    Application->ProcessMessages();
    ::usleep(1000);
  }
  WaitForButtonEvents(Buttons);
  XSync();
}

pid_t XDoStart(const std::vector<std::string>& Args) {
  std::vector<std::string> A{"xdotool"};
  A.insert(A.end(), Args.begin(), Args.end());
  return Spawn(A);
}

// Presses at From (Ctrl held throughout when asked) and, once the mouse loop
// that the press starts holds the mouse, moves to To in steps (Middle
// half-way) and releases there unless told not to.
void Drag(TPoint From, TPoint To, bool Ctrl = false, const std::vector<std::string>& Middle = {},
          bool Release = true) {
  std::vector<std::string> Press{"mousemove", P(From.X), P(From.Y)};
  if (Ctrl) Press.insert(Press.end(), {"keydown", "ctrl"});
  Press.insert(Press.end(), {"mousedown", "1"});
  std::vector<std::string> Rest;
  for (int I = 1; I <= 4; ++I) {
    Rest.insert(Rest.end(), {"mousemove", P(From.X + (To.X - From.X) * I / 4), P(From.Y + (To.Y - From.Y) * I / 4)});
    if (I == 2) Rest.insert(Rest.end(), Middle.begin(), Middle.end());
  }
  if (Release) Rest.insert(Rest.end(), {"mouseup", "1"});
  if (Ctrl) Rest.insert(Rest.end(), {"keyup", "ctrl"});
  pid_t Second = 0;
  TTimer Watch(nullptr);
  Watch.SetInterval(5);
  Watch.OnTimer = [&](TObject*) {
    if (!QWidget::mouseGrabber()) return;
    Watch.SetEnabled(false);
    Second = XDoStart(Rest);
  };
  Watch.SetEnabled(true);
  // The rest waits for the press to arrive (see ButtonEventsReceived): a
  // move sent before would overtake it.
  const int Pressed = ButtonEventsReceived() + 1;
  XDoAll(XDoStart(Press), Pressed);
  Watch.SetEnabled(false);
  // A press that started no loop still gets the rest.
  if (!Second) Second = XDoStart(Rest);
  XDoAll(Second, Pressed + ButtonEventsOf(Rest));
}

// The screen rectangle of a control's window.
TRect ScreenRect(TControl* C) {
  TPoint O = C->ClientToScreen(TPoint{0, 0});
  TPoint CO = C->ClientOrigin();
  return Bounds(O.X - CO.X, O.Y - CO.Y, C->Width(), C->Height());
}

// Whether the control's window shows on the screen as a repaint draws it:
// the pixels now equal those after the server has exposed it again.
::testing::AssertionResult PaintedWhole(TControl* C) {
  const TRect R = ScreenRect(C);
  const QImage Now = GrabSettled(R);
  ForceExpose(R);
  if (Now == GrabSettled(R)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << C->Name() << " at " << R.Left << "," << R.Top << " " << R.Width() << "x"
                                       << R.Height() << " was stale until exposed";
}

// The grip of a docked bar, on the screen.
TPoint Grip(TDockToolbar* Bar) {
  bool Vert = Bar->CurrentPlacement() == bpVertical;
  return Bar->ClientToScreen(Vert ? TPoint{Bar->ClientWidth() / 2, 6} : TPoint{6, Bar->ClientHeight() / 2});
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
    // No hint pops up over what a test compares, wherever the pointer rests.
    Application->SetShowHint(false);
    XDo({"mousemove", "1270", "1010"});
  }
  void TearDown() override {
    if (Root.empty()) return;
    fs::remove_all(Root);
  }

  // The viewer's main window, shown and active.
  TForm1* Viewer() {
    auto* F = new TForm1(nullptr);
    F->AfterConstruction();
    F->SetBounds(100, 100, 700, 500);
    ShowActive(F);
    return F;
  }
  static void CloseViewer(TForm1* F) {
    bool CanClose = false;
    F->FormCloseQuery(F, CanClose);
    delete F;
  }
  static void ShowActive(TForm* F) {
    F->Show();
    ASSERT_TRUE(WaitForShown(F->Widget()));
    F->Widget()->activateWindow();
    ASSERT_TRUE(WaitUntil([&] { return F->Widget()->isActiveWindow(); }));
  }

  // A form with a top dock holding a bar of four buttons (its default
  // dock), shown and active.
  struct TBarForm {
    TForm* Form;
    TBarDock* Dock;
    TDockToolbar* Bar;
    int Closed = 0;
  };
  std::unique_ptr<TBarForm> BarForm() {
    auto B = std::make_unique<TBarForm>();
    B->Form = new TForm(nullptr);
    B->Form->SetBounds(100, 100, 600, 400);
    B->Dock = new TBarDock(B->Form);
    B->Dock->SetParent(B->Form);
    B->Dock->SetFixAlign(true);
    B->Bar = new TDockToolbar(B->Form);
    B->Bar->SetCaption("Bar");
    for (int I = 0; I < 4; ++I) {
      auto* Btn = new TToolbarButton(B->Form);
      Btn->SetBounds(0, 0, 40, 30);
      Btn->SetParent(B->Bar);
    }
    B->Bar->SetDefaultDock(B->Dock);
    B->Bar->SetDockedTo(B->Dock);
    TBarForm* Raw = B.get();
    B->Bar->OnClose = [Raw](TObject*) { ++Raw->Closed; };
    ShowActive(B->Form);
    return B;
  }

  fs::path Root;
};

TEST_F(ToolbarXChild, CommandBarDragsBetweenTheDocks) {
  TForm1* F = Viewer();
  TDockToolbar* Bar = F->CmdToolbar;
  ASSERT_EQ(Bar->DockedTo(), F->DockTop);
  auto Middle = [](TBarDock* D) { return D->ClientToScreen(TPoint{D->ClientWidth() / 2, D->ClientHeight() / 2}); };

  // Into the right dock: vertical, at the window's right edge, checked in the menu.
  TPoint R = Middle(F->DockRight);
  Drag(Grip(Bar), TPoint{R.X - 6, R.Y});
  EXPECT_EQ(Bar->DockedTo(), F->DockRight);
  EXPECT_EQ(F->ToolbarPosition(), 4);
  EXPECT_TRUE(F->Right1->Checked());
  EXPECT_TRUE(F->Right2->Checked());
  EXPECT_FALSE(F->Top1->Checked());
  EXPECT_GT(Bar->Height(), Bar->Width());
  TPoint BarRight = Bar->ClientToScreen(TPoint{Bar->ClientWidth(), 0});
  TPoint FormRight = F->ClientToScreen(TPoint{F->ClientWidth(), 0});
  EXPECT_NEAR(BarRight.X, FormRight.X, 2);
  EXPECT_TRUE(PaintedWhole(Bar));

  // Back to the top dock, then the bottom and the left one.
  TPoint T = Middle(F->DockTop);
  Drag(Grip(Bar), TPoint{T.X, T.Y});
  EXPECT_EQ(Bar->DockedTo(), F->DockTop);
  EXPECT_TRUE(F->Top1->Checked());
  EXPECT_TRUE(PaintedWhole(Bar));
  TPoint B = Middle(F->DockBottom);
  Drag(Grip(Bar), TPoint{B.X, B.Y});
  EXPECT_EQ(Bar->DockedTo(), F->DockBottom);
  EXPECT_TRUE(F->Bottom1->Checked());
  EXPECT_TRUE(PaintedWhole(Bar));
  TPoint L = Middle(F->DockLeft);
  Drag(Grip(Bar), TPoint{L.X - 4, L.Y});
  EXPECT_EQ(Bar->DockedTo(), F->DockLeft);
  EXPECT_TRUE(F->Left1->Checked());
  EXPECT_TRUE(PaintedWhole(Bar));

  // With Ctrl held it floats, which this window takes as hiding it.
  Drag(Grip(Bar), TPoint{640, 500}, true);
  EXPECT_TRUE(Bar->Floating());
  EXPECT_FALSE(Bar->Visible());
  EXPECT_EQ(F->ToolbarPosition(), 0);
  EXPECT_TRUE(F->None1->Checked());
  // The menu brings it back.
  F->Top1Click(F);
  EXPECT_EQ(Bar->DockedTo(), F->DockTop);
  EXPECT_TRUE(Bar->Visible());
  CloseViewer(F);
}

// Tool Bar -> each position: the bar is drawn whole at once, and its dock
// is as thick as the bar's row and its two bound lines; the same after
// Ctrl+F1 hides and shows the main menu.
TEST_F(ToolbarXChild, EachPositionDrawsTheBarWholeInADockThatFitsIt) {
  TForm1* F = Viewer();
  TDockToolbar* Bar = F->CmdToolbar;
  struct TCase {
    const char* Name;
    void (TForm1::*Click)(TObject*);
    TBarDock* Dock;
  };
  const TCase Cases[] = {
      {"left", &TForm1::Left1Click, F->DockLeft},
      {"right", &TForm1::Right1Click, F->DockRight},
      {"bottom", &TForm1::Bottom1Click, F->DockBottom},
      {"top", &TForm1::Top1Click, F->DockTop},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    (F->*C.Click)(F);
    XSync();
    ASSERT_EQ(Bar->DockedTo(), C.Dock);
    const bool Vert = Bar->CurrentPlacement() == bpVertical;
    EXPECT_EQ(Vert ? C.Dock->Width() : C.Dock->Height(), (Vert ? Bar->Width() : Bar->Height()) + 2);
    EXPECT_TRUE(PaintedWhole(Bar));
    EXPECT_TRUE(PaintedWhole(C.Dock));
  }
  for (bool Shown : {false, true}) {
    SCOPED_TRACE(Shown ? "menu shown again" : "menu hidden");
    XDo({"key", "ctrl+F1"});
    ASSERT_EQ(F->ShowMain->Checked(), Shown);
    EXPECT_TRUE(PaintedWhole(Bar));
  }
  CloseViewer(F);
}

// A bar floated by a drag knows where the window manager has put its new
// window as soon as it shows (every time), so a press on its caption moves
// it, a double click there docks it, and a press on its square closes it.
TEST_F(ToolbarXChild, FloatingBarMovesByItsCaptionDocksAndCloses) {
  auto B = BarForm();
  TDockToolbar* Bar = B->Bar;
  // Where the server has the caption, whatever the program believes.
  auto Caption = [&] {
    TPoint O = ServerOrigin(Bar->Widget());
    return TPoint{O.X + FrameWidth() + 10, O.Y + FrameWidth() + CaptionHeight() / 2};
  };
  // Floated by a drag with Ctrl or a plain one off the dock; the program
  // knows at once where its window is.
  auto Float = [&](TPoint To, bool Ctrl) {
    Drag(Grip(Bar), To, Ctrl);
    ASSERT_TRUE(Bar->Floating());
    ASSERT_TRUE(WaitForExposed(Bar->Widget()));
    EXPECT_FALSE(Bar->OffScreen());
    // (The window manager may take a while to place it on a loaded machine.)
    const TPoint Origin = Bar->ClientOrigin();
    TPoint Server, Believed;
    EXPECT_TRUE(WaitUntil([&] {
      XSync();
      Server = ServerOrigin(Bar->Widget());
      Believed = Bar->ClientToScreen(TPoint{-Origin.X, -Origin.Y});
      return Believed.X == Server.X && Believed.Y == Server.Y && std::abs(Server.X + 4 - To.X) < 60;
    })) << "believed " << Believed.X << "," << Believed.Y << ", on the server " << Server.X << "," << Server.Y;
  };
  for (int I = 0; I < 6; ++I) {
    SCOPED_TRACE(I);
    Float(TPoint{300 + 80 * I, 600 - 40 * I}, I % 2 == 0);
    // A double click on its caption docks it in its default dock, drawn whole.
    TPoint C = Caption();
    XDo({"mousemove", P(C.X), P(C.Y), "click", "--repeat", "2", "--delay", "80", "1"});
    ASSERT_EQ(Bar->DockedTo(), B->Dock);
    EXPECT_TRUE(PaintedWhole(Bar));
  }

  // Its caption drags it: moved, not resized.
  Float(TPoint{500, 600}, true);
  TPoint From = Caption();
  const TSize Size{Bar->Width(), Bar->Height()};
  Drag(From, TPoint{From.X + 120, From.Y - 90});
  ASSERT_TRUE(Bar->Floating());
  EXPECT_TRUE(WaitUntil([&] { return Caption().X == From.X + 120 && Caption().Y == From.Y - 90; }))
      << "moved to " << Caption().X << "," << Caption().Y << " from " << From.X << "," << From.Y;
  EXPECT_EQ(Bar->Width(), Size.cx);
  EXPECT_EQ(Bar->Height(), Size.cy);
  EXPECT_EQ(B->Closed, 0);

  // Docked and floated again by a plain drag off the dock, its close square
  // hides it and tells OnClose.
  TPoint C = Caption();
  XDo({"mousemove", P(C.X), P(C.Y), "click", "--repeat", "2", "--delay", "80", "1"});
  ASSERT_EQ(Bar->DockedTo(), B->Dock);
  Float(TPoint{700, 400}, false);
  TRect Sq = Bar->CloseSquare();
  TPoint O = ServerOrigin(Bar->Widget());
  XDo({"mousemove", P(O.X + (Sq.Left + Sq.Right) / 2), P(O.Y + (Sq.Top + Sq.Bottom) / 2), "click", "1"});
  EXPECT_FALSE(Bar->Visible());
  EXPECT_EQ(B->Closed, 1);
  delete B->Form;
}

// How a drag of a docked bar ends: Escape and the right button do nothing
// (the release still drops the bar where it is), focus taken by another
// window ends it without a move, a release outside the window drops the bar
// there (floating).
TEST_F(ToolbarXChild, DragLoopExits) {
  enum TAction { acNone, acEscape, acRightButton, acFocusElsewhere };
  struct TCase {
    const char* Name;
    TAction Action;
    bool Floats;
  };
  const TCase Cases[] = {
      {"escape", acEscape, true},
      {"right button", acRightButton, true},
      {"release outside the window", acNone, true},
      {"focus taken by another window", acFocusElsewhere, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Another client, mapped (and given the focus by the window manager)
    // before the form is shown and activated.
    std::optional<TForeignWindow> Other;
    if (C.Action == acFocusElsewhere) Other.emplace(Bounds(1000, 50, 100, 100));
    auto B = BarForm();
    TDockToolbar* Bar = B->Bar;
    const TRect Docked = Bar->BoundsRect();
    const TPoint Drop{900, 700};
    std::vector<std::string> Middle;
    if (C.Action == acEscape) Middle = {"key", "Escape"};
    if (C.Action == acRightButton) Middle = {"click", "3"};
    // The other client takes the focus once the loop holds the mouse.
    TTimer Watch(nullptr);
    Watch.SetInterval(10);
    Watch.OnTimer = [&](TObject*) {
      if (!Bar->MouseCapture()) return;
      Watch.SetEnabled(false);
      Other->TakeFocus();
    };
    Watch.SetEnabled(C.Action == acFocusElsewhere);
    // Without a release the loop waits for one after losing nothing.
    Drag(Grip(Bar), Drop, false, Middle, C.Action != acFocusElsewhere);
    if (C.Action == acFocusElsewhere) {
      EXPECT_TRUE(WaitUntil([&] { return !Bar->MouseCapture(); }));
      XDo({"mouseup", "1"});
    }
    EXPECT_EQ(Bar->Floating(), C.Floats);
    if (C.Floats) {
      ASSERT_TRUE(WaitForExposed(Bar->Widget()));
      TPoint O;
      EXPECT_TRUE(WaitUntil([&] {
        O = ServerOrigin(Bar->Widget());
        return std::abs(O.X - Drop.X) < 60 && std::abs(O.Y - Drop.Y) < 60;
      })) << O.X << "," << O.Y;
    } else {
      EXPECT_EQ(Bar->DockedTo(), B->Dock);
      EXPECT_TRUE(Bar->BoundsRect() == Docked);
    }
    EXPECT_FALSE(Bar->MouseCapture());
    delete B->Form;
  }
}

// While the application is inactive a floating bar waits off the screen,
// leaving nothing of itself on it, and comes back where it was.
TEST_F(ToolbarXChild, InactiveApplicationTakesFloatingBarsWhollyOffTheScreen) {
  auto B = BarForm();
  TDockToolbar* Bar = B->Bar;
  // The strip at the screen's left edge, before the bar floats onto it.
  const TRect Edge = Bounds(0, 0, 60, Screen->Height());
  const QImage Desktop = GrabSettled(Edge);
  Drag(Grip(Bar), TPoint{40, 600}, true);
  ASSERT_TRUE(Bar->Floating());
  ASSERT_TRUE(WaitForExposed(Bar->Widget()));
  const TPoint Placed = ServerOrigin(Bar->Widget());
  ASSERT_FALSE(GrabSettled(Edge) == Desktop);
  {
    TForeignWindow Other(Bounds(1000, 50, 100, 100));
    Other.TakeFocus();
    XSync();
    ASSERT_TRUE(WaitUntil([&] { return Bar->OffScreen(); }));
    XSync();
    // The window manager takes the frame away when it gets to it.
    EXPECT_TRUE(WaitUntil([&] { return GrabScreen(Edge) == Desktop; })) << "nothing of the bar stays on the screen";
  }
  B->Form->Widget()->activateWindow();
  ASSERT_TRUE(WaitUntil([&] { return !Bar->OffScreen(); }));
  ASSERT_TRUE(WaitForExposed(Bar->Widget()));
  EXPECT_TRUE(WaitUntil([&] { return ServerOrigin(Bar->Widget()).X == Placed.X; }));
  delete B->Form;
}

TEST_F(ToolbarXChild, DragFrameShowsOnlyTheFrameAndLeavesTheScreenAsItWas) {
  // A window with a known picture under the frame, no compositor running.
  auto* F = new TForm(nullptr);
  F->SetBounds(50, 50, 400, 300);
  F->SetColor(TColor(0x00C08040));
  F->Show();
  ASSERT_TRUE(WaitForShown(F->Widget()));
  TPoint O = F->ClientToScreen(TPoint{0, 0});
  TRect R = Bounds(O.X + 40, O.Y + 40, 200, 120);
  const QImage Before = GrabScreen(R);
  DrawDragFrame(R, TRect{}, 4, 0);
  XSync();
  const QImage During = GrabScreen(R);
  int BandChanged = 0, InsideChanged = 0;
  for (int Y = 0; Y < R.Height(); ++Y)
    for (int X = 0; X < R.Width(); ++X) {
      bool Band = X < 4 || X >= R.Width() - 4 || Y < 4 || Y >= R.Height() - 4;
      bool Changed = Before.pixel(X, Y) != During.pixel(X, Y);
      (Band ? BandChanged : InsideChanged) += Changed ? 1 : 0;
    }
  EXPECT_GT(BandChanged, 0) << "the frame shows";
  EXPECT_EQ(InsideChanged, 0) << "what lies inside the frame still shows";
  DrawDragFrame(TRect{}, R, 0, 4);
  XSync();
  EXPECT_TRUE(WaitUntil([&] { return GrabScreen(R) == Before; })) << "erasing leaves the screen as it was";
  delete F;
}

}  // namespace

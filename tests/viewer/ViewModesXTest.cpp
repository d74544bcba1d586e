// The main window's view modes as a user drives them under a real X server
// with a window manager (keys and clicks by xdotool, minimising by the window
// manager): a slide show that starts on an animated GIF, a form minimised
// while a tool bar floats, the tour bar's life, and the thumbnail sheet's
// first load in a fresh program. The outer tests start Xvfb and openbox and
// run the child tests in a child process on that display.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QWidget>
#include <qguiapplication_platform.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <xcb/xcb.h>

#include "components/ToolbarServices.h"
#include "support/XDrive.h"
#include "support/XSession.h"
#include "tests/viewer/ViewerXChild.h"
#include "viewer/Main.h"

namespace {

namespace fs = std::filesystem;

TEST(ViewModesX, UnderARealXServer) {
  RunChildTestsUnderX("ViewModesXChild.*", 3);
}

// The first load of a program: each window size in a program of its own.
TEST(SheetFirstLoadX, UnderARealXServer) {
  for (const char* Case : {"SheetFirstLoadXChild.At553x411", "SheetFirstLoadXChild.At700x500"}) {
    SCOPED_TRACE(Case);
    RunChildTestsUnderX(Case, 1);
  }
}

std::string P(int V) { return std::to_string(V); }
void Key(const std::string& K) { XDo({"key", K}); }

xcb_connection_t* Connection() {
  auto* X = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return X ? X->connection() : nullptr;
}

// The ICCCM state the window manager gives W's top-level window (1 normal,
// 3 iconic; 0 withdrawn or none).
unsigned WmState(QWidget* W) {
  xcb_connection_t* C = Connection();
  if (!C) return 0;
  static xcb_atom_t Atom = [C] {
    const char Name[] = "WM_STATE";
    auto* A = xcb_intern_atom_reply(C, xcb_intern_atom(C, 0, sizeof Name - 1, Name), nullptr);
    const xcb_atom_t Result = A ? A->atom : XCB_NONE;
    std::free(A);
    return Result;
  }();
  const xcb_window_t Id = xcb_window_t(W->window()->winId());
  auto* R = xcb_get_property_reply(C, xcb_get_property(C, 0, Id, Atom, Atom, 0, 2), nullptr);
  unsigned State = 0;
  if (R && R->format == 32 && xcb_get_property_value_length(R) >= 4)
    State = *static_cast<const uint32_t*>(xcb_get_property_value(R));
  std::free(R);
  return State;
}

// Whether the server shows W's top-level window (mapped, and so are its
// ancestors).
bool Viewable(QWidget* W) {
  xcb_connection_t* C = Connection();
  if (!C) return false;
  const xcb_window_t Id = xcb_window_t(W->window()->winId());
  auto* A = xcb_get_window_attributes_reply(C, xcb_get_window_attributes(C, Id), nullptr);
  const bool Result = A && A->map_state == XCB_MAP_STATE_VIEWABLE;
  std::free(A);
  return Result;
}

std::string WindowId(TControl* C) { return P(int(C->Widget()->window()->winId())); }

constexpr unsigned NormalState = 1, IconicState = 3;

// Floats Bar with its window's top-left at At, as a drag off its dock drops it
// there, and waits until the server shows it there.
void Float(TDockToolbar* Bar, TPoint At) {
  const TRect Frame = AddFloatFrame(Bounds(0, 0, Bar->Width(), Bar->Height()));
  Bar->SetFloatBounds(Bounds(At.X, At.Y, Frame.Width(), Frame.Height()));
  Bar->SetDockedTo(nullptr);
  ASSERT_TRUE(Bar->Floating());
  TPoint O;
  EXPECT_TRUE(WaitUntil([&] {
    XSync();
    O = ServerOrigin(Bar->Widget());
    return Viewable(Bar->Widget()) && O.X == At.X && O.Y == At.Y;
  })) << "floating at " << O.X << "," << O.Y;
}

class ViewModesXChild : public ViewerXChild {
 protected:
  ViewModesXChild() : ViewerXChild("pixmira-viewmodesx-") {}
};

// Ctrl+S on a folder whose first file is still, or an animated GIF: the show
// moves to the next file once the slide time has passed (counted in ticks of
// the show's timer), whatever the first file is.
TEST_F(ViewModesXChild, SlideShowMovesOnWhateverItsFirstFile) {
  struct TCase {
    const char* Name;
    std::vector<std::string> FirstColours;  // more than one: animated
    int SlideTime;
  };
  const TCase Cases[] = {{"still, 1 s", {"red"}, 1},
                         {"still, 2 s", {"red"}, 2},
                         {"animated, 1 s", {"red", "lime", "blue", "yellow"}, 1},
                         {"animated, 2 s", {"red", "lime", "blue", "yellow"}, 2}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const fs::path Folder = Root / "pics" / (C.FirstColours.size() > 1 ? "animated" : "still");
    if (!fs::exists(Folder)) {
      fs::create_directories(Folder);
      Picture(Folder / "a.gif", C.FirstColours, 120, 90);
      Picture(Folder / "b.png", {"orange"});
      Picture(Folder / "c.jpg", {"purple"});
    }
    TForm1* F = Start(Folder);
    ASSERT_EQ(F->FileBox1->Items()->Count(), 3);
    F->SlideTime->SetValue(C.SlideTime);
    // The ticks of the show's timer, and how many had come when it moved on.
    int Ticks = 0, MovedAt = 0;
    const TNotifyEvent Tick = F->Timer1->OnTimer;
    F->Timer1->OnTimer = [&](TObject* S) {
      ++Ticks;
      Tick(S);
      if (!MovedAt && F->FileBox1->ItemIndex() == 1) MovedAt = Ticks;
    };
    Key("ctrl+s");
    ASSERT_TRUE(F->SlideShowOn());
    EXPECT_EQ(F->FileBox1->ItemIndex(), 0);
    EXPECT_TRUE(F->GIF->Visible());
    EXPECT_EQ(F->GIF->FrameCount(), int(C.FirstColours.size()));
    EXPECT_TRUE(WaitUntil([&] { return F->FileBox1->ItemIndex() == 1; }, (C.SlideTime + 10) * 1000))
        << "still on file " << F->FileBox1->ItemIndex() << " after " << Ticks << " ticks";
    EXPECT_EQ(MovedAt, C.SlideTime);
    Key("ctrl+s");
    EXPECT_FALSE(F->SlideShowOn());
    CloseViewer();
  }
}

// The tour's bar floated, then the form minimised by the window manager: it
// stays minimised (also once the server and the program have exchanged
// further events), the bar leaves the screen with it and comes back where it
// was when the form is restored. Twice, as a user does it.
TEST_F(ViewModesXChild, MinimisedWithAFloatingBarStaysMinimised) {
  TForm1* F = Start(Root / "pics", 700, 500);
  Key("F1");
  ASSERT_TRUE(F->TourOn());
  // Managed by the window manager (which may come late on a loaded machine).
  ASSERT_TRUE(WaitUntil([&] { return WmState(F->Widget()) == NormalState; }, 30000))
      << "no window manager manages the window";
  TDockToolbar* Bar = F->TourToolbar;
  const TPoint Placed{300, 700};
  Float(Bar, Placed);
  for (int Round = 0; Round < 2; ++Round) {
    SCOPED_TRACE(Round);
    XDo({"windowminimize", WindowId(F)});
    EXPECT_TRUE(WaitUntil([&] { return WmState(F->Widget()) == IconicState; })) << WmState(F->Widget());
    // Still so after a round trip and the events that came with it, and
    // after a further event the program handled.
    XSync();
    XDo({"mousemove", "640", "512"});
    EXPECT_EQ(WmState(F->Widget()), IconicState);
    EXPECT_EQ(F->WindowState(), wsMinimized);
    EXPECT_TRUE(Bar->OffScreen());
    EXPECT_FALSE(Viewable(Bar->Widget()));
    EXPECT_FALSE(Viewable(F->Widget()));

    XDo({"windowactivate", WindowId(F)});
    EXPECT_TRUE(WaitUntil([&] { return WmState(F->Widget()) == NormalState && Viewable(F->Widget()); }));
    EXPECT_TRUE(WaitUntil([&] {
      XSync();
      return !Bar->OffScreen() && Viewable(Bar->Widget()) && ServerOrigin(Bar->Widget()).X == Placed.X &&
             ServerOrigin(Bar->Widget()).Y == Placed.Y;
    })) << "the bar at " << ServerOrigin(Bar->Widget()).X << "," << ServerOrigin(Bar->Widget()).Y << ", was at "
        << Placed.X << "," << Placed.Y;
    EXPECT_EQ(F->WindowState(), wsNormal);
  }
}

// The tour's bar goes with the tour and comes back with it: floating (a
// window of its own), docked, and after its close square closed it.
TEST_F(ViewModesXChild, TheTourBarGoesAndComesWithTheTour) {
  TForm1* F = Start(Root / "pics", 700, 500);
  TDockToolbar* Bar = F->TourToolbar;
  const auto Shown = [&] {
    return WaitUntil([&] {
      XSync();
      return Bar->Showing() && Viewable(Bar->Widget());
    });
  };
  const auto Gone = [&] {
    XSync();
    return !Bar->Visible() && !Viewable(Bar->Widget());
  };
  // Docked: it shows and goes with the tour's panel.
  Key("F1");
  ASSERT_TRUE(F->TourOn());
  EXPECT_TRUE(Shown());
  Key("F1");
  ASSERT_FALSE(F->TourOn());
  EXPECT_FALSE(Bar->Showing());
  Key("F1");
  ASSERT_TRUE(F->TourOn());
  EXPECT_TRUE(Shown());
  EXPECT_EQ(Bar->DockedTo(), F->TourDock);

  // Floating: it goes when the tour ends and comes back where it was.
  const TPoint Placed{300, 700};
  Float(Bar, Placed);
  ASSERT_TRUE(Shown());
  Key("F1");
  ASSERT_FALSE(F->TourOn());
  EXPECT_TRUE(Gone());
  Key("F1");
  ASSERT_TRUE(F->TourOn());
  EXPECT_TRUE(Shown());
  EXPECT_TRUE(Bar->Floating());
  EXPECT_EQ(ServerOrigin(Bar->Widget()).X, Placed.X);
  EXPECT_EQ(ServerOrigin(Bar->Widget()).Y, Placed.Y);

  // Closed with its square while the tour runs: the next tour shows it.
  const TRect Sq = Bar->CloseSquare();
  const TPoint O = ServerOrigin(Bar->Widget());
  XDo({"mousemove", P(O.X + (Sq.Left + Sq.Right) / 2), P(O.Y + (Sq.Top + Sq.Bottom) / 2), "click", "1"});
  EXPECT_TRUE(Gone());
  ASSERT_TRUE(F->TourOn());
  XDo({"windowactivate", WindowId(F)});
  Key("F1");
  ASSERT_FALSE(F->TourOn());
  EXPECT_TRUE(Gone());
  Key("F1");
  ASSERT_TRUE(F->TourOn());
  EXPECT_TRUE(Shown());
}

class SheetFirstLoadXChild : public ViewerXChild {
 protected:
  SheetFirstLoadXChild() : ViewerXChild("pixmira-sheetx-") {}
  // A fresh viewer (this program's first) of Width x Height on 30 pictures,
  // Ctrl+T: more rows than the window holds bring the vertical bar, and the
  // columns fit beside it, so no horizontal bar shows.
  void FirstLoadFitsTheWindow(int Width, int Height) {
    for (int I = 0; I < 30; ++I)
      Picture(Root / "pics" / ("p" + std::string(I < 10 ? "0" : "") + P(I) + ".bmp"), {"rgb(" + P(I * 8) + ",90,40)"});
    TForm1* F = Start(Root / "pics", Width, Height);
    ASSERT_EQ(F->Width(), Width);
    Key("ctrl+t");
    ASSERT_TRUE(WaitUntil([&] { return F->TH->SheetReady(); }));
    XSync();
    TScrollBox* Box = F->ScrollBox;
    EXPECT_TRUE(Box->VertScrollBar()->IsScrollBarVisible());
    EXPECT_FALSE(Box->HorzScrollBar()->IsScrollBarVisible())
        << "sheet " << F->TH->Width() << " wide in a client " << Box->ClientWidth() << " wide";
    EXPECT_LE(F->TH->Width(), Box->ClientWidth());
    const TRect Last = F->TH->GetCellRect(F->TH->Cols() - 1);
    EXPECT_LE(Last.Right, Box->ClientWidth());
  }
};

TEST_F(SheetFirstLoadXChild, At553x411) { FirstLoadFitsTheWindow(553, 411); }
TEST_F(SheetFirstLoadXChild, At700x500) { FirstLoadFitsTheWindow(700, 500); }

}  // namespace

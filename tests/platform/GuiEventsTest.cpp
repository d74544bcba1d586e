// Mouse routing: clicks of graphic controls, drag and drop between controls,
// modal mouse loops, form hooks, owner-drawn list items.
#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Menus.h"
#include "platform/gui/StdCtrls.h"

namespace {

// Builds a mouse event whose local position is mapped from the global point, and delivers it
// synchronously, so the control's handlers have run by the time this returns. Held is the button
// state after the event: the button itself for a press, Qt::NoButton for a release.
void SendMouse(QWidget* W, QEvent::Type T, QPoint Global, Qt::MouseButton B, Qt::MouseButtons Held) {
  QMouseEvent E(T, QPointF(W->mapFromGlobal(Global)), QPointF(Global), B, Held, Qt::NoModifier);
  QApplication::sendEvent(W, &E);
}

// The control's middle in screen coordinates, from half its Width and Height; for a 100 x 100
// panel that is local point (50, 50) mapped to the screen.
QPoint Center(TControl* C) { return C->Widget()->mapToGlobal(QPoint(C->Width() / 2, C->Height() / 2)); }

// The label is a graphic control, but it still receives mouse input through its widget and must
// produce the expected sequence of down, click and double-click events.
TEST(GuiMouse, GraphicControlClickAndDoubleClick) {
  TForm F(nullptr);
  F.Show();
  auto* L = new TLabel(&F);
  L->SetParent(&F);
  L->SetCaption("Click me");
  std::vector<std::string> Log;
  L->OnClick = [&](TObject*) { Log.push_back("click"); };
  L->OnDblClick = [&](TObject*) { Log.push_back("dbl"); };
  L->OnMouseDown = [&](TObject*, TMouseButton B, TShiftState S, int, int) {
    Log.push_back(std::string("down") + (B == mbRight ? " right" : "") + (S & ssDouble ? " double" : ""));
  };
  QWidget* W = L->Widget();
  QPoint P = Center(L);
  // A plain left press and release gives "down" and then "click".
  SendMouse(W, QEvent::MouseButtonPress, P, Qt::LeftButton, Qt::LeftButton);
  SendMouse(W, QEvent::MouseButtonRelease, P, Qt::LeftButton, Qt::NoButton);
  // The double-click event fires OnDblClick first, then OnMouseDown with ssDouble set. The release
  // that follows it adds no second click.
  SendMouse(W, QEvent::MouseButtonDblClick, P, Qt::LeftButton, Qt::LeftButton);
  SendMouse(W, QEvent::MouseButtonRelease, P, Qt::LeftButton, Qt::NoButton);
  // A right press reaches OnMouseDown as mbRight, and its release adds no click.
  SendMouse(W, QEvent::MouseButtonPress, P, Qt::RightButton, Qt::RightButton);
  SendMouse(W, QEvent::MouseButtonRelease, P, Qt::RightButton, Qt::NoButton);
  // Released outside: no click.
  SendMouse(W, QEvent::MouseButtonPress, P, Qt::LeftButton, Qt::LeftButton);
  // The release lands 500 pixels away, outside the label, so the press logs "down" and no click
  // follows.
  SendMouse(W, QEvent::MouseButtonRelease, P + QPoint(500, 500), Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(Log, (std::vector<std::string>{"down", "click", "dbl", "down double", "down right", "down"}));
  F.Hide();
}

// With dmAutomatic, a left press followed by enough movement starts a drag without any code
// calling BeginDrag.
TEST(GuiMouse, DragAndDropBetweenControls) {
  TForm F(nullptr);
  F.SetBounds(50, 50, 300, 200);
  auto* Source = new TPanel(&F);
  Source->SetParent(&F);
  Source->SetBounds(0, 0, 100, 100);
  auto* Target = new TPanel(&F);
  Target->SetParent(&F);
  Target->SetBounds(150, 0, 100, 100);
  F.Show();
  std::vector<std::string> Log;
  Source->SetDragMode(dmAutomatic);
  // Accept is true only for drags that come from Source. dsDragEnter is logged once, when the drag
  // first comes over Target.
  Target->OnDragOver = [&](TObject*, TObject* S, int, int, TDragState State, bool& Accept) {
    Accept = S == Source;
    if (State == dsDragEnter) Log.push_back("enter");
  };
  // X and Y are in the target's own coordinates; the test expects the drop point mapped from
  // Target's local (10, 20).
  Target->OnDragDrop = [&](TObject*, TObject* S, int X, int Y) {
    Log.push_back("drop " + std::to_string(X) + "," + std::to_string(Y) + (S == Source ? " from source" : ""));
  };
  // OnEndDrag reports the control the drag ended on, so ending on Target logs "end on target".
  Source->OnEndDrag = [&](TObject*, TObject* T, int, int) { Log.push_back(T == Target ? "end on target" : "end"); };
  QWidget* W = Source->Widget();
  QPoint Start = Center(Source), Drop = Target->Widget()->mapToGlobal(QPoint(10, 20));
  // Every move and release is sent to Source's widget, so Target has to be found from the global
  // point. If the platform cannot resolve that point to Target's widget, the test cannot run.
  if (QApplication::widgetAt(Drop) != Target->Widget()) GTEST_SKIP() << "no window geometry on this platform";
  SendMouse(W, QEvent::MouseButtonPress, Start, Qt::LeftButton, Qt::LeftButton);
  // Two pixels of movement stays under the threshold, so no drag starts yet.
  SendMouse(W, QEvent::MouseMove, Start + QPoint(2, 0), Qt::NoButton, Qt::LeftButton);
  EXPECT_FALSE(Source->Dragging());  // below the 5-pixel threshold
  // One move far past the threshold both starts the drag and brings it over Target, which gives
  // the "enter" entry.
  SendMouse(W, QEvent::MouseMove, Drop, Qt::NoButton, Qt::LeftButton);
  EXPECT_TRUE(Source->Dragging());
  // Releasing over an accepting Target runs OnDragDrop, then OnEndDrag, and ends Dragging.
  SendMouse(W, QEvent::MouseButtonRelease, Drop, Qt::LeftButton, Qt::NoButton);
  EXPECT_FALSE(Source->Dragging());
  EXPECT_EQ(Log, (std::vector<std::string>{"enter", "drop 10,20 from source", "end on target"}));
  F.Hide();
}

// RunMouseLoop takes over input for the control until its callback returns false. It returns true
// when the loop ended that way, as in this test.
TEST(GuiMouse, ModalMouseLoopSeesMessagesUntilRelease) {
  TForm F(nullptr);
  auto* P = new TPanel(&F);
  P->SetParent(&F);
  F.Show();
  std::vector<TMouseLoopMsg> Seen;
  // This is queued before RunMouseLoop, which does not return until its loop ends, so these events
  // are delivered from inside the loop's own event processing.
  QTimer::singleShot(0, [&] {
    QWidget* W = P->Widget();
    QPoint G = Center(P);
    SendMouse(W, QEvent::MouseMove, G, Qt::NoButton, Qt::LeftButton);
    QKeyEvent K(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
    QApplication::sendEvent(W, &K);
    SendMouse(W, QEvent::MouseButtonRelease, G, Qt::LeftButton, Qt::NoButton);
  });
  // The callback sees each message in order: the move, the Control key press reported as
  // VK_CONTROL, and then the left release.
  bool Ended = RunMouseLoop(P, [&](const TMouseLoopEvent& E) {
    Seen.push_back(E.Msg);
    if (E.Msg == mlKeyDown) {
      EXPECT_EQ(E.Key, VK_CONTROL);
    }
    // Returning false on the left release ends the loop; every earlier message keeps it running.
    return E.Msg != mlLButtonUp;
  });
  EXPECT_TRUE(Ended);
  EXPECT_EQ(Seen, (std::vector<TMouseLoopMsg>{mlMouseMove, mlKeyDown, mlLButtonUp}));
  F.Hide();
}

// A slow program reads the release that ends a loop together with what the
// user did next (here the second press of a double click): what follows the
// release is not the loop's, and comes after the loop has returned, in order.
TEST(GuiMouse, InputReadWithTheReleaseThatEndsALoopComesAfterTheLoop) {
  // The events sent by the timer arrive while OnMouseDown is still inside its nested loop.
  TForm F(nullptr);
  auto* P = new TPanel(&F);
  P->SetParent(&F);
  F.Show();
  std::vector<std::string> Log;
  P->OnMouseDown = [&](TObject*, TMouseButton, TShiftState S, int, int) {
    if (S & ssDouble) {
      Log.push_back("down double");
      return;
    }
    Log.push_back("down");
    // The nested loop ends on the first left release. The expected log shows it saw no other
    // message.
    RunMouseLoop(P, [&](const TMouseLoopEvent& E) {
      Log.push_back("loop " + std::to_string(E.Msg));
      return E.Msg != mlLButtonUp;
    });
    Log.push_back("loop returned");
  };
  P->OnMouseUp = [&](TObject*, TMouseButton, TShiftState, int, int) { Log.push_back("up"); };
  QWidget* W = P->Widget();
  const QPoint G = Center(P);
  // The release and the double click's second press and release read at
  // once, in the loop's first turn.
  QTimer::singleShot(0, [&] {
    // The release ends the loop. The double click's second press and its release belong to the
    // handlers, and must reach them only after "loop returned".
    SendMouse(W, QEvent::MouseButtonRelease, G, Qt::LeftButton, Qt::NoButton);
    SendMouse(W, QEvent::MouseButtonDblClick, G, Qt::LeftButton, Qt::LeftButton);
    SendMouse(W, QEvent::MouseButtonRelease, G, Qt::LeftButton, Qt::NoButton);
  });
  // This press runs OnMouseDown synchronously, and with it the whole nested loop, inside this
  // call.
  SendMouse(W, QEvent::MouseButtonPress, G, Qt::LeftButton, Qt::LeftButton);
  // Five turns of the event loop, so input left over from the nested loop has been handled before
  // the log is checked.
  for (int I = 0; I < 5; ++I) Application->ProcessMessages();
  // The release that ended the loop never reaches OnMouseUp: the only "up" is the one after "down
  // double".
  EXPECT_EQ(Log, (std::vector<std::string>{"down", "loop " + std::to_string(mlLButtonUp), "loop returned",
                                           "down double", "up"}));
  F.Hide();
}

// A window hook receives form events such as fhPosChanged for as long as it is registered, and
// AddWindowHook returns the id used to remove it.
TEST(GuiForms, WindowHooksHearPositionChanges) {
  TForm F(nullptr);
  int Changes = 0;
  int Id = F.AddWindowHook([&](TCustomForm*, TFormHookEvent E) {
    if (E == fhPosChanged) ++Changes;
    return false;
  });
  F.Show();
  // Both showing and hiding must report at least one position change.
  EXPECT_GT(Changes, 0);
  int Before = Changes;
  F.Hide();
  EXPECT_GT(Changes, Before);
  // Once the hook is removed by its id, a further Show and Hide must leave the count unchanged.
  F.RemoveWindowHook(Id);
  Before = Changes;
  F.Show();
  F.Hide();
  EXPECT_EQ(Changes, Before);
}

// Runs events until Done, for at most about three seconds (a shown window
// that is never exposed runs its first-paint calls after one second).
void PumpUntil(const std::function<bool()>& Done) {
  // Up to 600 turns with a 5 ms sleep each, about three seconds plus processing time. Done is
  // checked again before sleeping, so no sleep follows the last turn once the condition is met.
  for (int I = 0; I < 600 && !Done(); ++I) {
    Application->ProcessMessages();
    if (!Done()) QThread::msleep(5);
  }
}

// Calls queued with CallAfterFirstPaint run once, in the order they were queued, and never inside
// the call that queued them. This must hold whether or not the form ever paints.
TEST(GuiForms, CallsAfterTheFirstPaintRunOnceInOrder) {
  struct TCase {
    const char* Name;
    std::function<void(TForm&)> Show;
    // Only the plainly shown case can require "first, painted". The other cases need only that
    // both calls ran.
    bool Painted;  // the form surely painted before the calls run
  } Cases[] = {
      {"shown", [](TForm& F) { F.Show(); }, true},
      {"never shown", [](TForm&) {}, false},
      {"shown minimised",
       [](TForm& F) {
         F.SetWindowState(wsMinimized);
         F.Show();
       },
       false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TForm F(nullptr);
    F.SetBounds(10, 10, 200, 150);
    bool Painted = false;
    F.OnPaint = [&](TObject*) { Painted = true; };
    std::vector<std::string> Ran;
    F.CallAfterFirstPaint([&] { Ran.push_back(Painted ? "first, painted" : "first"); });
    F.CallAfterFirstPaint([&] { Ran.push_back("second"); });
    // Showing the form must not run the queued calls synchronously.
    C.Show(F);
    // Never from inside the call that asked.
    EXPECT_TRUE(Ran.empty());
    EXPECT_TRUE(F.AfterFirstPaintPending());
    // For the never-shown and minimised cases, this relies on the one-second fallback, well within
    // PumpUntil's three seconds.
    PumpUntil([&] { return !F.AfterFirstPaintPending(); });
    ASSERT_EQ(Ran.size(), 2u);
    if (C.Painted) {
      EXPECT_EQ(Ran[0], "first, painted");
    }
    // A prefix test that accepts both "first" and "first, painted".
    EXPECT_EQ(Ran[0].rfind("first", 0), 0u);
    EXPECT_EQ(Ran[1], "second");
    // Once only; a call asked for later runs at the next turn of the loop.
    F.CallAfterFirstPaint([&] { Ran.push_back("later"); });
    EXPECT_EQ(Ran.size(), 2u);
    PumpUntil([&] { return !F.AfterFirstPaintPending(); });
    ASSERT_EQ(Ran.size(), 3u);
    EXPECT_EQ(Ran[2], "later");
    // A further turn of the event loop must not run any call a second time.
    Application->ProcessMessages();
    EXPECT_EQ(Ran.size(), 3u);
  }
  // A form freed before its calls ran drops them.
  bool Ran = false;
  // The form is allocated on the heap, so it can be deleted while its queued call is still
  // pending.
  auto* F = new TForm(nullptr);
  F->Show();
  F->CallAfterFirstPaint([&] { Ran = true; });
  // Deleting the form drops its pending call, so the later event processing finds nothing to run.
  delete F;
  for (int I = 0; I < 5; ++I) Application->ProcessMessages();
  EXPECT_FALSE(Ran);
}

// This list box records each index it is asked to draw, and draws that item's text 20 pixels in
// from the left.
struct TDrawnList : TListBox {
  using TListBox::TListBox;
  std::vector<int> Drawn;
  void DrawItem(int Index, const TRect& Rect, TOwnerDrawState State) override {
    Drawn.push_back(Index);
    Canvas()->FillRect(Rect);
    Canvas()->TextOut(Rect.Left + 20, Rect.Top, Items()->Strings(Index));
  }
};

// With lbOwnerDrawFixed, every item is ItemHeight tall and is painted through DrawItem.
TEST(GuiListBox, OwnerDrawFixedUsesDrawItem) {
  TForm F(nullptr);
  auto* L = new TDrawnList(&F);
  L->SetParent(&F);
  L->SetStyle(lbOwnerDrawFixed);
  L->SetItemHeight(20);
  for (const char* S : {"a.gif", "b.jpg"}) L->Items()->Add(S);
  F.Show();
  // Grabbing renders the widget, which makes the list paint and call DrawItem.
  L->Widget()->grab();
  EXPECT_NE(std::find(L->Drawn.begin(), L->Drawn.end(), 1), L->Drawn.end());
  // Item 1 spans rows 20 to 39, matching the item height of 20.
  EXPECT_EQ(L->ItemRect(1).Height(), 20);
  // With true, ItemAtPos returns -1 for a point below the last item. With false, it returns Count,
  // here 2, for the same point at y 1000.
  EXPECT_EQ(L->ItemAtPos(Point(5, L->ItemRect(1).Top + 2), true), 1);
  EXPECT_EQ(L->ItemAtPos(Point(5, 1000), true), -1);
  EXPECT_EQ(L->ItemAtPos(Point(5, 1000), false), 2);
  F.Hide();
}

}  // namespace

namespace {

// A floating tool window with a frame and caption of its own.
struct TFloater : TCustomControl {
  using TCustomControl::TCustomControl;
  // Floating decides both IsToolWindow and the margins, so the widget changes its kind and its
  // frame together.
  bool Floating = false;
  std::vector<int> Hits;
  int NCPaints = 0;
  bool IsToolWindow() const override { return Floating; }
  // Margins of left 3, top 15, right 3 and bottom 3. A 100 x 60 control gets a 94 x 42 client
  // area, starting at (3, 15) inside the widget.
  TRect NonClientMargins() override { return Floating ? TRect{3, 15, 3, 3} : TRect{}; }
  void NCPaint(TCanvas*) override { ++NCPaints; }
  // The top 15 rows, which form the caption margin, report HTCAPTION. Every other point gets the
  // base class's answer.
  int NCHitTest(int X, int Y) override { return Y < 15 ? HTCAPTION : TCustomControl::NCHitTest(X, Y); }
  void NCMouseDown(TMouseButton, int Hit, int, int) override { Hits.push_back(Hit); }
  // RecreateWnd rebuilds the widget as a window of its own or as a child again, depending on
  // IsToolWindow. FrameChanged then makes the new margins take effect on the client area and the
  // children.
  void Float(bool On) {
    Floating = On;
    RecreateWnd();
    FrameChanged();
  }
};

// While docked, the control is a child widget with no frame, and its alClient child fills all 100
// x 60.
TEST(GuiNonClient, FloatingToolWindowFrame) {
  TForm F(nullptr);
  F.SetBounds(100, 100, 300, 200);
  auto* T = new TFloater(&F);
  T->SetParent(&F);
  T->SetBounds(10, 10, 100, 60);
  auto* Kid = new TPanel(&F);
  Kid->SetParent(T);
  Kid->SetAlign(alClient);
  F.Show();
  EXPECT_FALSE(T->Widget()->isWindow());
  EXPECT_EQ(Kid->BoundsRect(), Rect(0, 0, 100, 60));

  T->Float(true);
  // When floating, bounds are screen coordinates, so the widget's geometry becomes exactly (400,
  // 300, 100, 60).
  T->SetBounds(400, 300, 100, 60);  // screen coordinates now
  EXPECT_TRUE(T->Widget()->isWindow());
  EXPECT_EQ(T->Widget()->geometry(), QRect(400, 300, 100, 60));
  // The client area is 100 - 3 - 3 wide and 60 - 15 - 3 high. The alClient child fills it and sits
  // at the margins' corner.
  EXPECT_EQ(T->ClientRect(), Rect(0, 0, 94, 42));
  EXPECT_EQ(Kid->BoundsRect(), Rect(0, 0, 94, 42));
  EXPECT_EQ(Kid->Widget()->geometry(), QRect(3, 15, 94, 42));
  T->Widget()->grab();
  EXPECT_GT(T->NCPaints, 0);
  // Local y 5 is in the 15-row caption, so the press reaches NCMouseDown as HTCAPTION. The release
  // adds no second entry.
  QPoint Caption = T->Widget()->mapToGlobal(QPoint(50, 5));
  SendMouse(T->Widget(), QEvent::MouseButtonPress, Caption, Qt::LeftButton, Qt::LeftButton);
  SendMouse(T->Widget(), QEvent::MouseButtonRelease, Caption, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(T->Hits, (std::vector<int>{HTCAPTION}));
  // The client origin on screen is the window's (400, 300) plus the (3, 15) margins.
  EXPECT_EQ(T->ClientToScreen(Point(0, 0)), Point(403, 315));

  // Docking again makes the widget a child, and the child fills the full 100 x 60 again.
  T->Float(false);
  T->SetBounds(10, 10, 100, 60);
  EXPECT_FALSE(T->Widget()->isWindow());
  EXPECT_EQ(Kid->BoundsRect(), Rect(0, 0, 100, 60));
  F.Hide();
}

}  // namespace

namespace {

// A control freed by its own handler, while Qt is still delivering the event
// to its widget: neither the layer nor Qt touches it afterwards.
TEST(GuiLifetime, ControlFreedInsideItsOwnEvent) {
  struct TCase {
    const char* Name;
    std::function<TControl*(TForm&, const std::function<void()>&)> Make;
    std::function<void(QWidget*, QPoint)> Send;
  };
  // The QPointer becomes null if the press deleted the widget, so no release is sent to a freed
  // widget.
  auto Click = [](QWidget* W, QPoint P) {
    QPointer<QWidget> G(W);
    SendMouse(W, QEvent::MouseButtonPress, P, Qt::LeftButton, Qt::LeftButton);
    if (G) SendMouse(W, QEvent::MouseButtonRelease, P, Qt::LeftButton, Qt::NoButton);
  };
  auto Key = [](QWidget* W, QPoint) {
    QKeyEvent K(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QApplication::sendEvent(W, &K);
  };
  // Each case gives its control a handler that frees the control, and sends the input that runs
  // that handler.
  const std::vector<TCase> Cases = {
      {"button OnClick", [](TForm& F, const std::function<void()>& Free) -> TControl* {
         auto* B = new TButton(&F);
         B->SetParent(&F);
         B->OnClick = [&Free](TObject*) { Free(); };
         return B;
       }, Click},
      {"check box OnClick", [](TForm& F, const std::function<void()>& Free) -> TControl* {
         auto* B = new TCheckBox(&F);
         B->SetParent(&F);
         B->SetCaption("Check me");
         B->OnClick = [&Free](TObject*) { Free(); };
         return B;
       }, Click},
      {"panel OnMouseDown", [](TForm& F, const std::function<void()>& Free) -> TControl* {
         auto* P = new TPanel(&F);
         P->SetParent(&F);
         P->OnMouseDown = [&Free](TObject*, TMouseButton, TShiftState, int, int) { Free(); };
         return P;
       }, Click},
      {"panel OnDblClick", [](TForm& F, const std::function<void()>& Free) -> TControl* {
         auto* P = new TPanel(&F);
         P->SetParent(&F);
         P->OnDblClick = [&Free](TObject*) { Free(); };
         return P;
       }, [](QWidget* W, QPoint P) { SendMouse(W, QEvent::MouseButtonDblClick, P, Qt::LeftButton, Qt::LeftButton); }},
      {"list box OnClick", [](TForm& F, const std::function<void()>& Free) -> TControl* {
         auto* L = new TListBox(&F);
         L->SetParent(&F);
         L->Items()->Add("one");
         L->OnClick = [&Free](TObject*) { Free(); };
         return L;
       }, [](QWidget* W, QPoint) {
         // A QListWidget takes its mouse input on its viewport. Point (5, 5) in the viewport lies
         // on the only item, "one".
         auto* V = static_cast<QListWidget*>(W)->viewport();
         QPointer<QWidget> G(V);
         QPoint P = V->mapToGlobal(QPoint(5, 5));
         SendMouse(V, QEvent::MouseButtonPress, P, Qt::LeftButton, Qt::LeftButton);
         if (G) SendMouse(V, QEvent::MouseButtonRelease, P, Qt::LeftButton, Qt::NoButton);
       }},
      {"edit OnChange while typing", [](TForm& F, const std::function<void()>& Free) -> TControl* {
         auto* E = new TEdit(&F);
         E->SetParent(&F);
         E->OnChange = [&Free](TObject*) { Free(); };
         return E;
       }, Key},
      {"edit OnKeyPress", [](TForm& F, const std::function<void()>& Free) -> TControl* {
         auto* E = new TEdit(&F);
         E->SetParent(&F);
         E->OnKeyPress = [&Free](TObject*, char&) { Free(); };
         return E;
       }, Key},
      {"edit OnKeyDown", [](TForm& F, const std::function<void()>& Free) -> TControl* {
         auto* E = new TEdit(&F);
         E->SetParent(&F);
         E->OnKeyDown = [&Free](TObject*, Word&, TShiftState) { Free(); };
         return E;
       }, Key},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TForm F(nullptr);
    F.SetBounds(50, 50, 300, 200);
    // Free reads Ctl when it runs, so the control has to be stored here before any input is sent.
    TControl* Ctl = nullptr;
    bool Freed = false;
    // The handlers hold only a reference: their own closures go with the control.
    const std::function<void()> Free = [&] {
      delete Ctl;
      Freed = true;
    };
    Ctl = C.Make(F, Free);
    Ctl->SetBounds(10, 10, 80, 30);
    F.Show();
    // The input goes to the control's widget at its centre. The handler deletes the control while
    // this event is still being delivered.
    C.Send(Ctl->Widget(), Center(Ctl));
    EXPECT_TRUE(Freed);
    // Deleting the control also removes it from its owner's list of components.
    EXPECT_EQ(F.ComponentCount(), 0);
    // Lets any work queued during the handler run while the form still exists.
    QApplication::processEvents();
    F.Hide();
  }
}

}  // namespace

namespace {

// A menu item freed by its own OnClick (a list of recent files rebuilt from
// its handler) while its menu is still handling the mouse release.
TEST(GuiLifetime, MenuItemFreedByItsOwnClick) {
  // Clear on File frees Recent from inside Recent's own OnClick, while the menu is still handling
  // the release that triggered it.
  TMainMenu Menu(nullptr);
  auto* File = new TMenuItem(&Menu);
  File->SetCaption("&File");
  Menu.Items()->Add(File);
  auto* Recent = new TMenuItem(&Menu);
  Recent->SetCaption("1 a.gif");
  File->Add(Recent);
  int Clicks = 0;
  Recent->OnClick = [&Clicks, File](TObject*) {
    ++Clicks;
    File->Clear();
  };
  QMenu* M = File->SubMenu();
  M->popup(QPoint(100, 100));
  QRect R = M->actionGeometry(Recent->Action());
  QPoint P = M->mapToGlobal(R.center());
  // Making the item active first means the release at its centre triggers it.
  M->setActiveAction(Recent->Action());
  SendMouse(M, QEvent::MouseButtonPress, P, Qt::LeftButton, Qt::LeftButton);
  SendMouse(M, QEvent::MouseButtonRelease, P, Qt::LeftButton, Qt::NoButton);
  // Exactly one click, and the handler's Clear left File empty.
  EXPECT_EQ(Clicks, 1);
  EXPECT_EQ(File->Count(), 0);
  // Lets any queued work from the freed item run before the menu is hidden.
  QApplication::processEvents();
  M->hide();
}

}  // namespace

namespace {

// The screen's cursor and a drag's cursor share the application's one
// override: the drag shows while it lasts, then the screen's cursor again.
TEST(GuiMouse, ScreenCursorAndDragCursor) {
  // Returns the shape of the application's override cursor, or Qt::BitmapCursor when there is no
  // override at all.
  auto Shown = [] { return QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::BitmapCursor; };
  TForm F(nullptr);
  auto* P = new TPanel(&F);
  P->SetParent(&F);
  F.Show();
  Screen->SetCursor(crHourGlass);
  // While a drag lasts, its cursor wins over the screen's hourglass; over nothing that accepts,
  // that is the forbidden cursor.
  P->BeginDrag(true);
  EXPECT_EQ(Shown(), Qt::ForbiddenCursor);  // over nothing that accepts
  Screen->SetCursor(crHandPoint);
  EXPECT_EQ(Shown(), Qt::ForbiddenCursor);
  // Ending the drag brings back the screen cursor most recently set, the pointing hand set during
  // the drag, not the hourglass set before it.
  P->EndDrag(false);
  EXPECT_EQ(Shown(), Qt::PointingHandCursor);
  P->BeginDrag(true);
  Screen->SetCursor(crDefault);
  EXPECT_EQ(Shown(), Qt::ForbiddenCursor);
  P->EndDrag(false);
  // With the screen cursor back at crDefault, ending the drag leaves no override cursor at all.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  F.Hide();
}

}  // namespace

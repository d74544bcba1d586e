/*
 * Builds the form layer over Qt widgets: scrolling containers that manage their own scroll bars,
 * top-level forms with menus, window flags, focus tracking and modal loops, the application object
 * that runs the message loop, and the screen with its cursors and fonts. Forms join Screen when
 * made and leave it in their destructor. Release queues a form with the current loop depth, and
 * HandleMessage frees it once control is back in a shallower loop. Work that must follow a form's
 * first paint is queued through CallAfterFirstPaint and run from timers whose context is the paint
 * watcher. Hooks of forms and of the application are called on copies of their lists.
 */
#include "platform/gui/Forms.h"

#include <QApplication>
#include <QBitmap>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFontDatabase>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QWindow>
#include <QWindowStateChangeEvent>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/core/Services.h"
#include "platform/gui/GuiPrivate.h"
#include "platform/gui/Menus.h"

// Both globals are made during static initialisation with no owner, before Initialize creates the
// QApplication.
TApplication* Application = new TApplication(nullptr);
TScreen* Screen = new TScreen(nullptr);

// ---------------------------------------------------------------------------
// Scroll bars

TControlScrollBar::TControlScrollBar(TScrollingWinControl* AControl, TScrollBarKind AKind)
    : FControl(AControl), FKind(AKind) {}

// The position is clamped to 0..Range-Page: with Range 500 and a client 200 pixels tall, 400
// becomes 300 and -5 becomes 0.
void TControlScrollBar::SetPosition(int Value) {
  TRect C = FControl->ClientRect();
  int Page = FKind == sbHorizontal ? C.Width() : C.Height();
  Value = std::max(0, std::min(Value, std::max(0, FRange - Page)));
  if (Value == FPosition) return;
  // Children move opposite to the scroll: going from 0 to 30 shifts every child by -30.
  int Delta = FPosition - Value;
  FPosition = Value;
  if (FKind == sbHorizontal)
    FControl->ScrollBy(Delta, 0);
  else
    FControl->ScrollBy(0, Delta);
  // The Qt bar's valueChanged fires while FUpdating is set, so its setValue does not feed back
  // into SetPosition.
  FControl->UpdateScrollBars();
}

void TControlScrollBar::SetRange(int Value) {
  // A negative range is stored as zero; the current position is not clamped again here.
  FRange = std::max(0, Value);
  FControl->UpdateScrollBars();
}

void TControlScrollBar::SetVisible(bool Value) {
  FVisible = Value;
  FControl->UpdateScrollBars();
}

bool TControlScrollBar::IsScrollBarVisible() {
  QScrollBar* B = FKind == sbHorizontal ? FControl->FHorzBar : FControl->FVertBar;
  // Visibility is read from the Qt bar, not FVisible: a bar that may show stays hidden while the
  // range fits.
  return B && !B->isHidden();
}

TScrollingWinControl::TScrollingWinControl(TComponent* AOwner) : TWinControl(AOwner) {
  FHorz = std::make_unique<TControlScrollBar>(this, sbHorizontal);
  FVert = std::make_unique<TControlScrollBar>(this, sbVertical);
}

TScrollingWinControl::~TScrollingWinControl() = default;

void TScrollingWinControl::SetAutoScroll(bool Value) {
  FAutoScroll = Value;
  Realign();
}

TRect TScrollingWinControl::ClientRect() {
  TRect R = TWinControl::ClientRect();
  // The client area shrinks by each bar that is showing, never below zero.
  if (FVertBar && !FVertBar->isHidden()) R.Right = std::max(0, R.Right - FVertBar->sizeHint().width());
  if (FHorzBar && !FHorzBar->isHidden()) R.Bottom = std::max(0, R.Bottom - FHorzBar->sizeHint().height());
  return R;
}

// The width of a default vertical bar, measured on a temporary widget.
int TScrollingWinControl::VertScrollBarWidth() { return QScrollBar(Qt::Vertical).sizeHint().width(); }

void TScrollingWinControl::ScrollBy(int DeltaX, int DeltaY) {
  // Alignment is held off while the children move, so they are not realigned one by one.
  DisableAlign();
  for (int I = 0; I < ControlCount(); ++I) {
    TControl* C = Controls(I);
    C->SetBounds(C->Left() + DeltaX, C->Top() + DeltaY, C->Width(), C->Height());
  }
  EnableAlign();
}

void TScrollingWinControl::CalcAutoRange() {
  if (!FAutoScroll) return;
  int H = 0, V = 0;
  for (int I = 0; I < ControlCount(); ++I) {
    TControl* C = Controls(I);
    if (!C->Visible()) continue;
    // Only unaligned, left- and top-aligned children count, measured unscrolled by adding the
    // position back: a child at Left -30, width 100, scrolled by 30 gives 100.
    if (C->Align() == alNone || C->Align() == alLeft || C->Align() == alTop)
      H = std::max(H, C->Left() + C->Width() + FHorz->FPosition);
    if (C->Align() == alNone || C->Align() == alLeft || C->Align() == alTop)
      V = std::max(V, C->Top() + C->Height() + FVert->FPosition);
  }
  // The ranges are written directly, bypassing SetRange, so UpdateScrollBars is not run here;
  // AlignControls runs it next.
  FHorz->FRange = H;
  FVert->FRange = V;
}

void TScrollingWinControl::AlignControls(TControl* AControl, TRect& Rect) {
  CalcAutoRange();
  UpdateScrollBars();
  TRect C = ClientRect();
  // The align area starts at the scrolled-away origin and is at least the client size, so aligned
  // children fill the visible area even when the range is smaller.
  Rect = Bounds(-FHorz->FPosition, -FVert->FPosition, std::max(FHorz->FRange, C.Width()),
                std::max(FVert->FRange, C.Height()));
  TWinControl::AlignControls(AControl, Rect);
}

void TScrollingWinControl::Resize() {
  TWinControl::Resize();
  UpdateScrollBars();
}

void TScrollingWinControl::ScrollInView(TControl* AControl) {
  // Only direct children of this control are scrolled into view.
  if (!AControl || AControl->Parent() != this) return;
  TRect C = ClientRect();
  // Child positions are relative to the visible area: a child at Left -20 scrolls back by 20, one
  // ending 15 past the right edge scrolls forward by 15; each axis is handled on its own.
  if (AControl->Left() < 0)
    FHorz->SetPosition(FHorz->FPosition + AControl->Left());
  else if (AControl->Left() + AControl->Width() > C.Width())
    FHorz->SetPosition(FHorz->FPosition + AControl->Left() + AControl->Width() - C.Width());
  if (AControl->Top() < 0)
    FVert->SetPosition(FVert->FPosition + AControl->Top());
  else if (AControl->Top() + AControl->Height() > C.Height())
    FVert->SetPosition(FVert->FPosition + AControl->Top() + AControl->Height() - C.Height());
}

void TScrollingWinControl::UpdateScrollBars() {
  // Setting values on the Qt bars below would otherwise call back into SetPosition; without a
  // widget there is nothing to place.
  if (FUpdating || !Widget()) return;
  FUpdating = true;
  TRect Full = TWinControl::ClientRect();
  // Whether each bar is needed depends on the other one taking space.
  auto Need = [&](TControlScrollBar* B, int Extent) { return B->FVisible && B->FRange > Extent; };
  int W = Full.Width(), H = Full.Height();
  int SW = VertScrollBarWidth(), SH = QScrollBar(Qt::Horizontal).sizeHint().height();
  // Each need is judged against the full area, then again once the other bar has taken its strip:
  // a range 10 pixels wider than the client needs no horizontal bar alone, but does once a
  // vertical bar wider than 10 appears.
  bool NeedV = Need(FVert.get(), H), NeedH = Need(FHorz.get(), W);
  if (NeedV && !NeedH) NeedH = Need(FHorz.get(), W - SW);
  if (NeedH && !NeedV) NeedV = Need(FVert.get(), H - SH);
  auto Make = [&](QScrollBar*& Bar, Qt::Orientation O, TControlScrollBar* B) {
    if (!Bar) {
      Bar = new QScrollBar(O, Widget());
      // The bar is the connection's context, so the link dies with it; values changed by the user
      // go through SetPosition, those set while updating are ignored.
      QObject::connect(Bar, &QScrollBar::valueChanged, Bar, [this, B](int V) {
        if (!FUpdating) GuiGuard(this, [&] { B->SetPosition(V); });
      });
    }
  };
  TPoint O = TWinControl::ClientOrigin();
  int CW = W - (NeedV ? SW : 0), CH = H - (NeedH ? SH : 0);
  // A bar once made is kept and only hidden, so its geometry and range are refreshed even while it
  // is not needed.
  if (NeedV || FVertBar) {
    Make(FVertBar, Qt::Vertical, FVert.get());
    FVertBar->setGeometry(O.X + CW, O.Y, SW, CH);
    // The Qt range is the overflow: a range of 500 in a client 200 pixels tall gives 0..300, with
    // one client height per page.
    FVertBar->setRange(0, std::max(0, FVert->FRange - CH));
    FVertBar->setPageStep(std::max(1, CH));
    FVertBar->setSingleStep(FVert->FIncrement);
    FVertBar->setValue(FVert->FPosition);
    FVertBar->setVisible(NeedV);
    // Raised so that children placed under it do not cover it.
    FVertBar->raise();
  }
  if (NeedH || FHorzBar) {
    Make(FHorzBar, Qt::Horizontal, FHorz.get());
    FHorzBar->setGeometry(O.X, O.Y + CH, CW, SH);
    FHorzBar->setRange(0, std::max(0, FHorz->FRange - CW));
    FHorzBar->setPageStep(std::max(1, CW));
    FHorzBar->setSingleStep(FHorz->FIncrement);
    FHorzBar->setValue(FHorz->FPosition);
    FHorzBar->setVisible(NeedH);
    FHorzBar->raise();
  }
  // With both bars up, the square between them is the control's face, not
  // whatever child lies under it.
  if ((NeedV && NeedH) || FCorner) {
    if (!FCorner) {
      FCorner = new QWidget(Widget());
      FCorner->setAutoFillBackground(true);
      QPalette Pal = FCorner->palette();
      Pal.setColor(QPalette::Window, ToQColor(clBtnFace));
      FCorner->setPalette(Pal);
    }
    FCorner->setGeometry(O.X + CW, O.Y + CH, SW, SH);
    FCorner->setVisible(NeedV && NeedH);
    FCorner->raise();
  }
  FUpdating = false;
}

TScrollBox::TScrollBox(TComponent* AOwner) : TScrollingWinControl(AOwner) {
  SetBounds(0, 0, 185, 41);
  SetParentColor(false);
  FColor = clBtnFace;
  SetTabStop(false);
}

void TScrollBox::SetBorderStyle(TBorderStyle Value) {
  FBorderStyle = Value;
  Invalidate();
}

void TScrollBox::Resize() {
  TScrollingWinControl::Resize();
  if (OnResize) OnResize(this);
}

// ---------------------------------------------------------------------------
// Forms

namespace {
// How many ProcessMessages/HandleMessage loops run now, and the forms
// released with the loop depth at which each was asked for.
int MessageLoopDepth = 0;
std::vector<std::pair<TCustomForm*, int>> ReleasedForms;

struct TMessageLoopLevel {
  TMessageLoopLevel() { ++MessageLoopDepth; }
  ~TMessageLoopLevel() { --MessageLoopDepth; }
};

// Frees the forms released inside a loop deeper than this one (or outside
// any loop): no handler that could still use them is running. Never from
// ProcessMessages, whose caller goes on afterwards.
void FreeReleasedForms() {
  for (size_t I = 0; I < ReleasedForms.size();) {
    auto [F, Depth] = ReleasedForms[I];
    // A form released at depth 2 (a modal loop) is freed when that loop's HandleMessage returns to
    // depth 1; one released at depth 1 waits while a deeper loop runs, and one released outside
    // any loop is freed at the next turn.
    if (Depth > MessageLoopDepth || Depth == 0) {
      ReleasedForms.erase(ReleasedForms.begin() + long(I));
      // OnDestroy fires before delete; the flag in BeforeDestruction keeps the destructor's own
      // call from firing it again.
      F->BeforeDestruction();
      delete F;
      // Restarts from the front: freeing a form can release or free others and change the list.
      I = 0;
    } else {
      ++I;
    }
  }
}
}  // namespace


// Forms start hidden whatever visibility they inherit.
TCustomForm::TCustomForm(TComponent* AOwner) : TScrollingWinControl(AOwner) {
  FVisible = false;
  SetAutoScroll(false);
  SetParentColor(false);
  SetParentFont(false);
  FColor = clBtnFace;
  QWidget* W = Widget();
  // Qt must not delete the widget on close; Close decides what a close does.
  W->setAttribute(Qt::WA_DeleteOnClose, false);
  W->setFocusPolicy(Qt::NoFocus);
  SetBounds(0, 0, 320, 240);
  // Registered with Screen here and removed again in the destructor.
  Screen->AddForm(this);
  Application->WatchApplication();
}

// Sees the first expose of a form's window (the window, not the widget,
// receives it; the widget tree is painted while it is handled).
class TFirstPaintWatch : public QObject {
 public:
  explicit TFirstPaintWatch(TCustomForm* AForm) : Form(AForm) {}
  bool eventFilter(QObject* O, QEvent* E) override {
    // Only an expose that leaves the window exposed counts, and the event is never consumed.
    if (E->type() == QEvent::Expose && static_cast<QWindow*>(O)->isExposed()) Form->FirstExposed();
    return false;
  }
  TCustomForm* Form;
  // (A window made again, after a change of its flags, is a new one.)
  QPointer<QWindow> Watched;
};

namespace {
class TFillWhenShown : public QObject {
 public:
  TFillWhenShown(TWinControl* AControl, std::function<void()> AFill) : Control(AControl), Fill(std::move(AFill)) {
    if (Control->Widget()) Control->Widget()->installEventFilter(this);
  }
  bool eventFilter(QObject* O, QEvent* E) override {
    // Reacts only to the first Show of the control's own widget; later shows do nothing.
    if (E->type() != QEvent::Show || Asked || O != Control->Widget()) return false;
    Asked = true;
    // The QPointer lets the delayed call see that the watcher was destroyed with its owner and
    // skip Fill.
    QPointer<QObject> Self(this);
    auto Run = [Self, this] {
      // Fill also waits until the control is still showing when the call finally runs.
      if (Self && Control->Showing()) GuiGuard(Control, [&] { Fill(); });
    };
    // Later than the form's own calls: a window that sets the box's folder
    // after its first paint is not read for the folder it started in.
    if (TCustomForm* F = GetParentForm(Control))
      F->CallAfterFirstPaint(Run);
    else
      QTimer::singleShot(0, this, Run);
    return false;
  }
  TWinControl* Control;
  std::function<void()> Fill;
  bool Asked = false;
};
}  // namespace

std::unique_ptr<QObject> GuiFillWhenShown(TWinControl* Control, std::function<void()> Fill) {
  return std::make_unique<TFillWhenShown>(Control, std::move(Fill));
}

TCustomForm::~TCustomForm() {
  // Dropping the paint watch cancels the timers that use it as context before the rest is torn
  // down.
  Destroying();
  FPaintWatch.reset();
  BeforeDestruction();
  // A released form deleted some other way leaves the queue, so FreeReleasedForms cannot delete it
  // again.
  ReleasedForms.erase(std::remove_if(ReleasedForms.begin(), ReleasedForms.end(),
                                     [this](auto& E) { return E.first == this; }),
                      ReleasedForms.end());
  Screen->RemoveForm(this);
  if (FMenu) {
    FMenu->RemoveFreeNotification(this);
    // The menu is detached only while it still names this form.
    if (FMenu->Form() == this) FMenu->SetForm(nullptr);
    FMenu = nullptr;
  }
  // The menu bar holds actions of menu items; let it go first.
  if (QWidget* W = Widget())
    if (auto* Bar = W->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly)) delete Bar;
}

void TCustomForm::AfterConstruction() {
  // OnCreate fires once, from whichever comes first: FormCreated, the first show or ShowModal.
  if (FCreated) return;
  FCreated = true;
  if (OnCreate) OnCreate(this);
}

void TCustomForm::BeforeDestruction() {
  // OnDestroy fires once, whether reached from FreeReleasedForms, DestroyForms or the destructor.
  if (FDestroyed) return;
  FDestroyed = true;
  if (OnDestroy) GuiGuard(this, [&] { OnDestroy(this); });
}

void TCustomForm::Notification(TComponent* AComponent, TOperation Operation) {
  TScrollingWinControl::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FMenu) {
    FMenu = nullptr;
    MenuChanged();
  }
}

QWidget* TCustomForm::ChildHost() const { return Widget(); }

int TCustomForm::MenuHeight() const {
  // The menu bar is a direct child QMenuBar; its height counts only while it is showing, and
  // becomes the top non-client margin.
  if (!FMenu || !Widget()) return 0;
  auto* Bar = Widget()->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly);
  return Bar && !Bar->isHidden() ? Bar->sizeHint().height() : 0;
}

TRect TCustomForm::NonClientMargins() { return TRect{0, MenuHeight(), 0, 0}; }

void TCustomForm::SetMenu(TMainMenu* Value) {
  if (Value == FMenu) return;
  if (FMenu) {
    FMenu->RemoveFreeNotification(this);
    if (FMenu->Form() == this) FMenu->SetForm(nullptr);
  }
  FMenu = Value;
  if (Value) {
    Value->FreeNotification(this);
    Value->SetForm(this);
  }
  MenuChanged();
}

void TCustomForm::MenuChanged() {
  QWidget* W = Widget();
  if (!W) return;
  auto* Bar = W->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly);
  if (!FMenu) {
    if (Bar) Bar->hide();
  } else {
    if (!Bar) {
      Bar = new QMenuBar(W);
      // Inside the window on every desktop, so that the client area is known.
      Bar->setNativeMenuBar(false);
    }
    // The bar is rebuilt from the actions of the top-level items each time the menu changes.
    Bar->clear();
    TMenuItem* Root = FMenu->Items();
    for (int I = 0; I < Root->Count(); ++I) Bar->addAction(Root->Items(I)->Action());
    Bar->show();
    Bar->setGeometry(0, 0, Width(), Bar->sizeHint().height());
    Bar->raise();
  }
  // NonClientMargins now gives a different top margin, so the frame is recomputed.
  FrameChanged();
}

bool TCustomForm::IsShortCut(Word Key, TShiftState Shift) {
  // Only the main menu's shortcuts; popup menus are tried in GuiIsMenuKey.
  return FMenu && FMenu->IsShortCut(Key, Shift);
}

void TCustomForm::SetBorderStyle(int Value) {
  if (Value == FBorderStyle) return;
  FBorderStyle = Value;
  ApplyWindowFlags();
}

void TCustomForm::SetBorderIcons(TBorderIcons Value) {
  if (Value == FBorderIcons) return;
  FBorderIcons = Value;
  ApplyWindowFlags();
}

void TCustomForm::SetFormStyle(TFormStyle Value) {
  if (Value == FFormStyle) return;
  FFormStyle = Value;
  ApplyWindowFlags();
}

void TCustomForm::ApplyWindowFlags() {
  QWidget* W = Widget();
  if (!W) return;
  // The border style picks the base type (tool windows and dialogs replace Qt::Window), and the
  // hints are added on top.
  Qt::WindowFlags F = Qt::Window;
  bool Tool = FBorderStyle == bsToolWindow || FBorderStyle == bsSizeToolWin;
  if (Tool) F = Qt::Tool;
  if (FBorderStyle == bsDialog) F = Qt::Dialog;
  if (FBorderStyle == bsNone) {
    F |= Qt::FramelessWindowHint;
  } else {
    F |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (FBorderIcons & biSystemMenu) F |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    bool Sizable = FBorderStyle == bsSizeable || FBorderStyle == bsSizeToolWin;
    // Minimize needs a window that is neither a tool window nor a dialog; maximize also needs a
    // sizeable border, so a fixed border never gets one.
    if ((FBorderIcons & biMinimize) && !Tool && FBorderStyle != bsDialog) F |= Qt::WindowMinimizeButtonHint;
    if ((FBorderIcons & biMaximize) && Sizable && !Tool) F |= Qt::WindowMaximizeButtonHint;
  }
  if (FFormStyle == fsStayOnTop) F |= Qt::WindowStaysOnTopHint;
  // Only sizeable borders let the user change the size. A borderless window
  // has no frame to drag, but it must stay maximisable (full screen): equal
  // minimum and maximum size hints would forbid the window manager that.
  if (FBorderStyle == bsSizeable || FBorderStyle == bsSizeToolWin || FBorderStyle == bsNone) {
    W->setMinimumSize(0, 0);
    W->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  } else {
    // Fixed borders pin the size to the current bounds, clamped to zero.
    W->setFixedSize(std::max(Width(), 0), std::max(Height(), 0));
  }
  // Unchanged flags end here; setWindowFlags hides the widget and makes a new native window.
  if (W->windowFlags() == F) return;
  bool WasVisible = W->isVisible();
  W->setWindowFlags(F);
  // The form's own bounds are applied to the new window, which is then shown if it was visible.
  W->setGeometry(Left(), Top(), Width(), Height());
  if (WasVisible) W->show();
  // Hidden and shown again for its new flags, the window that keeps the
  // window system's focus is told nothing new: it is made the active one
  // again, or clicks would focus none of its controls.
  if (WasVisible && QGuiApplication::focusWindow() == W->windowHandle() && !W->isActiveWindow())
    QApplication::setActiveWindow(W);
  // The new window is a different QWindow, so the first-paint watch moves onto it.
  WatchFirstPaint();
}

TWindowState TCustomForm::WindowState() const {
  QWidget* W = Widget();
  // While visible the state is read from Qt, so the user's minimising shows up; hidden, the
  // requested state is returned.
  if (W && W->isVisible()) {
    if (W->windowState() & Qt::WindowMinimized) return wsMinimized;
    if (W->windowState() & Qt::WindowMaximized) return wsMaximized;
    return wsNormal;
  }
  return FWindowState;
}

void TCustomForm::SetWindowState(TWindowState Value) {
  FWindowState = Value;
  QWidget* W = Widget();
  // A hidden form only remembers the state; SetVisible applies it when shown.
  if (!W || !W->isVisible()) return;
  switch (Value) {
    case wsNormal: W->showNormal(); break;
    case wsMinimized: W->showMinimized(); break;
    case wsMaximized: W->showMaximized(); break;
  }
}

void TCustomForm::PlaceOnShow() {
  if (FPosition == poScreenCenter) {
    TRect S = Screen->WorkAreaRect();
    // Centred in the primary work area: a 320x240 form in a 1920x1040 area at the origin goes to
    // (800, 400).
    SetBounds(S.Left + (S.Width() - Width()) / 2, S.Top + (S.Height() - Height()) / 2, Width(), Height());
  }
}

void TCustomForm::SetVisible(bool Value) {
  QWidget* W = Widget();
  // Returns early only when both the flag and the widget already agree.
  if (Value == FVisible && (!W || W->isVisible() == Value)) return;
  FVisible = Value;
  if (!W) return;
  if (Value) {
    // OnCreate fires before the first OnShow if it has not yet.
    AfterConstruction();
    PlaceOnShow();
    ApplyWindowFlags();
    W->setWindowTitle(QStr(Caption()));
    GuiGuard(this, [&] { DoShow(); });
    // OnShow may hide the form again; the show then stops here.
    if (!FVisible) return;
    UpdateWidgetGeometry();
    Realign();
    switch (FWindowState) {
      case wsNormal: W->show(); break;
      case wsMinimized: W->showMinimized(); break;
      case wsMaximized: W->showMaximized(); break;
    }
    WatchFirstPaint();
    if (!FActiveControl) {
      // The first control in tab order gets the focus, as on the original.
      SelectNext(nullptr, true);
    } else {
      // Cleared so SetFocusedControl sees the remembered control as a change and runs its enter
      // events.
      FFocusedControl = nullptr;
      SetFocusedControl(FActiveControl);
      if (FActiveControl->Widget()) GuiGiveFocus(FActiveControl->Widget());
    }
    W->activateWindow();
  } else {
    W->hide();
    GuiGuard(this, [&] { DoHide(); });
  }
  GuiGuard(this, [&] { VisibleChanged(); });
  // Window hooks hear of the visibility change as a change of position.
  CallHooks(fhPosChanged);
}

void TCustomForm::CallAfterFirstPaint(std::function<void()> Proc) {
  // Calls queue in FAfterPaint; the watch object is made on first use and is the context of every
  // timer below.
  FAfterPaint.push_back(std::move(Proc));
  if (!FPaintWatch) FPaintWatch = std::make_unique<TFirstPaintWatch>(this);
  // Already painted: the calls run on the next event-loop turn, after the caller has finished.
  if (FPainted) {
    PostAfterFirstPaint(0);
    return;
  }
  WatchFirstPaint();
  // One check is posted at a time, however many calls are queued before it runs.
  if (!FPaintCheckPosted) {
    FPaintCheckPosted = true;
    QTimer::singleShot(0, FPaintWatch.get(), [this] {
      FPaintCheckPosted = false;
      CheckFirstPaint();
    });
  }
}

void TCustomForm::WatchFirstPaint() {
  QWidget* W = Widget();
  // Nothing to do without a watch, once painted, without a native window, or when this window is
  // already watched.
  if (!FPaintWatch || FPainted || !W || !W->windowHandle() || FPaintWatch->Watched == W->windowHandle()) return;
  if (FPaintWatch->Watched) FPaintWatch->Watched->removeEventFilter(FPaintWatch.get());
  FPaintWatch->Watched = W->windowHandle();
  FPaintWatch->Watched->installEventFilter(FPaintWatch.get());
}

void TCustomForm::CheckFirstPaint() {
  if (FAfterPaint.empty() || FPainted) return;
  QWidget* W = Widget();
  WatchFirstPaint();
  if (W && W->windowHandle() && W->windowHandle()->isExposed()) {
    // Exposed (and so painted) before the watch began.
    FPainted = true;
    RunAfterFirstPaint();
  } else if (!W || !W->isVisible() || W->isMinimized()) {
    // Nothing will be painted soon: the work must not wait for it.
    RunAfterFirstPaint();
  } else {
    // Visible but not yet exposed: the calls run after FirstPaintTimeout unless FirstExposed posts
    // them sooner; whichever runs second finds the queue empty.
    PostAfterFirstPaint(FirstPaintTimeout);
  }
}

void TCustomForm::FirstExposed() {
  if (FPainted) return;
  FPainted = true;
  // Posted: the window is painted while this expose is handled, after us.
  if (!FAfterPaint.empty()) PostAfterFirstPaint(0);
}

void TCustomForm::PostAfterFirstPaint(int Delay) {
  QTimer::singleShot(Delay, FPaintWatch.get(), [this] { RunAfterFirstPaint(); });
}

void TCustomForm::RunAfterFirstPaint() {
  // Each call once, in the order given; calls added meanwhile wait for the
  // next turn.
  std::vector<std::function<void()>> Calls;
  // Swapping leaves FAfterPaint empty, so a later run with nothing newly queued does nothing.
  Calls.swap(FAfterPaint);
  for (auto& Call : Calls) GuiGuard(this, [&] { Call(); });
}

void TCustomForm::Show() {
  SetVisible(true);
  BringToFront();
}

void TCustomForm::Hide() { SetVisible(false); }

void TCustomForm::BringToFront() {
  // (The headless platform has no stacking of windows.)
  if (Widget() && Widget()->isVisible() && QGuiApplication::platformName() != "offscreen") {
    Widget()->raise();
    Widget()->activateWindow();
  }
}

void TCustomForm::DoShow() {
  if (OnShow) OnShow(this);
}

void TCustomForm::DoHide() {
  if (OnHide) OnHide(this);
}

void TCustomForm::DoClose(TCloseAction& Action) {
  if (OnClose) OnClose(this, Action);
}

void TCustomForm::Activate() {
  if (OnActivate) OnActivate(this);
}

void TCustomForm::Deactivate() {
  if (OnDeactivate) OnDeactivate(this);
}

bool TCustomForm::CloseQuery() {
  bool CanClose = true;
  // OnCloseQuery may set CanClose to false to refuse; without a handler the form may close.
  if (OnCloseQuery) OnCloseQuery(this, CanClose);
  return CanClose;
}

void TCustomForm::Close() {
  // A modal form only sets its result; the ShowModal loop sees it and runs CloseQuery and OnClose
  // itself.
  if (FModal) {
    FModalResult = mrCancel;
    return;
  }
  if (!CloseQuery()) return;
  // caHide is the default that OnClose may change.
  TCloseAction Action = caHide;
  DoClose(Action);
  if (Action == caNone) return;
  // Closing the main form ends the application whatever OnClose chose, caNone aside.
  if (Application->MainForm() == this) {
    Hide();
    Application->Terminate();
  } else if (Action == caHide) {
    Hide();
  } else if (Action == caMinimize) {
    SetWindowState(wsMinimized);
  } else {
    // Any other action, such as caFree, releases the form.
    Release();
  }
}

TModalResult TCustomForm::ShowModal() {
  // A form already showing, disabled or already modal cannot start a modal loop.
  if (FVisible || !Enabled() || FModal) throw EInvalidOperation("Cannot make a visible window modal");
  AfterConstruction();
  QWidget* W = Widget();
  // A mouse grab held by another widget is let go before the modal window opens.
  if (QWidget* G = QWidget::mouseGrabber()) GuiRelease(G);
  FModal = true;
  FModalResult = mrNone;
  W->setWindowModality(Qt::ApplicationModal);
  // The guard restores the non-modal state on every way out, exceptions from the loop included.
  struct Restore {
    TCustomForm* F;
    ~Restore() {
      F->FModal = false;
      if (F->Widget()) F->Widget()->setWindowModality(Qt::NonModal);
    }
  } R{this};
  Show();
  while (!Application->Terminated()) {
    // One blocking message turn per pass while no result is set and the form is still visible.
    if (FModalResult == mrNone && FVisible) Application->HandleMessage();
    // Hiding a modal form without a result counts as Cancel.
    if (!FVisible && FModalResult == mrNone) FModalResult = mrCancel;
    if (FModalResult != mrNone) {
      TCloseAction Action = caNone;
      GuiGuard(this, [&] {
        // When CloseQuery refuses, or OnClose returns caNone, Action stays caNone, the result is
        // cleared and the loop goes on.
        if (CloseQuery()) {
          Action = caHide;
          DoClose(Action);
        }
      });
      if (Action == caNone) {
        FModalResult = mrNone;
        continue;
      }
      // caFree queues the form; it is deleted after the caller's loop turn, so the Hide and return
      // below still use a live form.
      if (Action == caFree) Release();
      break;
    }
  }
  // Terminating the application ends the loop with Cancel when no result was set.
  if (Application->Terminated() && FModalResult == mrNone) FModalResult = mrCancel;
  Hide();
  return FModalResult;
}

void TCustomForm::Release() {
  // Deleted once control is back in the event loop that asked for it, so
  // that no handler of the form is still running.
  Hide();
  // Releasing twice queues the form once.
  for (auto& E : ReleasedForms)
    if (E.first == this) return;
  // The depth is that of the loop now running; FreeReleasedForms waits for a shallower loop to
  // finish a turn.
  ReleasedForms.emplace_back(this, MessageLoopDepth);
  // Wake a loop that waits for the next event.
  QCoreApplication::postEvent(qApp, new QEvent(QEvent::User));
}

void TCustomForm::Resize() {
  // The menu bar spans the new width before the scrolling base recomputes the client area.
  if (QWidget* W = Widget())
    if (auto* Bar = W->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly))
      Bar->setGeometry(0, 0, Width(), Bar->sizeHint().height());
  TScrollingWinControl::Resize();
  if (OnResize) OnResize(this);
}

void TCustomForm::TextChanged() {
  if (Widget()) Widget()->setWindowTitle(QStr(Caption()));
}

void TCustomForm::Paint() {
  if (OnPaint) OnPaint(this);
}

void TCustomForm::PaintControl() {
  TScrollingWinControl::PaintControl();
  // The canvas takes the form's font before OnPaint, so handlers draw with it.
  Canvas()->Font()->Assign(Font());
  Paint();
}

void TCustomForm::SetActiveControl(TWinControl* Control) {
  // During a focus change the active control is still the old one: asking
  // for it again (an OnExit refusing the exit) must still be heard.
  if (Control == FActiveControl && !FFocusDepth) return;
  // Only a control inside this form, other than the form itself, that can take the focus may
  // become active.
  if (Control && (Control == this || GetParentForm(Control) != this || !Control->CanFocus()))
    throw EInvalidOperation("Cannot focus a disabled or invisible window");
  // Clearing the control, or a hidden form, only records it; SetVisible moves the focus when the
  // form is shown.
  if (!Control || !Showing()) {
    FActiveControl = Control;
    return;
  }
  SetFocusedControl(Control);
  // An OnExit handler may have sent the focus elsewhere meanwhile.
  if (FFocusedControl == Control && Control->Widget()) GuiGiveFocus(Control->Widget());
}

void TCustomForm::FocusControl(TWinControl* Control) {
  // The generation counts focus changes; comparing it afterwards tells whether SetActiveControl
  // started or abandoned one.
  const unsigned Gen = FFocusGeneration;
  SetActiveControl(Control);
  // A change that ran, or was abandoned by an OnExit, is not tried again.
  if (FFocusGeneration != Gen) return;
  // A hidden form only remembers the control; showing it moves the focus.
  if (Control && FFocusedControl != Control && Showing()) {
    SetFocusedControl(Control);
    if (FFocusedControl == Control && Control->Widget()) GuiGiveFocus(Control->Widget());
  }
}

// Exits run from the control that had the focus up to the container that
// holds both; enters from there down to the new control. While the exits
// run, the old control is still the focused and active one. A focus change
// asked for meanwhile (an OnExit giving the focus back to its own control)
// abandons this one: nothing further exits or enters. Asking again for the
// control this change is going to (Qt giving the focus back after a
// message box) is not a new change.
void TCustomForm::SetFocusedControl(TWinControl* Control) {
  // The form itself is accepted only when some control had the focus, so as to take it from that
  // control.
  if (!Control || (Control == this && !FFocusedControl)) return;
  // A repeated request for the target of the change in progress is ignored.
  if (FFocusDepth && Control == FFocusTarget) return;
  if (Control == FFocusedControl) {
    // Asking for the still-focused control while exits run bumps the generation, which abandons
    // the change in progress.
    if (FFocusDepth) ++FFocusGeneration;
    FActiveControl = Control;
    return;
  }
  // A window hook returning true swallows the focus change.
  if (CallHooks(fhSetFocus)) return;
  const unsigned Gen = ++FFocusGeneration;
  // Saved and restored by the guard, so a nested change does not leave its own target behind.
  TWinControl* const SavedTarget = FFocusTarget;
  FFocusTarget = Control;
  ++FFocusDepth;
  struct TRestore {
    TCustomForm* F;
    TWinControl* Target;
    ~TRestore() {
      --F->FFocusDepth;
      F->FFocusTarget = Target;
    }
  } Restore{this, SavedTarget};
  TWinControl* Cur = FFocusedControl ? FFocusedControl : this;
  // Moving from an edit in panel A to one in panel B exits the edit, then panel A, stops at the
  // form (which holds both), then enters panel B and the edit.
  while (Cur && Cur != this && !Cur->ContainsControl(Control)) {
    TWinControl* Next = Cur->Parent();
    GuiGuard(Cur, [&] { Cur->DoExit(); });
    if (FFocusGeneration != Gen) return;
    Cur = Next;
  }
  // Walking past the top without meeting a common container falls back to entering from the form.
  if (!Cur) Cur = this;
  // The form itself holds the focus as no control.
  FFocusedControl = Control == this ? nullptr : Control;
  FActiveControl = FFocusedControl;
  // Each step finds the child of Cur on the path to Control and enters it; a control not under Cur
  // ends the walk.
  while (Cur != Control && FFocusGeneration == Gen) {
    TWinControl* T = Control;
    while (T->Parent() && T->Parent() != Cur) T = T->Parent();
    if (T->Parent() != Cur) break;
    Cur = T;
    GuiGuard(T, [&] { T->DoEnter(); });
  }
}

void TCustomForm::ControlRemoved(TControl* Control) {
  // Only windowed controls hold focus, so other removals are ignored.
  auto* W = dynamic_cast<TWinControl*>(Control);
  if (!W) return;
  if (FActiveControl && W->ContainsControl(FActiveControl)) FActiveControl = nullptr;
  if (FFocusedControl && W->ContainsControl(FFocusedControl)) FFocusedControl = nullptr;
  // A change going to a control being freed is abandoned.
  if (FFocusTarget && W->ContainsControl(FFocusTarget)) {
    FFocusTarget = nullptr;
    ++FFocusGeneration;
  }
}

void TCustomForm::DefocusControl(TWinControl* Control) {
  // The focused control is preferred; before the form has shown only the active one may be set.
  TWinControl* Focus = FFocusedControl ? FFocusedControl : FActiveControl;
  if (!Focus || Control == this || !Control->ContainsControl(Focus)) return;
  // A hidden form just forgets any focus that lies inside the control.
  if (!Showing()) {
    if (Control->ContainsControl(FActiveControl)) FActiveControl = nullptr;
    if (Control->ContainsControl(FFocusedControl)) FFocusedControl = nullptr;
    return;
  }
  // The next control after it in tab order that can take the focus.
  const std::vector<TWinControl*> L = TabOrder(this);
  const auto At = std::find(L.begin(), L.end(), Focus);
  // The search starts just after the focused control and wraps, visiting each entry once; a focus
  // not in the list starts from the first.
  const size_t Start = At == L.end() ? 0 : size_t(At - L.begin()) + 1;
  for (size_t I = 0; I < L.size(); ++I) {
    TWinControl* C = L[(Start + I) % L.size()];
    if (C->TabStop() && C->CanFocus()) {
      FocusControl(C);
      return;
    }
  }
  // No control could take the focus, so the form itself holds it.
  SetFocusedControl(this);
  if (Control->ContainsControl(FActiveControl)) FActiveControl = nullptr;
  // Keys now go to the form, not to the hidden control Qt last focused.
  if (!FFocusedControl && Widget()) GuiGiveFocus(Widget());
}

std::vector<TWinControl*> TCustomForm::TabOrder(TWinControl* Parent) {
  std::vector<TWinControl*> L;
  // Depth first: each control is followed by its own tab list, giving one flat order for the whole
  // form.
  for (TWinControl* C : Parent->FTabList) {
    L.push_back(C);
    const std::vector<TWinControl*> Inside = TabOrder(C);
    L.insert(L.end(), Inside.begin(), Inside.end());
  }
  return L;
}

void TCustomForm::SelectNext(TWinControl* Current, bool Forward) {
  std::vector<TWinControl*> L = TabOrder(this);
  // Only tab stops that can take the focus are candidates.
  std::erase_if(L, [](TWinControl* C) { return !C->TabStop() || !C->CanFocus(); });
  if (L.empty()) return;
  auto It = std::find(L.begin(), L.end(), Current);
  size_t I;
  // An unknown current control starts at the first (forward) or last (backward) entry; otherwise
  // the index wraps, so Tab on the last control goes to the first.
  if (It == L.end())
    I = Forward ? 0 : L.size() - 1;
  else
    I = Forward ? (size_t(It - L.begin()) + 1) % L.size() : (size_t(It - L.begin()) + L.size() - 1) % L.size();
  FocusControl(L[I]);
}

// Offered depth first in child order to visible, enabled controls; the first that handles the key
// ends the walk.
static bool OfferDialogKey(TWinControl* Parent, Word Key, TShiftState Shift) {
  for (int I = 0; I < Parent->ControlCount(); ++I) {
    TControl* C = Parent->Controls(I);
    if (!C->Visible() || !C->Enabled()) continue;
    if (TGuiEvents::DialogKey(C, Key, Shift)) return true;
    if (auto* W = dynamic_cast<TWinControl*>(C))
      if (OfferDialogKey(W, Key, Shift)) return true;
  }
  return false;
}

static bool OfferDialogChar(TWinControl* Parent, char Key) {
  for (int I = 0; I < Parent->ControlCount(); ++I) {
    TControl* C = Parent->Controls(I);
    if (!C->Visible() || !C->Enabled()) continue;
    if (TGuiEvents::DialogChar(C, Key)) return true;
    if (auto* W = dynamic_cast<TWinControl*>(C))
      if (OfferDialogChar(W, Key)) return true;
  }
  return false;
}

bool GuiDialogChar(TControl* C, char Key) {
  TCustomForm* F = GetParentForm(C);
  return F && OfferDialogChar(F, Key);
}

bool TCustomForm::DialogKeyForm(Word Key, TShiftState Shift) {
  // Tab without Ctrl or Alt moves in tab order, backwards with Shift; Return and Escape are
  // offered to the controls, and any other key is left unhandled.
  if (Key == VK_TAB && !(Shift & (ssCtrl | ssAlt))) {
    SelectNext(FActiveControl, !(Shift & ssShift));
    return true;
  }
  if (Key == VK_RETURN || Key == VK_ESCAPE) return OfferDialogKey(this, Key, Shift);
  return false;
}

int TCustomForm::AddWindowHook(TFormHook Hook) {
  FHooks.emplace_back(FNextHook, std::move(Hook));
  // Ids count up from FNextHook and are never reused, so removing one hook cannot remove another.
  return FNextHook++;
}

void TCustomForm::RemoveWindowHook(int Id) {
  FHooks.erase(std::remove_if(FHooks.begin(), FHooks.end(), [Id](auto& H) { return H.first == Id; }),
               FHooks.end());
}

bool TCustomForm::CallHooks(TFormHookEvent Event) {
  bool Swallow = false;
  // Hooks run on a copy, so a hook may add or remove hooks; every hook runs even after one
  // swallows, and the result tells whether any did.
  auto Copy = FHooks;
  for (auto& H : Copy) GuiGuard(this, [&] { Swallow = H.second(this, Event) || Swallow; });
  return Swallow;
}

bool TCustomForm::WindowEvent(QEvent* E) {
  QWidget* W = Widget();
  switch (E->type()) {
    case QEvent::Close:
      // The Qt close is always refused; Close decides through CloseQuery and OnClose whether the
      // form hides, minimises, is freed or ends the program.
      E->ignore();
      GuiGuard(this, [&] { Close(); });
      return true;
    case QEvent::Resize:
    case QEvent::Move: {
      QRect G = W->geometry();
      // The form's bounds follow the window; Resize runs only when the size changed, not for a
      // move.
      if (G.x() != Left() || G.y() != Top() || G.width() != Width() || G.height() != Height()) {
        bool Sized = G.width() != Width() || G.height() != Height();
        FLeft = G.x();
        FTop = G.y();
        FWidth = G.width();
        FHeight = G.height();
        if (Sized) {
          // The backing surface is marked to be painted again at the new size.
          if (Surface()) Surface()->NeedsPaint = true;
          GuiGuard(this, [&] { Resize(); });
        }
      }
      CallHooks(fhPosChanged);
      return false;
    }
    case QEvent::WindowStateChange:
      // State changes while hidden are not recorded, so a state set while hidden survives.
      if (W->isVisible()) FWindowState = WindowState();
      CallHooks(fhPosChanged);
      return false;
    case QEvent::WindowActivate:
      if (CallHooks(fhActivate)) return false;
      // A hook returning true skips the event; FActive keeps repeated activations from firing
      // OnActivate twice.
      if (!FActive) {
        FActive = true;
        GuiGuard(this, [&] { Activate(); });
      }
      return false;
    case QEvent::WindowDeactivate:
      if (CallHooks(fhDeactivate)) return false;
      if (FActive) {
        FActive = false;
        GuiGuard(this, [&] { Deactivate(); });
      }
      return false;
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------
// Hooks for the event filter

bool GuiIsMenuKey(TControl* C, Word Key, TShiftState Shift) {
  // Popup menus of the control and its parents are tried first, nearest first, then the form's
  // main menu.
  for (TControl* T = C; T; T = T->Parent())
    if (TPopupMenu* M = T->PopupMenu())
      if (M->IsShortCut(Key, Shift)) return true;
  TCustomForm* F = GetParentForm(C);
  return F && F->IsShortCut(Key, Shift);
}

bool GuiDialogKey(TControl* C, Word Key, TShiftState Shift) {
  TCustomForm* F = GetParentForm(C);
  return F && F->DialogKeyForm(Key, Shift);
}

void GuiFocusIn(TWinControl* C) {
  TCustomForm* F = GetParentForm(C);
  // A Qt focus-in on a control is passed to its form so the exit and enter chain runs; the form
  // itself is skipped.
  if (F && F != C) F->SetFocusedControl(C);
}

void GuiShowHint(TControl* C) { Application->SetHint(GetLongHint(C->Hint())); }

// ---------------------------------------------------------------------------
// TApplication

namespace {
// Follows the application's activation for the hooks and events, and keeps
// hints away while they are switched off.
class TAppWatcher : public QObject {
 public:
  bool eventFilter(QObject* O, QEvent* E) override {
    // Tooltip events are eaten while hints are switched off.
    if (E->type() == QEvent::ToolTip && Application && !Application->ShowHint()) return true;
    // Activation comes from Qt's application state; hooks run before OnActivate or OnDeactivate.
    if (E->type() == QEvent::ApplicationStateChange && O == qApp) {
      bool Active = QGuiApplication::applicationState() == Qt::ApplicationActive;
      if (Application) {
        Application->CallHooks(Active ? ahActivate : ahDeactivate);
        TNotifyEvent& Ev = Active ? Application->OnActivate : Application->OnDeactivate;
        if (Ev) GuiGuard(Application, [&] { Ev(Application); });
      }
    }
    return false;
  }
};
}  // namespace

TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner) {
  // Exceptions caught by the core services go to the application while it exists.
  Services().HandleException = [](TObject* Sender, const std::exception& E) {
    if (Application) Application->HandleException(Sender, E);
  };
  ShowExceptionMessage = [this](const std::string& Msg) {
    // The default message box has no parent and takes Title as its caption.
    QMessageBox::critical(nullptr, QStr(Title()), QStr(Msg));
  };
}

TApplication::~TApplication() {
  // The owned forms go before the watcher.
  DestroyForms();
  delete FWatcher;
}

void PreferX11Platform() {
  const char* Chosen = std::getenv("QT_QPA_PLATFORM");
  const char* Display = std::getenv("DISPLAY");
  // A platform chosen by the user, or a missing X display, leaves Qt's own choice in place.
  if ((Chosen && *Chosen) || !Display || !*Display) return;
  setenv("QT_QPA_PLATFORM", "xcb", 1);
}

void TApplication::Initialize() {
  // Only one QApplication is made; a second call does nothing.
  if (QCoreApplication::instance()) return;
  // Static because QApplication keeps references to argc and argv for its whole life.
  static int Argc = 1;
  static char* Argv[] = {program_invocation_name, nullptr};
  // Global positions, pointer grabs and the drag outline need X11: where an
  // X display exists it is used, also beside a Wayland one, unless the user
  // chose a platform.
  PreferX11Platform();
  new QApplication(Argc, Argv);
}

void TApplication::DestroyForms() {
  // Last created first, each told before it goes.
  while (ComponentCount() > 0) {
    // Freed from the last component back; each form fires OnDestroy before it is deleted.
    TComponent* C = Components(ComponentCount() - 1);
    if (auto* F = dynamic_cast<TCustomForm*>(C)) F->BeforeDestruction();
    delete C;
  }
  FMainForm = nullptr;
}

void TApplication::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FMainForm) FMainForm = nullptr;
}

void TApplication::WatchApplication() {
  if (!FWatcher && qApp) {
    FWatcher = new TAppWatcher;
    qApp->installEventFilter(FWatcher);
  }
}

void TApplication::FormCreated(TCustomForm* F) {
  WatchApplication();
  // The first form created becomes the main form.
  if (!FMainForm) FMainForm = F;
  F->AfterConstruction();
}

void TApplication::Run() {
  WatchApplication();
  // The main form is shown unless Terminate came first; the loop then runs until Terminate.
  if (FMainForm && !FTerminated) FMainForm->Show();
  while (!FTerminated) HandleMessage();
}

void TApplication::ProcessMessages() {
  {
    TMessageLoopLevel Level;
    // Handles what is pending and returns without waiting; synchronised calls run afterwards.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  CheckSynchronize();
}

void TApplication::HandleMessage() {
  {
    TMessageLoopLevel Level;
    // Blocks until an event arrives, which is why Release and Terminate post a user event.
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
  }
  FreeReleasedForms();
  // Widgets left by controls freed at this level go now.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  CheckSynchronize();
  // OnIdle runs after every turn of the loop, not only when the queue is empty.
  if (OnIdle) GuiGuard(this, [&] { OnIdle(this); });
}

void TApplication::Terminate() {
  FTerminated = true;
  // Wake a loop that waits for the next event.
  QCoreApplication::postEvent(qApp, new QEvent(QEvent::User));
}

bool TApplication::Active() const { return QGuiApplication::applicationState() == Qt::ApplicationActive; }

void TApplication::Minimize() {
  // Only visible forms are minimised; hooks and OnMinimize follow.
  for (int I = 0; I < Screen->FormCount(); ++I)
    if (Screen->Forms(I)->Visible()) Screen->Forms(I)->Widget()->showMinimized();
  CallHooks(ahMinimize);
  if (OnMinimize) OnMinimize(this);
}

void TApplication::Restore() {
  for (int I = 0; I < Screen->FormCount(); ++I)
    if (Screen->Forms(I)->Visible()) Screen->Forms(I)->Widget()->showNormal();
  CallHooks(ahRestore);
  if (OnRestore) OnRestore(this);
}

// The title names the program in its message boxes only: handing it to Qt as
// the display name would append it to every window's caption.
void TApplication::SetTitle(const std::string& Value) { FTitle = Value; }

std::string TApplication::ExeName() const { return StdStr(QCoreApplication::applicationFilePath()); }

void TApplication::SetHint(const std::string& Value) {
  if (Value == FHint) return;
  FHint = Value;
  if (OnHint) GuiGuard(this, [&] { OnHint(this); });
}

void TApplication::SetShowHint(bool Value) { FShowHint = Value; }

void TApplication::HandleException(TObject* Sender, const std::exception& E) {
  // EAbort is never reported.
  if (dynamic_cast<const EAbort*>(&E)) return;
  try {
    if (OnException)
      OnException(Sender, E);
    else
      ShowException(E);
  } catch (...) {
    // A failing handler must not take the event loop down.
  }
}

void TApplication::ShowException(const std::exception& E) {
  std::string Msg = E.what();
  if (!Msg.empty() && Msg.back() > '.') Msg += '.';
  if (ShowExceptionMessage) ShowExceptionMessage(Msg);
}

int TApplication::HookMainWindow(TAppHook Hook) {
  FHooks.emplace_back(FNextHook, std::move(Hook));
  return FNextHook++;
}

void TApplication::UnhookMainWindow(int Id) {
  FHooks.erase(std::remove_if(FHooks.begin(), FHooks.end(), [Id](auto& H) { return H.first == Id; }),
               FHooks.end());
}

void TApplication::CallHooks(TAppHookEvent Event) {
  auto Copy = FHooks;
  for (auto& H : Copy) GuiGuard(this, [&] { H.second(Event); });
}

// ---------------------------------------------------------------------------
// TScreen

TScreen::TScreen(TComponent* AOwner) : TComponent(AOwner) {}

TScreen::~TScreen() {
  // Custom cursors are owned here as QCursor objects kept untyped.
  for (auto& C : FCursors) delete static_cast<QCursor*>(C.second);
}

int TScreen::Width() const {
  QScreen* S = QGuiApplication::primaryScreen();
  return S ? S->geometry().width() : 1024;
}

int TScreen::Height() const {
  QScreen* S = QGuiApplication::primaryScreen();
  return S ? S->geometry().height() : 768;
}

TRect TScreen::WorkAreaRectAt(const TPoint& P) const {
  QScreen* S = QGuiApplication::screenAt(QPoint(P.X, P.Y));
  if (!S) {
    // Off every screen: the one whose area lies nearest.
    long Best = -1;
    for (QScreen* C : QGuiApplication::screens()) {
      QRect G = C->geometry();
      // Distance on each axis is to the nearest edge, zero within the span; squares are compared,
      // so a point 30 left of one screen and 50 above another picks the first (900 against 2500).
      long DX = P.X < G.left() ? G.left() - P.X : P.X > G.right() ? P.X - G.right() : 0;
      long DY = P.Y < G.top() ? G.top() - P.Y : P.Y > G.bottom() ? P.Y - G.bottom() : 0;
      if (Best < 0 || DX * DX + DY * DY < Best) {
        Best = DX * DX + DY * DY;
        S = C;
      }
    }
  }
  // With no screens at all, the primary work area is used, which falls back to the screen size.
  if (!S) return WorkAreaRect();
  QRect A = S->availableGeometry();
  return Bounds(A.x(), A.y(), A.width(), A.height());
}

TRect TScreen::WorkAreaRect() const {
  QScreen* S = QGuiApplication::primaryScreen();
  if (!S) return Rect(0, 0, Width(), Height());
  QRect A = S->availableGeometry();
  return Bounds(A.x(), A.y(), A.width(), A.height());
}

void TScreen::SetCursor(TCursor Value) {
  if (Value == FCursor) return;
  FCursor = Value;
  GuiApplyOverrideCursor();
}

void TScreen::SetCursors(TCursor Index, const TCursorImage& Image) {
  // Masks are packed one bit per pixel with rows padded to whole bytes: a cursor 20 pixels wide
  // uses 3 bytes a row.
  int W = Image.Width, H = Image.Height, Row = (W + 7) / 8;
  // Both masks must hold at least Row*H bytes, and both sizes must be positive.
  if (W <= 0 || H <= 0 || Image.AndMask.size() < size_t(Row * H) || Image.XorMask.size() < size_t(Row * H))
    throw EInvalidOperation("Invalid cursor image");
  // Qt: bitmap 1 + mask 1 black, 0 + 1 white, 0 + 0 transparent, 1 + 0 inverted.
  QImage B(W, H, QImage::Format_Mono), M(W, H, QImage::Format_Mono);
  B.setColor(0, qRgb(255, 255, 255));
  B.setColor(1, qRgb(0, 0, 0));
  M.setColor(0, qRgb(255, 255, 255));
  M.setColor(1, qRgb(0, 0, 0));
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      // Bits are read most significant first: pixel 9 of a row is bit 6 of byte 1.
      bool And = (Image.AndMask[size_t(Y * Row + X / 8)] >> (7 - X % 8)) & 1;
      bool Xor = (Image.XorMask[size_t(Y * Row + X / 8)] >> (7 - X % 8)) & 1;
      // Equal AND and XOR bits set the bitmap bit; the mask bit is set where AND is clear.
      B.setPixel(X, Y, And == Xor ? 1 : 0);
      M.setPixel(X, Y, And ? 0 : 1);
    }
  auto* C = new QCursor(QBitmap::fromImage(B), QBitmap::fromImage(M), Image.HotX, Image.HotY);
  // Setting a cursor at an index already used frees the old QCursor.
  for (auto& E : FCursors)
    if (E.first == Index) {
      delete static_cast<QCursor*>(E.second);
      E.second = C;
      return;
    }
  FCursors.emplace_back(Index, C);
}

bool TScreen::HasCursor(TCursor Index) const { return CustomCursor(Index) != nullptr; }

void* TScreen::CustomCursor(TCursor Index) const {
  for (auto& E : FCursors)
    if (E.first == Index) return E.second;
  return nullptr;
}

TCustomForm* TScreen::ActiveForm() const {
  // The form whose widget Qt reports as the active window wins; otherwise any form reporting
  // itself active.
  QWidget* A = QApplication::activeWindow();
  for (TCustomForm* F : FForms)
    if (F->Widget() == A) return F;
  for (TCustomForm* F : FForms)
    if (F->Active()) return F;
  return nullptr;
}

TWinControl* TScreen::ActiveControl() const {
  TCustomForm* F = ActiveForm();
  return F ? F->ActiveControl() : nullptr;
}

TStrings* TScreen::Fonts() {
  if (!FFonts) {
    // The font list is built once on first use, then sorted.
    FFonts = std::make_unique<TStringList>();
    for (const QString& Family : QFontDatabase::families()) FFonts->Add(StdStr(Family));
    FFonts->SetSorted(true);
  }
  return FFonts.get();
}

void TScreen::AddForm(TCustomForm* F) { FForms.push_back(F); }

void TScreen::RemoveForm(TCustomForm* F) { FForms.erase(std::remove(FForms.begin(), FForms.end(), F), FForms.end()); }

QCursor GuiCursor(TCursor Cursor) {
  // A registered custom cursor overrides the standard mapping for its index.
  if (Screen)
    if (void* C = Screen->CustomCursor(Cursor)) return *static_cast<QCursor*>(C);
  switch (Cursor) {
    case crNone: return QCursor(Qt::BlankCursor);
    case crCross: return QCursor(Qt::CrossCursor);
    case crIBeam: return QCursor(Qt::IBeamCursor);
    case crSize: case crSizeAll: return QCursor(Qt::SizeAllCursor);
    case crSizeNESW: return QCursor(Qt::SizeBDiagCursor);
    case crSizeNS: return QCursor(Qt::SizeVerCursor);
    case crSizeNWSE: return QCursor(Qt::SizeFDiagCursor);
    case crSizeWE: return QCursor(Qt::SizeHorCursor);
    case crUpArrow: return QCursor(Qt::UpArrowCursor);
    case crHourGlass: case crSQLWait: return QCursor(Qt::WaitCursor);
    case crDrag: case crMultiDrag: return QCursor(Qt::DragCopyCursor);
    case crNoDrop: case crNo: return QCursor(Qt::ForbiddenCursor);
    case crHSplit: return QCursor(Qt::SplitHCursor);
    case crVSplit: return QCursor(Qt::SplitVCursor);
    case crAppStart: return QCursor(Qt::BusyCursor);
    case crHelp: return QCursor(Qt::WhatsThisCursor);
    case crHandPoint: return QCursor(Qt::PointingHandCursor);
    // Any cursor not mapped here falls back to the arrow.
    default: return QCursor(Qt::ArrowCursor);
  }
}

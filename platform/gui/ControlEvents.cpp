// The event filter: Qt's events on the widgets of every control become the
// controls' notifications (mouse buttons and moves, keys routed once, focus,
// entering and leaving, the wheel, pop-up menus), with the shift state and
// virtual key of an event.
#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWheelEvent>

#include <algorithm>
#include <deque>

#include "platform/gui/Forms.h"
#include "platform/gui/GuiPrivate.h"

// ---------------------------------------------------------------------------
// Conversions

TShiftState GuiShift(Qt::KeyboardModifiers Mods, Qt::MouseButtons Buttons) {
  TShiftState S = 0;
  if (Mods & Qt::ShiftModifier) S |= ssShift;
  if (Mods & Qt::ControlModifier) S |= ssCtrl;
  if (Mods & Qt::AltModifier) S |= ssAlt;
  if (Buttons & Qt::LeftButton) S |= ssLeft;
  if (Buttons & Qt::RightButton) S |= ssRight;
  if (Buttons & Qt::MiddleButton) S |= ssMiddle;
  return S;
}

Word GuiVirtualKey(const QKeyEvent* E) {
  int K = E->key();
  if (K >= Qt::Key_A && K <= Qt::Key_Z) return Word('A' + (K - Qt::Key_A));
  if (K >= Qt::Key_0 && K <= Qt::Key_9) {
    if (E->modifiers() & Qt::KeypadModifier) return Word(VK_NUMPAD0 + (K - Qt::Key_0));
    return Word('0' + (K - Qt::Key_0));
  }
  if (K >= Qt::Key_F1 && K <= Qt::Key_F12) return Word(VK_F1 + (K - Qt::Key_F1));
  switch (K) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab: case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return: case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Pause: return VK_PAUSE;
    case Qt::Key_CapsLock: return VK_CAPITAL;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Print: return VK_SNAPSHOT;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Help: return VK_HELP;
    case Qt::Key_Asterisk: return VK_MULTIPLY;
    case Qt::Key_Plus: return (E->modifiers() & Qt::KeypadModifier) ? Word(VK_ADD) : Word(0xBB);
    case Qt::Key_Minus: return (E->modifiers() & Qt::KeypadModifier) ? Word(VK_SUBTRACT) : Word(0xBD);
    case Qt::Key_Slash: return (E->modifiers() & Qt::KeypadModifier) ? Word(VK_DIVIDE) : Word(0xBF);
    case Qt::Key_Period: return (E->modifiers() & Qt::KeypadModifier) ? Word(VK_DECIMAL) : Word(0xBE);
    case Qt::Key_Comma: return 0xBC;
    case Qt::Key_NumLock: return VK_NUMLOCK;
    case Qt::Key_ScrollLock: return VK_SCROLL;
    default: return 0;
  }
}

// ---------------------------------------------------------------------------
// The event filter

TGuiEvents* TGuiEvents::Instance() {
  static TGuiEvents* I = new TGuiEvents;
  return I;
}

void TGuiEvents::Attach(QWidget* W, TControl* C) {
  GuiTrackWindowPositions();
  // OnMouseMove fires without a button held, as on the original.
  W->setMouseTracking(true);
  W->installEventFilter(Instance());
  for (QWidget* Child : W->findChildren<QWidget*>()) {
    Child->setMouseTracking(true);
    Child->setProperty(GuiControlProperty, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(C)));
    Child->installEventFilter(Instance());
  }
}

static TMouseButton ButtonOf(Qt::MouseButton B) {
  return B == Qt::RightButton ? mbRight : B == Qt::MiddleButton ? mbMiddle : mbLeft;
}

bool TGuiEvents::MouseEvent(TControl* C, QWidget* W, QEvent* E) {
  auto* M = static_cast<QMouseEvent*>(E);
  if (GuiDragMouseEvent(W, E)) return true;
  QWidget* CW = C->Widget();
  if (!CW) return false;
  QPoint WinPos = GuiGlobalToWidget(CW, M->globalPosition().toPoint());
  TPoint O = C->ClientOrigin();
  int X = WinPos.x() - O.X, Y = WinPos.y() - O.Y;
  bool Custom = C->Surface() != nullptr;
  TShiftState Shift = GuiShift(M->modifiers(), M->buttons());
  QPointer<QWidget> Guard(CW);
  switch (E->type()) {
    case QEvent::MouseButtonPress: {
      // The second press of a double click comes as the double click alone,
      // as on the original (the event that follows this one).
      if (Custom && (M->flags() & Qt::MouseEventCreatedDoubleClick) && (C->ControlStyle() & csDoubleClicks))
        return true;
      if (Custom) {
        int Hit = C->NCHitTest(WinPos.x(), WinPos.y());
        if (Hit != HTCLIENT) {
          GuiGuard(C, [&] { C->NCMouseDown(ButtonOf(M->button()), Hit, WinPos.x(), WinPos.y()); });
          return true;
        }
      }
      if (M->button() == Qt::LeftButton && C->DragMode() == dmAutomatic)
        GuiBeginAutoDrag(C, M->globalPosition().toPoint());
      if (M->button() == Qt::LeftButton && (C->ControlStyle() & csClickEvents)) C->FClicked = true;
      GuiGuard(C, [&] { C->MouseDown(ButtonOf(M->button()), Shift, X, Y); });
      return Custom || !GuiControlAlive(Guard);
    }
    case QEvent::MouseButtonDblClick: {
      if (Custom && C->NCHitTest(WinPos.x(), WinPos.y()) != HTCLIENT) {
        int Hit = C->NCHitTest(WinPos.x(), WinPos.y());
        GuiGuard(C, [&] { C->NCMouseDown(ButtonOf(M->button()), Hit, WinPos.x(), WinPos.y()); });
        return true;
      }
      if (M->button() == Qt::LeftButton && (C->ControlStyle() & csDoubleClicks))
        GuiGuard(C, [&] { C->DblClick(); });
      if (GuiControlAlive(Guard)) GuiGuard(C, [&] { C->MouseDown(ButtonOf(M->button()), Shift | ssDouble, X, Y); });
      return Custom || !GuiControlAlive(Guard);
    }
    case QEvent::MouseButtonRelease: {
      bool WasClicked = C->FClicked && M->button() == Qt::LeftButton;
      if (M->button() == Qt::LeftButton) C->FClicked = false;
      if (WasClicked && Custom && C->ClientRect().Contains(TPoint{X, Y})) GuiGuard(C, [&] { C->Click(); });
      if (GuiControlAlive(Guard)) GuiGuard(C, [&] { C->MouseUp(ButtonOf(M->button()), Shift, X, Y); });
      return Custom || !GuiControlAlive(Guard);
    }
    case QEvent::MouseMove:
      GuiGuard(C, [&] { C->MouseMove(Shift, X, Y); });
      return Custom || !GuiControlAlive(Guard);
    default:
      return false;
  }
}

// Each key is routed once, from the first control widget that receives it.
// Qt offers a key the widget did not take to its parents, and those must not
// route it again. The event itself carries the proof: its timestamp (the one
// field Qt lets us write) gets a stamp of ours. An address would not do: the
// next key is often built at the same address, and a nested loop may route
// other keys before Qt passes this one on.
namespace {
constexpr quint64 RoutedMark = quint64(1) << 63;
struct TRoutedKey {
  quint64 Stamp;
  QPointer<QWidget> First;
};
std::deque<TRoutedKey> RoutedKeys;  // the latest few, newest last
quint64 RoutedSerial = 0;

// True when E was routed at a descendant of W already.
bool PassedOnFromChild(QWidget* W, const QKeyEvent* E) {
  const quint64 Stamp = E->timestamp();
  if (!(Stamp & RoutedMark)) return false;
  for (auto R = RoutedKeys.rbegin(); R != RoutedKeys.rend(); ++R)
    if (R->Stamp == Stamp) return R->First && W != R->First && W->isAncestorOf(R->First);
  return false;
}

void MarkRouted(QWidget* W, QKeyEvent* E) {
  // The low half of the original timestamp stays readable.
  const quint64 Stamp = RoutedMark | ((++RoutedSerial & 0x7FFFFFFF) << 32) | (E->timestamp() & 0xFFFFFFFF);
  E->setTimestamp(Stamp);
  RoutedKeys.push_back({Stamp, W});
  if (RoutedKeys.size() > 64) RoutedKeys.pop_front();
}
}  // namespace

bool TGuiEvents::KeyEvent(TControl* C, QWidget* W, QKeyEvent* E, bool Down) {
  if (PassedOnFromChild(W, E)) return true;
  MarkRouted(W, E);
  auto* WC = dynamic_cast<TWinControl*>(C);
  if (!WC) return false;
  // A hidden or disabled control of a form on show takes no keys, even one
  // the window system still sends it as the last focused widget: the form
  // has the focus then.
  TCustomForm* Form = GetParentForm(WC);
  const bool Refused = Form && Form != WC && Form->Showing() && (!WC->Showing() || !WC->Enabled());
  if (Refused) WC = Form;
  Word Key = GuiVirtualKey(E);
  TShiftState Shift = GuiShift(E->modifiers());
  bool Used = false;
  QPointer<QWidget> Guard(WC->Widget());
  GuiGuard(WC, [&] {
    if (Down) {
      if (Key && GuiIsMenuKey(WC, Key, Shift)) {
        Used = true;
        return;
      }
      // A handler that freed the control has used the key.
      if (Key && (WC->DoKeyDown(Key, Shift) || !GuiControlAlive(Guard))) {
        Used = true;
        return;
      }
      if (Key && !WC->WantsKey(Key, Shift) && GuiDialogKey(WC, Key, Shift)) {
        Used = true;
        return;
      }
      if ((Shift & ssAlt) && !(Shift & ssCtrl) && ((Key >= 'A' && Key <= 'Z') || (Key >= '0' && Key <= '9')) &&
          GuiDialogChar(WC, char(Key))) {
        Used = true;
        return;
      }
      QString T = E->text();
      if (T.size() == 1 && T[0].unicode() < 256 && !(Shift & ssCtrl && T[0].unicode() >= 32)) {
        char Ch = char(T[0].unicode());
        if (WC->DoKeyPress(Ch)) Used = true;
      }
    } else if (Key) {
      if (WC->DoKeyUp(Key, Shift)) Used = true;
    }
  });
  return Used || Refused || !GuiControlAlive(Guard);
}

// How far one notch of the wheel scrolls: as many lines of text as the
// desktop's setting says, at least the bar's own step (a row of a sheet of
// pictures), at most a page.
static int WheelNotch(TScrollingWinControl* S, TControlScrollBar* B) {
  const int Lines = std::max(1, QApplication::wheelScrollLines());
  const int Line = QFontMetrics(S->Widget()->font()).lineSpacing();
  const int Page = B->Kind() == sbVertical ? S->ClientHeight() : S->ClientWidth();
  const int Step = std::max(1, B->Increment());
  return std::clamp(Lines * Line, Step, std::max(Step, Page));
}

bool TGuiEvents::eventFilter(QObject* O, QEvent* E) {
  auto* W = qobject_cast<QWidget*>(O);
  if (!W) return false;
  QVariant V = W->property(GuiControlProperty);
  if (!V.isValid()) return false;
  auto* C = reinterpret_cast<TControl*>(V.value<quintptr>());
  if (W == C->Widget() && W->isWindow())
    if (auto* F = dynamic_cast<TCustomForm*>(C))
      if (F->WindowEvent(E)) return true;
  switch (E->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
      if (!C->Enabled()) return false;
      return MouseEvent(C, W, E);
    case QEvent::KeyPress:
      return KeyEvent(C, W, static_cast<QKeyEvent*>(E), true);
    case QEvent::KeyRelease:
      return KeyEvent(C, W, static_cast<QKeyEvent*>(E), false);
    case QEvent::FocusIn:
      if (auto* WC = dynamic_cast<TWinControl*>(C)) GuiGuard(C, [&] { GuiFocusIn(WC); });
      return false;
    case QEvent::Move:
    case QEvent::Resize:
      // A window that became a child (a floating tool bar docked again) may
      // still be given its old window geometry by the window system; the
      // control's bounds decide where a child lies.
      if (W == C->Widget() && !W->isWindow() && C->Surface() && C->Parent()) {
        TPoint O = C->Parent()->ClientOrigin();
        QRect Want(C->Left() + O.X, C->Top() + O.Y, std::max(C->Width(), 0), std::max(C->Height(), 0));
        if (W->geometry() != Want) C->UpdateWidgetGeometry();
      }
      return false;
    case QEvent::Enter:
      if (W == C->Widget()) {
        GuiGuard(C, [&] { C->MouseEnter(); });
        GuiShowHint(C);
      }
      return false;
    case QEvent::Leave:
      if (W == C->Widget()) GuiGuard(C, [&] { C->MouseLeave(); });
      return false;
    case QEvent::Wheel:
      // The wheel scrolls the nearest scrolling control.
      for (TControl* T = C; T; T = T->Parent())
        if (auto* S = dynamic_cast<TScrollingWinControl*>(T)) {
          TControlScrollBar* B = S->VertScrollBar();
          if (!B->IsScrollBarVisible()) B = S->HorzScrollBar();
          if (!B->IsScrollBarVisible()) continue;
          int Steps = static_cast<QWheelEvent*>(E)->angleDelta().y() / 120;
          GuiGuard(S, [&] { B->SetPosition(B->Position() - Steps * WheelNotch(S, B)); });
          return true;
        }
      return false;
    case QEvent::ContextMenu: {
      auto* CE = static_cast<QContextMenuEvent*>(E);
      TPoint P{CE->globalPos().x(), CE->globalPos().y()};
      bool Done = false;
      // The nearest control with a pop-up menu shows it.
      for (TControl* T = C; T && !Done; T = T->Parent()) {
        GuiGuard(T, [&] { Done = T->DoContextPopup(P); });
        if (dynamic_cast<TCustomForm*>(T)) break;
      }
      return Done;
    }
    default:
      return false;
  }
}

// Modal mouse loops: nested event loops with the mouse and keyboard grabbed
// by one control, and the outline they draw on the screen.
#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QRegion>

#include <algorithm>
#include <deque>
#include <exception>
#include <memory>

#include "platform/gui/Forms.h"
#include "platform/gui/GuiPrivate.h"

// ---------------------------------------------------------------------------
// Grabs

// The headless platform has no pointer or keyboard to grab.
static bool CanGrab() { return QGuiApplication::platformName() != "offscreen"; }

void GuiGrab(QWidget* W, bool Keyboard) {
  if (!W || !W->isVisible() || !CanGrab()) return;
  W->grabMouse();
  if (Keyboard) W->grabKeyboard();
}

void GuiRelease(QWidget* W) {
  if (!W || !CanGrab()) return;
  W->releaseKeyboard();
  W->releaseMouse();
}

// ---------------------------------------------------------------------------
// Modal mouse loops

namespace {

// The input a mouse loop reads; what comes after its end is not its own.
bool IsInput(QEvent::Type T) {
  switch (T) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Wheel:
    case QEvent::ContextMenu: return true;
    default: return false;
  }
}

// A click gives the focus to the first control, from the one clicked up to
// its window, that takes the focus by a click, unless one on the way has it.
void FocusByClick(QWidget* W) {
  for (; W; W = W->parentWidget()) {
    if (W->isEnabled() && (W->focusPolicy() & Qt::ClickFocus) == Qt::ClickFocus) {
      W->setFocus(Qt::MouseFocusReason);
      return;
    }
    if (W->isWindow() || W->hasFocus()) return;
  }
}

struct THeldInput {
  QPointer<QObject> Target;
  std::unique_ptr<QEvent> Event;
};
using THeldQueue = std::shared_ptr<std::deque<THeldInput>>;

// Sends held input from the event loop, one event at a time. The next one
// is posted before this one is sent, so that a mouse loop this one starts
// reads the rest as it comes.
void SendHeld(const THeldQueue& Queue) {
  QMetaObject::invokeMethod(
      qApp,
      [Queue] {
        if (Queue->empty()) return;
        THeldInput H = std::move(Queue->front());
        Queue->pop_front();
        if (!Queue->empty()) SendHeld(Queue);
        if (!H.Target) return;
        // No longer the toolkit's own, a press gives the focus as it would have.
        if (H.Event->type() == QEvent::MouseButtonPress && H.Target->isWidgetType())
          FocusByClick(static_cast<QWidget*>(H.Target.data()));
        if (H.Target) QCoreApplication::sendEvent(H.Target, H.Event.get());
      },
      Qt::QueuedConnection);
}

class TMouseLoopFilter : public QObject {
 public:
  std::function<bool(const TMouseLoopEvent&)> Handler;
  QEventLoop* Loop = nullptr;
  QPointer<QWidget> Grabbed;
  bool Lost = false;
  bool Finished = false;

  // The loop ends once the event being handled is done with, but the
  // toolkit goes on delivering the input it has already read from the
  // server before the loop returns: a slow program reads a double click's
  // second press together with the release that ends the loop. That input
  // belongs to what runs after the loop, in its order: it is held, and
  // sent again from the event loop once the loop has returned, so that
  // the loop's caller has finished with its result first. The grab goes at
  // once, so that the toolkit sends what follows where it would go without
  // the loop.
  void Finish(bool CaptureLost) {
    if (Finished) return;
    Finished = true;
    Lost = CaptureLost;
    GuiRelease(Grabbed);
    if (Loop) Loop->quit();
  }

  void Replay() {
    if (Held->empty()) return;
    SendHeld(Held);
    Held = std::make_shared<std::deque<THeldInput>>();
  }

  std::exception_ptr Error;

  bool eventFilter(QObject* O, QEvent* E) override {
    if (!Loop) return false;
    if (Finished) {
      if (!O->isWidgetType() || !IsInput(E->type())) return false;
      if (E->type() != QEvent::ShortcutOverride) Held->push_back(THeldInput{O, std::unique_ptr<QEvent>(E->clone())});
      return true;
    }
    // Terminate ends a running loop as it ends the application's own.
    if (Application && Application->Terminated()) {
      TMouseLoopEvent Ev{mlCaptureLost, GetCursorPos()};
      Call(Ev);
      Finish(true);
      return false;
    }
    if (!O->isWidgetType()) return false;
    TMouseLoopEvent Ev{mlMouseMove, GetCursorPos()};
    switch (E->type()) {
      case QEvent::MouseMove:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick: {
        auto* M = static_cast<QMouseEvent*>(E);
        QPoint G = M->globalPosition().toPoint();
        Ev.ScreenPos = TPoint{G.x(), G.y()};
        Ev.Shift = GuiShift(M->modifiers(), M->buttons());
        bool L = M->button() == Qt::LeftButton, R = M->button() == Qt::RightButton;
        if (E->type() == QEvent::MouseMove) Ev.Msg = mlMouseMove;
        else if (E->type() == QEvent::MouseButtonPress) Ev.Msg = L ? mlLButtonDown : R ? mlRButtonDown : mlMButtonDown;
        else if (E->type() == QEvent::MouseButtonDblClick) Ev.Msg = L ? mlLButtonDblClk : R ? mlRButtonDown : mlMButtonDown;
        else Ev.Msg = L ? mlLButtonUp : R ? mlRButtonUp : mlMButtonUp;
        break;
      }
      case QEvent::KeyPress:
      case QEvent::KeyRelease: {
        auto* K = static_cast<QKeyEvent*>(E);
        if (K->isAutoRepeat() && E->type() == QEvent::KeyRelease) return true;
        Ev.Msg = E->type() == QEvent::KeyPress ? mlKeyDown : mlKeyUp;
        Ev.Key = GuiVirtualKey(K);
        Ev.Shift = GuiShift(K->modifiers());
        break;
      }
      case QEvent::ShortcutOverride:
      case QEvent::Wheel:
      case QEvent::ContextMenu:
        return true;
      case QEvent::WindowDeactivate:
        if (static_cast<QWidget*>(O)->isWindow() && !QApplication::activeWindow()) {
          Ev.Msg = mlCaptureLost;
          break;
        }
        return false;
      default:
        return false;
    }
    bool Go = Call(Ev);
    if (Ev.Msg == mlCaptureLost || Error) Finish(true);
    else if (!Go) Finish(false);
    return true;
  }

  // A handler that raises ends the loop; the error is shown once the grab
  // is released and the filter gone, so that its message box can be used.
  bool Call(const TMouseLoopEvent& Ev) {
    if (Error) return false;
    try {
      TGuiHandlerDepth Depth;
      return Handler(Ev);
    } catch (...) {
      Error = std::current_exception();
      return false;
    }
  }

 private:
  THeldQueue Held = std::make_shared<std::deque<THeldInput>>();
};
}  // namespace

void ProcessPaintMessages() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
}

bool RunMouseLoop(TControl* Capture, const std::function<bool(const TMouseLoopEvent&)>& Handler) {
  if (!Capture || !Capture->Widget()) return false;
  TMouseLoopFilter Filter;
  Filter.Handler = Handler;
  QEventLoop Loop;
  Filter.Loop = &Loop;
  qApp->installEventFilter(&Filter);
  QPointer<QWidget> W = Capture->Widget();
  GuiGrab(W, true);
  Filter.Grabbed = W;
  // Another program taking the focus ends the loop, as a lost capture does.
  GuiOnFocusTaken([&Filter] {
    if (!Filter.Loop || Filter.Finished) return;
    Filter.Call(TMouseLoopEvent{mlCaptureLost, GetCursorPos()});
    Filter.Finish(true);
  });
  if (!Application || !Application->Terminated()) Loop.exec();
  GuiOnFocusTaken(nullptr);
  Filter.Loop = nullptr;
  qApp->removeEventFilter(&Filter);
  GuiRelease(W);
  Filter.Replay();
  if (Filter.Error) std::rethrow_exception(Filter.Error);
  return !Filter.Lost && !(Application && Application->Terminated());
}

namespace {
// The outline of a mouse loop: a window without input above all others,
// shaped to the frame itself, so that what lies inside and around the frame
// shows with or without a compositor. The frame is a halftone of black and
// white, which shows on any background as the exclusive-or pattern does.
class TFrameOverlay : public QWidget {
 public:
  TFrameOverlay()
      : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                             Qt::WindowTransparentForInput | Qt::X11BypassWindowManagerHint) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_NoSystemBackground);
  }
  int Thickness = 1;

  void Shape() {
    int T = Thickness, W = width(), H = height();
    QRegion Outer(0, 0, W, H);
    QRegion Inner = (W > 2 * T && H > 2 * T) ? QRegion(T, T, W - 2 * T, H - 2 * T) : QRegion();
    setMask(Outer.subtracted(Inner));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter P(this);
    P.fillRect(rect(), Qt::white);
    P.fillRect(rect(), QBrush(Qt::black, Qt::Dense4Pattern));
  }
};
}  // namespace

void DrawDesktopFrame(const TRect& NewRect, int NewThickness) {
  static QPointer<TFrameOverlay> Overlay;
  if (NewRect.IsEmpty()) {
    if (Overlay) Overlay->hide();
    return;
  }
  if (!Overlay) Overlay = new TFrameOverlay;
  Overlay->Thickness = std::max(1, NewThickness);
  Overlay->setGeometry(NewRect.Left, NewRect.Top, NewRect.Width(), NewRect.Height());
  Overlay->Shape();
  Overlay->show();
  Overlay->raise();
  Overlay->update();
}

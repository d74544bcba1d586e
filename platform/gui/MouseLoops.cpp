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
#include <exception>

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
class TMouseLoopFilter : public QObject {
 public:
  std::function<bool(const TMouseLoopEvent&)> Handler;
  QEventLoop* Loop = nullptr;
  bool Lost = false;

  void Finish(bool CaptureLost) {
    Lost = CaptureLost;
    if (Loop) Loop->quit();
  }

  std::exception_ptr Error;

  bool eventFilter(QObject* O, QEvent* E) override {
    if (!Loop) return false;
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
  // Another program taking the focus ends the loop, as a lost capture does.
  GuiOnFocusTaken([&Filter] {
    if (!Filter.Loop) return;
    Filter.Call(TMouseLoopEvent{mlCaptureLost, GetCursorPos()});
    Filter.Finish(true);
  });
  if (!Application || !Application->Terminated()) Loop.exec();
  GuiOnFocusTaken(nullptr);
  Filter.Loop = nullptr;
  qApp->removeEventFilter(&Filter);
  GuiRelease(W);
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

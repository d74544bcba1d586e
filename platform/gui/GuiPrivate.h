// Internals of the window layer shared by its units: the retained paint
// surface of custom controls, the widget that shows it, the event filter that
// turns Qt events into the controls' notifications, and conversions.
#pragma once

#include <QColor>
#include <QCursor>
#include <QFont>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>

#include "platform/core/Services.h"
#include "platform/graphics/GraphicsQt.h"
#include "platform/gui/Controls.h"

class QKeyEvent;

inline QString QStr(const std::string& S) { return QString::fromUtf8(S.data(), qsizetype(S.size())); }
inline std::string StdStr(const QString& S) { return S.toUtf8().toStdString(); }
// The cursor shape of a TCursor (custom cursors from Screen).
QCursor GuiCursor(TCursor Cursor);
// The virtual-key code of a Qt key event (0 when none applies).
Word GuiVirtualKey(const QKeyEvent* E);
TShiftState GuiShift(Qt::KeyboardModifiers Mods, Qt::MouseButtons Buttons = Qt::NoButton);
// "&File" -> "&File" for Qt ("&&" stays a literal ampersand in both).
QString GuiMnemonicText(const std::string& Caption, bool ShowAccelChar = true);

// Keeps the position of every top-level window as the X server has it, and
// watches for the focus taken by another program (installed once, by the
// first control; nothing without X11).
void GuiTrackWindowPositions();
// Handler (or none) for the focus taken by another program (during a mouse
// loop).
void GuiOnFocusTaken(std::function<void()> Handler);

// Grabs the mouse (and keyboard) for W, and lets go again (MouseLoops.cpp).
void GuiGrab(QWidget* W, bool Keyboard);
void GuiRelease(QWidget* W);

// How many handlers run now (GuiGuard): a control freed inside one leaves
// its widget to the event loop, as Qt may still be delivering an event to it.
extern int GuiHandlerDepth;

// Counts a handler in GuiHandlerDepth while it runs.
struct TGuiHandlerDepth {
  TGuiHandlerDepth() { ++GuiHandlerDepth; }
  ~TGuiHandlerDepth() { --GuiHandlerDepth; }
  TGuiHandlerDepth(const TGuiHandlerDepth&) = delete;
  TGuiHandlerDepth& operator=(const TGuiHandlerDepth&) = delete;
};

// Runs F; an exception goes to the application's handler (never across Qt).
template <class F>
void GuiGuard(TObject* Sender, F&& Fn) {
  TGuiHandlerDepth Depth;
  try {
    Fn();
  } catch (...) {
    HandleCurrentException(Sender);
  }
}

// Shows the error held in Error once the event loop has finished the paint
// it was raised in: a modal box opened inside a paint paints again (and
// fails again). While one such message waits or is on show, further paint
// errors are dropped, so that a failing paint brings one message, not one
// for every repaint.
void ReportAfterPaint(TControl* Sender, std::exception_ptr Error);

// Runs a paint step of Sender. An exception ends the step (it draws nothing
// more) and is reported after the paint, never from inside it.
template <class F>
void PaintGuard(TControl* Sender, F&& Fn) {
  TGuiHandlerDepth Depth;
  try {
    Fn();
  } catch (...) {
    ReportAfterPaint(Sender, std::current_exception());
  }
}

// The property of a control's widget (and of the inner widgets of a
// composite one) that holds the control.
inline constexpr char GuiControlProperty[] = "pixmiraControl";

// Whether the control behind W (its own widget) still exists.
bool GuiControlAlive(const QPointer<QWidget>& W);

// A screen point in W's coordinates, mapped through its top-level window.
QPoint GuiGlobalToWidget(QWidget* W, QPoint P);

// Runs Fill once, the first time Control's widget is shown, after its
// window's first paint (and after the calls that waited for that paint):
// a box that fills itself when first needed, as a window of the class
// library that is made when shown. Nothing runs once the watch is freed
// (the control keeps it and frees it with itself).
std::unique_ptr<QObject> GuiFillWhenShown(TWinControl* Control, std::function<void()> Fill);

// A canvas on a control's retained surface.
class TGuiCanvas : public TCanvas {
 public:
  explicit TGuiCanvas(TGuiSurface* S) : FSurface(S) {}
  QImage* GetSurface() override;
  TPoint SurfaceOrigin() override;
  void Changed() override;

 private:
  TGuiSurface* FSurface;
};

// The retained surface of a custom-painted control: the part of its client
// area that can show (and, when it has a non-client frame, the whole window
// in NCImage). A control as large as a picture at 400 % needs no surface of
// its size: what its parents do not show is never drawn.
class TGuiSurface {
 public:
  explicit TGuiSurface(TControl* C);
  ~TGuiSurface();
  TControl* Control;
  QImage Image;
  TRect Area;  // what Image holds, in client coordinates
  QImage NCImage;
  QRect Exposed;            // the widget's part being painted now
  std::unique_ptr<TGuiCanvas> Canvas;
  std::unique_ptr<TGuiCanvas> NCCanvas;
  bool NeedsPaint = true;   // Paint must run at the next paint event
  bool Painting = false;    // inside Paint: drawing needs no extra update
  QImage* ClientImage();    // sized to the part of the client area that can show
  QImage* WindowImage();    // sized to the whole window
};

// The widget of a custom-painted control.
class TGuiControlWidget : public QWidget {
 public:
  explicit TGuiControlWidget(TControl* C);
  TControl* Control;

 protected:
  void paintEvent(QPaintEvent* E) override;
  void keyPressEvent(QKeyEvent* E) override;
  void keyReleaseEvent(QKeyEvent* E) override;
};

// One filter for the widgets of every control.
class TGuiEvents : public QObject {
 public:
  static TGuiEvents* Instance();
  // Filters W (and, for composite standard widgets, its inner widgets) for C.
  static void Attach(QWidget* W, TControl* C);
  bool eventFilter(QObject* O, QEvent* E) override;

  // Calls into the protected notifications of a control.
  static void MouseDown(TControl* C, TMouseButton B, TShiftState S, int X, int Y) { C->MouseDown(B, S, X, Y); }
  static void MouseUp(TControl* C, TMouseButton B, TShiftState S, int X, int Y) { C->MouseUp(B, S, X, Y); }
  static void MouseMove(TControl* C, TShiftState S, int X, int Y) { C->MouseMove(S, X, Y); }
  static void DblClick(TControl* C) { C->DblClick(); }
  static void Resized(TControl* C) { C->Resize(); }
  static void VisibleChanged(TControl* C) { C->VisibleChanged(); }
  static bool& Clicked(TControl* C) { return C->FClicked; }
  static bool DialogKey(TControl* C, Word Key, TShiftState Shift) { return C->DialogKey(Key, Shift); }
  static bool DialogChar(TControl* C, char Key) { return C->DialogChar(Key); }

 private:
  bool MouseEvent(TControl* C, QWidget* W, QEvent* E);
  bool KeyEvent(TControl* C, QWidget* W, QKeyEvent* E, bool Down);
};

// Drag and drop state (DragDrop.cpp); true when the event was used.
bool GuiDragMouseEvent(QWidget* W, QEvent* E);
// A press on a control of dmAutomatic: its drag starts from Pos once the
// mouse moves far enough (nothing while another drag is on).
void GuiBeginAutoDrag(TControl* C, const QPoint& Pos);
// Shows the application's one override cursor: a drag's while it lasts,
// else Screen->Cursor (none for crDefault).
void GuiApplyOverrideCursor();
// Whether a key is a shortcut of a menu reachable from C (its pop-up menus
// and its form's menu); runs the item when so.
bool GuiIsMenuKey(TControl* C, Word Key, TShiftState Shift);
// Forms hooks (Forms.cpp): a key the focused control did not take (Return,
// Escape, Tab); the focus arriving at a control.
bool GuiDialogKey(TControl* C, Word Key, TShiftState Shift);
bool GuiDialogChar(TControl* C, char Key);
void GuiFocusIn(TWinControl* C);
// Gives W the keyboard focus for the program, a dialog key (Tab) or a
// window's start. Each is a keyboard focus change, after which the desktop
// style draws the focus on buttons and check boxes; Qt counts only its own
// Tab handling as one, so the window is told here.
void GuiGiveFocus(QWidget* W);
// The application-wide hint (Forms.cpp).
void GuiShowHint(TControl* C);

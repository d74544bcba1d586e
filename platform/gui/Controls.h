// The control tree of the class library: TControl, TWinControl,
// TGraphicControl, TCustomControl, alignment, mouse and key events, cursors,
// hints, pop-up menus and in-process drag and drop. Every control is backed
// by a QWidget; window-system notifications are named virtual methods.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Classes.h"
#include "platform/graphics/Graphics.h"

class QWidget;
class QPainter;
class TWinControl;
class TCustomForm;
class TPopupMenu;
class TGuiSurface;
class TGuiEvents;

// ---------------------------------------------------------------------------
// Basic types

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TMouseButton { mbLeft, mbRight, mbMiddle };

// A set of shift keys and mouse buttons, one bit each.
using TShiftState = unsigned;
enum : unsigned { ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32, ssDouble = 64 };

enum TDragMode { dmManual, dmAutomatic };
enum TDragState { dsDragEnter, dsDragLeave, dsDragMove };
enum TBorderStyle { bsNone, bsSingle };  // of controls; forms have TFormBorderStyle

using TCursor = int;
inline constexpr TCursor crDefault = 0, crNone = -1, crArrow = -2, crCross = -3, crIBeam = -4,
                         crSize = -5, crSizeNESW = -6, crSizeNS = -7, crSizeNWSE = -8, crSizeWE = -9,
                         crUpArrow = -10, crHourGlass = -11, crDrag = -12, crNoDrop = -13, crHSplit = -14,
                         crVSplit = -15, crMultiDrag = -16, crSQLWait = -17, crNo = -18, crAppStart = -19,
                         crHelp = -20, crHandPoint = -21, crSizeAll = -22;

// Virtual-key codes (the window system's values). Letters and digits are
// their upper-case characters ('A' = 65, '0' = 48).
enum : Word {
  VK_LBUTTON = 0x01, VK_RBUTTON = 0x02, VK_CANCEL = 0x03, VK_MBUTTON = 0x04, VK_BACK = 0x08, VK_TAB = 0x09,
  VK_CLEAR = 0x0C, VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12, VK_PAUSE = 0x13,
  VK_CAPITAL = 0x14, VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23,
  VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28, VK_SELECT = 0x29,
  VK_PRINT = 0x2A, VK_SNAPSHOT = 0x2C, VK_INSERT = 0x2D, VK_DELETE = 0x2E, VK_HELP = 0x2F,
  VK_NUMPAD0 = 0x60, VK_NUMPAD1, VK_NUMPAD2, VK_NUMPAD3, VK_NUMPAD4, VK_NUMPAD5, VK_NUMPAD6, VK_NUMPAD7,
  VK_NUMPAD8, VK_NUMPAD9, VK_MULTIPLY = 0x6A, VK_ADD = 0x6B, VK_SEPARATOR = 0x6C, VK_SUBTRACT = 0x6D,
  VK_DECIMAL = 0x6E, VK_DIVIDE = 0x6F, VK_F1 = 0x70, VK_F2, VK_F3, VK_F4, VK_F5, VK_F6, VK_F7, VK_F8, VK_F9,
  VK_F10, VK_F11, VK_F12, VK_NUMLOCK = 0x90, VK_SCROLL = 0x91
};

// Non-client hit-test codes (NCHitTest).
enum : int {
  HTERROR = -2, HTTRANSPARENT = -1, HTNOWHERE = 0, HTCLIENT = 1, HTCAPTION = 2, HTSYSMENU = 3,
  HTMINBUTTON = 8, HTMAXBUTTON = 9, HTLEFT = 10, HTRIGHT = 11, HTTOP = 12, HTTOPLEFT = 13,
  HTTOPRIGHT = 14, HTBOTTOM = 15, HTBOTTOMLEFT = 16, HTBOTTOMRIGHT = 17, HTBORDER = 18, HTCLOSE = 20
};

// Control style flags (ControlStyle).
enum : unsigned {
  csAcceptsControls = 0x1, csCaptureMouse = 0x2, csClickEvents = 0x8, csFramed = 0x10,
  csSetCaption = 0x20, csOpaque = 0x40, csDoubleClicks = 0x80, csFixedWidth = 0x100,
  csFixedHeight = 0x200, csReplicatable = 0x1000, csNoStdEvents = 0x2000
};

// The result of a modal window (and of the buttons that close one).
using TModalResult = int;
inline constexpr TModalResult mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5,
                              mrYes = 6, mrNo = 7, mrAll = 8, mrNoToAll = 9, mrYesToAll = 10;

using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
using TKeyEvent = std::function<void(TObject* Sender, Word& Key, TShiftState Shift)>;
using TKeyPressEvent = std::function<void(TObject* Sender, char& Key)>;
using TDragOverEvent =
    std::function<void(TObject* Sender, TObject* Source, int X, int Y, TDragState State, bool& Accept)>;
using TDragDropEvent = std::function<void(TObject* Sender, TObject* Source, int X, int Y)>;
using TStartDragEvent = std::function<void(TObject* Sender)>;
using TEndDragEvent = std::function<void(TObject* Sender, TObject* Target, int X, int Y)>;

// ---------------------------------------------------------------------------
// TControl

class TControl : public TComponent {
 public:
  explicit TControl(TComponent* AOwner);
  ~TControl() override;

  TWinControl* Parent() const { return FParent; }
  // Moves the control into AParent's child list (nullptr: out of any).
  virtual void SetParent(TWinControl* AParent);

  int Left() const { return FLeft; }
  int Top() const { return FTop; }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  void SetLeft(int Value) { SetBounds(Value, FTop, FWidth, FHeight); }
  void SetTop(int Value) { SetBounds(FLeft, Value, FWidth, FHeight); }
  void SetWidth(int Value) { SetBounds(FLeft, FTop, Value, FHeight); }
  void SetHeight(int Value) { SetBounds(FLeft, FTop, FWidth, Value); }
  // Position in the parent's client area (a form or a floating window: on
  // the screen).
  virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
  TRect BoundsRect() const { return Bounds(FLeft, FTop, FWidth, FHeight); }
  void SetBoundsRect(const TRect& R) { SetBounds(R.Left, R.Top, R.Width(), R.Height()); }
  // The client area in client coordinates (0, 0, ClientWidth, ClientHeight).
  virtual TRect ClientRect();
  int ClientWidth() { return ClientRect().Width(); }
  int ClientHeight() { return ClientRect().Height(); }
  void SetClientWidth(int Value);
  void SetClientHeight(int Value);
  // Top-left of the client area in the control's own window coordinates.
  virtual TPoint ClientOrigin();

  TAlign Align() const { return FAlign; }
  void SetAlign(TAlign Value);

  bool Visible() const { return FVisible; }
  virtual void SetVisible(bool Value);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  // Visible, and every parent too (a form: on the screen).
  bool Showing() const;
  bool Enabled() const { return FEnabled; }
  virtual void SetEnabled(bool Value);

  std::string Caption() const { return GetText(); }
  void SetCaption(const std::string& Value) { SetText(Value); }
  std::string Text() const { return GetText(); }
  void SetText(const std::string& Value);

  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  bool ParentColor() const { return FParentColor; }
  void SetParentColor(bool Value);
  TFont* Font() const { return FFont.get(); }
  void SetFont(TFont* Value) { FFont->Assign(Value); }
  bool ParentFont() const { return FParentFont; }
  void SetParentFont(bool Value);

  TCursor Cursor() const { return FCursor; }
  void SetCursor(TCursor Value);
  const std::string& Hint() const { return FHint; }
  void SetHint(const std::string& Value);
  bool ShowHint() const { return FShowHint; }
  void SetShowHint(bool Value);
  bool ParentShowHint() const { return FParentShowHint; }
  void SetParentShowHint(bool Value);
  TPopupMenu* PopupMenu() const { return FPopupMenu; }
  void SetPopupMenu(TPopupMenu* Value);

  unsigned ControlStyle() const { return FControlStyle; }
  void SetControlStyle(unsigned Value) { FControlStyle = Value; }

  TDragMode DragMode() const { return FDragMode; }
  void SetDragMode(TDragMode Value) { FDragMode = Value; }
  TCursor DragCursor() const { return FDragCursor; }
  void SetDragCursor(TCursor Value) { FDragCursor = Value; }
  // Starts dragging this control: at once, or (Immediate false) once the
  // mouse has moved 5 pixels with the left button held.
  void BeginDrag(bool Immediate);
  // Ends a drag: Drop true drops on the control under the mouse if it
  // accepts, false cancels.
  void EndDrag(bool Drop);
  bool Dragging() const;

  bool MouseCapture() const;
  void SetMouseCapture(bool Value);

  // Repaint requests: Invalidate paints later; Repaint and Refresh at once;
  // Update paints what is pending at once.
  virtual void Invalidate();
  void Repaint();
  void Refresh() { Repaint(); }
  void Update();
  void BringToFront();
  void SendToBack();
  TPoint ClientToScreen(const TPoint& P);
  TPoint ScreenToClient(const TPoint& P);

  // Runs OnClick.
  virtual void Click();

  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TMouseEvent OnMouseDown;
  TMouseMoveEvent OnMouseMove;
  TMouseEvent OnMouseUp;
  TDragOverEvent OnDragOver;
  TDragDropEvent OnDragDrop;
  TStartDragEvent OnStartDrag;
  TEndDragEvent OnEndDrag;

  // --- for the platform layer ---
  QWidget* Widget() const { return FWidget; }
  // The control behind a widget (or one of its parent widgets).
  static TControl* FromWidget(QWidget* W);
  // Runs Paint onto the surface when it is out of date.
  void UpdateSurface();
  // Paints the control into Painter (the widget's paint event).
  virtual void PaintWidget(QPainter& Painter);
  // Draws onto the control's retained surface happened outside Paint.
  void SurfaceChanged();
  // The control's own paint surface, or nullptr for a standard widget.
  TGuiSurface* Surface() const { return FSurface.get(); }
  // A graphic control that lets what lies beneath show through.
  static bool IsTransparentGraphic(const TControl* C);
  // Hands the font and the colours to a standard widget.
  void ApplyWidgetFont();
  void ApplyWidgetColor();
  void ApplyWidgetPalette();

 protected:
  // Standard controls pass the Qt widget that they wrap; custom ones
  // nullptr (a plain widget painted through the canvas).
  TControl(TComponent* AOwner, QWidget* AWidget);

  void Notification(TComponent* AComponent, TOperation Operation) override;
  virtual std::string GetText() const { return FText; }
  // Stores the text; standard controls show it in their widget.
  virtual void SetTextValue(const std::string& Value) { FText = Value; }

  virtual void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
  virtual void MouseMove(TShiftState Shift, int X, int Y);
  virtual void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
  virtual void DblClick();
  virtual void MouseEnter() {}
  virtual void MouseLeave() {}
  virtual void VisibleChanged() {}
  virtual void EnabledChanged();
  virtual void FontChanged();
  virtual void ColorChanged();
  virtual void TextChanged();
  // After every change of the size (the class library's WM_SIZE).
  virtual void Resize() {}
  virtual void DragOver(TObject* Source, int X, int Y, TDragState State, bool& Accept);
  virtual void DragDrop(TObject* Source, int X, int Y);
  virtual void DoStartDrag();
  virtual void DoEndDrag(TObject* Target, int X, int Y);
  // Where in the window (window coordinates) the point lies; HTCLIENT
  // inside the client area.
  virtual int NCHitTest(int X, int Y);
  // A press outside the client area (window coordinates).
  virtual void NCMouseDown(TMouseButton Button, int HitTest, int X, int Y) {}
  // Context menu request: shows PopupMenu when AutoPopup; true if handled.
  virtual bool DoContextPopup(const TPoint& ScreenPos);
  // A dialog key (Return, Escape) offered to every control of the form that
  // the focused control did not take; true when this control used it.
  virtual bool DialogKey(Word Key, TShiftState Shift) { return false; }
  // A mnemonic character (Alt+key) offered to every control of the form;
  // true when this control used it.
  virtual bool DialogChar(char Key) { return false; }
  // Paints the control onto its surface (graphic and custom controls).
  virtual void PaintControl() {}
  // A control whose whole picture is kept in bitmaps of its own (a sheet
  // larger than any screen) lists them here, bottom first, each at its place
  // in the client area, and returns true: they are shown straight from their
  // memory, only the part being painted, the rest in the control's colour;
  // Paint does not run and no surface of the control's size is made.
  struct TShownBitmap {
    TBitmap* Bitmap;
    TPoint At;
  };
  virtual bool ShownBitmaps(std::vector<TShownBitmap>& Layers) { return false; }
  void PaintShownBitmaps(QPainter& Painter, const std::vector<TShownBitmap>& Layers);
  // Called before painting a non-opaque graphic control: fills the surface
  // with what lies behind it.
  void FillWithParentBackground();
  // Makes this a surface-painted control (a TGraphicControl/TCustomControl).
  void CreateSurface();
  TCanvas* SurfaceCanvas() const;
  // The parent changed; standard controls may need to re-read fonts.
  virtual void ParentChanged() {}
  void UpdateWidgetGeometry();
  // Shows or hides the widget (a tool window wholly off the screens stays
  // hidden, and a tool window is placed as it shows).
  void ShowWidget(bool Show);
  bool IsFloatingWindow() const;
  void Changed();

  TColor FColor = clBtnFace;
  unsigned FControlStyle = csCaptureMouse | csClickEvents | csSetCaption | csDoubleClicks;

 private:
  friend class TWinControl;
  friend class TGuiEvents;
  friend class TCustomForm;
  void SetWidget(QWidget* W);
  void ParentFontChanged();
  void ParentColorChanged();
  void FontChangedHandler();
  void UpdateToolTip();
  void RequestAlign();

  TWinControl* FParent = nullptr;
  QWidget* FWidget = nullptr;
  std::unique_ptr<TGuiSurface> FSurface;
  int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
  TAlign FAlign = alNone;
  bool FVisible = true;
  bool FEnabled = true;
  std::string FText;
  bool FParentColor = true;
  std::unique_ptr<TFont> FFont;
  bool FParentFont = true;
  bool FSettingParentFont = false;
  TCursor FCursor = crDefault;
  std::string FHint;
  bool FShowHint = false;
  bool FParentShowHint = true;
  TPopupMenu* FPopupMenu = nullptr;
  TDragMode FDragMode = dmManual;
  TCursor FDragCursor = crDrag;
  bool FClicked = false;
};

// ---------------------------------------------------------------------------
// TWinControl

class TWinControl : public TControl {
 public:
  explicit TWinControl(TComponent* AOwner);
  ~TWinControl() override;

  int ControlCount() const { return static_cast<int>(FControls.size()); }
  TControl* Controls(int Index) const;
  void InsertControl(TControl* AControl);
  void RemoveControl(TControl* AControl);
  bool ContainsControl(TControl* Control) const;

  // Focus (follows the focus within one form: OnEnter/OnExit).
  virtual void SetFocus();
  bool Focused() const;
  virtual bool CanFocus() const;
  bool TabStop() const { return FTabStop; }
  void SetTabStop(bool Value);
  int TabOrder() const;
  void SetTabOrder(int Value);

  // Alignment: suspended while DisableAlign is in force.
  void DisableAlign() { ++FAlignLevel; }
  void EnableAlign();
  void Realign();
  bool AlignDisabled() const { return FAlignLevel > 0; }

  // A stand-in for the window handle: non-zero while the widget exists.
  std::uintptr_t Handle() const;
  bool HandleAllocated() const { return Widget() != nullptr; }
  void HandleNeeded() {}

  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
  TRect ClientRect() override;
  TPoint ClientOrigin() override;

  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;
  TKeyEvent OnKeyDown;
  TKeyPressEvent OnKeyPress;
  TKeyEvent OnKeyUp;

  // --- for the platform layer ---
  // Called with the key before the control itself sees it (the form's
  // preview and the control's own events); returns true when consumed.
  bool DoKeyDown(Word& Key, TShiftState Shift);
  bool DoKeyPress(char& Key);
  bool DoKeyUp(Word& Key, TShiftState Shift);
  // Whether the control wants the key for itself rather than as a dialog
  // key (Return, Escape, arrows, Tab).
  virtual bool WantsKey(Word Key, TShiftState Shift) const { return false; }
  void DoEnter();
  void DoExit();
  // The widget's area that holds the children (its client origin applies).
  virtual QWidget* ChildHost() const;

 protected:
  TWinControl(TComponent* AOwner, QWidget* AWidget);

  // Lays out the aligned children in Rect (client coordinates). AControl,
  // when given, goes first among the controls of its alignment.
  virtual void AlignControls(TControl* AControl, TRect& Rect);
  // Narrows the rectangle the children are aligned in (borders, bevels).
  virtual void AdjustClientRect(TRect& Rect) {}
  // A control was inserted into (Inserting) or removed from the child list.
  virtual void ControlListChange(TControl* AControl, bool Inserting) {}
  // The children (or one of them) moved, resized or changed visibility.
  virtual void AlignControl(TControl* AControl);
  virtual void Enter() {}
  virtual void Exit() {}
  virtual void KeyDown(Word& Key, TShiftState Shift);
  virtual void KeyPress(char& Key);
  virtual void KeyUp(Word& Key, TShiftState Shift);
  // Space around the client area inside the window (a non-client frame):
  // left, top, right, bottom in pixels.
  virtual TRect NonClientMargins() { return TRect{}; }
  // Paints the non-client frame on the whole window surface.
  virtual void NCPaint(TCanvas* Canvas) {}
  // Recomputes the non-client frame (after NonClientMargins changed).
  void FrameChanged();
  // Whether the control is a top-level tool window (floating) rather than
  // a child of its parent's window: its Left/Top are then screen coordinates.
  virtual bool IsToolWindow() const { return false; }
  // Applies a change of IsToolWindow.
  void RecreateWnd();
  void Resize() override;
  void PaintWidget(QPainter& Painter) override;
  // A windowed control of its own painting shows its colour.
  void PaintControl() override;
  int NCHitTest(int X, int Y) override;

 private:
  friend class TControl;
  friend class TGuiEvents;
  friend class TCustomForm;
  void DoAlign(TControl* AControl, TAlign AAlign, TRect& Rect);

  std::vector<TControl*> FControls;
  std::vector<TWinControl*> FTabList;
  int FAlignLevel = 0;
  bool FAlignNeeded = false;
  bool FTabStop = false;
  bool FWasToolWindow = false;
};

// A control without a window of its own in the class library: painted
// through Canvas onto a retained surface shown by a light widget.
class TGraphicControl : public TControl {
 public:
  explicit TGraphicControl(TComponent* AOwner);
  ~TGraphicControl() override;
  TCanvas* Canvas() const { return SurfaceCanvas(); }

 protected:
  virtual void Paint() {}
  void PaintControl() override;
};

// A windowed control that paints itself through Canvas.
class TCustomControl : public TWinControl {
 public:
  explicit TCustomControl(TComponent* AOwner);
  ~TCustomControl() override;
  TCanvas* Canvas() const { return SurfaceCanvas(); }

 protected:
  virtual void Paint();
  void PaintControl() override;
};

// ---------------------------------------------------------------------------
// Helpers

// The form a control lies on (nullptr when none).
TCustomForm* GetParentForm(TControl* Control);
// The short (before "|") and long (after "|") parts of a hint.
std::string GetShortHint(const std::string& Hint);
std::string GetLongHint(const std::string& Hint);
// Whether Key is the mnemonic ("&" + character, case ignored) of Caption.
bool IsAccel(char Key, const std::string& Caption);
// The control under a screen point (enabled or not), or nullptr.
TControl* FindDragTarget(const TPoint& Pos, bool AllowDisabled);
// The mouse position on the screen.
TPoint GetCursorPos();
// Whether a key is held down now (VK_SHIFT, VK_CONTROL, VK_MENU, mouse
// buttons).
bool GetKeyState(Word VirtKey);
// The shift state of the keyboard and mouse now.
TShiftState CurrentShiftState();

// ---------------------------------------------------------------------------
// Modal mouse loops: a nested event loop with the mouse (and keyboard)
// grabbed by one control. Each mouse and key message goes to the handler
// (screen coordinates); the loop ends when it returns false, when the
// capture is lost, or when the application terminates.

enum TMouseLoopMsg {
  mlMouseMove, mlLButtonDown, mlLButtonUp, mlLButtonDblClk, mlRButtonDown, mlRButtonUp, mlMButtonDown,
  mlMButtonUp, mlKeyDown, mlKeyUp, mlCaptureLost
};
struct TMouseLoopEvent {
  TMouseLoopMsg Msg;
  TPoint ScreenPos;
  Word Key = 0;
  TShiftState Shift = 0;
};
// Paints every window that waits to be painted (before a mouse loop).
void ProcessPaintMessages();
// Returns false if the loop ended because the capture was lost or the
// application is terminating (the handler sees mlCaptureLost then). An
// exception from the handler ends the loop and is raised again from here
// once the grab is released and the loop's filter removed.
bool RunMouseLoop(TControl* Capture, const std::function<bool(const TMouseLoopEvent&)>& Handler);
// Outline drawing on the desktop for mouse loops: a halftone frame shown
// above every window (NewRect empty: none), Thickness pixels wide; only the
// frame covers the screen, with or without a compositor.
void DrawDesktopFrame(const TRect& NewRect, int NewThickness);

// Forms, the application and the screen: TCustomForm/TForm, TApplication
// (global Application), TScreen (global Screen), TScrollBox.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/gui/Controls.h"

class TMainMenu;
class TStrings;
class TStringList;

enum TFormBorderStyle { bsSizeable = 2, bsDialog = 3, bsToolWindow = 4, bsSizeToolWin = 5 };
// (bsNone = 0 and bsSingle = 1 come from TBorderStyle.)
enum TBorderIcon : unsigned { biSystemMenu = 1, biMinimize = 2, biMaximize = 4, biHelp = 8 };
using TBorderIcons = unsigned;
enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum TPosition { poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter };
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TCloseAction { caNone, caHide, caFree, caMinimize };

using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;

// What a form tells its window hooks (the tool-bar unit follows its form's
// activation, visibility and minimising through them).
enum TFormHookEvent {
  fhActivate,        // the window became active; may be swallowed
  fhDeactivate,      // the window lost activation; may be swallowed
  fhSetFocus,        // the focus is about to go to a control; may be swallowed
  fhPosChanged,      // moved, resized, shown, hidden, minimised or restored
};
using TFormHook = std::function<bool(TCustomForm* Form, TFormHookEvent Event)>;

class TScrollingWinControl;
class TFirstPaintWatch;
class QEvent;
class QObject;

// ---------------------------------------------------------------------------
// Scroll bars of a scrolling control

enum TScrollBarKind { sbHorizontal, sbVertical };

class TControlScrollBar : public TPersistent {
 public:
  TControlScrollBar(TScrollingWinControl* AControl, TScrollBarKind AKind);
  TScrollBarKind Kind() const { return FKind; }
  int Position() const { return FPosition; }
  // Scrolls the children so that Position lies at the client's edge.
  void SetPosition(int Value);
  // The scrolled extent (0: nothing to scroll).
  int Range() const { return FRange; }
  void SetRange(int Value);
  int Increment() const { return FIncrement; }
  void SetIncrement(int Value) { FIncrement = Value; }
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);
  // Whether the bar is shown now (visible and the range exceeds the client).
  bool IsScrollBarVisible();
  int ScrollPos() const { return FPosition; }

 private:
  friend class TScrollingWinControl;
  TScrollingWinControl* FControl;
  TScrollBarKind FKind;
  int FPosition = 0;
  int FRange = 0;
  int FIncrement = 8;
  bool FVisible = true;
};

class QScrollBar;

class TScrollingWinControl : public TWinControl {
 public:
  explicit TScrollingWinControl(TComponent* AOwner);
  ~TScrollingWinControl() override;
  TControlScrollBar* HorzScrollBar() const { return FHorz.get(); }
  TControlScrollBar* VertScrollBar() const { return FVert.get(); }
  // Ranges follow the children's extent while on.
  bool AutoScroll() const { return FAutoScroll; }
  void SetAutoScroll(bool Value);
  // Scrolls until the control is in view.
  void ScrollInView(TControl* AControl);
  TRect ClientRect() override;
  // The client area with neither bar shown, and the width a vertical bar
  // takes from it when it shows.
  TRect ClientRectWithoutBars() { return TWinControl::ClientRect(); }
  static int VertScrollBarWidth();

  // --- for the platform layer ---
  void UpdateScrollBars();
  void ScrollBy(int DeltaX, int DeltaY);

 protected:
  void AlignControls(TControl* AControl, TRect& Rect) override;
  void Resize() override;

 private:
  friend class TControlScrollBar;
  void CalcAutoRange();
  std::unique_ptr<TControlScrollBar> FHorz, FVert;
  QScrollBar* FHorzBar = nullptr;
  QScrollBar* FVertBar = nullptr;
  QWidget* FCorner = nullptr;  // fills the square between two bars
  bool FAutoScroll = true;
  bool FUpdating = false;
};

class TScrollBox : public TScrollingWinControl {
 public:
  explicit TScrollBox(TComponent* AOwner);
  TBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle Value);
  TNotifyEvent OnResize;

 protected:
  void Resize() override;

 private:
  TBorderStyle FBorderStyle = bsSingle;
};

// ---------------------------------------------------------------------------
// Forms

class TCustomForm : public TScrollingWinControl {
 public:
  explicit TCustomForm(TComponent* AOwner);
  ~TCustomForm() override;

  // Fires OnCreate once (CreateForm, Show and ShowModal call it; a form
  // class may call it at the end of its constructor).
  void AfterConstruction();
  // Fires OnDestroy once while the form is still whole (Release and the
  // application's end call it before deleting).
  void BeforeDestruction();

  void SetVisible(bool Value) override;

  int BorderStyle() const { return FBorderStyle; }
  // bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin.
  void SetBorderStyle(int Value);
  TBorderIcons BorderIcons() const { return FBorderIcons; }
  void SetBorderIcons(TBorderIcons Value);
  TFormStyle FormStyle() const { return FFormStyle; }
  void SetFormStyle(TFormStyle Value);
  TPosition Position() const { return FPosition; }
  void SetPosition(TPosition Value) { FPosition = Value; }
  TWindowState WindowState() const;
  void SetWindowState(TWindowState Value);
  TMainMenu* Menu() const { return FMenu; }
  // The form's menu bar; nullptr removes it.
  void SetMenu(TMainMenu* Value);
  bool KeyPreview() const { return FKeyPreview; }
  void SetKeyPreview(bool Value) { FKeyPreview = Value; }
  TWinControl* ActiveControl() const { return FActiveControl; }
  void SetActiveControl(TWinControl* Control);
  // Makes Control the active control and gives it the focus.
  void FocusControl(TWinControl* Control);
  bool Active() const { return FActive; }
  TCanvas* Canvas() const { return SurfaceCanvas(); }

  void Show();
  void Hide();
  // Asks OnCloseQuery and OnClose; hides, frees or minimises as they say.
  // The main form's closing ends the application. A modal form gets
  // ModalResult mrCancel.
  void Close();
  bool CloseQuery();
  // Shows the form modally until ModalResult is set; returns it.
  TModalResult ShowModal();
  TModalResult ModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult Value) { FModalResult = Value; }
  bool Modal() const { return FModal; }
  // Frees the form once the event loop is back at its level.
  void Release();
  void BringToFront();

  // Runs Proc once the form's window has been painted on the screen for the
  // first time (after its first expose), so that slow work started from
  // it does not hold back what the user sees first. Later calls, and calls
  // made after that paint, run at the next turn of the event loop. Proc
  // runs all the same when no expose comes: once the event loop finds the
  // form not shown or minimised, or FirstPaintTimeout ms after it found it
  // shown. Calls still waiting when the form is freed are dropped.
  void CallAfterFirstPaint(std::function<void()> Proc);
  // Whether calls given to CallAfterFirstPaint are still waiting.
  bool AfterFirstPaintPending() const { return !FAfterPaint.empty(); }
  static constexpr int FirstPaintTimeout = 1000;

  // Window hooks (see TFormHookEvent); returns an id for RemoveWindowHook.
  int AddWindowHook(TFormHook Hook);
  void RemoveWindowHook(int Id);
  // Whether a key is a shortcut of the form's menu (runs the item).
  bool IsShortCut(Word Key, TShiftState Shift);

  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;
  TNotifyEvent OnShow;
  TNotifyEvent OnHide;
  TCloseEvent OnClose;
  TCloseQueryEvent OnCloseQuery;
  TNotifyEvent OnResize;
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;
  TNotifyEvent OnPaint;

  // --- for the platform layer ---
  // Control == the form: the form itself takes the focus (the exits run,
  // nothing enters).
  void SetFocusedControl(TWinControl* Control);
  void ControlRemoved(TControl* Control);
  // Control was hidden: when it holds the focus it passes it on, to the next
  // control that can take it, else to the form.
  void DefocusControl(TWinControl* Control);
  // A Qt event of the form's window; true when it was used up.
  bool WindowEvent(QEvent* E);
  bool CallHooks(TFormHookEvent Event);
  QWidget* ChildHost() const override;
  void MenuChanged();
  bool DialogKeyForm(Word Key, TShiftState Shift);
  void SelectNext(TWinControl* Current, bool Forward);
  // The controls inside Parent in tab order, depth first.
  static std::vector<TWinControl*> TabOrder(TWinControl* Parent);

 protected:
  virtual void Paint();
  void PaintControl() override;
  void Resize() override;
  virtual void DoShow();
  virtual void DoHide();
  virtual void DoClose(TCloseAction& Action);
  virtual void Activate();
  virtual void Deactivate();
  void Notification(TComponent* AComponent, TOperation Operation) override;
  TRect NonClientMargins() override;
  void TextChanged() override;

 private:
  friend class TApplication;
  void ApplyWindowFlags();
  void PlaceOnShow();
  // The first-paint service: watches the window for its first expose, looks
  // at the form once the event loop runs, and runs the waiting calls.
  friend class TFirstPaintWatch;
  void WatchFirstPaint();
  void CheckFirstPaint();
  void FirstExposed();
  void RunAfterFirstPaint();
  void PostAfterFirstPaint(int Delay);
  int MenuHeight() const;

  int FBorderStyle = bsSizeable;
  TBorderIcons FBorderIcons = biSystemMenu | biMinimize | biMaximize;
  TFormStyle FFormStyle = fsNormal;
  TPosition FPosition = poDesigned;
  TWindowState FWindowState = wsNormal;
  TMainMenu* FMenu = nullptr;
  bool FKeyPreview = false;
  TWinControl* FActiveControl = nullptr;
  TWinControl* FFocusedControl = nullptr;
  // The focus change in progress (SetFocusedControl).
  TWinControl* FFocusTarget = nullptr;
  int FFocusDepth = 0;
  unsigned FFocusGeneration = 0;
  bool FActive = false;
  TModalResult FModalResult = mrNone;
  bool FModal = false;
  bool FCreated = false;
  bool FDestroyed = false;
  bool FInGeometryChange = false;
  std::vector<std::pair<int, TFormHook>> FHooks;
  int FNextHook = 1;
  std::vector<std::function<void()>> FAfterPaint;
  bool FPainted = false;
  bool FPaintCheckPosted = false;
  // Watches the window's expose and is the context of the posted calls: it
  // goes with the form, and the calls with it.
  std::unique_ptr<TFirstPaintWatch> FPaintWatch;
};

class TForm : public TCustomForm {
 public:
  explicit TForm(TComponent* AOwner) : TCustomForm(AOwner) {}
};

// ---------------------------------------------------------------------------
// Application

enum TAppHookEvent { ahActivate, ahDeactivate, ahMinimize, ahRestore };
using TAppHook = std::function<void(TAppHookEvent Event)>;
using TExceptionEvent = std::function<void(TObject* Sender, const std::exception& E)>;

class TApplication : public TComponent {
 public:
  explicit TApplication(TComponent* AOwner);
  ~TApplication() override;

  // Starts the window system (the Qt application object) unless the program
  // has done so itself.
  void Initialize();
  // Creates a form owned by the application; the first becomes MainForm.
  // OnCreate runs after Reference is set.
  template <class T>
  void CreateForm(T*& Reference) {
    T* F = new T(this);
    Reference = F;
    FormCreated(F);
  }
  TCustomForm* MainForm() const { return FMainForm; }
  // Shows the main form and runs the event loop until it closes or
  // Terminate is called.
  void Run();
  // Runs every pending event (re-entrantly).
  void ProcessMessages();
  // Waits for the next event and runs it.
  void HandleMessage();
  void Terminate();
  bool Terminated() const { return FTerminated; }
  void Minimize();
  void Restore();
  bool Active() const;

  const std::string& Title() const { return FTitle; }
  void SetTitle(const std::string& Value);
  std::string ExeName() const;
  const std::string& Hint() const { return FHint; }
  void SetHint(const std::string& Value);
  bool ShowHint() const { return FShowHint; }
  void SetShowHint(bool Value);
  int HintPause() const { return FHintPause; }
  void SetHintPause(int Value) { FHintPause = Value; }

  // Shows an exception's message (OnException when assigned; EAbort is
  // silent).
  void HandleException(TObject* Sender, const std::exception& E);
  void ShowException(const std::exception& E);
  // How ShowException shows a message (Dialogs replaces it with its
  // message-box service; the default is a Qt message box).
  std::function<void(const std::string& Message)> ShowExceptionMessage;

  // Application-wide notifications (activation, minimising).
  int HookMainWindow(TAppHook Hook);
  void UnhookMainWindow(int Id);

  TExceptionEvent OnException;
  TNotifyEvent OnHint;
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;
  TNotifyEvent OnMinimize;
  TNotifyEvent OnRestore;
  TNotifyEvent OnIdle;

  // --- for the platform layer ---
  void FormCreated(TCustomForm* F);
  void WatchApplication();
  void CallHooks(TAppHookEvent Event);
  void DestroyForms();

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  TCustomForm* FMainForm = nullptr;
  bool FTerminated = false;
  std::string FTitle;
  std::string FHint;
  bool FShowHint = true;
  int FHintPause = 500;
  bool FWasActive = false;
  std::vector<std::pair<int, TAppHook>> FHooks;
  int FNextHook = 1;
  QObject* FWatcher = nullptr;
};

extern TApplication* Application;

// Chooses the X11 platform plugin when an X display exists and the user set
// no QT_QPA_PLATFORM (Initialize calls it before the window system starts).
void PreferX11Platform();

// ---------------------------------------------------------------------------
// Screen

// A custom cursor: Width x Height monochrome masks, rows top-down, each row
// (Width + 7) / 8 bytes, most significant bit first. AND 1 / XOR 0 is
// transparent, AND 0 / XOR 0 black, AND 0 / XOR 1 white, AND 1 / XOR 1
// inverts.
struct TCursorImage {
  int Width = 32;
  int Height = 32;
  int HotX = 0;
  int HotY = 0;
  std::vector<Byte> AndMask;
  std::vector<Byte> XorMask;
};

class TScreen : public TComponent {
 public:
  explicit TScreen(TComponent* AOwner);
  ~TScreen() override;
  int Width() const;
  int Height() const;
  int PixelsPerInch() const { return 96; }
  // One value: crDefault gives every control its own cursor back.
  TCursor Cursor() const { return FCursor; }
  void SetCursor(TCursor Value);
  // Registers a custom cursor (positive index).
  void SetCursors(TCursor Index, const TCursorImage& Image);
  bool HasCursor(TCursor Index) const;
  TCustomForm* ActiveForm() const;
  TWinControl* ActiveControl() const;
  int FormCount() const { return int(FForms.size()); }
  TCustomForm* Forms(int Index) const { return FForms.at(size_t(Index)); }
  // The installed font families.
  TStrings* Fonts();
  // The work area (the screen less panels and docks).
  TRect WorkAreaRect() const;
  // The work area of the screen that holds the point (the nearest screen
  // when none does).
  TRect WorkAreaRectAt(const TPoint& P) const;

  // --- for the platform layer ---
  void AddForm(TCustomForm* F);
  void RemoveForm(TCustomForm* F);
  void* CustomCursor(TCursor Index) const;

 private:
  TCursor FCursor = crDefault;
  std::vector<TCustomForm*> FForms;
  std::vector<std::pair<TCursor, void*>> FCursors;
  std::unique_ptr<TStringList> FFonts;
};

extern TScreen* Screen;

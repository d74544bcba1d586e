/*
 * Implements the spin button and the spin edit. The spin button fires its up or down event on a
 * left press, then repeats it through a timer while the button is held. The spin edit is a line
 * edit that owns such a button and turns its events into steps of an integer value. FPressed
 * records which half is held and is read by both Paint and Fire; MouseDown sets it and starts the
 * timer, and MouseUp clears it and stops the timer. The edit parses its text to read the value and
 * writes the clamped value back as text, so the text is the only place the value is kept.
 */
#include "platform/gui/Spin.h"

#include <QLineEdit>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/core/Timer.h"
#include "platform/gui/GuiPrivate.h"

// ---------------------------------------------------------------------------
// TSpinButton

TSpinButton::TSpinButton(TComponent* AOwner) : TCustomControl(AOwner) {
  FUpGlyph = std::make_unique<TBitmap>();
  FDownGlyph = std::make_unique<TBitmap>();
  // Both glyphs share one handler, so a change to either bitmap repaints the button.
  FUpGlyph->OnChange = FDownGlyph->OnChange = [this](TObject*) { Invalidate(); };
  // The timer is owned by the button as a component and starts disabled; only MouseDown enables
  // it.
  FRepeat = new TTimer(this);
  FRepeat->SetEnabled(false);
  FRepeat->OnTimer = [this](TObject*) {
    // The first repeat waits the 400 ms set by MouseDown, then each tick drops the interval to 100
    // ms: holding gives a slow start and then fast repeats.
    FRepeat->SetInterval(100);
    Fire();
  };
  SetBounds(0, 0, 20, 25);
}

TSpinButton::~TSpinButton() {
  // The handlers capture this; they are cleared in the destructor body, before the bitmap members
  // are destroyed, so no change notification can reach a button being torn down.
  FUpGlyph->OnChange = nullptr;
  FDownGlyph->OnChange = nullptr;
}

void TSpinButton::SetUpGlyph(TBitmap* Value) { FUpGlyph->Assign(Value); }
void TSpinButton::SetDownGlyph(TBitmap* Value) { FDownGlyph->Assign(Value); }

// The focus control is watched by free notification so Notification can drop the pointer when that
// control is destroyed; the old control's notification is removed first.
void TSpinButton::SetFocusControl(TWinControl* Value) {
  if (FFocusControl) FFocusControl->RemoveFreeNotification(this);
  FFocusControl = Value;
  if (Value) Value->FreeNotification(this);
}

void TSpinButton::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomControl::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FFocusControl) FFocusControl = nullptr;
}

// Fires at most one event. FPressed is 1 for the upper half, -1 for the lower and 0 when nothing
// is held, so a tick arriving after release does nothing.
void TSpinButton::Fire() {
  if (FPressed > 0 && OnUpClick) OnUpClick(this);
  if (FPressed < 0 && OnDownClick) OnDownClick(this);
}

void TSpinButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TCustomControl::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  // The focus moves only when the control could take it and does not hold it yet.
  if (FFocusControl && FFocusControl->TabStop() && FFocusControl->CanFocus() && !FFocusControl->Focused())
    FFocusControl->SetFocus();
  // The upper half is up. With Height 25, Height()/2 is 12, so Y 0..11 steps up and Y 12..24 steps
  // down.
  FPressed = Y < Height() / 2 ? 1 : -1;
  Invalidate();
  FRepeat->SetInterval(400);
  FRepeat->SetEnabled(true);
  // The first step happens at the press itself; the timer only supplies the repeats.
  Fire();
}

void TSpinButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TCustomControl::MouseUp(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  FRepeat->SetEnabled(false);
  FPressed = 0;
  Invalidate();
}

void TSpinButton::KeyDown(Word& Key, TShiftState Shift) {
  TCustomControl::KeyDown(Key, Shift);
  // Each arrow key gives a single step; repeats come from the keyboard's own auto-repeat, not from
  // the timer.
  if (Key == VK_UP && OnUpClick) OnUpClick(this);
  if (Key == VK_DOWN && OnDownClick) OnDownClick(this);
}

void TSpinButton::Paint() {
  TCanvas* C = Canvas();
  // With an odd height the lower half is one pixel taller: 25 gives halves of 12 and 13.
  int H = Height() / 2;
  TRect Halves[2] = {Rect(0, 0, Width(), H), Rect(0, H, Width(), Height())};
  for (int I = 0; I < 2; ++I) {
    TRect R = Halves[I];
    // A half is drawn sunken only while it is the half being held.
    bool Down = FPressed == (I == 0 ? 1 : -1);
    C->Brush()->SetColor(clBtnFace);
    C->Brush()->SetStyle(bsSolid);
    C->FillRect(R);
    TRect E = R;
    DrawEdge(C, E, Down ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_SOFT);
    TBitmap* G = I == 0 ? FUpGlyph.get() : FDownGlyph.get();
    // A pressed half shifts its glyph or arrow one pixel right and down, so it looks pushed in.
    int CX = (R.Left + R.Right) / 2 + (Down ? 1 : 0), CY = (R.Top + R.Bottom) / 2 + (Down ? 1 : 0);
    if (!G->Empty()) {
      C->Draw(CX - G->Width() / 2, CY - G->Height() / 2, G);
      continue;
    }
    // An arrow: a small filled triangle.
    C->Brush()->SetColor(Enabled() ? clBtnText : clGrayText);
    C->Pen()->SetColor(Enabled() ? clBtnText : clGrayText);
    // The up arrow has its base at CY+1 and its tip at CY-2 and is 7 pixels wide; the down arrow
    // is its mirror image.
    if (I == 0)
      C->Polygon({Point(CX - 3, CY + 1), Point(CX + 3, CY + 1), Point(CX, CY - 2)});
    else
      C->Polygon({Point(CX - 3, CY - 1), Point(CX + 3, CY - 1), Point(CX, CY + 2)});
  }
}

// ---------------------------------------------------------------------------
// TSpinEdit

TSpinEdit::TSpinEdit(TComponent* AOwner) : TCustomEdit(AOwner) {
  // The button is a child of the edit and is not a tab stop; on a press it hands the focus to the
  // edit.
  FButton = new TSpinButton(this);
  FButton->SetTabStop(false);
  FButton->SetFocusControl(this);
  FButton->OnUpClick = [this](TObject*) { UpClick(); };
  FButton->OnDownClick = [this](TObject*) { DownClick(); };
  FButton->SetParent(this);
  // A right text margin keeps the text from running under the 16-pixel button.
  Edit()->setTextMargins(0, 0, 16, 0);
  SetText("0");
  SetBounds(0, 0, 121, 22);
  // Places the button explicitly once the edit's bounds are set.
  Resize();
}

void TSpinEdit::Resize() {
  TCustomEdit::Resize();
  // The button fills the right edge inside a one-pixel margin. For a 121 x 22 edit it sits at x
  // 104, y 1, and is 16 wide and 20 high.
  if (FButton) FButton->SetBounds(Width() - 17, 1, 16, Height() - 2);
}

// Equal MinValue and MaxValue mean no limits, so with both at 0, the default, every int passes
// unchanged.
int TSpinEdit::CheckValue(int NewValue) const {
  if (FMaxValue != FMinValue) {
    if (NewValue < FMinValue) return FMinValue;
    if (NewValue > FMaxValue) return FMaxValue;
  }
  return NewValue;
}

int TSpinEdit::Value() const {
  std::string T = Text();
  char* End = nullptr;
  errno = 0;
  // The text is parsed as a 64-bit number, so a value outside int is caught by the range test
  // below instead of wrapping.
  long long V = std::strtoll(T.c_str(), &End, 10);
  // Not a number, or none that fits: the lowest value.
  if (T.empty() || !End || *End != '\0' || errno == ERANGE || V < INT_MIN || V > INT_MAX) return FMinValue;
  return int(V);
}

// The value lives only in the text, so setting it goes through the edit's text and fires OnChange.
void TSpinEdit::SetValue(int NewValue) { SetText(std::to_string(CheckValue(NewValue))); }

// A step past the ends of int stops there.
static int Step(int Value, long long By) {
  // The sum is formed in 64 bits and then clamped: Step(INT_MAX, 1) stays at INT_MAX instead of
  // overflowing.
  return int(std::clamp<long long>(Value + By, INT_MIN, INT_MAX));
}

void TSpinEdit::UpClick() {
  // A read-only edit ignores both the button and the arrow keys.
  if (!ReadOnly()) SetValue(Step(Value(), FIncrement));
}

void TSpinEdit::DownClick() {
  // The increment is negated as long long, so an increment of INT_MIN does not overflow.
  if (!ReadOnly()) SetValue(Step(Value(), -(long long)FIncrement));
}

void TSpinEdit::KeyDown(Word& Key, TShiftState Shift) {
  // The step happens before the base class sees the key; Key is passed on unchanged.
  if (Key == VK_UP) UpClick();
  if (Key == VK_DOWN) DownClick();
  TCustomEdit::KeyDown(Key, Shift);
}

void TSpinEdit::KeyPress(char& Key) {
  // Digits and signs only; no typing at all while the editor is disabled.
  bool Valid = (Key >= '0' && Key <= '9') || Key == '+' || Key == '-' || Key < 32;
  // Characters below 32, such as Backspace, pass even while the editor is disabled. Key 0 swallows
  // the key. Signs are accepted at any position, so a text like "1-" can result, which Value reads
  // as MinValue.
  if (!Valid || (!FEditorEnabled && Key >= 32)) Key = 0;
  if (Key) TCustomEdit::KeyPress(Key);
}

void TSpinEdit::Exit() {
  TCustomEdit::Exit();
  // Leaving the edit clamps an out-of-range number into place. A text that is no number reads as
  // MinValue, which CheckValue returns unchanged, so that text is left as typed.
  if (CheckValue(Value()) != Value()) SetValue(Value());
}

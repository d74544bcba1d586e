// The spin button (up and down arrows that repeat while held) and the
// spin edit (an integer edit with a spin button).
#pragma once

#include <memory>

#include "platform/gui/StdCtrls.h"

class TTimer;

class TSpinButton : public TCustomControl {
 public:
  explicit TSpinButton(TComponent* AOwner);
  ~TSpinButton() override;
  // Drawn centred in the halves instead of the arrows when not empty.
  TBitmap* UpGlyph() const { return FUpGlyph.get(); }
  void SetUpGlyph(TBitmap* Value);
  TBitmap* DownGlyph() const { return FDownGlyph.get(); }
  void SetDownGlyph(TBitmap* Value);
  // Gets the focus when an arrow is pressed.
  TWinControl* FocusControl() const { return FFocusControl; }
  void SetFocusControl(TWinControl* Value);

  // The arrows fire at the press and repeat while the button is held.
  TNotifyEvent OnUpClick;
  TNotifyEvent OnDownClick;

 protected:
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void KeyDown(Word& Key, TShiftState Shift) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  void Fire();
  std::unique_ptr<TBitmap> FUpGlyph, FDownGlyph;
  TWinControl* FFocusControl = nullptr;
  TTimer* FRepeat = nullptr;
  int FPressed = 0;  // 1 up, -1 down
};

class TSpinEdit : public TCustomEdit {
 public:
  explicit TSpinEdit(TComponent* AOwner);
  int MinValue() const { return FMinValue; }
  void SetMinValue(int Value) { FMinValue = Value; }
  int MaxValue() const { return FMaxValue; }
  void SetMaxValue(int Value) { FMaxValue = Value; }
  int Increment() const { return FIncrement; }
  void SetIncrement(int Value) { FIncrement = Value; }
  // The text as a number (MinValue when it is none).
  int Value() const;
  // Clamped into MinValue..MaxValue (unless they are equal); writes the
  // text, which fires OnChange.
  void SetValue(int NewValue);
  bool EditorEnabled() const { return FEditorEnabled; }
  void SetEditorEnabled(bool Value) { FEditorEnabled = Value; }
  TSpinButton* Button() const { return FButton; }

 protected:
  virtual void UpClick();
  virtual void DownClick();
  void KeyDown(Word& Key, TShiftState Shift) override;
  void KeyPress(char& Key) override;
  void Exit() override;
  void Resize() override;
  bool WantsKey(Word Key, TShiftState Shift) const override { return false; }

 private:
  int CheckValue(int NewValue) const;
  TSpinButton* FButton;
  int FMinValue = 0;
  int FMaxValue = 0;
  int FIncrement = 1;
  bool FEditorEnabled = true;
};

// TFloatEdit: an entry field for a number, an amount of money, a date or a
// time, with a range, a step in a chosen unit, a display form used while
// the field is not focused and a plain full-precision form while it is.
#pragma once

#include <string>

#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Menus.h"
#include "platform/gui/Spin.h"
#include "platform/gui/StdCtrls.h"

enum TFloatEditor { feFloat, feCurrency, feDate, feTime };
enum TIncrementUnits { inFloat, inDay, inWeek, inMonth, inYear, inSecond, inMinute, inHour };

class TFloatEdit : public TCustomPanel {
 public:
  explicit TFloatEdit(TComponent* AOwner);

  TFloatEditor Nature() const { return FNature; }
  void SetNature(TFloatEditor Value);
  // The bounds as edit texts; written as text parsed by Nature (Value is
  // clamped into the new range).
  std::string Min() const;
  void SetMin(const std::string& Value);
  std::string Max() const;
  void SetMax(const std::string& Value);
  double MinValue() const { return FMin; }
  double MaxValue() const { return FMax; }
  std::string Increment() const;
  void SetIncrement(const std::string& Value);
  TIncrementUnits IncrementUnit() const { return FIncrementUnit; }
  void SetIncrementUnit(TIncrementUnits Value);
  const std::string& DisplayFormat() const { return FDisplayFormat; }
  void SetDisplayFormat(const std::string& Value);
  bool EditorEnabled() const;
  void SetEditorEnabled(bool Value);
  TBitmap* GlyphUp() const { return FButton->UpGlyph(); }
  void SetGlyphUp(TBitmap* Value) { FButton->SetUpGlyph(Value); }
  TBitmap* GlyphDown() const { return FButton->DownGlyph(); }
  void SetGlyphDown(TBitmap* Value) { FButton->SetDownGlyph(Value); }
  // The edit's text; writing a different text stores it parsed as Value
  // (without a range check).
  std::string Text() const;
  void SetText(const std::string& Value);
  // The component's own flag: the edit and the spin button follow it, the
  // panel itself stays enabled.
  bool Enabled() const { return FEnabledFlag; }
  void SetEnabled(bool Value) override;
  // While the edit is focused, the typed text parsed and kept within the
  // range (the stored value when the text is no number); otherwise the
  // stored value.
  double Value() const;
  void SetValue(double Value);

  // The spin steps (the arrows and the Up and Down keys).
  void StepUp() { Step(1); }
  void StepDown() { Step(-1); }
  // The step for a direction of +1 or -1 from Start, in Value's units.
  double StepAmount(double Start, int Direction) const;

  TEdit* Edit() const { return FEdit; }
  TSpinButton* Button() const { return FButton; }
  TPopupMenu* Menu() const { return FMenu; }
  TMenuItem* MenuItem(int Index) const { return FItems[Index]; }

  TNotifyEvent OnChange;

 private:
  void SetParams(const std::string& Format, TIncrementUnits Unit, double Value, double Increment, double Max,
                 double Min);
  std::string DisplayText(double V) const;
  std::string EditText(double V) const;
  std::string FocusText(double V) const;
  double Parse(const std::string& S) const;
  bool EditFocused() const;
  void UpdateMenu();
  void Step(int Direction);
  void EditEnter(TObject*);
  void EditExit(TObject*);
  void EditChange(TObject*);
  void EditKeyDown(TObject*, Word& Key, TShiftState Shift);
  void EditKeyUp(TObject*, Word& Key, TShiftState Shift);
  void ShowMenuByKey();
  void ItemClick(TObject* Sender);

  TEdit* FEdit;
  TSpinButton* FButton;
  TPopupMenu* FMenu = nullptr;
  TMenuItem* FItems[18] = {};
  TFloatEditor FNature = feFloat;
  double FMin = 0, FMax = 0, FValue = 0, FIncrement = 1;
  TIncrementUnits FIncrementUnit = inFloat;
  std::string FDisplayFormat;
  bool FEnabledFlag = true;
};

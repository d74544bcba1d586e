// TFloatEdit.
#include "components/FloatEdit.h"

#include <cmath>
#include <limits>

#include "platform/core/SysUtils.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Forms.h"

namespace {

// The edit form for non-date natures: at least one integer digit, up to fourteen decimals and no
// grouping.
constexpr const char* EditNumberFormat = "#0.##############";

// A warning for one field at a time: while it is up, another field's exit
// does not warn too (two out-of-range fields would hand the focus and the
// warning back and forth).
bool WarningShown = false;

// One popup entry: its caption, its radio group index and whether it starts visible. Its index in
// MenuRows becomes the item's Tag, which ItemClick and UpdateMenu rely on.
struct TMenuRow {
  const char* Caption;
  Byte Group;
  bool Visible;
};
// Rows 0–3 are clipboard commands and a separator, 4–6 the time units, 7–10 the calendar units and
// 11–17 the fixed increments.
constexpr TMenuRow MenuRows[18] = {
    {"Cu&t", 0, true},     {"&Copy", 0, true},    {"&Paste", 0, true},   {"-", 0, true},     {"&Hours", 1, true},
    {"&Minutes", 1, true}, {"&Seconds", 1, true}, {"&Days", 2, false},   {"&Weeks", 2, false}, {"M&onths", 2, false},
    {"&Years", 2, false},  {"0.001", 3, false},   {"0.01", 3, false},    {"0.1", 3, false},  {"1", 3, false},
    {"10", 3, false},      {"100", 3, false},     {"1000", 3, false}};
// Entry K is the increment of menu row 11 + K.
constexpr double MenuIncrements[7] = {0.001, 0.01, 0.1, 1, 10, 100, 1000};

// Rounds halves to even, as the class library's Round.
double RoundEven(double V) { return std::nearbyint(V); }

// M runs from 1 to 12; February gets 29 days in a leap year.
int MonthLength(int Y, int M) {
  static const int Days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return M == 2 && IsLeapYear(Word(Y)) ? 29 : Days[M - 1];
}

// The day clamp of month and year steps.
int ClampDay(int Y, int M, int D) {
  // Days up to 28 exist in every month and pass unchanged. For example, Jan 31 plus one month
  // gives Feb with D = 31, which becomes 29 in 2024 and 28 in 2023. A 29 or 30 outside February
  // passes, and 31 in April becomes 30.
  if (D <= 28) return D;
  if (M == 2) return IsLeapYear(Word(Y)) ? 29 : 28;
  if (D <= 30) return D;
  return std::min(D, MonthLength(Y, M));
}

}  // namespace

// Builds the edit filling the panel, the spin button on its right and the popup menu, then
// switches to the time nature. FMenu and FItems must exist before SetNature, because
// SetIncrementUnit only refreshes the menu when FMenu is set. FNature starts as feFloat, so
// SetNature(feTime) is not skipped as a no-op.
TFloatEdit::TFloatEdit(TComponent* AOwner) : TCustomPanel(AOwner) {
  SetBounds(Left(), Top(), 121, 21);
  SetCaption("");
  SetBevelOuter(bvNone);
  SetBorderStyle(bsSingle);
  FEdit = new TEdit(this);
  FEdit->SetParent(this);
  FEdit->SetAlign(alClient);
  FEdit->SetBorderStyle(bsNone);
  FButton = new TSpinButton(this);
  FButton->SetParent(this);
  FButton->SetWidth(15);
  FButton->SetAlign(alRight);
  FButton->OnUpClick = [this](TObject*) { StepUp(); };
  FButton->OnDownClick = [this](TObject*) { StepDown(); };
  FEdit->OnEnter = [this](TObject* S) { EditEnter(S); };
  FEdit->OnExit = [this](TObject* S) { EditExit(S); };
  FEdit->OnChange = [this](TObject* S) { EditChange(S); };
  FEdit->OnKeyDown = [this](TObject* S, Word& K, TShiftState Sh) { EditKeyDown(S, K, Sh); };
  FEdit->OnKeyUp = [this](TObject* S, Word& K, TShiftState Sh) { EditKeyUp(S, K, Sh); };

  FMenu = new TPopupMenu(this);
  for (int I = 0; I < 18; ++I) {
    auto* Item = new TMenuItem(FMenu);
    Item->SetCaption(MenuRows[I].Caption);
    Item->SetTag(I);
    Item->SetGroupIndex(MenuRows[I].Group);
    // Every row from 4 on is a radio item, so within each group index only one is checked.
    Item->SetRadioItem(I >= 4);
    Item->SetVisible(MenuRows[I].Visible);
    Item->OnClick = [this](TObject* S) { ItemClick(S); };
    FMenu->Items()->Add(Item);
    FItems[I] = Item;
  }
  // Minutes is checked to match the inMinute unit that SetNature(feTime) sets next.
  FItems[5]->SetChecked(true);
  FEdit->SetPopupMenu(FMenu);

  SetNature(feTime);
  // Overrides the format set by SetNature with "HH:nn" and keeps the unit that SetNature chose.
  SetParams("HH:nn", FIncrementUnit, 0, 1, EncodeTime(23, 59, 59, 0), 0);
}

// --- text forms -------------------------------------------------------------

std::string TFloatEdit::DisplayText(double V) const {
  // Date and time natures format through FormatDateTime with the display format, while numbers and
  // currency use FormatFloat.
  if (FNature == feDate || FNature == feTime) return FormatDateTime(FDisplayFormat, V, FormatSettings());
  return FormatFloat(FDisplayFormat, V, FormatSettings());
}

// Used by the Min and Max getters and by focused SetParams and SetValue. For numbers it differs
// from FocusText by its fixed fourteen-decimal format.
std::string TFloatEdit::EditText(double V) const {
  switch (FNature) {
    case feDate: return DateToStr(V, FormatSettings());
    case feTime: return TimeToStr(V, FormatSettings());
    default: return FormatFloat(EditNumberFormat, V, FormatSettings());
  }
}

std::string TFloatEdit::FocusText(double V) const {
  switch (FNature) {
    case feDate: return DateToStr(V, FormatSettings());
    case feTime: return TimeToStr(V, FormatSettings());
    default: return FloatToStr(V, FormatSettings());
  }
}

// Conversion failures throw EConvertError. A non-finite number is turned into the same exception,
// so callers that catch EConvertError handle both cases.
double TFloatEdit::Parse(const std::string& S) const {
  switch (FNature) {
    case feDate: return StrToDate(S, FormatSettings());
    case feTime: return StrToTime(S, FormatSettings());
    default: {
      double V = StrToFloat(S, FormatSettings());
      if (!std::isfinite(V)) throw EConvertError("'" + S + "' is not a valid floating point value");
      return V;
    }
  }
}

bool TFloatEdit::EditFocused() const { return FEdit->Focused(); }

// --- properties ----------------------------------------------------------------

void TFloatEdit::SetParams(const std::string& Format, TIncrementUnits Unit, double Value, double Increment,
                           double Max, double Min) {
  // Bounds are stored before the clamp so it uses the new range. If Min > Max the second test
  // wins: Min 10, Max 5, Value 0 gives 10, then 5.
  FMin = Min;
  FMax = Max;
  FIncrement = Increment;
  FDisplayFormat = Format;
  FValue = Value;
  if (FValue < FMin) FValue = FMin;
  if (FValue > FMax) FValue = FMax;
  SetIncrementUnit(Unit);
  // The text takes the edit form while focused and the display form otherwise.
  FEdit->SetText(EditFocused() ? EditText(FValue) : DisplayText(FValue));
}

void TFloatEdit::SetNature(TFloatEditor Value) {
  if (Value == FNature) return;
  FNature = Value;
  switch (Value) {
    case feFloat: SetParams(EditNumberFormat, inFloat, 0, 1, 2147483647.0, -2147483647.0); break;
    case feCurrency: SetParams("$0.00", inFloat, 0, 1, 2147483647.0, -2147483647.0); break;
    // Value starts at today's date and is clamped into the 1996–2009 range by SetParams.
    case feDate: SetParams("ddd mmm d, yy", inDay, Date(), 1, EncodeDate(2009, 12, 31), EncodeDate(1996, 1, 1)); break;
    case feTime: SetParams("hh:nn", inMinute, 0, 1, EncodeTime(23, 59, 59, 0), 0); break;
  }
}

std::string TFloatEdit::Min() const { return EditText(FMin); }
void TFloatEdit::SetMin(const std::string& Value) {
  // Parse runs before SetParams, so text that fails to parse throws and leaves everything
  // unchanged.
  SetParams(FDisplayFormat, FIncrementUnit, FValue, FIncrement, FMax, Parse(Value));
}
std::string TFloatEdit::Max() const { return EditText(FMax); }
void TFloatEdit::SetMax(const std::string& Value) {
  SetParams(FDisplayFormat, FIncrementUnit, FValue, FIncrement, Parse(Value), FMin);
}

std::string TFloatEdit::Increment() const { return FormatFloat("#0.############", FIncrement, FormatSettings()); }
void TFloatEdit::SetIncrement(const std::string& Value) {
  // Window definitions write the step with a point whatever the locale.
  double V;
  try {
    V = StrToFloat(Value, FormatSettings());
  } catch (const EConvertError&) {
    // If this fallback fails too, its EConvertError reaches the caller and FIncrement stays
    // unchanged.
    V = StrToFloat(Value);
  }
  if (!std::isfinite(V)) throw EConvertError("'" + Value + "' is not a valid floating point value");
  FIncrement = V;
  // Re-applying the same unit refreshes the menu so the matching increment row is checked.
  SetIncrementUnit(FIncrementUnit);
}

void TFloatEdit::SetIncrementUnit(TIncrementUnits Value) {
  FIncrementUnit = Value;
  if (FMenu) UpdateMenu();
}

void TFloatEdit::SetDisplayFormat(const std::string& Value) {
  SetParams(Value, FIncrementUnit, FValue, FIncrement, FMax, FMin);
}

bool TFloatEdit::EditorEnabled() const { return !FEdit->ReadOnly(); }
void TFloatEdit::SetEditorEnabled(bool Value) {
  // A read-only edit also leaves the tab order.
  FEdit->SetReadOnly(!Value);
  FEdit->SetTabStop(Value);
}

std::string TFloatEdit::Text() const { return FEdit->Text(); }
void TFloatEdit::SetText(const std::string& Value) {
  // An identical text returns early, so FValue is not re-parsed.
  if (Value == FEdit->Text()) return;
  FEdit->SetText(Value);
  FValue = Parse(Value);
}

void TFloatEdit::SetEnabled(bool Value) {
  if (Value == FEnabledFlag) return;
  FEnabledFlag = Value;
  FEdit->SetEnabled(Value);
  FButton->SetEnabled(Value);
}

double TFloatEdit::Value() const {
  if (!EditFocused()) return FValue;
  try {
    double V = Parse(FEdit->Text());
    // Clamping between min and max of the two bounds works even when they are reversed.
    return std::clamp(V, std::min(FMin, FMax), std::max(FMin, FMax));
  } catch (const EConvertError&) {
    return FValue;
  }
}

void TFloatEdit::SetValue(double Value) {
  // No range clamp here, unlike SetParams.
  FValue = Value;
  FEdit->SetText(EditFocused() ? EditText(FValue) : DisplayText(FValue));
}

// --- steps -------------------------------------------------------------------

double TFloatEdit::StepAmount(double Start, int Direction) const {
  // Values count in days, so fixed units divide or multiply into days: 15 minutes is 15 / 1440,
  // about 0.0104.
  switch (FIncrementUnit) {
    case inFloat:
    case inDay: return FIncrement;
    case inWeek: return FIncrement * 7;
    case inSecond: return FIncrement / 86400;
    case inMinute: return FIncrement / 1440;
    case inHour: return FIncrement / 24;
    case inMonth:
    case inYear: break;
  }
  // Month and year steps are calendar distances measured from Start's date.
  Word Y0, M0, D0;
  DecodeDate(Start, Y0, M0, D0);
  // A step of more than the calendar holds goes to its end (no overflow).
  const double N = std::clamp(RoundEven(FIncrement), -120000.0, 120000.0);
  std::int64_t Y = Y0, M = M0, D = D0;
  if (FIncrementUnit == inMonth) {
    // A full carry of years for steps of more than twelve months.
    std::int64_t Months = Y * 12 + (M - 1) + Direction * std::int64_t(N);
    // Floor division keeps M in 1..12 when Months is negative.
    Y = Months >= 0 ? Months / 12 : (Months - 11) / 12;
    M = Months - Y * 12 + 1;
    if (Y >= 1 && Y <= 9999) D = ClampDay(int(Y), int(M), int(D));
  } else {
    Y += Direction * std::int64_t(N);
    // Year steps only clamp in February, where Feb 29 becomes 28 in a non-leap year; other days
    // exist in every year.
    if (M == 2 && Y >= 1 && Y <= 9999) D = ClampDay(int(Y), int(M), int(D));
  }
  // Years outside 1..9999 return infinity, which Step turns into the bound.
  if (Y < 1 || Y > 9999) return std::numeric_limits<double>::infinity();
  // Multiplying by Direction makes the amount positive; Step applies the sign again.
  return (EncodeDate(Word(Y), Word(M), Word(D)) - Start) * Direction;
}

void TFloatEdit::Step(int Direction) {
  // At the bound in the step's direction nothing changes and OnChange does not fire.
  if (Direction > 0 ? FValue == FMax : FValue == FMin) return;
  // Unfocused, the text is the display form, which may not read back
  // (currency, dates) and is rounded: the step starts from the stored value.
  const double Start = EditFocused() ? Parse(FEdit->Text()) : FValue;
  double Amount = StepAmount(Start, Direction);
  double V = Start + Direction * Amount;
  // A non-finite result jumps to the bound; otherwise the value is clamped on the stepped side
  // only.
  if (!std::isfinite(V)) V = Direction > 0 ? FMax : FMin;
  if (Direction > 0 && V > FMax) V = FMax;
  if (Direction < 0 && V < FMin) V = FMin;
  FValue = V;
  if (EditFocused()) {
    FEdit->SetText(FocusText(FValue));
  } else {
    std::string T = DisplayText(FValue);
    // Unfocused, OnChange fires only when the display text actually changes.
    if (T != FEdit->Text()) {
      FEdit->SetText(T);
      if (OnChange) OnChange(this);
    }
  }
}

// --- the edit ------------------------------------------------------------------

void TFloatEdit::EditEnter(TObject*) { FEdit->SetText(FocusText(FValue)); }

void TFloatEdit::EditExit(TObject*) {
  // FValue keeps the parsed text even when it is out of range. A text that does not parse throws
  // from here.
  FValue = Parse(FEdit->Text());
  if (FValue < FMin || FValue > FMax) {
    if (WarningShown) return;
    WarningShown = true;
    // The flag is reset before rethrowing, so a failed dialog does not block later warnings.
    try {
      MessageDlg("Value Not In Range!", mtWarning, MsgDlgButton(mbYes));
    } catch (...) {
      WarningShown = false;
      throw;
    }
    WarningShown = false;
    // Focus returns to the edit with the typed text left in place, so the user can correct it.
    if (FEdit->CanFocus()) FEdit->SetFocus();
    return;
  }
  // A value in range is shown in the display form.
  FEdit->SetText(DisplayText(FValue));
}

void TFloatEdit::EditChange(TObject*) {
  if (OnChange) OnChange(this);
}

void TFloatEdit::EditKeyDown(TObject*, Word& Key, TShiftState) {
  // Page Down opens the menu, and the Up and Down arrows step the value.
  if (Key == VK_NEXT) ShowMenuByKey();
  else if (Key == VK_UP) StepUp();
  else if (Key == VK_DOWN) StepDown();
}

void TFloatEdit::EditKeyUp(TObject*, Word& Key, TShiftState Shift) {
  // Ctrl+Space opens the menu on key-up.
  if (Key == VK_SPACE && (Shift & ssCtrl)) ShowMenuByKey();
}

void TFloatEdit::ShowMenuByKey() {
  // The menu pops up below the field's top-left corner. AutoPopup stays off while it is up and is
  // restored by the guard's destructor, even if Popup throws.
  TPoint P = FEdit->ClientToScreen(TPoint{0, 0});
  FMenu->SetAutoPopup(false);
  struct TAuto {
    TPopupMenu* M;
    ~TAuto() { M->SetAutoPopup(true); }
  } Restore{FMenu};
  FMenu->Popup(P.X, P.Y + Height());
}

void TFloatEdit::ItemClick(TObject* Sender) {
  auto* Item = static_cast<TMenuItem*>(Sender);
  const int Tag = Item->Tag();
  // Tags 0–3 run clipboard commands and return without checking the item. Unit items set
  // FIncrementUnit directly without UpdateMenu, so row visibility stays as it was.
  switch (Tag) {
    case 0: FEdit->CutToClipboard(); return;
    case 1: FEdit->CopyToClipboard(); return;
    case 2: FEdit->PasteFromClipboard(); return;
    case 3: return;
    case 4: FIncrementUnit = inHour; break;
    case 5: FIncrementUnit = inMinute; break;
    case 6: FIncrementUnit = inSecond; break;
    case 7: FIncrementUnit = inDay; break;
    case 8: FIncrementUnit = inWeek; break;
    case 9: FIncrementUnit = inMonth; break;
    case 10: FIncrementUnit = inYear; break;
    // Tags 11–17 index MenuIncrements at Tag − 11.
    default: FIncrement = MenuIncrements[Tag - 11]; break;
  }
  Item->SetChecked(true);
}

void TFloatEdit::UpdateMenu() {
  auto Show = [this](int First, int Last) {
    // Rows 4–17 outside First..Last are hidden; the clipboard rows are never touched.
    for (int I = 4; I < 18; ++I) FItems[I]->SetVisible(I >= First && I <= Last);
  };
  switch (FIncrementUnit) {
    case inFloat: {
      // Non-float natures hide the 0.001 row. If the increment matches none of the seven values,
      // visibility and checks stay unchanged.
      const int First = FNature == feFloat ? 11 : 12;
      for (int K = 0; K < 7; ++K)
        if (FIncrement == MenuIncrements[K]) {
          Show(First, 17);
          FItems[11 + K]->SetChecked(true);
        }
      break;
    }
    case inDay: case inWeek: case inMonth: case inYear:
      Show(7, 10);
      // Relies on inDay..inYear matching rows 7–10 in order: inMonth gives 7 + 2 = 9, the Months
      // row.
      FItems[7 + (FIncrementUnit - inDay)]->SetChecked(true);
      break;
    // All three time units show rows 4–6 and check the row of the active unit.
    case inSecond: Show(4, 6); FItems[6]->SetChecked(true); break;
    case inMinute: Show(4, 6); FItems[5]->SetChecked(true); break;
    case inHour: Show(4, 6); FItems[4]->SetChecked(true); break;
  }
}

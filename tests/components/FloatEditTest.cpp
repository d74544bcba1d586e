/*
 * Tests TFloatEdit, a panel-based editor whose value is a plain number, a currency amount, a date
 * or a time. The fixture shows a form holding the field and a second edit that takes the focus. It
 * pins default format settings and swaps the message box service so warnings are recorded instead
 * of shown, and TearDown restores both. The tests cover the presets each nature sets, stepping and
 * clamping at Min and Max, and the differing focused and unfocused texts. They also cover the
 * range warning on leaving the field, the increment menu and locale-dependent parsing, and most of
 * them call Print first to get a plain float with a fixed increment and format.
 */
#include "components/FloatEdit.h"

#include <gtest/gtest.h>

#include "platform/core/SysUtils.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Forms.h"

namespace {

// A shown form holding the field and a second edit to move the focus to;
// English number and date forms pinned; message boxes counted.
struct FloatEditFixture : ::testing::Test {
  // Form owns F and Other, because both are created with &Form as owner, so they are freed along
  // with it.
  TForm Form{nullptr};
  TFloatEdit* F = nullptr;
  TEdit* Other = nullptr;
  int Changes = 0;
  std::vector<std::string> Warnings;
  // Captured when the fixture is constructed, before SetUp replaces the settings, so TearDown can
  // put back whatever was active.
  TFormatSettings Saved = FormatSettings();

  void SetUp() override {
    // A default TFormatSettings gives the English forms that expected texts such as "11:59:59 PM"
    // and "$12.50" rely on.
    SetFormatSettings(TFormatSettings{});
    // Every message box text is stored and answered with idYes, so no modal dialog can block a
    // test.
    DialogServices().MessageBox = [this](const std::string&, const std::string& Text, TMsgDlgType,
                                         TMsgDlgButtons) {
      Warnings.push_back(Text);
      return int(idYes);
    };
    F = new TFloatEdit(&Form);
    F->SetParent(&Form);
    Other = new TEdit(&Form);
    Other->SetParent(&Form);
    Other->SetTop(40);
    // Attached after construction, so the presets applied by the constructor are never counted.
    F->OnChange = [this](TObject*) { ++Changes; };
    // The other edit is made active before Show, so F starts unfocused and shows its formatted
    // text.
    Form.SetActiveControl(Other);
    Form.Show();
  }
  void TearDown() override {
    Form.Hide();
    ResetDialogServices();
    SetFormatSettings(Saved);
  }
  // The default bounds are the symmetric range of plus or minus 2147483647, and 0.125 is exact in
  // binary, so repeated steps give exact texts such as "0.375".
  void Print(const char* Min = "-2147483647", const char* Max = "2147483647") {
    F->SetNature(feFloat);
    F->SetMin(Min);
    F->SetMax(Max);
    F->SetIncrement("0.125");
    // At most four decimals are kept, which is why 1/3 reads "0.3333" while the field is
    // unfocused.
    F->SetDisplayFormat("#0.####");
  }
};

// Without any setup, the constructor leaves the time nature in place, with 18 menu items, item 5
// checked, item 4 visible and item 11 hidden.
TEST_F(FloatEditFixture, ConstructionGivesTheTimePreset) {
  EXPECT_EQ(F->Width(), 121);
  EXPECT_EQ(F->Height(), 21);
  EXPECT_EQ(F->Nature(), feTime);
  EXPECT_EQ(F->DisplayFormat(), "HH:nn");
  EXPECT_EQ(F->Text(), "00:00");
  EXPECT_EQ(F->IncrementUnit(), inMinute);
  EXPECT_EQ(F->Max(), "11:59:59 PM");
  // ASSERT rather than EXPECT, because the MenuItem indexes below mean nothing if the count
  // differs.
  ASSERT_EQ(F->Menu()->Items()->Count(), 18);
  EXPECT_TRUE(F->MenuItem(5)->Checked());
  EXPECT_TRUE(F->MenuItem(4)->Visible());
  EXPECT_FALSE(F->MenuItem(11)->Visible());
}

// One row per nature, with the bounds compared as doubles; for dates these are the values
// EncodeDate returns.
struct TPresetCase {
  TFloatEditor Nature;
  const char* Format;
  TIncrementUnits Unit;
  double Max, Min;
};

TEST_F(FloatEditFixture, NaturePresets) {
  for (const TPresetCase& C : {TPresetCase{feFloat, "#0.##############", inFloat, 2147483647.0, -2147483647.0},
                               TPresetCase{feCurrency, "$0.00", inFloat, 2147483647.0, -2147483647.0},
                               TPresetCase{feDate, "ddd mmm d, yy", inDay, EncodeDate(2009, 12, 31),
                                           EncodeDate(1996, 1, 1)}}) {
    F->SetNature(C.Nature);
    EXPECT_EQ(F->DisplayFormat(), C.Format);
    EXPECT_EQ(F->IncrementUnit(), C.Unit);
    EXPECT_EQ(F->MaxValue(), C.Max);
    EXPECT_EQ(F->MinValue(), C.Min);
  }
  F->SetNature(feCurrency);
  F->SetValue(12.5);
  // "$0.00" pads 12.5 to two decimals.
  EXPECT_EQ(F->Text(), "$12.50");
}

// Unfocused steps: each changes the text and raises OnChange (the edit's
// change, then the step's own); clamping at the bounds.
TEST_F(FloatEditFixture, UnfocusedStepsAndTheirChanges) {
  Print("0", "4");
  Changes = 0;
  struct TStep {
    int Dir;
    const char* Text;
    int Changes;
  };
  // Changes rises by two on each step: up from 0 gives 2, up to 0.25 gives 4, up to 0.375 gives 6,
  // and down to 0.25 gives 8.
  for (const TStep& S : {TStep{1, "0.125", 2}, TStep{1, "0.25", 4}, TStep{1, "0.375", 6}, TStep{-1, "0.25", 8}}) {
    if (S.Dir > 0) F->StepUp();
    else F->StepDown();
    EXPECT_EQ(F->Text(), S.Text);
    EXPECT_EQ(Changes, S.Changes);
  }
  // At the bound nothing happens.
  F->SetMin("1");
  // Raising Min to 1 pulls the stored 0.25 up to the new bound.
  EXPECT_EQ(F->Value(), 1);
  Changes = 0;
  F->StepDown();
  // StepDown at Min leaves the value alone, so no OnChange is raised.
  EXPECT_EQ(Changes, 0);
  F->SetIncrement("1");
  F->SetValue(1.5);
  // 1.5 - 1 = 0.5 lies below Min 1, so the result is Min.
  F->StepDown();
  EXPECT_EQ(F->Value(), 1);  // clamped, not 0.5
  // A huge step stops at the bound instead of overflowing.
  F->SetIncrement("1e308");
  F->SetValue(2);
  // The first step from 2 would reach about 1e308 and is held at Max 4; the second starts at the
  // bound and changes nothing.
  F->StepUp();
  F->StepUp();
  EXPECT_EQ(F->Value(), 4);
}

// Focused: the full-precision text, steps rewrite it (one OnChange each),
// Value reads the typed text within the range.
TEST_F(FloatEditFixture, FocusedTextsAndValue) {
  Print("0", "4");
  F->SetValue(1.0 / 3);
  EXPECT_EQ(F->Text(), "0.3333");
  Changes = 0;
  // Entering the field rewrites the text at full precision, which raises exactly one OnChange.
  F->Edit()->SetFocus();
  EXPECT_EQ(F->Text(), "0.333333333333333");
  EXPECT_EQ(Changes, 1);
  F->StepUp();
  // 0.333333333333333 + 0.125 = 0.458333333333333, so the step uses the unrounded value.
  EXPECT_EQ(F->Text(), "0.458333333333333");
  EXPECT_EQ(Changes, 2);
  F->Edit()->SetText("3.5");
  EXPECT_EQ(F->Value(), 3.5);
  F->Edit()->SetText("9");
  EXPECT_EQ(F->Value(), 4);  // checked against the range
  F->Edit()->SetText("abc");
  EXPECT_NEAR(F->Value(), 0.458333333333333, 1e-12);  // not a number: the stored value
  F->Edit()->SetText("2");
  // On leaving with an in-range text, that text is kept as the value and no warning appears.
  Other->SetFocus();
  EXPECT_EQ(F->Text(), "2");
  EXPECT_EQ(F->Value(), 2);
  EXPECT_TRUE(Warnings.empty());
}

// When the text is out of range on exit, the warning is shown and the focus is pulled back before
// Other's OnEnter can run.
TEST_F(FloatEditFixture, OutOfRangeExitWarnsAndKeepsTheFocus) {
  Print("0", "4");
  std::vector<std::string> Log;
  Other->OnEnter = [&](TObject*) { Log.push_back("enter other"); };
  F->Edit()->SetFocus();
  F->Edit()->SetText("5");
  Other->SetFocus();
  EXPECT_EQ(Warnings, std::vector<std::string>{"Value Not In Range!"});
  EXPECT_TRUE(F->Edit()->Focused());
  EXPECT_EQ(Form.ActiveControl(), F->Edit());
  // The typed text is left as it is; only the value read through Value is clamped.
  EXPECT_EQ(F->Text(), "5");
  EXPECT_EQ(F->Value(), 4);  // read while focused: checked
  EXPECT_TRUE(Log.empty());  // the other control was never entered

  // Two fields out of range: leaving the first warns once and stays there;
  // the second is never entered, so it never warns back.
  auto* G = new TFloatEdit(&Form);
  G->SetParent(&Form);
  G->SetTop(80);
  G->SetNature(feFloat);
  G->SetMax("4");
  Warnings.clear();
  // Moving to G runs F's exit check while "5" is still typed, so there is one warning and F keeps
  // the focus.
  G->Edit()->SetFocus();
  EXPECT_EQ(Warnings.size(), 1u);
  EXPECT_TRUE(F->Edit()->Focused());
  F->Edit()->SetText("3");
  // With "3" in range, F lets go and G takes the focus without a second warning.
  G->Edit()->SetFocus();
  EXPECT_TRUE(G->Edit()->Focused());
  EXPECT_EQ(F->Text(), "3");
  EXPECT_EQ(Warnings.size(), 1u);
}

// Start date, unit, direction, increment text and expected date for one step.
struct TDateStep {
  int Y, M, D;
  TIncrementUnits Unit;
  int Dir;
  const char* Increment;
  int EY, EM, ED;
};

TEST_F(FloatEditFixture, MonthAndYearStepsClampTheDay) {
  F->SetNature(feDate);
  F->SetMin("1/1/1900");
  F->SetMax("12/31/2100");
  // The field is focused so that the text typed below is what each step reads.
  F->Edit()->SetFocus();
  for (const TDateStep& C : {
           // A day past the end of the target month becomes its last day: Jan 31 + 1 month gives
           // Feb 29 in leap year 2000, and Feb 29 + 1 year gives Feb 28 in 2001.
           TDateStep{2000, 1, 31, inMonth, 1, "1", 2000, 2, 29},
           TDateStep{2000, 2, 29, inYear, 1, "1", 2001, 2, 28},
           TDateStep{1998, 12, 15, inMonth, 1, "1", 1999, 1, 15},
           TDateStep{1999, 3, 31, inMonth, 1, "1", 1999, 4, 30},
           TDateStep{1999, 1, 31, inMonth, -1, "2", 1998, 11, 30},  // a full carry of the year
           TDateStep{1999, 12, 10, inMonth, 1, "13", 2001, 1, 10},
           TDateStep{2004, 2, 29, inYear, -1, "4", 2000, 2, 29},
           TDateStep{2001, 5, 31, inYear, 1, "2", 2003, 5, 31},
           TDateStep{2000, 1, 10, inWeek, 1, "2", 2000, 1, 24},
           TDateStep{2000, 1, 10, inDay, -1, "10", 1999, 12, 31},
           TDateStep{2000, 6, 1, inYear, 1, "1e300", 2100, 12, 31},  // no overflow: stops at Max
       }) {
    F->SetIncrement(C.Increment);
    F->SetIncrementUnit(C.Unit);
    // DateToStr follows the current settings, so the typed text matches what the field parses.
    F->Edit()->SetText(DateToStr(EncodeDate(Word(C.Y), Word(C.M), Word(C.D))));
    if (C.Dir > 0) F->StepUp();
    else F->StepDown();
    EXPECT_EQ(F->Text(), DateToStr(EncodeDate(Word(C.EY), Word(C.EM), Word(C.ED))))
        << C.Y << "-" << C.M << "-" << C.D << " by " << C.Increment;
  }
}

TEST_F(FloatEditFixture, TimeStepsStopAtTheEndOfTheDay) {
  // 23:58 + 1 minute = 23:59; the next minute would pass the preset Max of 23:59:59, so the value
  // stops there, and "HH:nn" hides the seconds.
  F->SetValue(EncodeTime(23, 58, 0, 0));
  F->StepUp();
  F->StepUp();
  EXPECT_EQ(F->Value(), EncodeTime(23, 59, 59, 0));
  EXPECT_EQ(F->Text(), "23:59");
}

TEST_F(FloatEditFixture, IncrementMenu) {
  // Print selects feFloat, which hides item 4 and shows item 11; the date nature later checks item
  // 7 and offers item 9 for months.
  Print();
  EXPECT_FALSE(F->MenuItem(4)->Visible());
  EXPECT_TRUE(F->MenuItem(11)->Visible());  // feFloat shows 0.001 too
  F->SetIncrement("1");
  EXPECT_TRUE(F->MenuItem(14)->Checked());
  // An increment with no menu entry leaves the previous check in place.
  F->SetIncrement("0.125");  // not offered: the menu stays as it was
  EXPECT_TRUE(F->MenuItem(14)->Checked());
  F->MenuItem(15)->Click();
  EXPECT_EQ(F->Increment(), "10");
  EXPECT_TRUE(F->MenuItem(15)->Checked());
  EXPECT_FALSE(F->MenuItem(14)->Checked());
  F->SetNature(feCurrency);
  EXPECT_FALSE(F->MenuItem(11)->Visible());
  F->SetNature(feDate);
  EXPECT_TRUE(F->MenuItem(7)->Checked());
  EXPECT_TRUE(F->MenuItem(9)->Visible());
  F->MenuItem(9)->Click();
  EXPECT_EQ(F->IncrementUnit(), inMonth);
}

TEST_F(FloatEditFixture, TextWriteAndBadText) {
  Print("0", "4");
  Changes = 0;
  // SetText accepts 7 even though it lies outside 0..4.
  F->SetText("7");  // no range check
  EXPECT_EQ(F->Value(), 7);
  EXPECT_EQ(Changes, 1);
  // Setting the same text again raises no change.
  F->SetText("7");
  EXPECT_EQ(Changes, 1);
  // Unparsable text throws EConvertError and leaves the value at 7.
  EXPECT_THROW(F->SetText("seven"), EConvertError);
  EXPECT_EQ(F->Value(), 7);
  EXPECT_THROW(F->SetMax("x"), EConvertError);
  // Disabling reaches the edit and the button, while the panel's own Enabled stays true.
  F->SetEnabled(false);
  EXPECT_FALSE(F->Edit()->Enabled());
  EXPECT_FALSE(F->Button()->Enabled());
  EXPECT_TRUE(F->TCustomPanel::Enabled());
}

// The locale's forms: a decimal comma and day-first dates.
TEST_F(FloatEditFixture, LocaleForms) {
  TFormatSettings De;
  De.DecimalSeparator = ',';
  De.ThousandSeparator = '.';
  De.DateSeparator = '.';
  De.ShortDateFormat = "dd/mm/yyyy";
  SetFormatSettings(De);
  Print("0", "100");
  F->SetValue(2.5);
  EXPECT_EQ(F->Text(), "2,5");
  F->SetText("3,25");
  EXPECT_EQ(F->Value(), 3.25);
  // With a decimal comma and a dot as the thousand separator, "3.25" fails to convert.
  EXPECT_THROW(F->SetText("3.25"), EConvertError);
  F->SetNature(feDate);
  F->SetMin("01.01.1990");
  EXPECT_EQ(F->Min(), "01.01.1990");
  // With explicit settings, StrToDate reads the date day-first with dots.
  EXPECT_EQ(StrToDate("31.12.1999", De), EncodeDate(1999, 12, 31));
}

}  // namespace

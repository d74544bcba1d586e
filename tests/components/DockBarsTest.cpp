/*
 * Tests of the bar docks, dock toolbars and toolbar buttons: how a dock lays its bars out in rows
 * and how thick it becomes, which row a point falls in, how a bar places its controls, the events
 * and hooks around docking, and how buttons latch, drop down and draw their glyphs. DockFixture
 * gives each test a form with four docks, and Bar puts a one-button toolbar into a dock at a given
 * row and position. Tests that loop over cases rebuild the fixture by calling TearDown, clearing
 * Docks and calling SetUp again.
 */
#include "components/DockBars.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include <QWidget>

#include "components/ToolbarButton.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Menus.h"

namespace {

// A form with one dock of each side; bars are made on it by the tests.
class DockFixture : public ::testing::Test {
 protected:
  // The docks are pushed in the order top, bottom, left, right. Top(), Left(), Docks[1] as the
  // bottom dock and the "I >= 2 is vertical" checks all rely on that order.
  void SetUp() override {
    Form = new TForm(nullptr);
    Form->SetBounds(0, 0, 800, 600);
    for (TDockPosition P : {dpTop, dpBottom, dpLeft, dpRight}) {
      auto* D = new TBarDock(Form);
      D->SetPosition(P);
      D->SetParent(Form);
      Docks.push_back(D);
    }
  }
  // Only the form is deleted here; the docks, bars and buttons the tests make are all created with
  // Form as their owner.
  void TearDown() override { delete Form; }

  TBarDock* Top() { return Docks[0]; }
  TBarDock* Left() { return Docks[2]; }

  // A bar whose single button makes it Along pixels long (leading 11 and
  // trailing 2 in a dock with a drag handle) and Across - 4 thick.
  TDockToolbar* Bar(TBarDock* D, int Row, int Pos, int Along, int Across = 26) {
    // The button is Along - 13 wide because the bar adds 11 leading and 2 trailing pixels. For
    // Along 100 the button is 87 wide and 22 tall (26 - 4), and on the left dock the bar becomes
    // 35 long and 91 thick.
    auto* B = new TDockToolbar(Form);
    auto* Btn = new TToolbarButton(Form);
    Btn->SetBounds(0, 0, Along - 13, Across - 4);
    Btn->SetParent(B);
    // Row and position are set between BeginLayout and EndLayout, and the bar is docked only after
    // that.
    D->BeginLayout();
    B->SetDockRow(Row);
    B->SetDockPos(Pos);
    D->EndLayout();
    B->SetDockedTo(D);
    return B;
  }

  TForm* Form = nullptr;
  std::vector<TBarDock*> Docks;
};

// Row, Pos and Along are what Bar is given for one toolbar of a case.
struct TBarSpec {
  int Row, Pos, Along;
};
struct TLayoutCase {
  const char* Name;
  int DockWidth;
  bool OneRow;
  std::vector<TBarSpec> In;
  // Out holds one expected pair per bar of In, in the same order.
  std::vector<std::pair<int, int>> Out;  // row, position
};

// The second case works out as follows: the dock is 300 wide and a 100-long bar at 230 would end
// at 330, so it is expected at 200 (300 - 100). In the third case the 150-wide dock cannot hold
// 200 pixels of bars, so the second bar stays at 100 past the edge. Empty rows close without
// moving positions, so rows 0 and 3 become 0 and 1. With one row only, both bars go in row 0 and
// the second follows at 40 + 100 = 140.
TEST_F(DockFixture, LayOutBarsTable) {
  const TLayoutCase Cases[] = {
      {"second bar follows the first", 800, false, {{0, 0, 100}, {0, 10, 60}}, {{0, 0}, {0, 100}}},
      {"row pulled back by its overflow", 300, false, {{0, 0, 100}, {0, 230, 100}}, {{0, 0}, {0, 200}}},
      {"too long a row runs past the edge", 150, false, {{0, 0, 100}, {0, 0, 100}}, {{0, 0}, {0, 100}}},
      {"empty rows close", 800, false, {{0, 5, 100}, {3, 7, 100}}, {{0, 5}, {1, 7}}},
      {"consecutive empty rows close", 800, false, {{2, 0, 50}, {5, 0, 50}, {9, 0, 50}}, {{0, 0}, {1, 0}, {2, 0}}},
      {"one row side by side, in row order", 800, true, {{0, 40, 100}, {1, 0, 100}}, {{0, 40}, {0, 140}}},
      {"negative position starts at 0", 800, false, {{0, -8, 100}}, {{0, 0}}},
  };
  for (const TLayoutCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Docks is cleared because SetUp appends to it. Otherwise Top() would still return the dock of
    // the deleted form.
    TearDown();
    Docks.clear();
    SetUp();
    // In these cases the top dock's length comes from the form's client width.
    Form->SetClientWidth(C.DockWidth);
    Top()->SetLimitToOneRow(C.OneRow);
    std::vector<TDockToolbar*> Bars;
    for (const TBarSpec& S : C.In) Bars.push_back(Bar(Top(), S.Row, S.Pos, S.Along));
    Top()->LayOutBars();
    for (size_t I = 0; I < Bars.size(); ++I) {
      EXPECT_EQ(Bars[I]->DockRow(), C.Out[I].first) << "bar " << I;
      EXPECT_EQ(Bars[I]->DockPos(), C.Out[I].second) << "bar " << I;
      // DockPos is a pixel offset, and the bar's Left must match it.
      EXPECT_EQ(Bars[I]->Left(), C.Out[I].second) << "bar " << I;
    }
  }
}

// An empty dock is 0 thick, or 1 with FixAlign. A 9-thick bar has a 5-pixel button, which gives a
// 12-pixel row, and top and bottom bound lines add one pixel each to reach 14.
TEST_F(DockFixture, DockThicknessEmptyAndSmallRows) {
  // Empty: 0 without FixAlign, 1 with it; a bottom dock keeps its bottom edge.
  EXPECT_EQ(Top()->Height(), 0);
  Top()->SetFixAlign(true);
  EXPECT_EQ(Top()->Height(), 1);
  TBarDock* Bottom = Docks[1];
  Bottom->SetFixAlign(true);
  EXPECT_EQ(Bottom->Top() + Bottom->Height(), Form->ClientHeight());
  // Controls smaller than 8 pixels give a 12-pixel row.
  TDockToolbar* B = Bar(Top(), 0, 0, 20, 9);
  EXPECT_EQ(B->Height(), 12);
  EXPECT_EQ(Top()->Height(), 12);
  Top()->SetBoundLines(blTop | blBottom);
  EXPECT_EQ(Top()->Height(), 14);
  // The test expects a top dock to refuse a new position and to refuse being hidden, and a dock
  // without an owner to be refused at construction.
  EXPECT_THROW(Top()->SetPosition(dpLeft), EInvalidOperation);
  EXPECT_THROW(Top()->Hide(), EInvalidOperation);
  EXPECT_THROW(new TBarDock(nullptr), EInvalidOperation);
}

// A dock too thin for its bound lines (1 pixel while empty) has them once a
// bar makes it thick: its thickness is the row's plus both lines, whichever
// edge it lies on.
TEST_F(DockFixture, BarEnteringAThinDockMakesRoomForTheBoundLines) {
  // Each of the four docks is checked in turn; indices 2 and 3 are the vertical ones. A 56-thick
  // bar gives a 56-pixel row and a 58-pixel dock, with the client area between the lines.
  for (size_t I = 0; I < Docks.size(); ++I) {
    SCOPED_TRACE(I);
    TBarDock* D = Docks[I];
    D->SetFixAlign(true);
    D->SetBoundLines(blTop | blBottom | blLeft | blRight);
    const bool Vert = I >= 2;
    ASSERT_EQ(Vert ? D->Width() : D->Height(), 1);
    TDockToolbar* B = Bar(D, 0, 0, 65, 56);
    const int Row = Vert ? B->Width() : B->Height();
    EXPECT_EQ(Row, 56);
    EXPECT_EQ(Vert ? D->Width() : D->Height(), Row + 2);
    EXPECT_EQ(Vert ? D->ClientWidth() : D->ClientHeight(), Row);
    // The bar's window lies inside the lines.
    EXPECT_EQ(B->Widget()->pos(), QPoint(1, 1));
    // Back to 1 pixel when it leaves.
    B->Hide();
    // Hiding the bar takes the dock back to its FixAlign thickness of 1, bound lines or not.
    EXPECT_EQ(Vert ? D->Width() : D->Height(), 1);
  }
}

TEST_F(DockFixture, LayOutBarsProperties) {
  // The fixed seed makes every run draw the same layouts.
  std::mt19937 Rng(12345);
  for (int Round = 0; Round < 30; ++Round) {
    TearDown();
    Docks.clear();
    SetUp();
    // Rounds alternate between the top and the left dock, so both orientations are covered.
    const bool Vert = Round % 2;
    TBarDock* D = Vert ? Left() : Top();
    std::vector<TDockToolbar*> Bars;
    // Each round makes 1 to 6 bars in rows 0 to 4, at positions -50 to 649, 20 to 219 long and 10
    // to 49 thick.
    int N = 1 + int(Rng() % 6);
    for (int I = 0; I < N; ++I)
      Bars.push_back(Bar(D, int(Rng() % 5), int(Rng() % 700) - 50, 20 + int(Rng() % 200), 10 + int(Rng() % 40)));
    D->LayOutBars();
    std::vector<std::pair<int, int>> First;
    int MaxRow = 0;
    for (TDockToolbar* B : Bars) MaxRow = std::max(MaxRow, B->DockRow());
    for (int Row = 0; Row <= MaxRow; ++Row) {
      std::vector<TDockToolbar*> InRow;
      // D->Bars() is taken to list a row's bars in position order, because the overlap check
      // compares neighbours in that order.
      for (TDockToolbar* B : D->Bars())
        if (B->DockRow() == Row) InRow.push_back(B);
      ASSERT_FALSE(InRow.empty()) << "rows are contiguous";
      for (size_t I = 0; I < InRow.size(); ++I) {
        TDockToolbar* B = InRow[I];
        EXPECT_GE(B->DockPos(), 0);
        EXPECT_EQ(Vert ? B->Top() : B->Left(), B->DockPos());
        if (I > 0) {
          TDockToolbar* P = InRow[I - 1];
          EXPECT_LE(P->DockPos() + (Vert ? P->Height() : P->Width()), B->DockPos()) << "no overlap";
        }
      }
    }
    // The layout just checked is recorded, and laying out again must leave every row and position
    // unchanged.
    for (TDockToolbar* B : Bars) First.emplace_back(B->DockRow(), B->DockPos());
    D->LayOutBars();
    for (size_t I = 0; I < Bars.size(); ++I)
      EXPECT_EQ(std::make_pair(Bars[I]->DockRow(), Bars[I]->DockPos()), First[I]) << "idempotent";
  }
}

// Two rows each 56 thick, so they meet at 56 and 112. From 4 pixels before a boundary to 6 pixels
// after it, the point asks for a new row at that index: 0 to 5, 52 to 61, and 108 to 117. Other
// offsets return the row they fall in, and points beyond give row 2 without New.
TEST_F(DockFixture, RowAtPointAtTheBandEdges) {
  Bar(Top(), 0, 0, 100, 56);
  Bar(Top(), 1, 0, 100, 56);
  ASSERT_EQ(Top()->RowCount(), 2);
  struct {
    int Offset, Row;
    bool New;
  } Cases[] = {{0, 0, true},   {5, 0, true},    {6, 0, false},   {51, 0, false}, {52, 1, true},
               {61, 1, true},  {62, 1, false},  {107, 1, false}, {108, 2, true}, {117, 2, true},
               {118, 2, false}, {5000, 2, false}};
  for (auto& C : Cases) {
    bool New = false;
    EXPECT_EQ(Top()->RowAtPoint(C.Offset, New), C.Row) << C.Offset;
    EXPECT_EQ(New, C.New) << C.Offset;
  }
}

// PlaceControls over placement x wrap x separators.
TEST_F(DockFixture, PlaceControlsTable) {
  // Target picks floating (-1) or a dock from Docks. Wrap is the wrap limit, Client the expected
  // client size, and Lines the count of row break lines that are drawn.
  struct TCase {
    const char* Name;
    int Target;  // -1 floating, else dock index
    int Wrap;
    std::vector<int> Items;  // >0 a 20x20 button, 0 a separator (6), -1 a blank separator
    TSize Client;
    int Lines;
  };
  // Floating, the size is 4 + three 20-pixel buttons + a 6-pixel separator + 4 across, and 2 + 20
  // + 1 down. With Wrap 50 two buttons fill a row, the separator becomes a 6-pixel break between
  // rows, and only a blank separator draws no line. A section of three buttons is broken after
  // two, giving 48 wide. A bar with no children has 8 by 8 of content.
  const TCase Cases[] = {
      {"floating, no limit, one row", -1, 0, {1, 1, 0, 1}, {4 + 60 + 6 + 4, 2 + 20 + 1}, 0},
      {"top dock", 0, 0, {1, 1, 0, 1}, {11 + 66 + 2, 24}, 0},
      {"left dock", 2, 0, {1, 1, 0, 1}, {24, 11 + 66 + 2}, 0},
      {"floating wrapped after the separator", -1, 50, {1, 1, 0, 1}, {4 + 40 + 4, 2 + 20 + 6 + 20 + 1}, 1},
      {"blank separator draws no line", -1, 50, {1, 1, -1, 1}, {4 + 40 + 4, 2 + 20 + 6 + 20 + 1}, 0},
      {"section wider than the wrap is broken inside", -1, 50, {1, 1, 1, 0, 1}, {48, 2 + 20 + 20 + 6 + 20 + 1}, 1},
      {"no children", -1, 0, {}, {4 + 8 + 4, 2 + 8 + 1}, 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto* B = new TDockToolbar(Form);
    std::vector<TControl*> Items;
    for (int I : C.Items) {
      if (I > 0) {
        auto* Btn = new TToolbarButton(Form);
        Btn->SetBounds(0, 0, 20, 20);
        Btn->SetParent(B);
        Items.push_back(Btn);
      } else {
        auto* S = new TToolbarSep(Form);
        S->SetBlank(I < 0);
        S->SetParent(B);
        Items.push_back(S);
      }
    }
    TBarDock* T = C.Target < 0 ? nullptr : Docks[size_t(C.Target)];
    B->SetWrapLimit(C.Wrap);
    B->SetDockedTo(T);
    TSize S = B->PlaceControls(true, true, T, C.Wrap);
    EXPECT_EQ(S, C.Client);
    EXPECT_EQ(B->ClientWidth(), C.Client.cx);
    EXPECT_EQ(B->ClientHeight(), C.Client.cy);
    int Lines = 0;
    for (const TRowBreakLine& L : B->RowBreakLines()) Lines += L.Blank ? 0 : 1;
    EXPECT_EQ(Lines, C.Lines);
    // No two visible controls overlap.
    for (size_t I = 0; I < Items.size(); ++I)
      for (size_t J = I + 1; J < Items.size(); ++J) {
        // Empty rectangles are left out of the overlap check.
        TRect A = Items[I]->BoundsRect(), Bb = Items[J]->BoundsRect();
        bool Overlap = !A.IsEmpty() && !Bb.IsEmpty() && A.Left < Bb.Right && Bb.Left < A.Right &&
                       A.Top < Bb.Bottom && Bb.Top < A.Bottom;
        EXPECT_FALSE(Overlap) << I << " " << J;
      }
    delete B;
  }
}

// All five buttons start at Left 0; once docked they must lie left to right in the order they were
// parented.
TEST_F(DockFixture, EqualLeftKeepsInsertionOrder) {
  auto* B = new TDockToolbar(Form);
  std::vector<TToolbarButton*> Btns;
  for (int I = 0; I < 5; ++I) {
    auto* Btn = new TToolbarButton(Form);
    Btn->SetBounds(0, 0, 20, 20);
    Btn->SetParent(B);
    Btns.push_back(Btn);
  }
  B->SetDockedTo(Top());
  for (size_t I = 1; I < Btns.size(); ++I) EXPECT_LT(Btns[I - 1]->Left(), Btns[I]->Left());
}

// Moving between docks logs a removal from dock 0 and two insertions into dock 2: one when the
// parent changes and one when the bar is shown. Floating logs only the removal. Docking into the
// same dock again logs nothing.
TEST_F(DockFixture, EventOrderOfTheTransitions) {
  TDockToolbar* B = Bar(Top(), 0, 0, 100);
  std::vector<std::string> Log;
  B->OnDockChanging = [&](TObject*) { Log.push_back("changing"); };
  B->OnDockChanged = [&](TObject*) { Log.push_back("changed"); };
  B->OnRecreating = [&](TObject*) { Log.push_back("recreating"); };
  B->OnRecreated = [&](TObject*) { Log.push_back("recreated"); };
  for (TBarDock* D : Docks)
    D->OnInsertRemoveBar = [&, D](TObject*, bool Inserting, TDockToolbar*) {
      // The position is logged as its enum number, so 0 is the top dock and 2 the left dock.
      Log.push_back(std::string(Inserting ? "insert " : "remove ") + std::to_string(int(D->Position())));
    };
  // The bar enters the new dock when its parent changes and again when it
  // is shown after the move.
  const std::vector<std::string> DockToDock = {"changing", "recreating", "remove 0", "insert 2",
                                               "recreated", "insert 2", "changed"};
  B->SetDockedTo(Left());
  EXPECT_EQ(Log, DockToDock);
  EXPECT_EQ(B->CurrentPlacement(), bpVertical);
  // Along is now the height: leading 11 + the 22-pixel button + trailing 2.
  EXPECT_EQ(B->Height(), 35);
  // Across is now the width: the 87-pixel button width plus the 4 pixels Bar leaves around it.
  EXPECT_EQ(B->Width(), 87 + 4);
  Log.clear();
  B->SetDockedTo(nullptr);
  EXPECT_EQ(Log, (std::vector<std::string>{"changing", "recreating", "remove 2", "recreated", "changed"}));
  EXPECT_TRUE(B->Floating());
  Log.clear();
  B->SetDefaultDock(Top());
  B->SetDockedTo(Top());
  EXPECT_EQ(Log, (std::vector<std::string>{"changing", "recreating", "insert 0", "recreated", "insert 0",
                                           "changed"}));
  Log.clear();
  B->SetDockedTo(Top());
  EXPECT_TRUE(Log.empty()) << "no change, no events";
}

// Each bar on a form adds one hkHostForm record. The two rounds delete the first-made bar or the
// second-made bar first, and moving the shown form with one bar left must still work.
TEST_F(DockFixture, HooksBelongToTheForm) {
  for (int Order = 0; Order < 2; ++Order) {
    auto* A = new TDockToolbar(Form);
    auto* B = new TDockToolbar(Form);
    EXPECT_EQ(FormHookCount(hkHostForm, Form), 2);
    delete (Order ? A : B);
    EXPECT_EQ(FormHookCount(hkHostForm, Form), 1);
    // The form's hook still works with the installing bar gone.
    Form->Show();
    Form->SetBounds(10, 10, 700, 500);
    delete (Order ? B : A);
    EXPECT_EQ(FormHookCount(hkHostForm, Form), 0);
    Form->SetBounds(0, 0, 800, 600);
    Form->Hide();
  }
  // A form destroyed with its bars leaves no record.
  auto* F2 = new TForm(nullptr);
  new TDockToolbar(F2);
  new TDockToolbar(F2);
  EXPECT_EQ(FormHookCount(hkHostForm, F2), 2);
  // F2 is used after deletion only as the key FormHookCount looks up.
  delete F2;
  EXPECT_EQ(FormHookCount(hkHostForm, F2), 0);
}

TEST_F(DockFixture, DoubleClickAndDragArithmetic) {
  // A zero divisor gives 0, and halves round away from zero: 7 / 2 gives 4, and -7 / 2 gives -4.
  EXPECT_EQ(SafeMulDiv(5, 3, 0), 0);
  EXPECT_EQ(SafeMulDiv(32, 5, 10), 16);
  EXPECT_EQ(SafeMulDiv(7, 1, 2), 4);
  EXPECT_EQ(SafeMulDiv(-7, 1, 2), -4);
  // A 1-pixel bar: grab and size extents of 0 divide nothing by zero.
  TDockToolbar* B = Bar(Top(), 0, 0, 100);
  TRect Outline;
  std::vector<std::pair<TBarDock*, TSize>> Shapes;
  EXPECT_EQ(B->DockAtCursor(TPoint{100, 100}, TPoint{0, 0}, TPoint{0, 0}, Shapes, false, Outline, TSize{1, 1}),
            nullptr);
  EXPECT_EQ(Outline.Width(), 1);
}

// ---------------------------------------------------------------------------
// Buttons

struct TTestButton : TToolbarButton {
  using TToolbarButton::TToolbarButton;
  // These helpers reach the protected mouse handlers; the default point (5, 5) lies inside the
  // button.
  void Press(int X = 5, int Y = 5) { MouseDown(mbLeft, ssLeft, X, Y); }
  void Release(int X = 5, int Y = 5) { MouseUp(mbLeft, 0, X, Y); }
  void ClickAt(int X = 5, int Y = 5) {
    Press(X, Y);
    Release(X, Y);
  }
};

TEST_F(DockFixture, ButtonGroupsAndDown) {
  auto* Bar = new TDockToolbar(Form);
  auto* A = new TTestButton(Form);
  auto* B = new TTestButton(Form);
  auto* Plain = new TTestButton(Form);
  for (TTestButton* T : {A, B, Plain}) T->SetParent(Bar);
  // A button with GroupIndex 0 ignores SetDown(true).
  Plain->SetDown(true);
  EXPECT_FALSE(Plain->Down()) << "GroupIndex 0 never stays down";
  A->SetGroupIndex(1);
  B->SetGroupIndex(1);
  int Clicks = 0;
  A->OnClick = [&](TObject*) { ++Clicks; };
  // In group 1 a click latches A, a second click leaves it down, and SetDown(false) is ignored;
  // OnClick still fires for both clicks.
  A->ClickAt();
  EXPECT_TRUE(A->Down());
  EXPECT_EQ(A->State(), tsLatched);
  A->ClickAt();
  EXPECT_TRUE(A->Down()) << "without AllowAllUp a down button stays down";
  A->SetDown(false);
  EXPECT_TRUE(A->Down());
  EXPECT_EQ(Clicks, 2);
  // Clicking B releases A. Setting AllowAllUp on B shows on A as well, and then a click on B lets
  // it come up.
  B->ClickAt();
  EXPECT_TRUE(B->Down());
  EXPECT_FALSE(A->Down()) << "one of the group is down";
  B->SetAllowAllUp(true);
  EXPECT_TRUE(A->AllowAllUp()) << "the group shares AllowAllUp";
  B->ClickAt();
  EXPECT_FALSE(B->Down());
  // A release outside does not click and leaves a down button latched.
  A->SetDown(true);
  Clicks = 0;
  A->Press();
  A->Release(-10, -10);
  EXPECT_TRUE(A->Down());
  EXPECT_EQ(A->State(), tsLatched);
  EXPECT_EQ(Clicks, 0);
}

TEST_F(DockFixture, ComboPartOpensTheMenuOnThePress) {
  auto* Bar = new TDockToolbar(Form);
  auto* Menu = new TPopupMenu(Form);
  Menu->Items()->Add(NewItem(Form, "One"));
  auto* Btn = new TTestButton(Form);
  Btn->SetBounds(0, 0, 30, 22);
  Btn->SetParent(Bar);
  Btn->SetDropdownMenu(Menu);
  // Turning the combo part on widens the button by 11 pixels, from 30 to 41, and the part covers x
  // 30 to 40.
  Btn->SetDropdownCombo(true);
  EXPECT_EQ(Btn->Width(), 41);
  int Shown = 0, Clicks = 0;
  auto Saved = TPopupMenu::PopupService();
  // The popup service is replaced by a counter that shows no menu; the saved service is put back
  // before the test ends.
  TPopupMenu::PopupService() = [&](TPopupMenu*, int, int) -> TMenuItem* {
    ++Shown;
    return nullptr;
  };
  Btn->OnClick = [&](TObject*) { ++Clicks; };
  // x 30 is the first pixel of the combo part, so the menu opens on the press; x 29 belongs to the
  // main part, which clicks only on release.
  Btn->Press(41 - 11, 5);
  EXPECT_EQ(Shown, 1) << "the last 11 pixels open the menu on the press";
  EXPECT_EQ(Clicks, 0);
  Btn->Release(41 - 11, 5);
  Btn->Press(41 - 12, 5);
  EXPECT_EQ(Shown, 1);
  Btn->Release(41 - 12, 5);
  EXPECT_EQ(Clicks, 1) << "elsewhere the button clicks on release";
  // A plain drop-down button opens its menu on the press.
  Btn->SetDropdownCombo(false);
  EXPECT_EQ(Btn->Width(), 30);
  Btn->Press(3, 5);
  EXPECT_EQ(Shown, 2);
  Btn->Release(3, 5);
  TPopupMenu::PopupService() = Saved;
  // On and off with no resize in between restores 5. After the width is set back to 5 while the
  // combo part is on, turning it off takes 11 pixels from 5, and the test expects 1 rather than a
  // negative width.
  auto* Thin = new TTestButton(Form);
  Thin->SetBounds(0, 0, 5, 5);
  Thin->SetDropdownCombo(true);
  Thin->SetDropdownCombo(false);
  EXPECT_EQ(Thin->Width(), 5);
  Thin->SetWidth(5);
  Thin->SetDropdownCombo(true);
  Thin->SetBounds(0, 0, 5, 5);
  Thin->SetDropdownCombo(false);
  EXPECT_EQ(Thin->Width(), 1);
}

// A strip of N square images, image i filled with colour Colours[i].
void Strip(TBitmap* B, int Size, const std::vector<TColor>& Colours) {
  B->SetSize(Size * int(Colours.size()), Size);
  for (size_t I = 0; I < Colours.size(); ++I) {
    B->Canvas()->Brush()->SetColor(Colours[I]);
    B->Canvas()->FillRect(Bounds(int(I) * Size, 0, Size, Size));
  }
}

TEST(ToolbarButtonGlyph, NumGlyphsAndStateImages) {
  TBitmap G;
  struct {
    int W, H, N;
  } Sizes[] = {{64, 16, 4}, {96, 16, 1}, {16, 16, 1}, {80, 16, 5}, {30, 16, 1}};
  for (auto& S : Sizes) {
    TToolbarButton B(nullptr);
    G.SetSize(S.W, S.H);
    B.SetGlyph(&G);
    EXPECT_EQ(B.NumGlyphs(), S.N) << S.W << "x" << S.H;
  }
  // Image s for state s below NumGlyphs, image 0 otherwise; Disabled from
  // the strip's own image 1 when there is one.
  const TColor Colours[] = {clRed, clLime, clBlue, clYellow, clFuchsia};
  for (int N : {1, 2, 5}) {
    TButtonGlyph Glyph;
    TBitmap S;
    std::vector<TColor> Cs(Colours, Colours + N);
    Strip(&S, 8, Cs);
    // The bottom-left pixel is the transparent colour: keep it apart.
    for (int I = 0; I < N; ++I) S.Canvas()->SetPixels(I * 8, 7, clOlive);
    Glyph.SetGlyph(&S);
    ASSERT_EQ(Glyph.NumGlyphs(), N);
    for (TToolbarButtonState St : {tsUp, tsPressed, tsLatched, tsHot}) {
      TBitmap Img;
      Glyph.GetImage(St, &Img);
      // An 8-pixel image comes back 9 wide.
      ASSERT_EQ(Img.Width(), 9);
      // States below N take their own image, the others image 0; for N 1, 2 and 5 that expects
      // red, lime or blue at the sample pixel.
      int Expect = int(St) < N ? int(St) : 0;
      EXPECT_EQ(ColorToRGB(Img.Canvas()->Pixels(3, 3)), Colours[Expect]) << "N " << N << " state " << int(St);
    }
  }
}

TEST(ToolbarButtonGlyph, DisabledImagePixelsBothStyles) {
  const TColor Face = ColorToRGB(clBtnFace), High = ColorToRGB(clBtnHighlight), Shadow = ColorToRGB(clBtnShadow);
  TBitmap S;
  S.SetSize(6, 6);
  S.Canvas()->Brush()->SetColor(clOlive);
  S.Canvas()->FillRect(Rect(0, 0, 6, 6));
  S.Canvas()->SetPixels(1, 1, clBlack);
  S.Canvas()->SetPixels(3, 1, clRed);
  S.Canvas()->SetPixels(1, 3, clWhite);
  S.Canvas()->SetPixels(3, 3, TColor(0xC0C0C0));
  for (bool Old : {false, true}) {
    TButtonGlyph G;
    G.SetOldDisabledStyle(Old);
    G.SetGlyph(&S);
    TBitmap D;
    G.GetImage(tsDisabled, &D);
    // The disabled image is one pixel wider. A dark source pixel becomes shadow at its own place
    // and highlight one pixel down and right, as (1, 1) and (2, 2) show.
    ASSERT_EQ(D.Width(), 7);
    auto Px = [&](int X, int Y) { return ColorToRGB(D.Canvas()->Pixels(X, Y)); };
    EXPECT_EQ(Px(1, 1), Shadow) << "black is dark in both styles";
    EXPECT_EQ(Px(2, 2), High);
    EXPECT_EQ(Px(3, 1), Old ? Face : Shadow) << "red is dark only in the new style";
    EXPECT_EQ(Px(4, 2), Old ? Face : High);
    EXPECT_EQ(Px(1, 3), Face) << "white is never dark";
    EXPECT_EQ(Px(3, 3), Face) << "silver is never dark";
    EXPECT_EQ(Px(5, 5), Face);
  }
  // A strip's own disabled image: white as highlight, gray as shadow.
  TBitmap Two;
  // Image 1 of this strip is white and starts at x 4, so its pixel (5, 1) is (1, 1) of the
  // disabled image. The olive pixels sit at each image's bottom-left, the transparent colour.
  Strip(&Two, 4, {clRed, clWhite});
  Two.Canvas()->SetPixels(5, 1, TColor(0x808080));
  Two.Canvas()->SetPixels(0, 3, clOlive);
  Two.Canvas()->SetPixels(4, 3, clOlive);
  TButtonGlyph G2;
  G2.SetGlyph(&Two);
  TBitmap D2;
  G2.GetImage(tsDisabled, &D2);
  EXPECT_EQ(ColorToRGB(D2.Canvas()->Pixels(0, 0)), High);
  EXPECT_EQ(ColorToRGB(D2.Canvas()->Pixels(1, 1)), Shadow);
}

TEST(ToolbarButtonGlyph, CacheSharesListsBySizeAndFreesThem) {
  {
    TBitmap S;
    Strip(&S, 10, {clRed});
    TToolbarButton A(nullptr), B(nullptr);
    A.SetGlyph(&S);
    B.SetGlyph(&S);
    // Two glyphs of the same size share one list, and UsedCount counts the glyphs using it.
    A.ButtonGlyph()->CreateButtonGlyph(tsUp);
    B.ButtonGlyph()->CreateButtonGlyph(tsUp);
    ASSERT_NE(A.ButtonGlyph()->List(), nullptr);
    EXPECT_EQ(A.ButtonGlyph()->List(), B.ButtonGlyph()->List());
    EXPECT_EQ(A.ButtonGlyph()->List()->UsedCount(), 2);
    // Invalidate gives B's slot back, leaving one use.
    B.ButtonGlyph()->Invalidate();
    EXPECT_EQ(A.ButtonGlyph()->List()->UsedCount(), 1);
    // The freed slot is taken again.
    B.ButtonGlyph()->CreateButtonGlyph(tsUp);
    EXPECT_EQ(A.ButtonGlyph()->List()->Count(), 1 + 1 - 1 + 1);
  }
  // When the last glyph is gone the cache itself is gone.
  EXPECT_EQ(GlyphCache(), nullptr) << "the cache goes with the last glyph";
  TGlyphList L(10, 10);
  TBitmap Small;
  Small.SetSize(4, 4);
  // The test expects a 4 by 4 bitmap to be refused by a list of 10 by 10 images.
  EXPECT_THROW(L.AddMasked(&Small, clOlive), EInvalidOperation);
}

}  // namespace

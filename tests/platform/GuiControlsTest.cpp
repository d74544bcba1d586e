// The control tree: alignment, focus, keys, events of the standard
// controls, ownership, exceptions from handlers, modal forms, menus, cursor.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Menus.h"
#include "platform/gui/StdCtrls.h"

namespace {

// Sends a press and then a release straight to the control's widget through
// QApplication::sendEvent, so both are handled before the call returns and the next line can check
// their effects. An empty Text gives a key with no character, as for arrows and function keys.
void SendKey(TControl* C, int QtKey, Qt::KeyboardModifiers Mods = Qt::NoModifier, const QString& Text = {}) {
  QKeyEvent Down(QEvent::KeyPress, QtKey, Mods, Text);
  QApplication::sendEvent(C->Widget(), &Down);
  QKeyEvent Up(QEvent::KeyRelease, QtKey, Mods, Text);
  QApplication::sendEvent(C->Widget(), &Up);
}

// One row of the alignment table. Bounds takes left, top, width and height, while Rect takes left,
// top, right and bottom. For example, alBottom with Bounds(0, 0, 10, 30) in a 200x100 parent is
// expected at Rect(0, 70, 200, 100). A hidden or alNone child expects its starting bounds
// unchanged.
struct TChild {
  TAlign Align;
  TRect Bounds;  // initial
  bool Visible;
  TRect Expected;
};

TEST(GuiAlign, LayoutTable) {
  struct TCase {
    const char* Name;
    std::vector<TChild> Children;
  };
  // In the second case, the top and bottom strips are placed before left and right, whatever order
  // the children were added in. Top takes rows 0..10 and bottom takes 90..100. Left (40 wide) and
  // right (50 wide, 150..200) share rows 10..90, and the client control gets 40..150. In the tops
  // case, the child starting at Top 10 goes first (0..25) and the one at Top 50 follows (25..40).
  const TCase Cases[] = {
      {"top then bottom then client",
       {{alTop, Bounds(0, 0, 10, 20), true, Rect(0, 0, 200, 20)},
        {alBottom, Bounds(0, 0, 10, 30), true, Rect(0, 70, 200, 100)},
        {alClient, Bounds(5, 5, 10, 10), true, Rect(0, 20, 200, 70)}}},
      {"left and right share what top and bottom leave",
       {{alLeft, Bounds(0, 0, 40, 5), true, Rect(0, 10, 40, 90)},
        {alTop, Bounds(0, 0, 5, 10), true, Rect(0, 0, 200, 10)},
        {alRight, Bounds(0, 0, 50, 5), true, Rect(150, 10, 200, 90)},
        {alBottom, Bounds(0, 0, 5, 10), true, Rect(0, 90, 200, 100)},
        {alClient, Bounds(0, 0, 5, 5), true, Rect(40, 10, 150, 90)}}},
      {"two tops keep their order by Top",
       {{alTop, Bounds(0, 50, 10, 15), true, Rect(0, 25, 200, 40)},
        {alTop, Bounds(0, 10, 10, 25), true, Rect(0, 0, 200, 25)}}},
      {"two bottoms: the lower one goes to the edge",
       {{alBottom, Bounds(0, 80, 10, 10), true, Rect(0, 90, 200, 100)},
        {alBottom, Bounds(0, 60, 10, 10), true, Rect(0, 80, 200, 90)}}},
      {"hidden controls take no space",
       {{alTop, Bounds(0, 0, 10, 20), false, Bounds(0, 0, 10, 20)},
        {alClient, Bounds(0, 0, 10, 20), true, Rect(0, 0, 200, 100)}}},
      {"unaligned controls stay",
       {{alNone, Bounds(3, 4, 5, 6), true, Bounds(3, 4, 5, 6)},
        {alRight, Bounds(0, 0, 30, 6), true, Rect(170, 0, 200, 100)}}},
  };
  // Each case builds a fresh form and a 200x100 panel with no bevel, so the area the children fill
  // is exactly 0..200 by 0..100, as the expected rectangles assume.
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TForm F(nullptr);
    TPanel P(&F);
    P.SetBevelOuter(bvNone);
    P.SetBounds(0, 0, 200, 100);
    P.SetParent(&F);
    std::vector<TPanel*> Kids;
    // With alignment suspended, every child joins a single pass that starts from its initial
    // bounds. The order-by-Top cases need this, since an earlier pass would already have moved the
    // first child to the edge.
    P.DisableAlign();
    for (const TChild& K : C.Children) {
      // Each child is owned by the form and parented to the panel, so it is freed with the form at
      // the end of the iteration.
      auto* Kid = new TPanel(&F);
      Kid->SetBoundsRect(K.Bounds);
      Kid->SetVisible(K.Visible);
      // The align mode is set after the bounds and visibility, so the starting rectangle is the
      // one the table lists.
      Kid->SetAlign(K.Align);
      Kid->SetParent(&P);
      Kids.push_back(Kid);
    }
    P.EnableAlign();
    // The streamed index names the failing child in the table.
    for (size_t I = 0; I < Kids.size(); ++I) EXPECT_EQ(Kids[I]->BoundsRect(), C.Children[I].Expected) << I;
  }
}

TEST(GuiAlign, FollowsResizeVisibilityAndNesting) {
  TForm F(nullptr);
  F.SetBounds(0, 0, 300, 200);
  auto* Left = new TPanel(&F);
  Left->SetParent(&F);
  Left->SetWidth(100);
  Left->SetAlign(alLeft);
  auto* Client = new TPanel(&F);
  Client->SetBevelOuter(bvNone);
  Client->SetParent(&F);
  Client->SetAlign(alClient);
  auto* Inner = new TPanel(&F);
  Inner->SetParent(Client);
  Inner->SetHeight(30);
  Inner->SetAlign(alBottom);
  // Client fills what the 100-wide Left panel leaves. Its height is the form's client height, not
  // the 200 of the outer bounds. Inner sits at the bottom of Client, 200 wide, because Client has
  // no bevel.
  EXPECT_EQ(Client->BoundsRect(), Rect(100, 0, 300, F.ClientHeight()));
  EXPECT_EQ(Inner->BoundsRect(), Rect(0, F.ClientHeight() - 30, 200, F.ClientHeight()));

  // Widening the form to 400 gives Client 400 - 100 = 300, and the nested Inner follows to 300.
  // Re-alignment therefore reaches the children of aligned children.
  F.SetBounds(0, 0, 400, 250);
  EXPECT_EQ(Client->Width(), 300);
  EXPECT_EQ(Inner->Width(), 300);
  EXPECT_EQ(Inner->Top(), Client->Height() - 30);

  // A hidden aligned control gives up its strip, so Client moves to the left edge. Showing it
  // again restores the 100-wide strip.
  Left->Hide();
  EXPECT_EQ(Client->BoundsRect().Left, 0);
  Left->Show();
  EXPECT_EQ(Client->BoundsRect().Left, 100);
  Left->SetWidth(150);  // an aligned control's own size change re-lays its siblings
  EXPECT_EQ(Client->BoundsRect().Left, 150);

  // Bevels and borders narrow the area the children fill.
  Client->SetBevelOuter(bvRaised);
  Client->SetBevelWidth(2);
  Client->SetBorderWidth(3);
  // The inset of 5 on each side is the bevel width 2 plus the border width 3. Inner's bottom
  // therefore sits 5 above Client's bottom, and it spans 5..Width-5.
  EXPECT_EQ(Inner->BoundsRect(), Rect(5, Client->Height() - 5 - 30, Client->Width() - 5, Client->Height() - 5));
}

// Records each child insertion and removal reported to this panel, by the child's name. Log must
// be set before any child is added, because the override dereferences it without a check.
struct TNotifyLog : TPanel {
  using TPanel::TPanel;
  std::vector<std::string>* Log = nullptr;
  void ControlListChange(TControl* C, bool Inserting) override {
    Log->push_back(std::string(Inserting ? "insert " : "remove ") + C->Name());
  }
};

// Counts how often the panel's visibility change is reported.
struct TVisibleLog : TPanel {
  using TPanel::TPanel;
  int Changes = 0;
  void VisibleChanged() override { ++Changes; }
};

TEST(GuiControls, Notifications) {
  TForm F(nullptr);
  std::vector<std::string> Log;
  auto* Host = new TNotifyLog(&F);
  Host->Log = &Log;
  Host->SetParent(&F);
  auto* Kid = new TVisibleLog(&F);
  Kid->SetName("Kid");
  Kid->SetParent(Host);
  // The second Hide on an already hidden control must not report a change. That is why two Hides
  // and one Show give exactly two changes.
  Kid->Hide();
  Kid->Hide();
  Kid->Show();
  // Detaching gives the "remove" entry. The name was set before the first SetParent, so both
  // entries carry it.
  Kid->SetParent(nullptr);
  EXPECT_EQ(Log, (std::vector<std::string>{"insert Kid", "remove Kid"}));
  EXPECT_EQ(Kid->Changes, 2);
  delete Kid;
}

TEST(GuiControls, OwnershipAndDestruction) {
  // A form frees what it owns and every child control, also children that
  // another component owns, and menus attached to it go first without harm.
  auto* Other = new TComponent(nullptr);
  auto* F = new TForm(nullptr);
  auto* P = new TPanel(F);
  P->SetParent(F);
  auto* E = new TEdit(F);
  E->SetParent(P);
  // Foreign is owned by Other but is a child of P. Destroying the form must also destroy it and
  // take it out of Other's list, which is why the count drops from 1 to 0.
  auto* Foreign = new TLabel(Other);
  Foreign->SetParent(P);
  auto* M = new TMainMenu(F);
  M->Items()->Add(NewItem(F, "&File"));
  F->SetMenu(M);
  EXPECT_EQ(Other->ComponentCount(), 1);
  delete F;
  EXPECT_EQ(Other->ComponentCount(), 0);
  delete Other;

  // Deleting a menu leaves the form without one.
  TForm G(nullptr);
  auto* M2 = new TMainMenu(&G);
  G.SetMenu(M2);
  delete M2;
  EXPECT_EQ(G.Menu(), nullptr);
}

// Writes from code fire events only where the class library does. OnClick and OnChange share the
// two counters across all the controls below.
TEST(GuiControls, ProgrammaticWritesFireAsTheClassLibrary) {
  TForm F(nullptr);
  int Clicks = 0, Changes = 0;
  auto Count = [&](TObject*) { ++Clicks; };
  auto CountChange = [&](TObject*) { ++Changes; };

  auto* L = new TListBox(&F);
  L->SetParent(&F);
  L->OnClick = Count;
  for (auto* S : {"b", "a", "c"}) L->Items()->Add(S);
  L->SetItemIndex(1);
  EXPECT_EQ(L->ItemIndex(), 1);
  // Indices out of range, whether above the count or negative, leave no selection (-1); they are
  // not clamped to the nearest item.
  L->SetItemIndex(7);
  EXPECT_EQ(L->ItemIndex(), -1);
  L->SetItemIndex(-5);
  EXPECT_EQ(L->ItemIndex(), -1);
  L->SetSorted(true);
  EXPECT_EQ(L->Items()->Strings(0), "a");
  // "B2" lands at index 2, between "b" and "c", so the sort ignores case. An ordinal byte order
  // would put "B2" before "a".
  L->Items()->Add("B2");
  EXPECT_EQ(L->Items()->Strings(2), "B2");
  EXPECT_EQ(Clicks, 0);

  auto* Cb = new TComboBox(&F);
  Cb->SetParent(&F);
  Cb->SetStyle(csDropDownList);
  Cb->OnChange = CountChange;
  Cb->OnClick = Count;
  Cb->Items()->Add("one");
  Cb->Items()->Add("two");
  // A new combo box selects nothing, even after items are added.
  EXPECT_EQ(Cb->ItemIndex(), -1);
  Cb->SetItemIndex(1);
  EXPECT_EQ(Cb->Text(), "two");
  Cb->SetItemIndex(2);
  EXPECT_EQ(Cb->ItemIndex(), -1);
  // Neither index writes nor the text they produce fire OnChange or OnClick on the combo box.
  EXPECT_EQ(Changes + Clicks, 0);

  auto* Ed = new TEdit(&F);
  Ed->SetParent(&F);
  Ed->OnChange = CountChange;
  Ed->SetText("x");
  // Writing the same text again is not a change, so only the first write counts.
  Ed->SetText("x");
  EXPECT_EQ(Changes, 1);

  auto* Chk = new TCheckBox(&F);
  Chk->SetParent(&F);
  Chk->OnClick = Count;
  // Only real changes of Checked fire OnClick: true, then true again, then false gives 2 clicks.
  Chk->SetChecked(true);
  Chk->SetChecked(true);
  Chk->SetChecked(false);
  EXPECT_EQ(Clicks, 2);
  // A user's click toggles through the control's rules (grayed when allowed).
  Chk->SetAllowGrayed(true);
  static_cast<QAbstractButton*>(Chk->Widget())->click();
  EXPECT_EQ(Chk->State(), cbGrayed);
  static_cast<QAbstractButton*>(Chk->Widget())->click();
  EXPECT_EQ(Chk->State(), cbChecked);
  EXPECT_EQ(Clicks, 4);

  Clicks = 0;
  auto* R1 = new TRadioButton(&F);
  auto* R2 = new TRadioButton(&F);
  // Other is created between the buttons, but R3 is parented to it. The radio group therefore
  // follows the parent, not the order of creation.
  auto* Other = new TPanel(&F);
  auto* R3 = new TRadioButton(&F);
  for (auto* R : {R1, R2}) R->SetParent(&F);
  Other->SetParent(&F);
  R3->SetParent(Other);
  for (auto* R : {R1, R2, R3}) R->OnClick = Count;
  // Three checks give three clicks. R1 being unchecked by R2, and R2 being unchecked from code,
  // fire nothing, so the count stays 3.
  R1->SetChecked(true);
  R3->SetChecked(true);
  R2->SetChecked(true);
  EXPECT_FALSE(R1->Checked());
  EXPECT_TRUE(R3->Checked());  // another parent, another group
  R2->SetChecked(false);
  EXPECT_EQ(Clicks, 3);
}

TEST(GuiControls, DeletingTheSelectedItemSelectsNothing) {
  TForm F(nullptr);
  auto* L = new TListBox(&F);
  L->SetParent(&F);
  auto* Cb = new TComboBox(&F);
  Cb->SetParent(&F);
  auto* List = new TComboBox(&F);
  List->SetParent(&F);
  List->SetStyle(csDropDownList);
  for (TStrings* S : {L->Items(), Cb->Items(), List->Items()})
    for (auto* Item : {"a", "b", "c", "d"}) S->Add(Item);
  L->SetItemIndex(2);
  Cb->SetItemIndex(2);
  List->SetItemIndex(2);
  // An item before the selection moves it with its item.
  L->Items()->Delete(0);
  Cb->Items()->Delete(0);
  List->Items()->Delete(0);
  EXPECT_EQ(L->ItemIndex(), 1);
  EXPECT_EQ(Cb->ItemIndex(), 1);
  EXPECT_EQ(List->ItemIndex(), 1);
  // Deleting the selected item clears the selection. The editable combo keeps "c" as its text,
  // while the drop-down list shows an empty text.
  L->Items()->Delete(1);
  Cb->Items()->Delete(1);
  List->Items()->Delete(1);
  EXPECT_EQ(L->ItemIndex(), -1);
  EXPECT_EQ(Cb->ItemIndex(), -1);
  EXPECT_EQ(Cb->Text(), "c");
  EXPECT_EQ(List->ItemIndex(), -1);
  EXPECT_EQ(List->Text(), "");
  EXPECT_EQ(L->Items()->Count(), 2);
}

TEST(GuiControls, LinesAddedDuringAnUpdateReachTheListInOrder) {
  TForm F(nullptr);
  auto* L = new TListBox(&F);
  L->SetParent(&F);
  // The Qt list widget is read directly, so the rows on screen can be compared with the lines the
  // control reports.
  auto* W = static_cast<QListWidget*>(L->Widget());
  auto Shown = [&] {
    std::vector<std::string> Rows;
    for (int I = 0; I < W->count(); ++I) Rows.push_back(W->item(I)->text().toStdString());
    return Rows;
  };
  auto Lines = [&] {
    std::vector<std::string> Rows;
    for (int I = 0; I < L->Items()->Count(); ++I) Rows.push_back(L->Items()->Strings(I));
    return Rows;
  };
  TObject Tag;
  TStrings* S = L->Items();
  S->Add("first");
  S->BeginUpdate();
  // Updates nest. The lines must be visible to operations inside the update, and both EndUpdate
  // calls must pass before the final check.
  S->BeginUpdate();
  S->Add("a");
  S->AddObject("b", &Tag);
  S->Add("c");
  // Every operation that needs the rows sees the lines added so far.
  L->SetItemIndex(3);
  EXPECT_EQ(L->ItemIndex(), 3);
  S->Add("d");
  S->Insert(1, "x");
  S->Add("e");
  // Tracing the updates: first, x, a, b, c, d, e. Put(6) replaces "e" with "E", then "f" is added,
  // "first" is deleted and "g" is added, leaving 8 lines.
  S->Put(6, "E");
  S->Add("f");
  S->Delete(0);
  S->Add("g");
  S->EndUpdate();
  EXPECT_EQ(S->Count(), 8);
  S->EndUpdate();
  const std::vector<std::string> Want = {"x", "a", "b", "c", "d", "E", "f", "g"};
  EXPECT_EQ(Lines(), Want);
  EXPECT_EQ(Shown(), Want);
  // The object attached to "b" stays with it at its new index 2.
  EXPECT_EQ(S->Objects(2), &Tag);
  EXPECT_EQ(L->ItemIndex(), 3);
  EXPECT_EQ(L->Items()->Strings(L->ItemIndex()), "c");

  // A clear drops the lines still waiting; a sorted box sorts them.
  S->BeginUpdate();
  S->Add("z");
  // Clear inside an update also drops the line "z" that was still waiting, so only "k" reaches the
  // list.
  S->Clear();
  S->Add("k");
  S->EndUpdate();
  EXPECT_EQ(Shown(), std::vector<std::string>{"k"});
  L->SetSorted(true);
  S->BeginUpdate();
  // Lines added in one batch to a sorted box are merged in order with the existing "k".
  for (auto* T : {"m", "b", "y", "a"}) S->Add(T);
  S->EndUpdate();
  const std::vector<std::string> Sorted = {"a", "b", "k", "m", "y"};
  EXPECT_EQ(Lines(), Sorted);
  EXPECT_EQ(Shown(), Sorted);
}

TEST(GuiControls, MaxLengthLimitsTypingOnly) {
  TForm F(nullptr);
  auto* Ed = new TEdit(&F);
  Ed->SetParent(&F);
  auto* Cb = new TComboBox(&F);
  Cb->SetParent(&F);
  for (TWinControl* C : std::initializer_list<TWinControl*>{Ed, Cb}) {
    SCOPED_TRACE(C == Ed ? "edit" : "combo");
    auto Text = [&] { return C == Ed ? Ed->Text() : Cb->Text(); };
    // For the combo box, typed keys go to its embedded line edit, which is where Qt edits a
    // combo's text.
    QWidget* Target = C == Ed ? Ed->Widget() : static_cast<QComboBox*>(Cb->Widget())->lineEdit();
    // A key press alone is enough for the edit to insert or delete text.
    auto Type = [&](int Key, const QString& S) {
      QKeyEvent Down(QEvent::KeyPress, Key, Qt::NoModifier, S);
      QApplication::sendEvent(Target, &Down);
    };
    // Text written from code is kept whole, even when it is longer than MaxLength.
    if (C == Ed) Ed->SetMaxLength(3), Ed->SetText("abcdef");
    else Cb->SetMaxLength(3), Cb->SetText("abcdef");
    EXPECT_EQ(Text(), "abcdef");
    // Typing into text already over the limit is refused, but Backspace still shortens it.
    Type(Qt::Key_X, "x");
    EXPECT_EQ(Text(), "abcdef");
    Type(Qt::Key_Backspace, "");
    EXPECT_EQ(Text(), "abcde");
    if (C == Ed) Ed->SetText("");
    else Cb->SetText("");
    // Typing four digits into empty text keeps three, so the fourth key is dropped at the limit of
    // 3.
    for (const char* K : {"1", "2", "3", "4"}) Type(Qt::Key_1, K);
    EXPECT_EQ(Text(), "123");
    // MaxLength 0 removes the limit, so the fourth digit is accepted.
    if (C == Ed) Ed->SetMaxLength(0);
    else Cb->SetMaxLength(0);
    Type(Qt::Key_4, "4");
    EXPECT_EQ(Text(), "1234");
  }
}

TEST(GuiControls, FocusEnterExitAndKeyPreview) {
  TForm F(nullptr);
  F.SetBounds(10, 10, 300, 200);
  std::vector<std::string> Log;
  auto* P1 = new TPanel(&F);
  P1->SetName("P1");
  P1->SetParent(&F);
  auto* P2 = new TPanel(&F);
  P2->SetName("P2");
  P2->SetParent(&F);
  auto* E1 = new TEdit(&F);
  E1->SetName("E1");
  E1->SetParent(P1);
  auto* E2 = new TEdit(&F);
  E2->SetName("E2");
  E2->SetParent(P1);
  auto* E3 = new TEdit(&F);
  E3->SetName("E3");
  E3->SetParent(P2);
  for (TWinControl* C : std::initializer_list<TWinControl*>{P1, P2, E1, E2, E3}) {
    C->OnEnter = [&Log, C](TObject*) { Log.push_back("enter " + C->Name()); };
    C->OnExit = [&Log, C](TObject*) { Log.push_back("exit " + C->Name()); };
  }
  F.SetActiveControl(E1);
  F.Show();
  Log.clear();
  // E2 shares panel P1 with E1, so only the two edits are told. Moving to E3 exits from the inside
  // out up to the common parent, then enters from the outside in. Focusing E3 a second time logs
  // nothing.
  E2->SetFocus();
  E3->SetFocus();
  E3->SetFocus();
  EXPECT_EQ(Log, (std::vector<std::string>{"exit E1", "enter E2", "exit E2", "exit P1", "enter P2", "enter E3"}));
  EXPECT_EQ(F.ActiveControl(), E3);

  // Keys: the form first with KeyPreview; a zeroed key goes no further.
  Log.clear();
  F.OnKeyDown = [&](TObject*, Word& Key, TShiftState) {
    Log.push_back("form " + std::to_string(Key));
    if (Key == VK_F2) Key = 0;
  };
  E3->OnKeyDown = [&](TObject*, Word& Key, TShiftState Shift) {
    Log.push_back("edit " + std::to_string(Key) + (Shift & ssCtrl ? " ctrl" : ""));
  };
  // Qt keys reach handlers as virtual-key codes: Down is 40 and F2 is 113. Without KeyPreview only
  // the edit sees Down. With it, the form sees each key first, and F2, zeroed by the form, never
  // reaches the edit.
  SendKey(E3, Qt::Key_Down);
  F.SetKeyPreview(true);
  SendKey(E3, Qt::Key_Down, Qt::ControlModifier);
  SendKey(E3, Qt::Key_F2);
  EXPECT_EQ(Log, (std::vector<std::string>{"edit 40", "form 40", "edit 40 ctrl", "form 113"}));

  // An OnExit handler that keeps the focus (a range check) wins.
  E3->OnExit = [&](TObject*) { E3->SetFocus(); };
  E1->SetFocus();
  EXPECT_EQ(F.ActiveControl(), E3);
  EXPECT_TRUE(E3->Focused());
  F.Hide();
}

// Each key reaches the class library's routing once, from the control Qt
// gave it to first: a new key at the address of the last one is not taken
// for it, and a key Qt passes on to the parents after a nested loop is not
// routed again.
TEST(GuiControls, EachKeyIsRoutedOnceFromItsFirstReceiver) {
  TForm F(nullptr);
  F.SetBounds(10, 10, 300, 200);
  auto* P = new TPanel(&F);
  P->SetParent(&F);
  auto* E = new TEdit(&F);
  E->SetParent(P);
  auto* Other = new TEdit(&F);
  Other->SetParent(&F);
  F.SetActiveControl(E);
  F.Show();
  std::vector<std::string> Log;
  for (TWinControl* C : std::initializer_list<TWinControl*>{P, E, Other})
    C->OnKeyDown = [&Log, C, E, P](TObject*, Word& Key, TShiftState) {
      Log.push_back(std::string(C == E ? "edit " : C == P ? "panel " : "other ") + std::to_string(Key));
    };

  // The same stack slot holds both events in turn.
  auto Press = [](TControl* C, int QtKey) {
    QKeyEvent Down(QEvent::KeyPress, QtKey, Qt::NoModifier);
    QApplication::sendEvent(C->Widget(), &Down);
  };
  Press(E, Qt::Key_F5);
  // Both F6 presses at the panel are routed, although the second event sits where the first one
  // was. F5 went to the edit and gives 116.
  Press(P, Qt::Key_F6);
  Press(P, Qt::Key_F6);
  EXPECT_EQ(Log, (std::vector<std::string>{"edit 116", "panel 117", "panel 117"}));

  // The form's preview runs a nested loop that routes another key; the
  // edit does not take F7, and Qt passes it on to the panel and the form.
  Log.clear();
  F.SetKeyPreview(true);
  int Nested = 0;
  F.OnKeyDown = [&](TObject*, Word& Key, TShiftState) {
    Log.push_back("form " + std::to_string(Key));
    // Nested limits the posting to the first F7. The F8 posted to Other is handled inside
    // processEvents, through the form's preview and then Other's handler, before the edit's
    // handler runs for F7. The panel never logs F7, and the form logs it once.
    if (Key == VK_F7 && Nested++ == 0) {
      QCoreApplication::postEvent(Other->Widget(), new QKeyEvent(QEvent::KeyPress, Qt::Key_F8, Qt::NoModifier));
      QCoreApplication::processEvents();
    }
  };
  Press(E, Qt::Key_F7);
  EXPECT_EQ(Log, (std::vector<std::string>{"form 118", "form 119", "other 119", "edit 118"}));
  F.Hide();
}

// An OnExit that refuses the exit: while it runs the old control is still the
// focused one; the change is abandoned (the new control gets no OnEnter and
// no OnExit), and nothing runs twice, whether the change came from code or
// from the window system (a click).
TEST(GuiControls, RefusedExitAbandonsTheFocusChange) {
  TForm F(nullptr);
  std::vector<std::string> Log;
  auto* E1 = new TEdit(&F);
  E1->SetName("E1");
  E1->SetParent(&F);
  auto* E2 = new TEdit(&F);
  E2->SetName("E2");
  E2->SetParent(&F);
  E2->SetTop(30);
  bool Refuse = true;
  E1->OnExit = [&](TObject*) {
    // The entry records which control is active and whether E1 is focused at the moment OnExit
    // runs.
    Log.push_back(std::string("exit E1 active ") + F.ActiveControl()->Name() + (E1->Focused() ? " focused" : ""));
    if (Refuse) E1->SetFocus();
  };
  E1->OnEnter = [&](TObject*) { Log.push_back("enter E1"); };
  E2->OnEnter = [&](TObject*) { Log.push_back("enter E2"); };
  E2->OnExit = [&](TObject*) { Log.push_back("exit E2"); };
  F.SetActiveControl(E1);
  F.Show();
  Log.clear();
  // A focus change from code that OnExit refuses logs only the exit: E2 gets no OnEnter or OnExit,
  // and E1 stays active.
  E2->SetFocus();
  EXPECT_EQ(Log, (std::vector<std::string>{"exit E1 active E1 focused"}));
  EXPECT_EQ(F.ActiveControl(), E1);
  Log.clear();
  // As a click does it: the window system's focus moves first.
  E2->Widget()->setFocus(Qt::MouseFocusReason);
  QApplication::processEvents();
  EXPECT_EQ(Log, (std::vector<std::string>{"exit E1 active E1 focused"}));
  EXPECT_EQ(F.ActiveControl(), E1);
  Log.clear();
  Refuse = false;
  // Once the exit is allowed, the change completes with a single exit and a single enter.
  E2->SetFocus();
  EXPECT_EQ(Log, (std::vector<std::string>{"exit E1 active E1 focused", "enter E2"}));
  EXPECT_EQ(F.ActiveControl(), E2);
  F.Hide();
}

// Hiding the control that holds the focus, or a panel around it, passes the
// focus on: to the next control that can take it, else to the form. A key
// the window system still sends to the hidden control reaches the form
// (once) and never the control.
TEST(GuiControls, HidingTheFocusedControlPassesTheFocusOn) {
  TForm F(nullptr);
  F.SetBounds(10, 10, 300, 200);
  std::vector<std::string> Log;
  auto* P = new TPanel(&F);
  P->SetName("P");
  P->SetParent(&F);
  auto* E1 = new TEdit(&F);
  E1->SetName("E1");
  E1->SetParent(P);
  auto* E2 = new TEdit(&F);
  E2->SetName("E2");
  E2->SetParent(&F);
  E2->SetTop(150);
  for (TWinControl* C : std::initializer_list<TWinControl*>{P, E1, E2}) {
    C->OnEnter = [&Log, C](TObject*) { Log.push_back("enter " + C->Name()); };
    C->OnExit = [&Log, C](TObject*) { Log.push_back("exit " + C->Name()); };
    C->OnKeyDown = [&Log, C](TObject*, Word& Key, TShiftState) {
      Log.push_back(C->Name() + " key " + std::to_string(Key));
    };
  }
  F.OnKeyDown = [&](TObject*, Word& Key, TShiftState) { Log.push_back("form key " + std::to_string(Key)); };
  F.SetActiveControl(E1);
  F.Show();
  Log.clear();

  // Hiding the panel around the focused edit exits E1 and then P, and hands the focus to E2, the
  // next control that can take it.
  P->Hide();
  EXPECT_EQ(F.ActiveControl(), E2);
  EXPECT_EQ(Log, (std::vector<std::string>{"exit E1", "exit P", "enter E2"}));
  Log.clear();
  // No control is left to take it: the form holds the focus itself.
  E2->Hide();
  EXPECT_EQ(F.ActiveControl(), nullptr);
  EXPECT_FALSE(E2->Focused());
  EXPECT_EQ(Log, (std::vector<std::string>{"exit E2"}));
  Log.clear();
  // Keys Qt still delivers to hidden widgets reach the form's handler once each, with codes 40 and
  // 65, and never the control's handler. E2's text stays empty, so the "a" is not inserted.
  for (TWinControl* Hidden : std::initializer_list<TWinControl*>{E1, E2}) {
    SendKey(Hidden, Qt::Key_Down);
    SendKey(Hidden, Qt::Key_A, Qt::NoModifier, "a");
  }
  EXPECT_EQ(Log, (std::vector<std::string>{"form key 40", "form key 65", "form key 40", "form key 65"}));
  EXPECT_EQ(static_cast<QLineEdit*>(E2->Widget())->text(), "");
  // A disabled control takes no keys either.
  E2->Show();
  E2->SetFocus();
  // A disabled control that held the focus passes its keys to the form only.
  E2->SetEnabled(false);
  Log.clear();
  SendKey(E2, Qt::Key_Down);
  EXPECT_EQ(Log, (std::vector<std::string>{"form key 40"}));
  F.Hide();
}

TEST(GuiControls, LabelMnemonicFocusesItsControl) {
  // The marker '&' matches the following letter without regard to case. The pair "&&" is a literal
  // ampersand and marks nothing, so only "&Blue" gives an accelerator, 'B'.
  EXPECT_TRUE(IsAccel('n', "&Name:"));
  EXPECT_FALSE(IsAccel('a', "&Name:"));
  EXPECT_FALSE(IsAccel('b', "R&&B"));
  EXPECT_TRUE(IsAccel('B', "R&&B &Blue"));
  TForm F(nullptr);
  auto* E1 = new TEdit(&F);
  E1->SetParent(&F);
  auto* E2 = new TEdit(&F);
  E2->SetParent(&F);
  auto* L = new TLabel(&F);
  L->SetParent(&F);
  L->SetCaption("&Name:");
  L->SetFocusControl(E2);
  F.SetActiveControl(E1);
  F.Show();
  // Alt+N, pressed while E1 has the focus, moves the focus to the label's FocusControl.
  SendKey(E1, Qt::Key_N, Qt::AltModifier);
  EXPECT_EQ(F.ActiveControl(), E2);
  F.Hide();
}

TEST(GuiControls, DialogKeysPressDefaultAndCancelButtons) {
  TForm F(nullptr);
  auto* E = new TEdit(&F);
  E->SetParent(&F);
  auto* Ok = new TButton(&F);
  Ok->SetParent(&F);
  Ok->SetDefault(true);
  Ok->SetModalResult(mrOk);
  auto* Cancel = new TButton(&F);
  Cancel->SetParent(&F);
  Cancel->SetCancel(true);
  Cancel->SetModalResult(mrCancel);
  F.SetActiveControl(E);
  F.Show();
  // Return in the edit presses the Default button and Escape presses the Cancel button. Each one
  // sets the form's ModalResult from the button, even though the form was shown without ShowModal.
  SendKey(E, Qt::Key_Return);
  EXPECT_EQ(F.ModalResult(), mrOk);
  SendKey(E, Qt::Key_Escape);
  EXPECT_EQ(F.ModalResult(), mrCancel);
  // A focused button that is not the default takes Return for itself.
  auto* Other = new TButton(&F);
  Other->SetParent(&F);
  Other->SetModalResult(mrRetry);
  // Once a button that is not the default has the focus, Return presses that button, which gives
  // mrRetry.
  F.SetActiveControl(Other);
  SendKey(Other, Qt::Key_Return);
  EXPECT_EQ(F.ModalResult(), mrRetry);
  F.Hide();
}

TEST(GuiControls, ExceptionsFromHandlersReachTheApplication) {
  std::vector<std::string> Seen;
  // The application object is global, so its handler is saved and restored around the checks.
  auto Saved = Application->OnException;
  Application->OnException = [&](TObject*, const std::exception& E) { Seen.push_back(E.what()); };
  {
    TForm F(nullptr);
    auto* B = new TButton(&F);
    B->SetParent(&F);
    B->OnClick = [](TObject*) { throw EConvertError("bad number"); };
    static_cast<QPushButton*>(B->Widget())->click();
    auto* A = new TButton(&F);
    A->SetParent(&F);
    // Abort raises a silent exception, so it is not passed to OnException. Only the converted
    // error's message is recorded.
    A->OnClick = [](TObject*) { Abort(); };
    static_cast<QPushButton*>(A->Widget())->click();
  }
  Application->OnException = Saved;
  EXPECT_EQ(Seen, (std::vector<std::string>{"bad number"}));

  // Without OnException the message is shown, with a closing full stop.
  std::string Shown;
  auto SavedShow = Application->ShowExceptionMessage;
  Application->ShowExceptionMessage = [&](const std::string& M) { Shown = M; };
  // The message is shown with a closing full stop added: "Disk full" becomes "Disk full.".
  Application->HandleException(nullptr, Exception("Disk full"));
  Application->ShowExceptionMessage = SavedShow;
  EXPECT_EQ(Shown, "Disk full.");
}

TEST(GuiForms, ShowModalEndsWithModalResult) {
  TForm F(nullptr);
  auto* B = new TButton(&F);
  B->SetParent(&F);
  B->SetModalResult(mrYes);
  int Queries = 0, Shows = 0;
  F.OnShow = [&](TObject*) { ++Shows; };
  // The first query refuses the close and the second allows it, so the first timer's click leaves
  // the modal loop running.
  F.OnCloseQuery = [&](TObject*, bool& CanClose) { CanClose = ++Queries > 1; };
  // The first close is refused; the loop goes on until the second.
  QTimer::singleShot(0, [&] { static_cast<QPushButton*>(B->Widget())->click(); });
  QTimer::singleShot(20, [&] { static_cast<QPushButton*>(B->Widget())->click(); });
  EXPECT_EQ(F.ShowModal(), mrYes);
  EXPECT_EQ(Queries, 2);
  // The form is shown once and hidden again when the modal loop ends.
  EXPECT_EQ(Shows, 1);
  EXPECT_FALSE(F.Visible());
  // Close on a modal form answers mrCancel.
  QTimer::singleShot(0, [&] { F.Close(); });
  EXPECT_EQ(F.ShowModal(), mrCancel);
}

// OnCreate compares the static reference with this. It is true only if CreateForm assigns the
// caller's variable before OnCreate runs.
struct TFirstForm : TForm {
  explicit TFirstForm(TComponent* AOwner) : TForm(AOwner) {
    OnCreate = [this](TObject*) { SeenSelf = Self == this; };
  }
  // The variable is static so that the handler can read the same variable that CreateForm writes
  // through A.
  static inline TFirstForm* Self = nullptr;
  bool SeenSelf = false;
};

TEST(GuiForms, CreateFormOrderAndMainForm) {
  ASSERT_EQ(Application->MainForm(), nullptr);
  // A is a reference to the static, so CreateForm fills TFirstForm::Self itself.
  TFirstForm*& A = TFirstForm::Self;
  Application->CreateForm(A);
  TForm* B = nullptr;
  Application->CreateForm(B);
  EXPECT_TRUE(A->SeenSelf);  // OnCreate runs with the reference already set
  // The first form created becomes the main form, and the application owns both forms.
  EXPECT_EQ(Application->MainForm(), A);
  EXPECT_EQ(Application->ComponentCount(), 2);
  delete A;
  // Deleting the main form clears the application's reference to it.
  EXPECT_EQ(Application->MainForm(), nullptr);
  delete B;
  // The static is reset, so a later use starts from nullptr again.
  A = nullptr;
}

TEST(GuiForms, CaFreeReleasesTheFormAtTheEventLoop) {
  auto* F = new TForm(nullptr);
  bool Destroyed = false;
  F->OnDestroy = [&](TObject*) { Destroyed = true; };
  // caFree makes Close schedule the form's destruction instead of deleting it at once.
  F->OnClose = [](TObject*, TCloseAction& A) { A = caFree; };
  F->Show();
  F->Close();
  EXPECT_FALSE(Destroyed);  // still whole while the closing handler runs
  // An empty timer gives HandleMessage something to process. The form is freed when that loop
  // iteration runs.
  QTimer::singleShot(0, [] {});
  Application->HandleMessage();
  EXPECT_TRUE(Destroyed);
}

// A handler that runs ProcessMessages finds its form whole afterwards even
// when a nested handler released it; the form goes at the outer loop.
TEST(GuiForms, ReleasedFormOutlivesNestedProcessMessages) {
  auto* F = new TForm(nullptr);
  bool Destroyed = false, WholeAfterNested = false;
  F->OnDestroy = [&](TObject*) { Destroyed = true; };
  F->OnClose = [](TObject*, TCloseAction& A) { A = caFree; };
  auto* B = new TButton(F);
  B->SetParent(F);
  B->OnClick = [&](TObject*) {
    // Close is posted, so it runs inside one of the nested ProcessMessages calls below, while
    // OnClick is still on the stack.
    QTimer::singleShot(0, [F] { F->Close(); });
    for (int I = 0; I < 3; ++I) {
      QTimer::singleShot(0, [] {});
      Application->ProcessMessages();
    }
    // The form is still whole here, because a release requested inside a nested loop waits for the
    // outermost loop.
    WholeAfterNested = !Destroyed;
  };
  F->Show();
  QPoint P = B->Widget()->mapToGlobal(QPoint(5, 5));
  // The click is sent as raw mouse press and release events, so OnClick runs from inside Qt's
  // event dispatch, as a real click would.
  for (QEvent::Type T : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent E(T, QPointF(5, 5), QPointF(P), Qt::LeftButton,
                  T == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(B->Widget(), &E);
  }
  EXPECT_TRUE(WholeAfterNested);
  // Back in the outer loop, HandleMessage carries out the postponed release.
  QTimer::singleShot(0, [] {});
  Application->HandleMessage();
  EXPECT_TRUE(Destroyed);
}

TEST(GuiForms, CloseActions) {
  TForm F(nullptr);
  F.Show();
  TCloseAction Next = caNone;
  F.OnClose = [&](TObject*, TCloseAction& A) {
    // The action passed to OnClose is caHide each time. Setting caNone keeps the form visible, and
    // setting caHide hides it.
    EXPECT_EQ(A, caHide);
    A = Next;
  };
  F.Close();
  EXPECT_TRUE(F.Visible());
  Next = caHide;
  F.Close();
  EXPECT_FALSE(F.Visible());
}

TEST(GuiMenus, ShortCutsFollowTheClassLibrary) {
  struct TCase {
    TShortCut Value;
    const char* Text;
  };
  // The text puts Shift before Ctrl and spells VK_DELETE as "Del". Each pair must convert both
  // ways.
  for (TCase C : {TCase{ShortCut('S', ssCtrl), "Ctrl+S"}, TCase{ShortCut(VK_F1, 0), "F1"},
                  TCase{ShortCut(VK_F1, ssCtrl), "Ctrl+F1"}, TCase{ShortCut(VK_DELETE, ssShift | ssCtrl), "Shift+Ctrl+Del"}}) {
    EXPECT_EQ(ShortCutToText(C.Value), C.Text);
    EXPECT_EQ(TextToShortCut(C.Text), C.Value);
  }
  // Parsing ignores case, and an unknown key name gives 0.
  EXPECT_EQ(TextToShortCut("ctrl+s"), ShortCut('S', ssCtrl));
  EXPECT_EQ(TextToShortCut("Ctrl+Nothing"), 0);

  // The main menu's shortcuts work while it is attached; the pop-up menu's
  // always (Ctrl+F1 brings a hidden main menu back).
  TForm F(nullptr);
  auto* Main = new TMainMenu(&F);
  auto* Popup = new TPopupMenu(&F);
  auto* File = NewItem(&F, "&File");
  Main->Items()->Add(File);
  int Slides = 0;
  auto* Slide = NewItem(&F, "&Slide Show", ShortCut('S', ssCtrl), [&](TObject*) { ++Slides; });
  File->Add(Slide);
  auto* ShowMain = NewItem(&F, "Show Main Menu", ShortCut(VK_F1, ssCtrl), [&](TObject*) {
    // The pop-up item toggles between detaching the main menu and attaching it again.
    F.SetMenu(F.Menu() ? nullptr : Main);
  });
  Popup->Items()->Add(ShowMain);
  F.SetPopupMenu(Popup);
  auto* E = new TEdit(&F);
  E->SetParent(&F);
  F.SetMenu(Main);
  F.Show();
  // Ctrl+S runs the item while the main menu is attached. After Ctrl+F1 detaches the menu, it runs
  // nothing. The pop-up's Ctrl+F1 still works and attaches the menu again.
  SendKey(E, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(Slides, 1);
  SendKey(E, Qt::Key_F1, Qt::ControlModifier);
  EXPECT_EQ(F.Menu(), nullptr);
  SendKey(E, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(Slides, 1);
  SendKey(E, Qt::Key_F1, Qt::ControlModifier);
  EXPECT_EQ(F.Menu(), Main);
  // Disabled items do not run; Checked writes fire nothing.
  Slide->SetEnabled(false);
  SendKey(E, Qt::Key_S, Qt::ControlModifier);
  Slide->SetChecked(true);
  EXPECT_EQ(Slides, 1);
  // Repeated key presses (auto-repeat) each run the item.
  Slide->SetEnabled(true);
  // The two presses have no release between them, as with auto-repeat, and each one runs the item,
  // taking Slides from 1 to 3.
  for (int I = 0; I < 2; ++I) {
    QKeyEvent K(QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier);
    QApplication::sendEvent(E->Widget(), &K);
  }
  EXPECT_EQ(Slides, 3);
  F.Hide();
}

TEST(GuiMenus, RadioItemsAndPopupService) {
  TForm F(nullptr);
  TPopupMenu Menu(&F);
  std::vector<TMenuItem*> Items;
  for (const char* C : {"&Hours", "&Minutes", "&Days"}) {
    auto* I = NewItem(&F, C);
    I->SetRadioItem(true);
    // Hours and Minutes share group 1 and Days has group 2. Checking Minutes clears Hours but
    // leaves Days checked.
    I->SetGroupIndex(std::string(C) == "&Days" ? 2 : 1);
    Menu.Items()->Add(I);
    Items.push_back(I);
  }
  Items[0]->SetChecked(true);
  Items[2]->SetChecked(true);
  Items[1]->SetChecked(true);
  EXPECT_FALSE(Items[0]->Checked());
  EXPECT_TRUE(Items[2]->Checked());

  int Clicked = 0;
  Items[2]->OnClick = [&](TObject*) { ++Clicked; };
  auto Saved = TPopupMenu::PopupService();
  // PopupService decides which item the user picks. Here it returns Days, and Popup then runs that
  // item's OnClick once. The saved service is put back for later code.
  TPopupMenu::PopupService() = [&](TPopupMenu*, int, int) { return Items[2]; };
  Menu.Popup(10, 10);
  TPopupMenu::PopupService() = Saved;
  EXPECT_EQ(Clicked, 1);
}

TEST(GuiScreen, CursorIsOneValue) {
  // crHourGlass appears as an application override cursor with Qt's wait shape.
  Screen->SetCursor(crHourGlass);
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  Screen->SetCursor(crHandPoint);
  Screen->SetCursor(crHourGlass);
  // QApplication stacks override cursors. Three writes followed by crDefault leave no override at
  // all, so each write replaces the cursor rather than pushing a new one.
  Screen->SetCursor(crDefault);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(Screen->Cursor(), crDefault);

  TCursorImage Hand;
  Hand.HotX = 5;
  // Each mask is 32 rows of 4 bytes. An AND byte of 0xFF with XOR 0 leaves those pixels
  // transparent.
  Hand.AndMask.assign(32 * 4, 0xFF);
  Hand.XorMask.assign(32 * 4, 0x00);
  Hand.AndMask[0] = 0x0F;  // a few black pixels
  // The image is registered under id 5, which any control can then use through SetCursor.
  Screen->SetCursors(5, Hand);
  EXPECT_TRUE(Screen->HasCursor(5));
  TLabel L(nullptr);
  L.SetCursor(5);
  // The hot spot comes from HotX 5, and HotY keeps its default of 0.
  EXPECT_EQ(L.Widget()->cursor().hotSpot(), QPoint(5, 0));
  // Masks that are shorter than the image needs make SetCursors throw EInvalidOperation.
  Hand.AndMask.resize(3);
  EXPECT_THROW(Screen->SetCursors(6, Hand), EInvalidOperation);
}

}  // namespace

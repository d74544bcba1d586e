/*
 * Converts between key codes, packed shortcut values and their text, and builds menus on Qt
 * actions. Each TMenuItem owns a QAction tagged with its own address, so that a chosen action can
 * be traced back to its item; an item makes a QMenu for its children only when first asked for
 * one. A TMenu owns a root item whose FMenu points back at it, and structural changes climb to
 * that root and go to the menu's MenuChanged. A popup runs the root's QMenu modally; PopupRunning
 * stops the action's own handler from clicking, so the chosen item is clicked once, after the menu
 * closes.
 */
#include "platform/gui/Menus.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QPointer>

#include <algorithm>
#include <cctype>

#include "platform/gui/Forms.h"
#include "platform/gui/GuiPrivate.h"

// ---------------------------------------------------------------------------
// Shortcuts

TShortCut ShortCut(Word Key, TShiftState Shift) {
  // The key must fit the low byte, because the modifier flags share the value; any key above 255
  // gives 0, meaning no shortcut. 'S' with ssCtrl gives 'S' | scCtrl.
  if (Key & 0xFF00) return 0;
  TShortCut S = Key;
  if (Shift & ssShift) S |= scShift;
  if (Shift & ssCtrl) S |= scCtrl;
  if (Shift & ssAlt) S |= scAlt;
  return S;
}

// Only the three modifier flags come back; every other bit of Shift is cleared.
void ShortCutToKey(TShortCut Value, Word& Key, TShiftState& Shift) {
  Key = Value & 0xFF;
  Shift = 0;
  if (Value & scShift) Shift |= ssShift;
  if (Value & scCtrl) Shift |= ssCtrl;
  if (Value & scAlt) Shift |= ssAlt;
}

// Names for the keys that KeyName does not build from letters, digits or F1 to F12.
static const std::pair<Word, const char*> KeyNames[] = {
    {VK_BACK, "BkSp"}, {VK_TAB, "Tab"},    {VK_RETURN, "Enter"}, {VK_ESCAPE, "Esc"},   {VK_SPACE, "Space"},
    {VK_PRIOR, "PgUp"}, {VK_NEXT, "PgDn"}, {VK_END, "End"},      {VK_HOME, "Home"},    {VK_LEFT, "Left"},
    {VK_UP, "Up"},      {VK_RIGHT, "Right"}, {VK_DOWN, "Down"},  {VK_INSERT, "Ins"},   {VK_DELETE, "Del"},
};

static std::string KeyName(Word Key) {
  if ((Key >= 'A' && Key <= 'Z') || (Key >= '0' && Key <= '9')) return std::string(1, char(Key));
  // Counts from VK_F1, so VK_F1 + 4 gives "F5".
  if (Key >= VK_F1 && Key <= VK_F12) return "F" + std::to_string(Key - VK_F1 + 1);
  for (auto& K : KeyNames)
    if (K.first == Key) return K.second;
  return "";
}

// A key with no name gives empty text even when modifiers are set. Otherwise the modifiers come in
// the order Shift, Ctrl, Alt, so 'S' with Ctrl gives "Ctrl+S".
std::string ShortCutToText(TShortCut Value) {
  std::string Name = KeyName(Value & 0xFF);
  if (Name.empty()) return "";
  std::string S;
  if (Value & scShift) S += "Shift+";
  if (Value & scCtrl) S += "Ctrl+";
  if (Value & scAlt) S += "Alt+";
  return S + Name;
}

// The casts to unsigned char keep tolower defined for bytes above 127.
static bool StartsNoCase(const std::string& S, const std::string& Prefix) {
  if (S.size() < Prefix.size()) return false;
  for (size_t I = 0; I < Prefix.size(); ++I)
    if (std::tolower((unsigned char)S[I]) != std::tolower((unsigned char)Prefix[I])) return false;
  return true;
}

// Strips modifier prefixes in any order and case until none is left. "ctrl+shift+f5" loses Ctrl on
// the first pass and Shift on the second, leaving "f5", which matches the key named "F5". A bare
// "Ctrl+" or an unknown name gives 0.
TShortCut TextToShortCut(const std::string& Text) {
  std::string S = Text;
  TShortCut Shift = 0;
  for (bool Found = true; Found;) {
    Found = false;
    for (auto [Prefix, Bit] : {std::pair<const char*, TShortCut>{"Shift+", scShift}, {"Ctrl+", scCtrl},
                               {"Alt+", scAlt}})
      if (StartsNoCase(S, Prefix)) {
        Shift |= Bit;
        S = S.substr(std::string(Prefix).size());
        Found = true;
      }
  }
  if (S.empty()) return 0;
  // Compares the rest of the text against every key's name, ignoring case. The length check rules
  // out a name that only starts with it, such as "F1" within "F10".
  for (Word K = 1; K < 256; ++K) {
    std::string N = KeyName(K);
    if (!N.empty() && N.size() == S.size() && StartsNoCase(S, N)) return TShortCut(K | Shift);
  }
  return 0;
}

// ---------------------------------------------------------------------------
// TMenuItem

static const char* const ItemProperty = "pixmiraMenuItem";
// True while a popup's exec runs, so that the chosen item is clicked by Popup after the menu
// closes, not by its action's handler.
static bool PopupRunning = false;

TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner) {
  FAction = new QAction();
  // PopupService reads this property to map a chosen QAction back to its item.
  FAction->setProperty(ItemProperty, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(this)));
  QObject::connect(FAction, &QAction::triggered, FAction, [this] {
    // Qt toggles a checkable action (and its radio group) by itself; the
    // items decide.
    if (FParent)
      FParent->ShowChecks();
    else
      FAction->setChecked(FChecked);
    if (!PopupRunning) GuiGuard(this, [&] { Click(); });
  });
  UpdateAction();
}

// Children are freed last first; each one's destructor removes it from this item's list through
// Remove.
TMenuItem::~TMenuItem() {
  Destroying();
  while (!FItems.empty()) delete FItems.back();
  if (FParent) FParent->Remove(this);
  delete FSubMenu;
  delete FAction;
  for (auto& G : FRadioGroups) delete G.second;
}

void TMenuItem::UpdateAction() {
  FAction->setSeparator(IsLine());
  // The shortcut is only shown as text after a tab; keys reach items through FindShortCut.
  QString T = GuiMnemonicText(FCaption);
  if (FShortCut) T += "\t" + QStr(ShortCutToText(FShortCut));
  // A separator with a text shows it as a section title in some styles.
  FAction->setText(IsLine() ? QString() : T);
  // A plain item that is not checked is not checkable, so Qt draws no check box for it.
  FAction->setCheckable(FChecked || FRadioItem);
  FAction->setChecked(FChecked);
  FAction->setEnabled(FEnabled);
  FAction->setVisible(FVisible);
  QFont F = FAction->font();
  // The default item shows in bold.
  F.setBold(FDefault);
  FAction->setFont(F);
}

// Made lazily, adding the actions of the children that already exist, in order.
QMenu* TMenuItem::SubMenu() {
  if (!FSubMenu) {
    FSubMenu = new QMenu();
    for (TMenuItem* I : FItems) FSubMenu->addAction(I->FAction);
    FAction->setMenu(FSubMenu);
    // Opening a submenu clicks its item, so that handlers can set it up.
    QObject::connect(FSubMenu, &QMenu::aboutToShow, FSubMenu, [this] {
      // A TMenu's root is not clicked when its menu opens, since it has FMenu set.
      if (!FMenu) GuiGuard(this, [&] { Click(); });
    });
  }
  return FSubMenu;
}

void TMenuItem::Changed(bool Structure) {
  // Does nothing for an item in no menu.
  if (TMenu* M = GetParentMenu()) M->MenuChanged(Structure);
}

void TMenuItem::SetCaption(const std::string& Value) {
  FCaption = Value;
  UpdateAction();
  Changed(false);
}

void TMenuItem::SetChecked(bool Value) {
  FChecked = Value;
  // Only a checked radio item clears the checked radio items of its own parent that share its
  // group index.
  if (Value && FRadioItem && FParent)
    for (TMenuItem* I : FParent->FItems)
      if (I != this && I->FRadioItem && I->FGroupIndex == FGroupIndex && I->FChecked) {
        I->FChecked = false;
        I->UpdateAction();
      }
  UpdateAction();
}

void TMenuItem::SetEnabled(bool Value) {
  FEnabled = Value;
  UpdateAction();
}

void TMenuItem::SetVisible(bool Value) {
  FVisible = Value;
  UpdateAction();
  Changed(false);
}

void TMenuItem::SetRadioItem(bool Value) {
  FRadioItem = Value;
  UpdateAction();
  UpdateRadioGroup();
}

void TMenuItem::SetGroupIndex(Byte Value) {
  FGroupIndex = Value;
  UpdateRadioGroup();
}

// One action group for each group index, made when first needed and freed with this parent.
QActionGroup* TMenuItem::RadioGroup(Byte Index) {
  for (auto& G : FRadioGroups)
    if (G.first == Index) return G.second;
  auto* G = new QActionGroup(nullptr);
  // One or none checked: the items uncheck the others themselves.
  G->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
  FRadioGroups.emplace_back(Index, G);
  return G;
}

void TMenuItem::UpdateRadioGroup() {
  // An item that is not a radio item, or has no parent, leaves any group.
  FAction->setActionGroup(FRadioItem && FParent ? FParent->RadioGroup(FGroupIndex) : nullptr);
  if (FParent) FParent->ShowChecks();
}

void TMenuItem::ShowChecks() {
  for (TMenuItem* I : FItems) I->FAction->setChecked(I->FChecked);
}

void TMenuItem::SetShortCut(TShortCut Value) {
  FShortCut = Value;
  UpdateAction();
}

void TMenuItem::SetDefault(bool Value) {
  FDefault = Value;
  UpdateAction();
}

TMenuItem* TMenuItem::Items(int Index) const {
  if (Index < 0 || Index >= Count()) throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
  return FItems[size_t(Index)];
}

int TMenuItem::MenuIndex() const { return FParent ? FParent->IndexOf(const_cast<TMenuItem*>(this)) : -1; }

int TMenuItem::IndexOf(TMenuItem* Item) const {
  auto It = std::find(FItems.begin(), FItems.end(), Item);
  return It == FItems.end() ? -1 : int(It - FItems.begin());
}

void TMenuItem::Add(TMenuItem* Item) { Insert(Count(), Item); }

// A null item is ignored, and an item that already has a parent throws. The index is clamped, so
// Insert(10, X) on 3 items appends.
void TMenuItem::Insert(int Index, TMenuItem* Item) {
  if (!Item) return;
  if (Item->FParent) throw EInvalidOperation("Menu inserted twice");
  Index = std::clamp(Index, 0, Count());
  FItems.insert(FItems.begin() + Index, Item);
  Item->FParent = this;
  QMenu* M = SubMenu();
  // After the insert, Index + 1 holds the item that was at Index; with none after it, nullptr
  // appends.
  QAction* Before = Index + 1 < Count() ? FItems[size_t(Index + 1)]->FAction : nullptr;
  M->insertAction(Before, Item->FAction);
  Item->UpdateRadioGroup();
  Changed(true);
}

// The item's destructor takes it out of this list.
void TMenuItem::Delete(int Index) { delete Items(Index); }

void TMenuItem::Remove(TMenuItem* Item) {
  int I = IndexOf(Item);
  if (I < 0) return;
  FItems.erase(FItems.begin() + I);
  Item->FParent = nullptr;
  Item->UpdateRadioGroup();
  if (FSubMenu) FSubMenu->removeAction(Item->FAction);
  // No change is reported while this item itself is being freed.
  if (!(ComponentState() & csDestroying)) Changed(true);
}

void TMenuItem::Clear() {
  while (!FItems.empty()) delete FItems.back();
}

TMenu* TMenuItem::GetParentMenu() const {
  const TMenuItem* I = this;
  while (I->FParent) I = I->FParent;
  return I->FMenu;
}

// A disabled item ignores clicks, so OnClick does not run.
void TMenuItem::Click() {
  if (!FEnabled) return;
  if (OnClick) OnClick(this);
}

// Searches depth first in menu order. A disabled item and its whole subtree are skipped, and 0
// never matches.
TMenuItem* TMenuItem::FindShortCut(TShortCut Value) {
  if (!Value) return nullptr;
  for (TMenuItem* I : FItems) {
    if (!I->FEnabled) continue;
    if (I->FShortCut == Value) return I;
    if (TMenuItem* Sub = I->FindShortCut(Value)) return Sub;
  }
  return nullptr;
}

TMenuItem* NewItem(TComponent* AOwner, const std::string& Caption, TShortCut AShortCut, TNotifyEvent AOnClick) {
  auto* I = new TMenuItem(AOwner);
  I->SetCaption(Caption);
  I->SetShortCut(AShortCut);
  I->OnClick = std::move(AOnClick);
  return I;
}

// ---------------------------------------------------------------------------
// Menus

TMenu::TMenu(TComponent* AOwner) : TComponent(AOwner) {
  // The root item has no owner; the menu frees it.
  FItems = new TMenuItem(nullptr);
  FItems->FMenu = this;
}

TMenu::~TMenu() {
  Destroying();
  TMenuItem* I = FItems;
  // Clears both links before freeing the root, so items being torn down find no menu and report
  // nothing to it.
  FItems = nullptr;
  I->FMenu = nullptr;
  delete I;
}

bool TMenu::IsShortCut(Word Key, TShiftState Shift) {
  // Only Shift, Ctrl and Alt count; other state bits are masked off.
  TMenuItem* I = FItems->FindShortCut(ShortCut(Key, Shift & (ssShift | ssCtrl | ssAlt)));
  if (!I) return false;
  I->Click();
  return true;
}

TMainMenu::TMainMenu(TComponent* AOwner) : TMenu(AOwner) {}

TMainMenu::~TMainMenu() {
  Destroying();
  if (FForm) FForm->SetMenu(nullptr);
}

void TMainMenu::MenuChanged(bool Structure) {
  // Only changes to the tree reach the form; caption and visibility changes do not.
  if (FForm && Structure) FForm->MenuChanged();
}

TPopupMenu::TPopupMenu(TComponent* AOwner) : TMenu(AOwner) {}

TPopupMenu::~TPopupMenu() = default;

void TPopupMenu::Notification(TComponent* AComponent, TOperation Operation) {
  TMenu::Notification(AComponent, Operation);
  // Forgets the popup component when it is freed.
  if (Operation == opRemove && AComponent == FPopupComponent) FPopupComponent = nullptr;
}

std::function<TMenuItem*(TPopupMenu*, int, int)>& TPopupMenu::PopupService() {
  // The default service opens the root's menu at X, Y. With paRight the menu's right edge lies at
  // X; with paCenter a menu 120 wide at X = 300 opens at 240. It returns the chosen item, or
  // nullptr when the menu is dismissed.
  static std::function<TMenuItem*(TPopupMenu*, int, int)> Service = [](TPopupMenu* M, int X, int Y) {
    QMenu* Q = M->Items()->SubMenu();
    QPoint P(X, Y);
    QSize S = Q->sizeHint();
    if (M->Alignment() == paRight) P.rx() -= S.width();
    if (M->Alignment() == paCenter) P.rx() -= S.width() / 2;
    PopupRunning = true;
    QAction* A = Q->exec(P);
    PopupRunning = false;
    if (!A) return static_cast<TMenuItem*>(nullptr);
    return reinterpret_cast<TMenuItem*>(A->property(ItemProperty).value<quintptr>());
  };
  return Service;
}

void TPopupMenu::Popup(int X, int Y) {
  // OnPopup runs first, so that it can set up the items before the menu shows.
  if (OnPopup) OnPopup(this);
  // The chosen item runs after the menu has closed, as on the original.
  if (TMenuItem* I = PopupService()(this, X, Y)) I->Click();
}

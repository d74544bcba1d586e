// Menus: TMenuItem, TMenu, TMainMenu (a form's menu bar), TPopupMenu, and
// the shortcut helpers. Shortcuts run through the key routing of the
// controls (a form's menu while it is attached, the pop-up menus of the
// focused control and its parents), not through Qt's shortcut system.
#pragma once

#include <string>
#include <vector>

#include "platform/gui/Controls.h"

class QAction;
class QActionGroup;
class QMenu;
class TCustomForm;
class TMenu;

using TShortCut = Word;
inline constexpr TShortCut scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000, scNone = 0;

TShortCut ShortCut(Word Key, TShiftState Shift);
void ShortCutToKey(TShortCut ShortCut, Word& Key, TShiftState& Shift);
// "Ctrl+S", "Shift+Ctrl+F1", "Del"; "" for none.
std::string ShortCutToText(TShortCut ShortCut);
// The inverse of ShortCutToText, without regard to case; 0 when unknown.
TShortCut TextToShortCut(const std::string& Text);

class TMenuItem : public TComponent {
 public:
  explicit TMenuItem(TComponent* AOwner);
  ~TMenuItem() override;

  const std::string& Caption() const { return FCaption; }
  // "-" makes a separator; "&" marks the mnemonic.
  void SetCaption(const std::string& Value);
  bool Checked() const { return FChecked; }
  // No OnClick; a radio item unchecks the others of its group.
  void SetChecked(bool Value);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);
  bool RadioItem() const { return FRadioItem; }
  void SetRadioItem(bool Value);
  Byte GroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(Byte Value);
  TShortCut ShortCut() const { return FShortCut; }
  void SetShortCut(TShortCut Value);
  bool Default() const { return FDefault; }
  void SetDefault(bool Value);
  const std::string& Hint() const { return FHint; }
  void SetHint(const std::string& Value) { FHint = Value; }
  bool IsLine() const { return FCaption == "-"; }

  int Count() const { return int(FItems.size()); }
  TMenuItem* Items(int Index) const;
  TMenuItem* Parent() const { return FParent; }
  int MenuIndex() const;
  int IndexOf(TMenuItem* Item) const;
  void Add(TMenuItem* Item);
  void Insert(int Index, TMenuItem* Item);
  // Deletes (frees) the item at Index.
  void Delete(int Index);
  // Takes Item out of this menu without freeing it.
  void Remove(TMenuItem* Item);
  void Clear();
  // The menu the item belongs to (nullptr when none).
  TMenu* GetParentMenu() const;

  // Runs OnClick (a disabled item does nothing).
  virtual void Click();
  TNotifyEvent OnClick;

  // --- for the platform layer ---
  QAction* Action() const { return FAction; }
  QMenu* SubMenu();
  // Finds the item (enabled, with enabled parents) with the shortcut.
  TMenuItem* FindShortCut(TShortCut Value);

 private:
  friend class TMenu;
  void UpdateAction();
  void Changed(bool Structure);
  // Radio items of one group share an exclusive action group, so that they
  // are drawn as radio items; the items keep deciding which is checked.
  void UpdateRadioGroup();
  QActionGroup* RadioGroup(Byte Index);
  void ShowChecks();

  std::string FCaption;
  bool FChecked = false;
  bool FEnabled = true;
  bool FVisible = true;
  bool FRadioItem = false;
  Byte FGroupIndex = 0;
  TShortCut FShortCut = 0;
  bool FDefault = false;
  std::string FHint;
  std::vector<TMenuItem*> FItems;
  TMenuItem* FParent = nullptr;
  TMenu* FMenu = nullptr;  // set on the root item
  QAction* FAction = nullptr;
  QMenu* FSubMenu = nullptr;
  std::vector<std::pair<Byte, QActionGroup*>> FRadioGroups;
};

class TMenu : public TComponent {
 public:
  explicit TMenu(TComponent* AOwner);
  ~TMenu() override;
  TMenuItem* Items() const { return FItems; }
  // Runs the item with this key's shortcut; true when one ran.
  bool IsShortCut(Word Key, TShiftState Shift);
  TMenuItem* FindItem(TShortCut Value) { return FItems->FindShortCut(Value); }

  // --- for the platform layer ---
  virtual void MenuChanged(bool Structure) {}

 private:
  TMenuItem* FItems;
};

class TMainMenu : public TMenu {
 public:
  explicit TMainMenu(TComponent* AOwner);
  ~TMainMenu() override;

  // --- for the platform layer ---
  TCustomForm* Form() const { return FForm; }
  void SetForm(TCustomForm* F) { FForm = F; }
  void MenuChanged(bool Structure) override;

 private:
  TCustomForm* FForm = nullptr;
};

enum TPopupAlignment { paLeft, paRight, paCenter };

class TPopupMenu : public TMenu {
 public:
  explicit TPopupMenu(TComponent* AOwner);
  ~TPopupMenu() override;
  // Shows the menu at a screen point; returns when it closes, after the
  // chosen item's OnClick.
  virtual void Popup(int X, int Y);
  TComponent* PopupComponent() const { return FPopupComponent; }
  void SetPopupComponent(TComponent* Value) { FPopupComponent = Value; }
  bool AutoPopup() const { return FAutoPopup; }
  void SetAutoPopup(bool Value) { FAutoPopup = Value; }
  TPopupAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TPopupAlignment Value) { FAlignment = Value; }
  TNotifyEvent OnPopup;

  // How Popup shows the menu: returns the chosen item or nullptr. Tests
  // replace it to run headless.
  static std::function<TMenuItem*(TPopupMenu* Menu, int X, int Y)>& PopupService();

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  TComponent* FPopupComponent = nullptr;
  bool FAutoPopup = true;
  TPopupAlignment FAlignment = paLeft;
};

// Builds a new menu item (Caption, ShortCut, OnClick).
TMenuItem* NewItem(TComponent* AOwner, const std::string& Caption, TShortCut AShortCut = 0,
                   TNotifyEvent AOnClick = nullptr);

// The standard controls: labels, edits, memos, buttons, check boxes, radio
// buttons, group boxes, list boxes and combo boxes. Standard controls wrap
// Qt widgets; events fire when the class library fires them (a programmatic
// ItemIndex fires nothing, a programmatic Checked fires OnClick, a
// programmatic Text of an edit fires OnChange).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Controls.h"

class TStrings;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QCheckBox;
class QRadioButton;
class QListWidget;
class QComboBox;
class QGroupBox;
class TGuiItemStrings;

enum TTextLayout { tlTop, tlCenter, tlBottom };

// ---------------------------------------------------------------------------
// Labels

class TCustomLabel : public TGraphicControl {
 public:
  explicit TCustomLabel(TComponent* AOwner);
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool Value);
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool Value);
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool Value);
  bool ShowAccelChar() const { return FShowAccelChar; }
  void SetShowAccelChar(bool Value);
  TTextLayout Layout() const { return FLayout; }
  void SetLayout(TTextLayout Value);
  // The control that gets the focus through the label's mnemonic.
  TWinControl* FocusControl() const { return FFocusControl; }
  void SetFocusControl(TWinControl* Value);

 protected:
  void Paint() override;
  // Draws the caption (DT_CALCRECT measures into Rect) in the canvas's
  // current font; disabled labels draw the embossed grey text.
  virtual void DoDrawText(TRect& Rect, unsigned Flags);
  // The text that is drawn (the caption).
  virtual std::string GetLabelText() { return Caption(); }
  // Resizes an auto-sized label to its text.
  void AdjustBounds();
  void TextChanged() override;
  void FontChanged() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  // Its mnemonic focuses FocusControl.
  bool DialogChar(char Key) override;

 private:
  TAlignment FAlignment = taLeftJustify;
  bool FAutoSize = true;
  bool FWordWrap = false;
  bool FTransparent = false;
  bool FShowAccelChar = true;
  TTextLayout FLayout = tlTop;
  TWinControl* FFocusControl = nullptr;
};

class TLabel : public TCustomLabel {
 public:
  explicit TLabel(TComponent* AOwner) : TCustomLabel(AOwner) {}
};

// ---------------------------------------------------------------------------
// Edits

enum TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };

class TCustomEdit : public TWinControl {
 public:
  explicit TCustomEdit(TComponent* AOwner);
  int MaxLength() const { return FMaxLength; }
  void SetMaxLength(int Value);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value);
  int SelStart() const;
  void SetSelStart(int Value);
  int SelLength() const;
  void SetSelLength(int Value);
  std::string SelText() const;
  void SetSelText(const std::string& Value);
  char PasswordChar() const { return FPasswordChar; }
  void SetPasswordChar(char Value);
  bool AutoSelect() const { return FAutoSelect; }
  void SetAutoSelect(bool Value) { FAutoSelect = Value; }
  TBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle Value);
  bool Modified() const { return FModified; }
  void SetModified(bool Value) { FModified = Value; }
  void SelectAll();
  void Clear() { SetText(""); }
  void ClearSelection();
  void CopyToClipboard();
  void CutToClipboard();
  void PasteFromClipboard();
  TNotifyEvent OnChange;

 protected:
  TCustomEdit(TComponent* AOwner, QWidget* AWidget);
  // Fires OnChange (every change of the text, user's or program's).
  virtual void Change();
  std::string GetText() const override;
  void SetTextValue(const std::string& Value) override;
  void Enter() override;
  void ColorChanged() override;
  QLineEdit* Edit() const;
  QPlainTextEdit* PlainEdit() const;

 private:
  int FMaxLength = 0;
  bool FReadOnly = false;
  char FPasswordChar = 0;
  bool FAutoSelect = true;
  TBorderStyle FBorderStyle = bsSingle;
  bool FModified = false;
};

class TEdit : public TCustomEdit {
 public:
  explicit TEdit(TComponent* AOwner) : TCustomEdit(AOwner) {}
};

enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

class TCustomMemo : public TCustomEdit {
 public:
  explicit TCustomMemo(TComponent* AOwner);
  ~TCustomMemo() override;
  TStrings* Lines() const;
  void SetLines(TStrings* Value);
  TScrollStyle ScrollBars() const { return FScrollBars; }
  void SetScrollBars(TScrollStyle Value);
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool Value);
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  bool WantReturns() const { return FWantReturns; }
  void SetWantReturns(bool Value) { FWantReturns = Value; }
  bool WantTabs() const { return FWantTabs; }
  void SetWantTabs(bool Value) { FWantTabs = Value; }
  bool WantsKey(Word Key, TShiftState Shift) const override;

 private:
  class TMemoStrings;
  std::unique_ptr<TMemoStrings> FLines;
  TScrollStyle FScrollBars = ssNone;
  bool FWordWrap = true;
  TAlignment FAlignment = taLeftJustify;
  bool FWantReturns = true;
  bool FWantTabs = false;
};

class TMemo : public TCustomMemo {
 public:
  explicit TMemo(TComponent* AOwner) : TCustomMemo(AOwner) {}
};

// ---------------------------------------------------------------------------
// Buttons

class TButtonControl : public TWinControl {
 protected:
  TButtonControl(TComponent* AOwner, QWidget* AWidget);
  void SetTextValue(const std::string& Value) override;
};

class TButton : public TButtonControl {
 public:
  explicit TButton(TComponent* AOwner);
  bool Default() const { return FDefault; }
  void SetDefault(bool Value);
  bool Cancel() const { return FCancel; }
  void SetCancel(bool Value) { FCancel = Value; }
  TModalResult ModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult Value) { FModalResult = Value; }
  // Sets the form's ModalResult, then OnClick.
  void Click() override;

 protected:
  TButton(TComponent* AOwner, QWidget* AWidget);
  bool DialogKey(Word Key, TShiftState Shift) override;
  QPushButton* Button() const;

 private:
  void Init();
  bool FDefault = false;
  bool FCancel = false;
  TModalResult FModalResult = mrNone;
};

enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };

class TCustomCheckBox : public TButtonControl {
 public:
  explicit TCustomCheckBox(TComponent* AOwner);
  bool Checked() const { return FState == cbChecked; }
  // Every change of the state (program's or user's) fires OnClick.
  void SetChecked(bool Value) { SetState(Value ? cbChecked : cbUnchecked); }
  TCheckBoxState State() const { return FState; }
  void SetState(TCheckBoxState Value);
  bool AllowGrayed() const { return FAllowGrayed; }
  void SetAllowGrayed(bool Value);
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);

 protected:
  // A user's click: unchecked -> checked (or grayed), grayed -> checked,
  // checked -> unchecked.
  virtual void Toggle();

 private:
  TCheckBoxState FState = cbUnchecked;
  bool FAllowGrayed = false;
  TAlignment FAlignment = taRightJustify;
};

class TCheckBox : public TCustomCheckBox {
 public:
  explicit TCheckBox(TComponent* AOwner) : TCustomCheckBox(AOwner) {}
};

class TRadioButton : public TButtonControl {
 public:
  explicit TRadioButton(TComponent* AOwner);
  bool Checked() const { return FChecked; }
  // Checking unchecks the other radio buttons of the parent and fires
  // OnClick; unchecking fires nothing.
  void SetChecked(bool Value);
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value) { FAlignment = Value; }

 private:
  bool FChecked = false;
  TAlignment FAlignment = taRightJustify;
};

class TCustomGroupBox : public TWinControl {
 public:
  explicit TCustomGroupBox(TComponent* AOwner);

 protected:
  void AdjustClientRect(TRect& Rect) override;
  void SetTextValue(const std::string& Value) override;
};

class TGroupBox : public TCustomGroupBox {
 public:
  explicit TGroupBox(TComponent* AOwner) : TCustomGroupBox(AOwner) {}
};

// ---------------------------------------------------------------------------
// List and combo boxes

enum TOwnerDrawStateValue : unsigned {
  odSelected = 1, odGrayed = 2, odDisabled = 4, odChecked = 8, odFocused = 16, odDefault = 32, odComboBoxEdit = 64
};
using TOwnerDrawState = unsigned;
using TDrawItemEvent =
    std::function<void(TWinControl* Control, int Index, const TRect& Rect, TOwnerDrawState State)>;
using TMeasureItemEvent = std::function<void(TWinControl* Control, int Index, int& Height)>;

enum TListBoxStyle { lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable };

class TCustomListBox : public TWinControl {
 public:
  explicit TCustomListBox(TComponent* AOwner);
  ~TCustomListBox() override;

  TStrings* Items() const;
  void SetItems(TStrings* Value);
  // -1 when nothing is selected; setting it fires no event, and an index
  // outside the items gives -1.
  int ItemIndex() const;
  void SetItemIndex(int Value);
  bool Sorted() const { return FSorted; }
  void SetSorted(bool Value);
  bool MultiSelect() const { return FMultiSelect; }
  void SetMultiSelect(bool Value);
  bool ExtendedSelect() const { return FExtendedSelect; }
  void SetExtendedSelect(bool Value);
  bool Selected(int Index) const;
  void SetSelected(int Index, bool Value);
  int SelCount() const;
  int ItemHeight() const { return FItemHeight; }
  void SetItemHeight(int Value);
  TListBoxStyle Style() const { return FStyle; }
  void SetStyle(TListBoxStyle Value);
  int TopIndex() const;
  void SetTopIndex(int Value);
  // The item at a client point; -1 (Existing) or Count past the last item.
  int ItemAtPos(const TPoint& Pos, bool Existing) const;
  TRect ItemRect(int Index) const;
  void Clear();
  TBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle Value);
  int Columns() const { return 0; }
  TCanvas* Canvas() const { return FCanvas.get(); }

  TDrawItemEvent OnDrawItem;
  TMeasureItemEvent OnMeasureItem;

  // --- for the platform layer ---
  void DrawItemInto(QPainter* Painter, int Index, const TRect& Rect, TOwnerDrawState State);
  void ItemsChanged();

 protected:
  // Owner drawing of one item on Canvas (client coordinates); the default
  // runs OnDrawItem, else fills Rect and writes the item's text.
  virtual void DrawItem(int Index, const TRect& Rect, TOwnerDrawState State);
  virtual void MeasureItem(int Index, int& Height);
  // The user changed the selection (fires OnClick).
  virtual void SelectionChangedByUser() { Click(); }
  // Called before the items or the selection are used from outside: a box
  // that fills itself when first needed does it here.
  virtual void ItemsNeeded() const {}
  bool WantsKey(Word Key, TShiftState Shift) const override { return false; }
  // Left and Right step through a list of one column as Up and Down do.
  void KeyDown(Word& Key, TShiftState Shift) override;
  void FontChanged() override;
  QListWidget* List() const;

 private:
  friend class TGuiItemStrings;
  std::unique_ptr<TGuiItemStrings> FItems;
  std::unique_ptr<TCanvas> FCanvas;
  bool FSorted = false;
  bool FMultiSelect = false;
  bool FExtendedSelect = true;
  int FItemHeight = 16;
  TListBoxStyle FStyle = lbStandard;
  TBorderStyle FBorderStyle = bsSingle;
  int FQuiet = 0;  // programmatic changes in progress
};

class TListBox : public TCustomListBox {
 public:
  explicit TListBox(TComponent* AOwner) : TCustomListBox(AOwner) {}
};

enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };

class TCustomComboBox : public TWinControl {
 public:
  explicit TCustomComboBox(TComponent* AOwner);
  ~TCustomComboBox() override;

  TStrings* Items() const;
  void SetItems(TStrings* Value);
  // Setting fires no event; outside the items gives -1.
  int ItemIndex() const;
  void SetItemIndex(int Value);
  TComboBoxStyle Style() const { return FStyle; }
  void SetStyle(TComboBoxStyle Value);
  bool Sorted() const { return FSorted; }
  void SetSorted(bool Value);
  int DropDownCount() const { return FDropDownCount; }
  void SetDropDownCount(int Value);
  int ItemHeight() const { return FItemHeight; }
  void SetItemHeight(int Value);
  int MaxLength() const { return FMaxLength; }
  void SetMaxLength(int Value);
  bool DroppedDown() const;
  void SetDroppedDown(bool Value);
  void Clear();
  TCanvas* Canvas() const { return FCanvas.get(); }
  int SelStart() const;
  int SelLength() const;
  void SelectAll();

  TNotifyEvent OnChange;
  TNotifyEvent OnDropDown;
  TDrawItemEvent OnDrawItem;
  TMeasureItemEvent OnMeasureItem;

  // --- for the platform layer ---
  void DrawItemInto(QPainter* Painter, int Index, const TRect& Rect, TOwnerDrawState State);
  void ItemsChanged();

 protected:
  // The user changed the text or chose an item.
  virtual void Change();
  virtual void DropDown();
  virtual void DrawItem(int Index, const TRect& Rect, TOwnerDrawState State);
  std::string GetText() const override;
  void SetTextValue(const std::string& Value) override;
  bool WantsKey(Word Key, TShiftState Shift) const override;
  void FontChanged() override;
  QComboBox* Combo() const;

 private:
  friend class TGuiItemStrings;
  void ApplyStyle();
  std::unique_ptr<TGuiItemStrings> FItems;
  std::unique_ptr<TCanvas> FCanvas;
  TComboBoxStyle FStyle = csDropDown;
  bool FSorted = false;
  int FDropDownCount = 8;
  int FItemHeight = 16;
  int FMaxLength = 0;
  int FQuiet = 0;
};

class TComboBox : public TCustomComboBox {
 public:
  explicit TComboBox(TComponent* AOwner) : TCustomComboBox(AOwner) {}
};

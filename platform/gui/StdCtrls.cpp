/*
 * Implements the standard controls on top of Qt widgets: labels drawn on the canvas, line and
 * multi-line edits, push, check and radio buttons, group boxes, list boxes and combo boxes. Item
 * lists live in TGuiItemStrings, which holds the strings with their objects and mirrors each
 * change into the widget through callbacks, optionally collecting appends until an update ends.
 * Each control raises its FQuiet counter around changes it makes to the widget itself, so Qt's
 * signals fire the control's events only for the user's actions; those events run through
 * GuiGuard. Owner-drawn items go through a delegate that paints onto an image canvas and copies
 * the item's rectangle onto the view.
 */
#include "platform/gui/StdCtrls.h"

#include <QAbstractItemView>
#include <QGuiApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QStylePainter>
#include <QTextBlock>
#include <QValidator>

#include <algorithm>
#include <strings.h>

#include "platform/gui/Forms.h"
#include "platform/gui/GuiPrivate.h"

// ---------------------------------------------------------------------------
// Helpers

namespace {
// MaxLength limits what the user types, pastes or drops, as the class
// library's edits do; text set by code is taken whole (QLineEdit's own
// maximum, and a validator left to itself, would cut it). Input beyond the
// limit is dropped from what was just inserted; deleting from a text longer
// than the limit stays possible. The validator knows a user's change by the
// input event that is being handled.
class TMaxLengthValidator : public QValidator {
 public:
  // FKnown starts at the length of the text already present when the validator is installed, so a
  // longer text set earlier is not cut by the first keystroke.
  TMaxLengthValidator(QLineEdit* Edit, int Max) : QValidator(Edit), FKnown(Edit->text().size()), FMax(Max) {
    // The edit shows the new text already while it is validated: the
    // length before the change is followed here.
    QObject::connect(Edit, &QLineEdit::textChanged, this, [this](const QString& T) { FKnown = T.size(); });
    // The filter sees the edit's events before the edit handles them; this is how validate learns
    // that a change comes from the user.
    Edit->installEventFilter(this);
  }
  State validate(QString& Input, int& Pos) const override {
    // Text set by code, and any change not preceded by an input event, passes whole.
    if (!FUser) return Acceptable;
    // The flag is cleared at once, so each input event lets exactly one validation cut and any
    // later validation in the same event passes.
    FUser = false;
    // The bound is the larger of Max and the length before the change, so a text already over the
    // limit can be edited but not grown. With Max 5 and a known length of 8, 8 characters are
    // allowed.
    const qsizetype Allowed = std::max<qsizetype>(FMax, FKnown);
    const qsizetype Excess = Input.size() - Allowed;
    if (Excess > 0) {
      // The excess is removed just before the cursor, where the inserted text ends. With Max 5,
      // pasting "XY" at position 2 into "abcde" gives "abXYcde" with Pos 4; Excess is 2 and At is
      // 2, so "XY" is removed and Pos becomes 2. The clamp keeps the removal inside the string.
      const qsizetype At = std::clamp<qsizetype>(Pos - Excess, 0, Input.size() - Excess);
      Input.remove(At, Excess);
      Pos = int(At);
    }
    return Acceptable;
  }
  // Text about to be set by code.
  void Programmatic() const { FUser = false; }

 protected:
  bool eventFilter(QObject*, QEvent* E) override {
    switch (E->type()) {
      // These events can start a user's change: typing, input-method text, a drop, a mouse release
      // (which can paste), or a paste from the context menu.
      case QEvent::KeyPress:
      case QEvent::InputMethod:
      case QEvent::Drop:
      case QEvent::MouseButtonRelease:
      case QEvent::ContextMenu:
        FUser = true;
        break;
      // A released key or a lost focus ends the user's change; validations after it let the text
      // through whole.
      case QEvent::KeyRelease:
      case QEvent::FocusOut:
        FUser = false;
        break;
      default:
        break;
    }
    // The filter only watches and never consumes an event: every event goes on to the edit.
    return false;
  }

 private:
  qsizetype FKnown;
  int FMax;
  mutable bool FUser = false;
};

// Each call installs a fresh validator, so FKnown starts from the current text. A Max of 0 or less
// removes the limit.
void ApplyMaxLength(QLineEdit* Edit, int Max) {
  if (!Edit) return;
  const QValidator* Old = Edit->validator();
  Edit->setValidator(Max > 0 ? new TMaxLengthValidator(Edit, Max) : nullptr);
  // The old validator is deleted only after the new one is installed, so the edit never refers to
  // a freed validator.
  delete Old;
}

// Only edits that carry a TMaxLengthValidator are marked; a null edit, or one with another
// validator, is left alone.
void ProgrammaticText(QLineEdit* Edit) {
  if (auto* V = Edit ? dynamic_cast<const TMaxLengthValidator*>(Edit->validator()) : nullptr) V->Programmatic();
}

// A canvas on an image of its own (owner-drawn items).
class TImageCanvas : public TCanvas {
 public:
  // The image starts at 1 x 1, and DrawOwnerItem grows it to cover each item's rectangle.
  QImage Image{1, 1, QImage::Format_RGB32};
  QImage* GetSurface() override { return &Image; }
};

// Paints the items of a list or combo box through the control's DrawItem.
class TOwnerDrawDelegate : public QStyledItemDelegate {
 public:
  std::function<bool()> OwnerDraw;
  std::function<void(QPainter*, int, const TRect&, TOwnerDrawState)> Paint;
  std::function<int(int)> Height;
  void paint(QPainter* P, const QStyleOptionViewItem& O, const QModelIndex& I) const override {
    // Items in the standard style are painted by Qt.
    if (!OwnerDraw()) return QStyledItemDelegate::paint(P, O, I);
    // Qt's view states are translated into the class library's owner-draw flags.
    TOwnerDrawState S = 0;
    if (O.state & QStyle::State_Selected) S |= odSelected;
    if (O.state & QStyle::State_HasFocus) S |= odFocused;
    if (!(O.state & QStyle::State_Enabled)) S |= odDisabled;
    Paint(P, I.row(), FromQRect(O.rect), S);
  }
  QSize sizeHint(const QStyleOptionViewItem& O, const QModelIndex& I) const override {
    QSize S = QStyledItemDelegate::sizeHint(O, I);
    // Owner-drawn rows take their height from the control, either its item height or the result of
    // measuring the item.
    if (OwnerDraw()) S.setHeight(Height(I.row()));
    return S;
  }
};

// Draws one owner-drawn item: Canvas is a surface as large as the area the
// item lies in, so DrawItem works in client coordinates.
void DrawOwnerItem(TCanvas* Canvas, QPainter* P, const TRect& R, TControl* C, TOwnerDrawState State,
                   const std::function<void()>& Draw) {
  // The canvas passed in must be the TImageCanvas that the control created for owner drawing.
  auto* IC = static_cast<TImageCanvas*>(Canvas);
  // The image covers the area from the origin to the item's bottom right, so the item draws in
  // client coordinates. It only ever grows: after an item reaching x 120, y 60 and then a smaller
  // one, it stays at least 120 x 60.
  QSize Need(std::max(R.Right, 1), std::max(R.Bottom, 1));
  if (IC->Image.width() < Need.width() || IC->Image.height() < Need.height())
    IC->Image = QImage(Need.expandedTo(IC->Image.size()), QImage::Format_RGB32);
  // Each item starts from the control's font and colour, or from the highlight colours when it is
  // selected, before DrawItem runs.
  Canvas->Font()->Assign(C->Font());
  Canvas->Brush()->SetColor(C->Color());
  Canvas->Brush()->SetStyle(bsSolid);
  if (State & odSelected) {
    Canvas->Brush()->SetColor(clHighlight);
    Canvas->Font()->SetColor(clHighlightText);
  }
  // A clip left over from drawing an earlier item is cleared before the next one is drawn.
  Canvas->ResetClip();
  Draw();
  if (State & odFocused) Canvas->DrawFocusRect(R);
  // Only the item's rectangle is copied from the image onto the view.
  P->drawImage(ToQRect(R), IC->Image, ToQRect(R));
}

}  // namespace

// The items of a list or combo box: kept here, mirrored into the widget.
class TGuiItemStrings : public TStrings {
 public:
  // The owning list or combo box sets these callbacks; each one is called after FItems has
  // changed, with the index in the new order.
  std::function<void(int, const std::string&)> OnInsert;
  std::function<void(int)> OnDelete;
  std::function<void(int, const std::string&)> OnPut;
  std::function<void()> OnClear;
  // Sorted is read at each AddObject, so a box without it, or with it returning false, simply
  // appends.
  std::function<bool()> Sorted;
  // When set, lines added at the end during an update reach the widget in
  // one call at its end (or when anything else needs the widget's rows).
  std::function<void(const QStringList&)> OnAppend;

  int Count() const override { return int(FItems.size()); }
  std::string Get(int Index) const override {
    Check(Index);
    return FItems[size_t(Index)].first;
  }
  TObject* GetObject(int Index) const override {
    Check(Index);
    return FItems[size_t(Index)].second;
  }
  void PutObject(int Index, TObject* AObject) override {
    Check(Index);
    FItems[size_t(Index)].second = AObject;
  }
  void Put(int Index, const std::string& S) override {
    Check(Index);
    // Pending lines are handed to the widget first, so the widget has the row at Index.
    Flush();
    FItems[size_t(Index)].first = S;
    OnPut(Index, S);
  }
  void Insert(int Index, const std::string& S) override { InsertObject(Index, S, nullptr); }
  void InsertObject(int Index, const std::string& S, TObject* AObject) override {
    if (Index < 0 || Index > Count()) IndexError(Index);
    // Only appends at the end are deferred, and only while an update is open. The item enters
    // FItems at once, so Count and Get see it before the widget does.
    if (OnAppend && UpdateCount() > 0 && Index == Count()) {
      FItems.push_back({S, AObject});
      ++FPending;
      return;
    }
    // Any other insertion first hands over the pending lines, so the widget's rows match FItems up
    // to the insertion point.
    Flush();
    FItems.insert(FItems.begin() + Index, {S, AObject});
    OnInsert(Index, S);
  }
  int Add(const std::string& S) override { return AddObject(S, nullptr); }
  int AddObject(const std::string& S, TObject* AObject) override {
    int Index = Count();
    // A sorted box puts a new line after the lines that sort before or equal it.
    if (Sorted && Sorted()) {
      // upper_bound places a new line after all lines that compare equal to it. Adding "b" to "a",
      // "b", "c" gives index 2.
      auto It = std::upper_bound(FItems.begin(), FItems.end(), S,
                                 [](const std::string& V, const auto& E) { return CompareText(V, E.first) < 0; });
      Index = int(It - FItems.begin());
    }
    InsertObject(Index, S, AObject);
    return Index;
  }
  void Delete(int Index) override {
    Check(Index);
    Flush();
    FItems.erase(FItems.begin() + Index);
    OnDelete(Index);
  }
  void Clear() override {
    // Clearing also drops the pending count, since those lines go with the rest; the widget itself
    // is cleared through OnClear.
    FItems.clear();
    FPending = 0;
    OnClear();
  }
  // Hands the lines still waiting to the widget.
  void Flush() {
    if (FPending == 0) return;
    QStringList Lines;
    Lines.reserve(qsizetype(FPending));
    // The pending lines are the last FPending entries of FItems: with 10 items and 3 pending,
    // items 7 to 9 are sent.
    for (size_t I = FItems.size() - FPending; I < FItems.size(); ++I) Lines << QStr(FItems[I].first);
    // The count is reset before OnAppend runs, so a widget access inside the callback, through the
    // owner's List, does not flush the same lines again.
    FPending = 0;
    OnAppend(Lines);
  }
  bool Pending() const { return FPending > 0; }
  void SortItems() {
    // The sort is stable, so lines that compare equal keep their relative order.
    std::stable_sort(FItems.begin(), FItems.end(),
                     [](const auto& A, const auto& B) { return CompareText(A.first, B.first) < 0; });
  }
  const std::vector<std::pair<std::string, TObject*>>& ItemsList() const { return FItems; }

 protected:
  void SetUpdateState(bool Updating) override {
    // Ending an update hands all the collected appends to the widget in one call.
    if (!Updating) Flush();
  }

 private:
  void Check(int Index) const {
    if (Index < 0 || Index >= Count()) IndexError(Index);
  }
  std::vector<std::pair<std::string, TObject*>> FItems;
  size_t FPending = 0;  // lines at the end not yet in the widget
};

// ---------------------------------------------------------------------------
// TCustomLabel

TCustomLabel::TCustomLabel(TComponent* AOwner) : TGraphicControl(AOwner) {
  // A label is opaque by default; SetTransparent removes csOpaque.
  FControlStyle |= csOpaque | csReplicatable;
  SetBounds(0, 0, 65, 17);
}

void TCustomLabel::SetAlignment(TAlignment Value) {
  if (Value == FAlignment) return;
  FAlignment = Value;
  Invalidate();
}

void TCustomLabel::SetAutoSize(bool Value) {
  if (Value == FAutoSize) return;
  FAutoSize = Value;
  // Turning AutoSize on fits the bounds at once; turning it off leaves them as they are.
  AdjustBounds();
}

void TCustomLabel::SetWordWrap(bool Value) {
  if (Value == FWordWrap) return;
  FWordWrap = Value;
  // Wrapping changes the measured size of the text, so the bounds are fitted again.
  AdjustBounds();
  Invalidate();
}

void TCustomLabel::SetTransparent(bool Value) {
  if (Value == FTransparent) return;
  FTransparent = Value;
  if (Value)
    FControlStyle &= ~unsigned(csOpaque);
  else
    FControlStyle |= csOpaque;
  Invalidate();
}

void TCustomLabel::SetShowAccelChar(bool Value) {
  if (Value == FShowAccelChar) return;
  FShowAccelChar = Value;
  Invalidate();
}

void TCustomLabel::SetLayout(TTextLayout Value) {
  if (Value == FLayout) return;
  FLayout = Value;
  Invalidate();
}

void TCustomLabel::SetFocusControl(TWinControl* Value) {
  if (FFocusControl) FFocusControl->RemoveFreeNotification(this);
  FFocusControl = Value;
  if (Value) Value->FreeNotification(this);
}

void TCustomLabel::Notification(TComponent* AComponent, TOperation Operation) {
  TGraphicControl::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FFocusControl) FFocusControl = nullptr;
}

bool TCustomLabel::DialogChar(char Key) {
  // An accelerator moves the focus only when all of these hold: there is a focus control,
  // accelerators are shown, the key matches the caption, and the control can take the focus.
  // Returning false leaves the key to others.
  if (!FFocusControl || !FShowAccelChar || !IsAccel(Key, Caption()) || !FFocusControl->CanFocus()) return false;
  FFocusControl->SetFocus();
  return true;
}

void TCustomLabel::DoDrawText(TRect& Rect, unsigned Flags) {
  std::string Text = GetLabelText();
  // When measuring, an empty caption, or a lone "&" that shows nothing, is measured as a space, so
  // an auto-sized label keeps the height of one line.
  if ((Flags & DT_CALCRECT) && (Text.empty() || (FShowAccelChar && Text == "&"))) Text += " ";
  // Without ShowAccelChar, an "&" is drawn as itself.
  if (!FShowAccelChar) Flags |= DT_NOPREFIX;
  TCanvas* C = Canvas();
  C->Font()->Assign(Font());
  // A disabled label is drawn twice, a highlight copy one pixel down and right beneath a shadow
  // copy, which gives an etched look.
  if (!Enabled()) {
    TRect R = Rect;
    R.Left += 1; R.Top += 1; R.Right += 1; R.Bottom += 1;
    C->Font()->SetColor(clBtnHighlight);
    DrawText(C, Text, R, Flags);
    C->Font()->SetColor(clBtnShadow);
    DrawText(C, Text, Rect, Flags);
  } else {
    DrawText(C, Text, Rect, Flags);
  }
}

static unsigned AlignmentFlags(TAlignment A) {
  return A == taRightJustify ? DT_RIGHT : A == taCenter ? DT_CENTER : DT_LEFT;
}

void TCustomLabel::Paint() {
  TCanvas* C = Canvas();
  if (!FTransparent) {
    C->Brush()->SetColor(Color());
    C->Brush()->SetStyle(bsSolid);
    C->FillRect(ClientRect());
  }
  C->Brush()->SetStyle(bsClear);
  TRect R = ClientRect();
  unsigned Flags = DT_EXPANDTABS | (FWordWrap ? DT_WORDBREAK : 0) | AlignmentFlags(FAlignment);
  if (FLayout != tlTop) {
    TRect Calc = R;
    DoDrawText(Calc, Flags | DT_CALCRECT);
    // The offset comes from the measured text height: for a 40-pixel label with 14-pixel text,
    // tlBottom moves the text down 26 and tlCenter moves it down 13.
    int Off = FLayout == tlBottom ? R.Height() - Calc.Height() : (R.Height() - Calc.Height()) / 2;
    R.Top += Off;
  }
  DoDrawText(R, Flags);
}

void TCustomLabel::AdjustBounds() {
  // Nothing is fitted while AutoSize is off or while the component is loading.
  if (!FAutoSize || (ComponentState() & csLoading)) return;
  TRect R = ClientRect();
  // Alignment flags are left out here, because only the size is measured.
  DoDrawText(R, DT_EXPANDTABS | DT_CALCRECT | (FWordWrap ? DT_WORDBREAK : 0));
  int X = Left();
  // A right-justified label keeps its right edge in place: one 100 wide at X 10 that shrinks to 60
  // moves to X 50.
  if (FAlignment == taRightJustify) X += Width() - R.Right;
  SetBounds(X, Top(), R.Right, R.Bottom);
}

void TCustomLabel::TextChanged() {
  TGraphicControl::TextChanged();
  // Text and font changes refit an auto-sized label.
  AdjustBounds();
}

void TCustomLabel::FontChanged() {
  TGraphicControl::FontChanged();
  AdjustBounds();
}

// ---------------------------------------------------------------------------
// TCustomEdit

TCustomEdit::TCustomEdit(TComponent* AOwner) : TCustomEdit(AOwner, new QLineEdit) {
  // Qt sends textChanged for text set by code as well as typed text, so both set FModified and
  // fire Change.
  QObject::connect(Edit(), &QLineEdit::textChanged, Edit(), [this] {
    FModified = true;
    GuiGuard(this, [&] { Change(); });
  });
}

// Shared by the line edit and the memo: the widget passed in is a QLineEdit or a QPlainTextEdit,
// and each method below works on whichever one Edit or PlainEdit finds.
TCustomEdit::TCustomEdit(TComponent* AOwner, QWidget* AWidget) : TWinControl(AOwner, AWidget) {
  SetBounds(0, 0, 121, 21);
  SetParentColor(false);
  FColor = clWindow;
  SetTabStop(true);
  FControlStyle &= ~unsigned(csSetCaption);
}

// qobject_cast gives nullptr for the other kind of widget, which is how each method picks its
// branch.
QLineEdit* TCustomEdit::Edit() const { return qobject_cast<QLineEdit*>(Widget()); }
QPlainTextEdit* TCustomEdit::PlainEdit() const { return qobject_cast<QPlainTextEdit*>(Widget()); }

void TCustomEdit::Change() {
  if (OnChange) OnChange(this);
}

std::string TCustomEdit::GetText() const {
  if (QLineEdit* E = Edit()) return StdStr(E->text());
  if (QPlainTextEdit* E = PlainEdit()) return StdStr(E->toPlainText());
  return "";
}

void TCustomEdit::SetTextValue(const std::string& Value) {
  // Marks the text as set by code, so a max-length validator takes it whole.
  ProgrammaticText(Edit());
  if (QLineEdit* E = Edit()) E->setText(QStr(Value));
  if (QPlainTextEdit* E = PlainEdit()) E->setPlainText(QStr(Value));
}

void TCustomEdit::ColorChanged() {
  TWinControl::ColorChanged();
}

void TCustomEdit::SetMaxLength(int Value) {
  FMaxLength = Value;
  ApplyMaxLength(Edit(), Value);
}

void TCustomEdit::SetReadOnly(bool Value) {
  FReadOnly = Value;
  if (QLineEdit* E = Edit()) E->setReadOnly(Value);
  if (QPlainTextEdit* E = PlainEdit()) E->setReadOnly(Value);
}

int TCustomEdit::SelStart() const {
  // With a selection, the start is its left end; without one, it is the cursor position.
  if (QLineEdit* E = Edit()) return E->hasSelectedText() ? E->selectionStart() : E->cursorPosition();
  if (QPlainTextEdit* E = PlainEdit()) return E->textCursor().selectionStart();
  return 0;
}

int TCustomEdit::SelLength() const {
  if (QLineEdit* E = Edit()) return int(E->selectedText().size());
  // selectionEnd minus selectionStart is 0 when nothing is selected.
  if (QPlainTextEdit* E = PlainEdit()) return E->textCursor().selectionEnd() - E->textCursor().selectionStart();
  return 0;
}

void TCustomEdit::SetSelStart(int Value) {
  if (QLineEdit* E = Edit()) E->setCursorPosition(Value);
  if (QPlainTextEdit* E = PlainEdit()) {
    QTextCursor C = E->textCursor();
    // A position past the end is pulled back to the text's length: in a memo of 10 characters, 25
    // becomes 10.
    C.setPosition(std::min(Value, int(E->toPlainText().size())));
    E->setTextCursor(C);
  }
}

void TCustomEdit::SetSelLength(int Value) {
  // The selection runs from the current SelStart, so SelStart must be set first. SelStart 3
  // followed by SelLength 4 selects characters 3 to 6.
  int Start = SelStart();
  if (QLineEdit* E = Edit()) E->setSelection(Start, Value);
  if (QPlainTextEdit* E = PlainEdit()) {
    QTextCursor C = E->textCursor();
    C.setPosition(Start);
    C.setPosition(std::min(Start + Value, int(E->toPlainText().size())), QTextCursor::KeepAnchor);
    E->setTextCursor(C);
  }
}

std::string TCustomEdit::SelText() const {
  if (QLineEdit* E = Edit()) return StdStr(E->selectedText());
  if (QPlainTextEdit* E = PlainEdit()) return StdStr(E->textCursor().selectedText());
  return "";
}

void TCustomEdit::SetSelText(const std::string& Value) {
  // insert replaces the selection, or inserts at the cursor when nothing is selected.
  if (QLineEdit* E = Edit()) E->insert(QStr(Value));
  if (QPlainTextEdit* E = PlainEdit()) E->insertPlainText(QStr(Value));
}

void TCustomEdit::SetPasswordChar(char Value) {
  FPasswordChar = Value;
  // Any nonzero character switches to Qt's password echo; the mask character shown is Qt's own.
  if (QLineEdit* E = Edit()) E->setEchoMode(Value ? QLineEdit::Password : QLineEdit::Normal);
}

void TCustomEdit::SetBorderStyle(TBorderStyle Value) {
  FBorderStyle = Value;
  if (QLineEdit* E = Edit()) E->setFrame(Value != bsNone);
  // bsNone removes the frame; every other style gives the default frame.
  if (QPlainTextEdit* E = PlainEdit()) E->setFrameShape(Value == bsNone ? QFrame::NoFrame : QFrame::StyledPanel);
}

void TCustomEdit::SelectAll() {
  if (QLineEdit* E = Edit()) E->selectAll();
  if (QPlainTextEdit* E = PlainEdit()) E->selectAll();
}

// Inserting an empty string deletes the selected text.
void TCustomEdit::ClearSelection() { SetSelText(""); }

void TCustomEdit::CopyToClipboard() {
  if (QLineEdit* E = Edit()) E->copy();
  if (QPlainTextEdit* E = PlainEdit()) E->copy();
}

void TCustomEdit::CutToClipboard() {
  if (QLineEdit* E = Edit()) E->cut();
  if (QPlainTextEdit* E = PlainEdit()) E->cut();
}

void TCustomEdit::PasteFromClipboard() {
  if (QLineEdit* E = Edit()) E->paste();
  if (QPlainTextEdit* E = PlainEdit()) E->paste();
}

void TCustomEdit::Enter() {
  // Only line edits auto-select. When the left button is down, the focus came from a click, and
  // the click keeps its own cursor position.
  if (FAutoSelect && Edit() && !(QGuiApplication::mouseButtons() & Qt::LeftButton)) SelectAll();
}

// ---------------------------------------------------------------------------
// TCustomMemo

class TCustomMemo::TMemoStrings : public TStrings {
 public:
  explicit TMemoStrings(TCustomMemo* M) : FMemo(M) {}
  // Lines come from the widget's text, or from the cache during an update, so each access outside
  // an update splits the whole text again.
  int Count() const override { return int(Lines().size()); }
  std::string Get(int Index) const override {
    auto L = Lines();
    if (Index < 0 || Index >= int(L.size())) IndexError(Index);
    return L[size_t(Index)];
  }
  void Put(int Index, const std::string& S) override {
    // Each change reads all lines, alters one and writes them all back; outside an update this
    // replaces the widget's whole text every time.
    auto L = Lines();
    if (Index < 0 || Index >= int(L.size())) IndexError(Index);
    L[size_t(Index)] = S;
    SetLines(L);
  }
  void Insert(int Index, const std::string& S) override {
    auto L = Lines();
    if (Index < 0 || Index > int(L.size())) IndexError(Index);
    L.insert(L.begin() + Index, S);
    SetLines(L);
  }
  void Delete(int Index) override {
    auto L = Lines();
    if (Index < 0 || Index >= int(L.size())) IndexError(Index);
    L.erase(L.begin() + Index);
    SetLines(L);
  }
  void Clear() override { SetLines({}); }

 protected:
  // While updating, the lines are kept here and written once at the end.
  void SetUpdateState(bool Updating) override {
    if (Updating) {
      // The cache is filled from the widget at the start, so changes made inside the update begin
      // from the current text.
      FCache = ReadLines();
      FCached = true;
    } else {
      // The flag is cleared first, so reads after the update go to the widget again.
      FCached = false;
      WriteLines(FCache);
    }
  }

 private:
  std::vector<std::string> Lines() const { return FCached ? FCache : ReadLines(); }
  void SetLines(const std::vector<std::string>& L) {
    if (FCached)
      FCache = L;
    else
      WriteLines(L);
  }
  std::vector<std::string> ReadLines() const {
    std::vector<std::string> L;
    QString T = FMemo->PlainEdit()->toPlainText();
    // An empty text holds no lines, while a text that is a single newline holds two empty lines.
    if (T.isEmpty()) return L;
    for (const QString& S : T.split('\n')) L.push_back(StdStr(S));
    return L;
  }
  void WriteLines(const std::vector<std::string>& L) {
    QStringList Q;
    for (auto& S : L) Q << QStr(S);
    // Lines are joined with no trailing newline: {"a", "b"} becomes "a\nb".
    FMemo->PlainEdit()->setPlainText(Q.join('\n'));
  }
  TCustomMemo* FMemo;
  std::vector<std::string> FCache;
  bool FCached = false;
};

// The memo's widget is a plain text edit; the TCustomEdit methods find it through PlainEdit.
TCustomMemo::TCustomMemo(TComponent* AOwner) : TCustomEdit(AOwner, new QPlainTextEdit) {
  FLines = std::make_unique<TMemoStrings>(this);
  SetBounds(0, 0, 185, 89);
  QObject::connect(PlainEdit(), &QPlainTextEdit::textChanged, PlainEdit(), [this] {
    // textChanged fires for text set by code as well as by the user, so both cases mark the memo
    // modified and fire Change.
    SetModified(true);
    GuiGuard(this, [&] { Change(); });
  });
  // The scroll-bar policy and the wrapping are set here, so Qt's defaults never apply.
  SetScrollBars(ssNone);
  SetWordWrap(true);
}

TCustomMemo::~TCustomMemo() = default;

TStrings* TCustomMemo::Lines() const { return FLines.get(); }

void TCustomMemo::SetLines(TStrings* Value) { FLines->Assign(Value); }

void TCustomMemo::SetScrollBars(TScrollStyle Value) {
  FScrollBars = Value;
  QPlainTextEdit* E = PlainEdit();
  // ssBoth turns on both bars. ssNone forces both off instead of showing them when needed.
  bool H = Value == ssHorizontal || Value == ssBoth, V = Value == ssVertical || Value == ssBoth;
  E->setHorizontalScrollBarPolicy(H ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  E->setVerticalScrollBarPolicy(V ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

void TCustomMemo::SetWordWrap(bool Value) {
  FWordWrap = Value;
  PlainEdit()->setLineWrapMode(Value ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

void TCustomMemo::SetAlignment(TAlignment Value) { FAlignment = Value; }

bool TCustomMemo::WantsKey(Word Key, TShiftState Shift) const {
  // Return and Tab reach the memo only when it asks for them; it claims no other key.
  if (Key == VK_RETURN) return FWantReturns;
  if (Key == VK_TAB) return FWantTabs;
  return false;
}

// ---------------------------------------------------------------------------
// Buttons

TButtonControl::TButtonControl(TComponent* AOwner, QWidget* AWidget) : TWinControl(AOwner, AWidget) {
  SetTabStop(true);
}

void TButtonControl::SetTextValue(const std::string& Value) {
  TWinControl::SetTextValue(Value);
  // The caption passes through GuiMnemonicText before it reaches the Qt button, so its accelerator
  // is shown there.
  if (auto* B = qobject_cast<QAbstractButton*>(Widget())) B->setText(GuiMnemonicText(Value));
}

TButton::TButton(TComponent* AOwner) : TButtonControl(AOwner, new QPushButton) { Init(); }

TButton::TButton(TComponent* AOwner, QWidget* AWidget) : TButtonControl(AOwner, AWidget) { Init(); }

void TButton::Init() {
  SetBounds(0, 0, 75, 25);
  // Qt's clicked signal becomes Click, which sets the form's modal result first.
  QObject::connect(Button(), &QPushButton::clicked, Button(), [this] { GuiGuard(this, [&] { Click(); }); });
  // Qt's auto-default is off, so Qt does not pick a default button itself; DialogKey decides which
  // button takes Return.
  Button()->setAutoDefault(false);
}

QPushButton* TButton::Button() const { return qobject_cast<QPushButton*>(Widget()); }

void TButton::SetDefault(bool Value) {
  FDefault = Value;
  Button()->setDefault(Value);
}

void TButton::Click() {
  // The modal result is set on the parent form before the base Click runs OnClick.
  if (TCustomForm* F = GetParentForm(this)) F->SetModalResult(FModalResult);
  TButtonControl::Click();
}

bool TButton::DialogKey(Word Key, TShiftState Shift) {
  // A key pressed with a modifier never triggers a button.
  if (Shift & (ssCtrl | ssAlt | ssShift)) return false;
  bool Fire = false;
  if (Key == VK_RETURN) {
    TCustomForm* F = GetParentForm(this);
    TWinControl* A = F ? F->ActiveControl() : nullptr;
    // A focused button takes Return for itself; else the default button does.
    Fire = A == this || (FDefault && !dynamic_cast<TButton*>(A));
  } else if (Key == VK_ESCAPE) {
    // Escape triggers only a button that has Cancel set.
    Fire = FCancel;
  }
  if (Fire) Click();
  // Returns whether the key was used, after clicking.
  return Fire;
}

namespace {
// Buttons whose check state changes only through the control's own rules.
class TGuiCheckBox : public QCheckBox {
 protected:
  // Qt's own toggle on click is switched off; the clicked signal then drives Toggle or SetChecked,
  // and those set the state.
  void nextCheckState() override {}
};
class TGuiRadioButton : public QRadioButton {
 protected:
  void nextCheckState() override {}
};
}  // namespace

TCustomCheckBox::TCustomCheckBox(TComponent* AOwner) : TButtonControl(AOwner, new TGuiCheckBox) {
  SetBounds(0, 0, 97, 17);
  auto* B = static_cast<QCheckBox*>(Widget());
  QObject::connect(B, &QCheckBox::clicked, B, [this] { GuiGuard(this, [&] { Toggle(); }); });
}

void TCustomCheckBox::SetState(TCheckBoxState Value) {
  if (Value == FState) return;
  FState = Value;
  auto* B = static_cast<QCheckBox*>(Widget());
  // The box is tristate while AllowGrayed is on or while it shows the grayed state, so Qt can
  // display the partial check.
  B->setTristate(FAllowGrayed || Value == cbGrayed);
  B->setCheckState(Value == cbChecked ? Qt::Checked : Value == cbGrayed ? Qt::PartiallyChecked : Qt::Unchecked);
  // Click fires on every real change of state, whether by code or by the user; setting the same
  // state again fires nothing.
  Click();
}

void TCustomCheckBox::SetAllowGrayed(bool Value) {
  FAllowGrayed = Value;
  static_cast<QCheckBox*>(Widget())->setTristate(Value || FState == cbGrayed);
}

void TCustomCheckBox::SetAlignment(TAlignment Value) {
  FAlignment = Value;
  // taLeftJustify puts the text to the left of the box, so the widget's layout direction is
  // reversed.
  Widget()->setLayoutDirection(Value == taLeftJustify ? Qt::RightToLeft : Qt::LeftToRight);
}

void TCustomCheckBox::Toggle() {
  switch (FState) {
    // Unchecked goes to grayed only when AllowGrayed is on, so the cycle is unchecked, grayed,
    // checked, unchecked.
    case cbUnchecked: SetState(FAllowGrayed ? cbGrayed : cbChecked); break;
    case cbChecked: SetState(cbUnchecked); break;
    case cbGrayed: SetState(cbChecked); break;
  }
}

TRadioButton::TRadioButton(TComponent* AOwner) : TButtonControl(AOwner, new TGuiRadioButton) {
  SetBounds(0, 0, 113, 17);
  auto* B = static_cast<QRadioButton*>(Widget());
  // Qt's grouping of radio buttons is off; SetChecked clears the other radio buttons under the
  // same parent itself.
  B->setAutoExclusive(false);
  QObject::connect(B, &QRadioButton::clicked, B, [this] { GuiGuard(this, [&] { SetChecked(true); }); });
}

void TRadioButton::SetChecked(bool Value) {
  if (Value == FChecked) return;
  FChecked = Value;
  static_cast<QRadioButton*>(Widget())->setChecked(Value);
  // Unchecking fires no Click and leaves the siblings alone.
  if (!Value) return;
  // Each sibling that is already off returns at once from SetChecked(false), so only the one that
  // was checked changes, and without a Click.
  if (Parent())
    for (int I = 0; I < Parent()->ControlCount(); ++I)
      if (auto* R = dynamic_cast<TRadioButton*>(Parent()->Controls(I)); R && R != this) R->SetChecked(false);
  // Click comes after the siblings have been cleared.
  Click();
}

TCustomGroupBox::TCustomGroupBox(TComponent* AOwner) : TWinControl(AOwner, new QGroupBox) {
  SetBounds(0, 0, 185, 105);
}

void TCustomGroupBox::AdjustClientRect(TRect& Rect) {
  // The client area starts below the title, at one line of the widget's font plus 2 pixels, with a
  // 2-pixel border on the other sides.
  Rect.Top += QFontMetrics(Widget()->font()).height() + 2;
  Rect.Left += 2;
  Rect.Right -= 2;
  Rect.Bottom -= 2;
}

void TCustomGroupBox::SetTextValue(const std::string& Value) {
  TWinControl::SetTextValue(Value);
  static_cast<QGroupBox*>(Widget())->setTitle(GuiMnemonicText(Value));
}

// ---------------------------------------------------------------------------
// TCustomListBox

namespace {
// A list box's widget. Taking the focus makes no item current (Qt's views
// make the first one current then): a list without a selection keeps none
// until a key or a click chooses one.
class TGuiListWidget : public QListWidget {
 protected:
  void focusInEvent(QFocusEvent* E) override {
    // QAbstractItemView::focusInEvent, which would make an item current, is skipped; the viewport
    // is only repainted so the focus shows.
    QAbstractScrollArea::focusInEvent(E);
    viewport()->update();
  }
};
}  // namespace

TCustomListBox::TCustomListBox(TComponent* AOwner) : TWinControl(AOwner, new TGuiListWidget) {
  SetBounds(0, 0, 121, 97);
  SetParentColor(false);
  FColor = clWindow;
  SetTabStop(true);
  FCanvas = std::make_unique<TImageCanvas>();
  QListWidget* L = List();
  // All rows share one height unless the style is lbOwnerDrawVariable; SetStyle switches this.
  L->setUniformItemSizes(true);
  auto* D = new TOwnerDrawDelegate;
  D->setParent(L);
  // The delegate asks at each paint, so a change of Style applies at the next layout.
  D->OwnerDraw = [this] { return FStyle != lbStandard; };
  D->Paint = [this](QPainter* P, int I, const TRect& R, TOwnerDrawState S) { DrawItemInto(P, I, R, S); };
  D->Height = [this](int I) {
    int H = FItemHeight;
    // Measuring starts from ItemHeight, which MeasureItem may change, and runs through GuiGuard.
    if (FStyle == lbOwnerDrawVariable) GuiGuard(this, [&] { MeasureItem(I, H); });
    return H;
  };
  L->setItemDelegate(D);
  FItems = std::make_unique<TGuiItemStrings>();
  FItems->Sorted = [this] { return FSorted; };
  FItems->OnInsert = [this](int I, const std::string& S) {
    // FQuiet keeps the selection signals caused by changes from code away from the control's
    // events.
    ++FQuiet;
    List()->insertItem(I, QStr(S));
    --FQuiet;
  };
  FItems->OnDelete = [this](int I) {
    ++FQuiet;
    // Deleting the selected item leaves no item selected (Qt would move
    // the selection to the next one).
    const bool Selected = List()->currentRow() == I;
    // The current row is noted before the item is taken out, because removal moves the current
    // row.
    delete List()->takeItem(I);
    if (Selected) {
      List()->setCurrentRow(-1);
      List()->clearSelection();
    }
    --FQuiet;
  };
  FItems->OnPut = [this](int I, const std::string& S) { List()->item(I)->setText(QStr(S)); };
  FItems->OnClear = [this] {
    ++FQuiet;
    List()->clear();
    --FQuiet;
  };
  // One insertion of many rows lays the view out once, not once a row.
  FItems->OnAppend = [this](const QStringList& Lines) {
    ++FQuiet;
    List()->addItems(Lines);
    --FQuiet;
  };
  QObject::connect(L, &QListWidget::itemSelectionChanged, L, [this] {
    // Only selection changes made while FQuiet is 0, that is by the user, reach
    // SelectionChangedByUser.
    if (!FQuiet) GuiGuard(this, [&] { SelectionChangedByUser(); });
  });
}

TCustomListBox::~TCustomListBox() {
  // The widget is emptied with FQuiet raised, so clearing it during destruction fires no events.
  ++FQuiet;
  List()->clear();
}

void TCustomListBox::KeyDown(Word& Key, TShiftState Shift) {
  TWinControl::KeyDown(Key, Shift);
  // In a single-select list, Left and Right without modifiers move like Up and Down.
  if ((Key != VK_LEFT && Key != VK_RIGHT) || Shift != 0 || FMultiSelect) return;
  QListWidget* L = List();
  // The new row is clamped into the list: on row 0, Left stays at 0, and in an empty list the
  // target is 0 and nothing moves.
  const int Row = std::clamp(L->currentRow() + (Key == VK_LEFT ? -1 : 1), 0, std::max(L->count() - 1, 0));
  // The key is consumed even when the row does not change.
  Key = 0;
  // Moved as the user moves it: the change is told.
  if (L->count() > 0 && Row != L->currentRow()) L->setCurrentRow(Row);
}

QListWidget* TCustomListBox::List() const {
  // Rows added during an update are in the widget before anyone looks.
  if (FItems && FItems->Pending()) FItems->Flush();
  return static_cast<QListWidget*>(Widget());
}

TStrings* TCustomListBox::Items() const {
  // ItemsNeeded runs first, so a box that fills itself when first needed has done so.
  ItemsNeeded();
  return FItems.get();
}

void TCustomListBox::SetItems(TStrings* Value) {
  ItemsNeeded();
  FItems->Assign(Value);
}

void TCustomListBox::ItemsChanged() { List()->viewport()->update(); }

int TCustomListBox::ItemIndex() const {
  ItemsNeeded();
  return List()->currentRow();
}

void TCustomListBox::SetItemIndex(int Value) {
  // No selection needs no items.
  if (Value >= 0) ItemsNeeded();
  ++FQuiet;
  QListWidget* L = List();
  // An index out of range, -1 included, clears both the current row and the selection.
  if (Value < 0 || Value >= L->count()) {
    L->setCurrentRow(-1);
    L->clearSelection();
  } else if (FMultiSelect) {
    // In multi-select mode only the current row moves; the selection stays as it was.
    L->setCurrentRow(Value, QItemSelectionModel::NoUpdate);
  } else {
    L->setCurrentRow(Value);
  }
  --FQuiet;
}

void TCustomListBox::SetSorted(bool Value) {
  if (Value == FSorted) return;
  FSorted = Value;
  // Turning sorting off keeps the present order.
  if (!Value) return;
  // Re-add in order.
  std::vector<std::pair<std::string, TObject*>> Copy = FItems->ItemsList();
  std::stable_sort(Copy.begin(), Copy.end(), [](auto& A, auto& B) { return CompareText(A.first, B.first) < 0; });
  // Inside the update, each re-added line is deferred, and the whole list reaches the widget in
  // one OnAppend at EndUpdate.
  FItems->BeginUpdate();
  FItems->Clear();
  // Lines are inserted at the end rather than added, so AddObject's sorted search does not run
  // again for each line.
  for (auto& E : Copy) FItems->InsertObject(FItems->Count(), E.first, E.second);
  FItems->EndUpdate();
}

void TCustomListBox::SetMultiSelect(bool Value) {
  FMultiSelect = Value;
  SetExtendedSelect(FExtendedSelect);
}

void TCustomListBox::SetExtendedSelect(bool Value) {
  FExtendedSelect = Value;
  // Without MultiSelect, one row is selected at a time. With it, ExtendedSelect chooses Shift and
  // Ctrl ranges; without ExtendedSelect, each click toggles a row.
  List()->setSelectionMode(!FMultiSelect ? QAbstractItemView::SingleSelection
                           : Value       ? QAbstractItemView::ExtendedSelection
                                         : QAbstractItemView::MultiSelection);
}

bool TCustomListBox::Selected(int Index) const {
  // Index is checked against the widget's rows, which List brings up to date first.
  if (Index < 0 || Index >= List()->count()) throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
  return List()->item(Index)->isSelected();
}

void TCustomListBox::SetSelected(int Index, bool Value) {
  if (Index < 0 || Index >= List()->count()) throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
  ++FQuiet;
  // In single-select mode, selecting a row also makes it current, so ItemIndex follows.
  if (!FMultiSelect && Value) List()->setCurrentRow(Index);
  List()->item(Index)->setSelected(Value);
  --FQuiet;
}

// -1 marks a single-select list, which has no selection count.
int TCustomListBox::SelCount() const { return FMultiSelect ? int(List()->selectedItems().size()) : -1; }

void TCustomListBox::SetItemHeight(int Value) {
  // Heights of zero or less are ignored.
  if (Value <= 0) return;
  FItemHeight = Value;
  // The rows are laid out again, so the delegate's new heights are used.
  List()->doItemsLayout();
}

void TCustomListBox::SetStyle(TListBoxStyle Value) {
  FStyle = Value;
  List()->setUniformItemSizes(Value != lbOwnerDrawVariable);
  List()->doItemsLayout();
}

int TCustomListBox::TopIndex() const {
  // Returns the row at the viewport's top-left corner, or 0 when the list is empty or no row lies
  // there.
  QModelIndex I = List()->indexAt(QPoint(1, 1));
  return I.isValid() ? I.row() : 0;
}

void TCustomListBox::SetTopIndex(int Value) {
  if (Value >= 0 && Value < List()->count())
    List()->scrollToItem(List()->item(Value), QAbstractItemView::PositionAtTop);
}

int TCustomListBox::ItemAtPos(const TPoint& Pos, bool Existing) const {
  // Pos is in the control's coordinates and is mapped into the viewport, where the rows lie.
  QModelIndex I = List()->indexAt(List()->viewport()->mapFrom(List(), QPoint(Pos.X, Pos.Y)));
  if (I.isValid()) return I.row();
  // A point in no row gives -1 when Existing is set; otherwise it gives Count, the position a new
  // item would take.
  return Existing ? -1 : List()->count();
}

TRect TCustomListBox::ItemRect(int Index) const {
  // An index out of range gives an empty rectangle, not an error.
  if (Index < 0 || Index >= List()->count()) return TRect{};
  QRect R = List()->visualItemRect(List()->item(Index));
  // The rectangle is moved from viewport to control coordinates, matching what ItemAtPos takes.
  R.translate(List()->viewport()->mapTo(List(), QPoint(0, 0)));
  return FromQRect(R);
}

void TCustomListBox::Clear() {
  ItemsNeeded();
  FItems->Clear();
}

void TCustomListBox::SetBorderStyle(TBorderStyle Value) {
  FBorderStyle = Value;
  List()->setFrameShape(Value == bsNone ? QFrame::NoFrame : QFrame::StyledPanel);
}

void TCustomListBox::FontChanged() {
  TWinControl::FontChanged();
  List()->doItemsLayout();
}

void TCustomListBox::DrawItem(int Index, const TRect& Rect, TOwnerDrawState State) {
  // An OnDrawItem handler draws the whole item itself. Without one, the item's text is drawn 2
  // pixels from the left on the prepared background.
  if (OnDrawItem) {
    OnDrawItem(this, Index, Rect, State);
    return;
  }
  FCanvas->FillRect(Rect);
  if (Index >= 0 && Index < FItems->Count()) FCanvas->TextOut(Rect.Left + 2, Rect.Top, FItems->Get(Index));
}

void TCustomListBox::MeasureItem(int Index, int& Height) {
  if (OnMeasureItem) OnMeasureItem(this, Index, Height);
}

void TCustomListBox::DrawItemInto(QPainter* P, int Index, const TRect& Rect, TOwnerDrawState State) {
  // DrawItem runs inside PaintGuard, so an error raised while drawing is handled within the paint.
  DrawOwnerItem(FCanvas.get(), P, Rect, this, State,
                [&] { PaintGuard(this, [&] { DrawItem(Index, Rect, State); }); });
}

// ---------------------------------------------------------------------------
// TCustomComboBox

namespace {
class TGuiComboBox : public QComboBox {
 public:
  // Set by the constructor; paintEvent draws the edit field through it.
  TCustomComboBox* Owner = nullptr;
  std::function<bool()> OwnerDraw;
  std::function<void()> OnPopup;

 protected:
  void showPopup() override {
    // DropDown runs before the list opens, so OnDropDown can still change the items.
    if (OnPopup) OnPopup();
    QComboBox::showPopup();
  }
  void paintEvent(QPaintEvent* E) override {
    if (!OwnerDraw || !OwnerDraw()) return QComboBox::paintEvent(E);
    QStylePainter P(this);
    QStyleOptionComboBox O;
    initStyleOption(&O);
    // The style draws the frame and the arrow without its own text or icon; the item is drawn into
    // the edit field instead.
    O.currentText.clear();
    O.currentIcon = QIcon();
    P.drawComplexControl(QStyle::CC_ComboBox, O);
    QRect R = style()->subControlRect(QStyle::CC_ComboBox, &O, QStyle::SC_ComboBoxEditField, this);
    // Nothing is drawn in the field while no item is selected. The field is flagged
    // odComboBoxEdit, plus odSelected and odFocused while the box has the focus.
    if (currentIndex() >= 0)
      Owner->DrawItemInto(&P, currentIndex(), FromQRect(R), odComboBoxEdit | (hasFocus() ? odSelected | odFocused : 0));
  }
};
}  // namespace

TCustomComboBox::TCustomComboBox(TComponent* AOwner) : TWinControl(AOwner, new TGuiComboBox) {
  SetBounds(0, 0, 145, 21);
  SetParentColor(false);
  FColor = clWindow;
  SetTabStop(true);
  FCanvas = std::make_unique<TImageCanvas>();
  auto* C = static_cast<TGuiComboBox*>(Widget());
  C->Owner = this;
  C->OwnerDraw = [this] { return FStyle == csOwnerDrawFixed || FStyle == csOwnerDrawVariable; };
  C->OnPopup = [this] { GuiGuard(this, [&] { DropDown(); }); };
  auto* D = new TOwnerDrawDelegate;
  D->setParent(C);
  // The delegate shares the widget's test, so the list and the edit field switch between owner and
  // standard drawing together.
  D->OwnerDraw = C->OwnerDraw;
  D->Paint = [this](QPainter* P, int I, const TRect& R, TOwnerDrawState S) { DrawItemInto(P, I, R, S); };
  D->Height = [this](int I) {
    int H = FItemHeight;
    // Rows are measured only with csOwnerDrawVariable and a handler; otherwise every row is
    // ItemHeight high.
    if (FStyle == csOwnerDrawVariable && OnMeasureItem) GuiGuard(this, [&] { OnMeasureItem(this, I, H); });
    return H;
  };
  C->setItemDelegate(D);
  // Pressing Return in the edit field adds nothing to the items.
  C->setInsertPolicy(QComboBox::NoInsert);
  FItems = std::make_unique<TGuiItemStrings>();
  FItems->Sorted = [this] { return FSorted; };
  FItems->OnInsert = [this](int I, const std::string& S) {
    ++FQuiet;
    QComboBox* Cb = Combo();
    int Was = Cb->currentIndex();
    // The typed text is saved, because inserting into an empty combo box makes the new item
    // current and replaces that text.
    QString Text = Cb->isEditable() ? Cb->currentText() : QString();
    Cb->insertItem(I, QStr(S));
    // Adding items selects nothing, as on the original.
    if (Was < 0) {
      Cb->setCurrentIndex(-1);
      if (Cb->isEditable()) Cb->setEditText(Text);
    }
    --FQuiet;
  };
  FItems->OnDelete = [this](int I) {
    ++FQuiet;
    // Deleting the selected item leaves no item selected; an edit field
    // keeps its text.
    QComboBox* Cb = Combo();
    const bool Selected = Cb->currentIndex() == I;
    const QString Text = Cb->isEditable() ? Cb->currentText() : QString();
    // Qt makes another row current after removing the current one, so the index is reset
    // afterwards.
    Cb->removeItem(I);
    if (Selected) {
      Cb->setCurrentIndex(-1);
      if (Cb->isEditable()) Cb->setEditText(Text);
    }
    --FQuiet;
  };
  FItems->OnPut = [this](int I, const std::string& S) { Combo()->setItemText(I, QStr(S)); };
  FItems->OnClear = [this] {
    ++FQuiet;
    // Clearing empties the items, but an editable box keeps its typed text; TCustomComboBox::Clear
    // empties the text itself.
    QString Text = Combo()->isEditable() ? Combo()->currentText() : QString();
    Combo()->clear();
    if (Combo()->isEditable()) Combo()->setEditText(Text);
    --FQuiet;
  };
  // activated comes only from the user choosing an item; Click and then Change fire, in that
  // order.
  QObject::connect(C, qOverload<int>(&QComboBox::activated), C, [this](int) {
    if (FQuiet) return;
    GuiGuard(this, [&] {
      Click();
      Change();
    });
  });
  // Applies the initial style, so the widget's editability matches FStyle.
  ApplyStyle();
}

TCustomComboBox::~TCustomComboBox() {
  ++FQuiet;
  Combo()->clear();
}

QComboBox* TCustomComboBox::Combo() const { return static_cast<QComboBox*>(Widget()); }

void TCustomComboBox::ApplyStyle() {
  QComboBox* C = Combo();
  // csDropDown and csSimple have an edit field; the other styles are lists only.
  bool Editable = FStyle == csDropDown || FStyle == csSimple;
  ++FQuiet;
  if (C->isEditable() != Editable) {
    // setEditable creates the line edit, so the line edit is set up only when editability actually
    // changes.
    C->setEditable(Editable);
    if (Editable) {
      QLineEdit* E = C->lineEdit();
      E->setProperty("pixmiraControl", QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(this)));
      // The line edit is tagged with this control's address and given the shared event filter, so
      // its events can be traced back to this control.
      E->installEventFilter(TGuiEvents::Instance());
      // textEdited comes only from the user's typing, so text set by code fires no Change here.
      QObject::connect(E, &QLineEdit::textEdited, E, [this] {
        if (!FQuiet) GuiGuard(this, [&] { Change(); });
      });
      // A newly created line edit receives the stored MaxLength, so a limit set before the style
      // change still holds.
      ApplyMaxLength(E, FMaxLength);
    }
  }
  --FQuiet;
}

TStrings* TCustomComboBox::Items() const { return FItems.get(); }

void TCustomComboBox::SetItems(TStrings* Value) { FItems->Assign(Value); }

void TCustomComboBox::ItemsChanged() { Combo()->update(); }

int TCustomComboBox::ItemIndex() const { return Combo()->currentIndex(); }

void TCustomComboBox::SetItemIndex(int Value) {
  ++FQuiet;
  if (Value < 0 || Value >= Combo()->count()) {
    Combo()->setCurrentIndex(-1);
    // In an editable box, clearing the index also empties the edit text.
    if (Combo()->isEditable()) Combo()->setEditText(QString());
  } else {
    Combo()->setCurrentIndex(Value);
  }
  --FQuiet;
}

void TCustomComboBox::SetStyle(TComboBoxStyle Value) {
  FStyle = Value;
  ApplyStyle();
  Combo()->update();
}

void TCustomComboBox::SetSorted(bool Value) {
  if (Value == FSorted) return;
  FSorted = Value;
  if (!Value) return;
  std::vector<std::pair<std::string, TObject*>> Copy = FItems->ItemsList();
  std::stable_sort(Copy.begin(), Copy.end(), [](auto& A, auto& B) { return CompareText(A.first, B.first) < 0; });
  // The combo box sets no OnAppend, so each re-inserted line reaches the widget at once through
  // OnInsert.
  FItems->Clear();
  for (auto& E : Copy) FItems->InsertObject(FItems->Count(), E.first, E.second);
}

void TCustomComboBox::SetDropDownCount(int Value) {
  FDropDownCount = Value;
  // At least one row shows in the drop-down, even for a count of 0 or less.
  Combo()->setMaxVisibleItems(std::max(1, Value));
}

void TCustomComboBox::SetItemHeight(int Value) {
  // The height is only stored; rows pick it up through the delegate's Height callback.
  if (Value > 0) FItemHeight = Value;
}

void TCustomComboBox::SetMaxLength(int Value) {
  FMaxLength = Value;
  ApplyMaxLength(Combo()->lineEdit(), Value);
}

// The box counts as dropped down while the popup's list view is visible.
bool TCustomComboBox::DroppedDown() const { return Combo()->view()->isVisible(); }

void TCustomComboBox::SetDroppedDown(bool Value) {
  if (Value)
    Combo()->showPopup();
  else
    Combo()->hidePopup();
}

void TCustomComboBox::Clear() {
  FItems->Clear();
  // Unlike clearing the items alone, Clear also empties the text.
  SetText("");
}

int TCustomComboBox::SelStart() const {
  QLineEdit* E = Combo()->lineEdit();
  // A box without an edit field reports a selection at 0.
  return E ? (E->hasSelectedText() ? E->selectionStart() : E->cursorPosition()) : 0;
}

int TCustomComboBox::SelLength() const {
  QLineEdit* E = Combo()->lineEdit();
  return E ? int(E->selectedText().size()) : 0;
}

void TCustomComboBox::SelectAll() {
  if (QLineEdit* E = Combo()->lineEdit()) E->selectAll();
}

void TCustomComboBox::Change() {
  if (OnChange) OnChange(this);
}

void TCustomComboBox::DropDown() {
  if (OnDropDown) OnDropDown(this);
}

// For an editable box this is the typed text; otherwise it is the current item's text, or empty
// when there is none.
std::string TCustomComboBox::GetText() const { return StdStr(Combo()->currentText()); }

void TCustomComboBox::SetTextValue(const std::string& Value) {
  ++FQuiet;
  QComboBox* C = Combo();
  ProgrammaticText(C->lineEdit());
  if (C->isEditable()) {
    // An editable box takes the text as given, whether or not it matches an item.
    C->setEditText(QStr(Value));
  } else {
    // A list-only box selects the first item equal to Value by CompareText, or no item at all when
    // none matches.
    int I = -1;
    for (int K = 0; K < FItems->Count(); ++K)
      if (CompareText(FItems->Get(K), Value) == 0) {
        I = K;
        break;
      }
    C->setCurrentIndex(I);
  }
  --FQuiet;
}

bool TCustomComboBox::WantsKey(Word Key, TShiftState) const {
  // The box claims Return and Escape only while its list is open; otherwise they go on to the
  // form.
  return (Key == VK_RETURN || Key == VK_ESCAPE) && DroppedDown();
}

void TCustomComboBox::FontChanged() { TWinControl::FontChanged(); }

void TCustomComboBox::DrawItem(int Index, const TRect& Rect, TOwnerDrawState State) {
  if (OnDrawItem) {
    OnDrawItem(this, Index, Rect, State);
    return;
  }
  // Without an OnDrawItem handler, the background is filled and the text is drawn 2 pixels from
  // the left, as in the list box.
  FCanvas->FillRect(Rect);
  if (Index >= 0 && Index < FItems->Count()) FCanvas->TextOut(Rect.Left + 2, Rect.Top, FItems->Get(Index));
}

void TCustomComboBox::DrawItemInto(QPainter* P, int Index, const TRect& Rect, TOwnerDrawState State) {
  DrawOwnerItem(FCanvas.get(), P, Rect, this, State,
                [&] { PaintGuard(this, [&] { DrawItem(Index, Rect, State); }); });
}

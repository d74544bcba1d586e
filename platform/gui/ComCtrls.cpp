/*
 * Backs the progress bar with a QProgressBar and the list view with a one-column QTreeWidget; each
 * component keeps its own fields and pushes them to the widget after a change. TListItems' vector
 * stays in the same order as the tree's top-level rows: inserts and deletes change the vector,
 * then ItemInserted or ItemDeleted move the row and its FSelectedState flag at the same index. The
 * tree's selection signal becomes OnChange and OnSelectItem by comparing rows with FSelectedState,
 * and FQuiet silences events while rows are added, removed or torn down.
 */
#include "platform/gui/ComCtrls.h"

#include <QHeaderView>
#include <QPixmap>
#include <QProgressBar>
#include <QTreeWidget>

#include <algorithm>

#include "platform/graphics/ImgList.h"
#include "platform/gui/GuiPrivate.h"

// ---------------------------------------------------------------------------
// TProgressBar

TProgressBar::TProgressBar(TComponent* AOwner) : TWinControl(AOwner, new QProgressBar) {
  SetBounds(0, 0, 150, 16);
  static_cast<QProgressBar*>(Widget())->setTextVisible(false);
  Apply();
}

void TProgressBar::Apply() {
  auto* P = static_cast<QProgressBar*>(Widget());
  P->setRange(FMin, std::max(FMin, FMax));
  P->setValue(FPosition);
}

void TProgressBar::SetMin(int Value) {
  FMin = Value;
  // Raising Min drags Position up with it: Position 20 with Min set to 30 gives 30.
  FPosition = std::max(FPosition, FMin);
  Apply();
}

void TProgressBar::SetMax(int Value) {
  FMax = Value;
  FPosition = std::min(FPosition, FMax);
  Apply();
}

void TProgressBar::SetPosition(int Value) {
  // std::clamp needs low <= high, hence the max; with Min 0 and Max 100, 130 becomes 100 and -5
  // becomes 0.
  FPosition = std::clamp(Value, FMin, std::max(FMin, FMax));
  Apply();
}

void TProgressBar::StepIt() { StepBy(FStep); }

// A step past the end stops at Max: a bar that wrapped round would tell the
// user that the work went backwards.
void TProgressBar::StepBy(int Delta) { SetPosition(FPosition + Delta); }

// ---------------------------------------------------------------------------
// TListItem, TListItems

void TListItem::SetCaption(const std::string& Value) {
  FCaption = Value;
  FOwner->ItemChanged(this, ctText);
}

void TListItem::SetImageIndex(int Value) {
  FImageIndex = Value;
  FOwner->ItemChanged(this, ctImage);
}

int TListItem::Index() const {
  auto& L = FOwner->Items()->FItems;
  auto It = std::find(L.begin(), L.end(), this);
  return It == L.end() ? -1 : int(It - L.begin());
}

bool TListItem::Selected() const {
  int I = Index();
  QTreeWidgetItem* T = I >= 0 ? FOwner->Tree()->topLevelItem(I) : nullptr;
  return T && T->isSelected();
}

void TListItem::SetSelected(bool Value) {
  int I = Index();
  QTreeWidgetItem* T = I >= 0 ? FOwner->Tree()->topLevelItem(I) : nullptr;
  // No-op when the item has no row or already has the wanted state, so setCurrentItem is not
  // called for a repeat.
  if (!T || T->isSelected() == Value) return;
  if (Value && !FOwner->MultiSelect()) FOwner->Tree()->setCurrentItem(T);
  T->setSelected(Value);
}

TListItems::~TListItems() {
  for (TListItem* I : FItems) delete I;
}

TListItem* TListItems::Item(int Index) const {
  if (Index < 0 || Index >= Count()) throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
  return FItems[size_t(Index)];
}

TListItem* TListItems::Add() { return Insert(Count()); }

TListItem* TListItems::Insert(int Index) {
  // A wild index is clamped rather than rejected: with three items, Insert(-2) puts the item first
  // and Insert(9) appends it at 3.
  Index = std::clamp(Index, 0, Count());
  auto* I = new TListItem(FOwner);
  FItems.insert(FItems.begin() + Index, I);
  FOwner->ItemInserted(Index);
  return I;
}

void TListItems::Delete(int Index) {
  // Item validates the index and throws before anything is removed; the item is freed only after
  // the owner has dropped its row.
  TListItem* I = Item(Index);
  FItems.erase(FItems.begin() + Index);
  FOwner->ItemDeleted(Index);
  delete I;
}

void TListItems::Clear() {
  while (Count() > 0) Delete(Count() - 1);
}

// ---------------------------------------------------------------------------
// TListView

TListView::TListView(TComponent* AOwner) : TWinControl(AOwner, new QTreeWidget) {
  FItems = std::make_unique<TListItems>(this);
  SetBounds(0, 0, 250, 150);
  SetParentColor(false);
  FColor = clWindow;
  SetTabStop(true);
  QTreeWidget* T = Tree();
  T->setRootIsDecorated(false);
  T->setColumnCount(1);
  T->setSelectionMode(QAbstractItemView::SingleSelection);
  // Each row whose selection differs from its FSelectedState flag gets the flag updated, then
  // OnChange with ctState and OnSelectItem.
  QObject::connect(T, &QTreeWidget::itemSelectionChanged, T, [this] {
    if (FQuiet) return;
    for (int I = 0; I < FItems->Count() && I < int(FSelectedState.size()); ++I) {
      bool Now = Tree()->topLevelItem(I)->isSelected();
      if (Now == FSelectedState[size_t(I)]) continue;
      FSelectedState[size_t(I)] = Now;
      TListItem* Item = FItems->Item(I);
      GuiGuard(this, [&] {
        if (OnChange) OnChange(this, Item, ctState);
        if (OnSelectItem) OnSelectItem(this, Item, Now);
      });
      // A handler may delete items; stop once the index runs past the shrunken list.
      if (I >= FItems->Count()) break;
    }
  });
  UpdateHeaders();
}

TListView::~TListView() {
  // Quiet so clearing the tree fires no events for items that are about to be freed; the rows go
  // before the items they mirror.
  ++FQuiet;
  Tree()->clear();
  FItems.reset();
}

QTreeWidget* TListView::Tree() const { return static_cast<QTreeWidget*>(Widget()); }

void TListView::Notification(TComponent* AComponent, TOperation Operation) {
  TWinControl::Notification(AComponent, Operation);
  if (Operation != opRemove || (AComponent != FSmallImages && AComponent != FLargeImages)) return;
  if (AComponent == FSmallImages) FSmallImages = nullptr;
  if (AComponent == FLargeImages) FLargeImages = nullptr;
  UpdateIcons();
}

void TListView::SetViewStyle(TViewStyle Value) {
  FViewStyle = Value;
  UpdateHeaders();
  UpdateIcons();
}

void TListView::SetSmallImages(TImageList* Value) {
  if (FSmallImages) FSmallImages->RemoveFreeNotification(this);
  FSmallImages = Value;
  if (Value) Value->FreeNotification(this);
  UpdateIcons();
}

void TListView::SetLargeImages(TImageList* Value) {
  if (FLargeImages) FLargeImages->RemoveFreeNotification(this);
  FLargeImages = Value;
  if (Value) Value->FreeNotification(this);
  UpdateIcons();
}

void TListView::SetMultiSelect(bool Value) {
  FMultiSelect = Value;
  Tree()->setSelectionMode(Value ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

void TListView::SetShowColumnHeaders(bool Value) {
  FShowColumnHeaders = Value;
  UpdateHeaders();
}

TListColumn* TListView::AddColumn(const std::string& Caption, int Width) {
  FColumns.push_back(TListColumn{Caption, Width});
  UpdateHeaders();
  // Points into FColumns, so it lasts only until the next AddColumn, whose push_back may
  // reallocate.
  return &FColumns.back();
}

void TListView::UpdateHeaders() {
  QTreeWidget* T = Tree();
  // Headers show only in report style, when enabled and with at least one column; only the first
  // column is used.
  T->setHeaderHidden(FViewStyle != vsReport || !FShowColumnHeaders || FColumns.empty());
  if (!FColumns.empty()) {
    T->setHeaderLabels(QStringList{QStr(FColumns[0].Caption)});
    T->setColumnWidth(0, FColumns[0].Width);
  }
}

void TListView::UpdateIcons() {
  // Icon style prefers the large list and falls back to the small one; every other style uses the
  // small list.
  TImageList* L = FViewStyle == vsIcon ? (FLargeImages ? FLargeImages : FSmallImages) : FSmallImages;
  QTreeWidget* T = Tree();
  if (L) T->setIconSize(QSize(L->Width(), L->Height()));
  for (int I = 0; I < FItems->Count(); ++I) {
    int Index = FItems->Item(I)->ImageIndex();
    QIcon Icon;
    if (L && Index >= 0 && Index < L->Count()) {
      TIcon Ic;
      L->GetIcon(Index, &Ic);
      Icon = QIcon(QPixmap::fromImage(Ic.Image()));
    }
    T->topLevelItem(I)->setIcon(0, Icon);
  }
}

void TListView::ItemChanged(TListItem* Item, TItemChange Change) {
  int I = Item->Index();
  if (I < 0) return;
  QTreeWidgetItem* T = Tree()->topLevelItem(I);
  if (Change == ctText) T->setText(0, QStr(Item->Caption()));
  if (Change == ctImage) UpdateIcons();
  if (OnChange && !FQuiet) GuiGuard(this, [&] { OnChange(this, Item, Change); });
}

void TListView::ItemInserted(int Index) {
  // Quiet while the row and its selection flag are added, so Qt's own signals during the insert
  // raise no events.
  ++FQuiet;
  Tree()->insertTopLevelItem(Index, new QTreeWidgetItem());
  FSelectedState.insert(FSelectedState.begin() + Index, false);
  --FQuiet;
}

void TListView::ItemDeleted(int Index) {
  ++FQuiet;
  delete Tree()->takeTopLevelItem(Index);
  FSelectedState.erase(FSelectedState.begin() + Index);
  --FQuiet;
}

TListItem* TListView::Selected() const {
  for (int I = 0; I < FItems->Count(); ++I)
    if (Tree()->topLevelItem(I)->isSelected()) return FItems->Item(I);
  return nullptr;
}

void TListView::SetSelected(TListItem* Value) {
  Tree()->clearSelection();
  if (Value) Value->SetSelected(true);
}

int TListView::ItemIndex() const {
  TListItem* S = Selected();
  return S ? S->Index() : -1;
}

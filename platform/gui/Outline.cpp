/*
 * Keeps an outline of nodes, each owning its children through unique_ptr, and mirrors it in a
 * QTreeWidget whose items each hold a pointer back to their node. Indexes in tree order come from
 * two sources: a flat list rebuilt only when FFlatValid is cleared, and per-node subtree counts
 * (FCount) that let AddChild work out a new index without rebuilding. FInternalChange is raised
 * around every change the code makes to the widget, so the widget's signals reach the handlers
 * only for the user's own actions. The directory outline builds its tree on first need and loads
 * each folder's subfolders once, when the folder is expanded or selected; a node's Data marks it
 * as loaded.
 */
#include "platform/gui/Outline.h"

#include <QHeaderView>
#include <QTreeWidget>

#include <algorithm>
#include <functional>

#include "platform/core/SysUtils.h"
#include "platform/gui/FileCtrl.h"
#include "platform/gui/GuiPrivate.h"

namespace {

// Every node in tree order: each node, then its children.
void Flatten(const TOutlineNode* Node, std::vector<TOutlineNode*>& Out) {
  for (int I = 0; I < Node->ChildCount(); ++I) {
    Out.push_back(Node->Child(I));
    Flatten(Node->Child(I), Out);
  }
}

void Flatten(const std::vector<std::unique_ptr<TOutlineNode>>& Nodes, std::vector<TOutlineNode*>& Out) {
  for (const auto& N : Nodes) {
    Out.push_back(N.get());
    Flatten(N.get(), Out);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// TOutlineNode

TOutlineNode::TOutlineNode(TOutline* AOwner, TOutlineNode* AParent, const std::string& AText)
    : FOwner(AOwner), FParent(AParent), FText(AText) {}

// The children go first because each child deletes its own item, and deleting this item first
// would also free the child items those nodes still point to.
TOutlineNode::~TOutlineNode() {
  FChildren.clear();
  delete FItem;
}

void TOutlineNode::SetText(const std::string& Value) {
  FText = Value;
  if (FItem) FItem->setText(0, QStr(Value));
}

// Roots are level 1.
int TOutlineNode::Level() const { return FParent ? FParent->Level() + 1 : 1; }

// FIndex is only assigned when the flat list is rebuilt, so it is refreshed here before being
// read.
int TOutlineNode::Index() const {
  FOwner->Flat();
  return FIndex;
}

// FExpanded is kept even for a node with no item yet; the guard stops the itemExpanded handler
// from running NodeExpanding and OnExpand. Saving the previous flag keeps nested internal changes
// intact.
void TOutlineNode::SetExpanded(bool Value) {
  FExpanded = Value;
  if (FItem && FItem->isExpanded() != Value) {
    const bool Was = FOwner->FInternalChange;
    FOwner->FInternalChange = true;
    FItem->setExpanded(Value);
    FOwner->FInternalChange = Was;
  }
}

// A separator is added only when the parent's path does not already end with one: a root "/" with
// child "usr" gives "/usr", not "//usr".
std::string TOutlineNode::FullPath() const {
  if (!FParent) return FText;
  std::string Path = FParent->FullPath();
  const std::string& Sep = FOwner->ItemSeparator();
  if (Path.size() < Sep.size() || Path.compare(Path.size() - Sep.size(), Sep.size(), Sep) != 0)
    Path += Sep;
  return Path + FText;
}

// ---------------------------------------------------------------------------
// TOutline

TOutline::TOutline(TComponent* AOwner) : TWinControl(AOwner, new QTreeWidget) {
  QTreeWidget* T = Tree();
  T->setHeaderHidden(true);
  T->setColumnCount(1);
  T->setSelectionMode(QAbstractItemView::SingleSelection);
  T->setRootIsDecorated(true);
  // Sibling names too long for the width keep their ends, which tell them
  // apart ("mvaca...2019", not "mv..." for all).
  T->setTextElideMode(Qt::ElideMiddle);
  SetTabStop(true);
  SetColor(clWindow);
  // Selection made by the code (for example SetSelectedItem) raises FInternalChange, so it never
  // runs NodeSelected or OnClick.
  QObject::connect(T, &QTreeWidget::currentItemChanged, [this](QTreeWidgetItem* Item, QTreeWidgetItem*) {
    if (FInternalChange || !Item) return;
    GuiGuard(this, [&] { NodeSelected(NodeOf(Item)); });
  });
  // A user's expansion updates the node's flag, then lets NodeExpanding fill the node (the
  // directory outline loads folders here), then runs OnExpand.
  QObject::connect(T, &QTreeWidget::itemExpanded, [this](QTreeWidgetItem* Item) {
    if (FInternalChange) return;
    GuiGuard(this, [&] {
      TOutlineNode* N = NodeOf(Item);
      if (!N) return;
      N->FExpanded = true;
      NodeExpanding(N);
      if (OnExpand) OnExpand(this);
    });
  });
  QObject::connect(T, &QTreeWidget::itemCollapsed, [this](QTreeWidgetItem* Item) {
    if (FInternalChange) return;
    GuiGuard(this, [&] {
      if (TOutlineNode* N = NodeOf(Item)) N->FExpanded = false;
      if (OnCollapse) OnCollapse(this);
    });
  });
}

// The flag stays set so that destroying the items fires none of the signal handlers while the
// object is being torn down.
TOutline::~TOutline() {
  Destroying();
  FInternalChange = true;
  FRoots.clear();
}

QTreeWidget* TOutline::Tree() const { return static_cast<QTreeWidget*>(Widget()); }

TOutlineNode* TOutline::NodeOf(QTreeWidgetItem* Item) const {
  if (!Item) return nullptr;
  // The node pointer was stored under UserRole by Attach.
  return static_cast<TOutlineNode*>(Item->data(0, Qt::UserRole).value<void*>());
}

// The cache is mutable state behind a const method; each rebuild walks every node and numbers it
// in tree order.
const std::vector<TOutlineNode*>& TOutline::Flat() const {
  if (!FFlatValid) {
    FFlat.clear();
    Flatten(FRoots, FFlat);
    for (std::size_t I = 0; I < FFlat.size(); ++I) FFlat[I]->FIndex = static_cast<int>(I);
    FFlatValid = true;
  }
  return FFlat;
}

// The cached parent index used by AddChild can be stale after a deletion or clear, so it is
// dropped too.
void TOutline::StructureChanged() {
  FFlatValid = false;
  FAddParent = nullptr;
}

// FCount counts a node together with its whole subtree. Example: roots A (count 3) and B, where
// B's children are S (count 2) and X. For X, S adds 2 and B adds 1, giving 3; at the roots A adds
// 3, giving index 6.
int TOutline::CountedIndex(const TOutlineNode* Node) const {
  // Everything before a node in tree order: its ancestors and the subtrees
  // of the siblings before it and before each ancestor.
  int Index = 0;
  for (const TOutlineNode* N = Node; N; N = N->FParent) {
    const auto& Siblings = N->FParent ? N->FParent->FChildren : FRoots;
    for (const auto& S : Siblings) {
      if (S.get() == N) break;
      Index += S->FCount;
    }
    if (N->FParent) ++Index;
  }
  return Index;
}

int TOutline::ItemCount() const {
  ItemsNeeded();
  int Count = 0;
  // Since each root's count includes its subtree, the sum covers every node.
  for (const auto& R : FRoots) Count += R->FCount;
  return Count;
}

TOutlineNode* TOutline::Items(int Index) const {
  ItemsNeeded();
  const std::vector<TOutlineNode*>& All = Flat();
  if (Index < 0 || Index >= static_cast<int>(All.size()))
    throw EListError(Format("List index out of bounds (%d)", {Index}));
  return All[Index];
}

// The expander policy is set before the item is inserted; a node whose parent has no item goes to
// the top level.
void TOutline::Attach(TOutlineNode* Node) {
  auto* Item = new QTreeWidgetItem;
  Item->setText(0, QStr(Node->Text()));
  Item->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(Node)));
  Node->FItem = Item;
  UpdateExpander(Node);
  const bool Was = FInternalChange;
  FInternalChange = true;
  if (Node->FParent && Node->FParent->FItem)
    Node->FParent->FItem->addChild(Item);
  else
    Tree()->addTopLevelItem(Item);
  FInternalChange = Was;
}

void TOutline::UpdateExpander(TOutlineNode* Node) {
  if (!Node->FItem) return;
  // ShowIndicator lets a node show an expander before any children are loaded, so the user can
  // expand it and trigger loading.
  Node->FItem->setChildIndicatorPolicy(MayHaveChildren(Node)
                                           ? QTreeWidgetItem::ShowIndicator
                                           : QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

int TOutline::AddChild(TOutlineNode* Parent, const std::string& Text) {
  // The new item is the last of its parent's subtree (or the last of all):
  // its position follows from the parent's and the subtree counts, so that
  // filling an outline takes time in proportion to its items.
  int ParentIndex = -1;
  if (Parent) {
    // Repeated adds to the same parent reuse its index, because appending to its subtree moves
    // only the items after the parent.
    ParentIndex = Parent == FAddParent ? FAddParentIndex : CountedIndex(Parent);
    FAddParent = Parent;
    FAddParentIndex = ParentIndex;
  } else {
    FAddParent = nullptr;
  }
  auto Node = std::make_unique<TOutlineNode>(this, Parent, Text);
  TOutlineNode* N = Node.get();
  (Parent ? Parent->FChildren : FRoots).push_back(std::move(Node));
  // Every ancestor's subtree grows by one.
  for (TOutlineNode* A = Parent; A; A = A->FParent) ++A->FCount;
  // Items after the new one moved on; those before (the parent among them) did not.
  FFlatValid = false;
  Attach(N);
  // Example: a parent at index 2 with count 3 grows to 4, and the new item, last in its subtree,
  // is at 2 + 4 - 1 = 5.
  return Parent ? ParentIndex + Parent->FCount - 1 : ItemCount() - 1;
}

void TOutline::Delete(TOutlineNode* Node) {
  auto& Siblings = Node->FParent ? Node->FParent->FChildren : FRoots;
  // The whole subtree leaves the ancestors' counts before erasing, because erasing frees Node and
  // everything under it, items included.
  for (TOutlineNode* A = Node->FParent; A; A = A->FParent) A->FCount -= Node->FCount;
  StructureChanged();
  const bool Was = FInternalChange;
  FInternalChange = true;
  Siblings.erase(std::remove_if(Siblings.begin(), Siblings.end(),
                                [Node](const auto& P) { return P.get() == Node; }),
                 Siblings.end());
  FInternalChange = Was;
}

void TOutline::Clear() {
  const bool Was = FInternalChange;
  FInternalChange = true;
  // Freeing the roots deletes their items; clearing the widget afterwards removes anything left in
  // it.
  FRoots.clear();
  StructureChanged();
  Tree()->clear();
  FInternalChange = Was;
}

void TOutline::FullExpand() {
  ItemsNeeded();
  for (TOutlineNode* N : Flat()) N->Expand();
}

void TOutline::FullCollapse() {
  ItemsNeeded();
  for (TOutlineNode* N : Flat()) N->Collapse();
}

TOutlineNode* TOutline::Selected() const {
  ItemsNeeded();
  return NodeOf(Tree()->currentItem());
}

int TOutline::SelectedItem() const {
  TOutlineNode* N = Selected();
  return N ? N->Index() : -1;
}

void TOutline::SetSelectedItem(int Index) {
  ItemsNeeded();
  const bool Was = FInternalChange;
  FInternalChange = true;
  // An out-of-range index, -1 included, clears the selection instead of throwing.
  if (Index < 0 || Index >= ItemCount()) {
    Tree()->setCurrentItem(nullptr);
  } else {
    QTreeWidgetItem* Item = Items(Index)->FItem;
    Tree()->setCurrentItem(Item);
    Tree()->scrollToItem(Item);
  }
  FInternalChange = Was;
}

int TOutline::GetItem(int X, int Y) const {
  ItemsNeeded();
  QTreeWidget* T = Tree();
  // itemAt expects viewport coordinates, while X and Y are relative to the control.
  const QPoint P = T->viewport()->mapFrom(T, QPoint(X, Y));
  TOutlineNode* N = NodeOf(T->itemAt(P));
  return N ? N->Index() : -1;
}

void TOutline::BeginUpdate() {
  // Calls nest; only the outermost BeginUpdate/EndUpdate pair switches painting. Extra EndUpdate
  // calls are ignored.
  if (FUpdating++ == 0) Tree()->setUpdatesEnabled(false);
}

void TOutline::EndUpdate() {
  if (FUpdating > 0 && --FUpdating == 0) Tree()->setUpdatesEnabled(true);
}

void TOutline::NodeSelected(TOutlineNode*) {
  if (OnClick) OnClick(this);
}

void TOutline::FontChanged() {
  TWinControl::FontChanged();
  ApplyWidgetFont();
}

// ---------------------------------------------------------------------------
// TDirectoryOutline

TDirectoryOutline::TDirectoryOutline(TComponent* AOwner) : TOutline(AOwner) {
  SetItemSeparator(std::string(1, PathDelim));
  FDirectory = ExcludeTrailingPathDelimiter(GetCurrentDir());
  FDrive = MountPointOf(FDirectory);
  FTreePending = true;
  // The tree is not built in the constructor: the callback given to GuiFillWhenShown calls
  // ItemsNeeded, and the accessors call it as well.
  FShowWatch = GuiFillWhenShown(this, [this] { ItemsNeeded(); });
}

TDirectoryOutline::~TDirectoryOutline() = default;

void TDirectoryOutline::ItemsNeeded() const {
  if (!FTreePending) return;
  // The accessors are const but building changes the tree, hence the cast.
  const_cast<TDirectoryOutline*>(this)->BuildTree();
}

TOutlineNode* TDirectoryOutline::GetChildNamed(TOutlineNode* Node, const std::string& Name) const {
  if (!Node) return nullptr;
  // The exact name first: two folders may differ only in case.
  for (int I = 0; I < Node->ChildCount(); ++I)
    if (Node->Child(I)->Text() == Name) return Node->Child(I);
  for (int I = 0; I < Node->ChildCount(); ++I)
    if (AnsiSameText(Node->Child(I)->Text(), Name)) return Node->Child(I);
  return nullptr;
}

void TDirectoryOutline::LoadChildren(TOutlineNode* Node) {
  // Data 0 means not yet loaded. It is set before the search so each folder is read only once.
  if (Node->Data() != 0) return;
  Node->SetData(1);
  // Only the folders: in a folder of many pictures the files are not
  // looked at one by one.
  for (const TSearchRec& F : FindAll(IncludeTrailingPathDelimiter(Node->FullPath()), {"*"}, faDirectory, true))
    AddChild(Node, F.Name);
  UpdateExpander(Node);
}

void TDirectoryOutline::NodeExpanding(TOutlineNode* Node) { LoadChildren(Node); }

// The pending flag is cleared first: the calls below run ItemsNeeded again and must not rebuild
// the tree.
void TDirectoryOutline::BuildTree() {
  FTreePending = false;
  BeginUpdate();
  Clear();
  AddChild(nullptr, FDrive);
  TOutlineNode* Node = Items(0);
  LoadChildren(Node);
  // The components of the folder below the drive's top.
  std::string Rest = FDirectory.size() > FDrive.size() ? FDirectory.substr(FDrive.size()) : "";
  size_t Start = 0;
  while (Start < Rest.size()) {
    size_t End = Rest.find(PathDelim, Start);
    if (End == std::string::npos) End = Rest.size();
    const std::string Name = Rest.substr(Start, End - Start);
    Start = End + 1;
    if (Name.empty()) continue;
    Node->Expand();
    // A child that matches only when case is ignored fails the exact check below, so a node with
    // the exact name is added.
    TOutlineNode* Child = GetChildNamed(Node, Name);
    // Hidden folders are not listed, but may still be the current one.
    if (!Child || Child->Text() != Name) {
      AddChild(Node, Name);
      Child = Node->Child(Node->ChildCount() - 1);
    }
    Node = Child;
    LoadChildren(Node);
  }
  Node->Expand();
  // The current folder becomes the selection without running OnClick or OnChange.
  SetSelectedItem(Node->Index());
  EndUpdate();
}

void TDirectoryOutline::SetDirectory(const std::string& Dir) {
  const std::string Full = ExcludeTrailingPathDelimiter(ExpandFileName(Dir));
  // The error carries code 3; the directory and drive stay unchanged.
  if (!DirectoryExists(Full)) throw EInOutError("Invalid path: " + Dir, 3);
  FDirectory = Full;
  FDrive = MountPointOf(Full);
  BuildTree();
  if (OnChange) OnChange(this);
}

void TDirectoryOutline::SetDrive(const std::string& Path) {
  const std::string Mount = MountPointOf(Path);
  FDrive = Mount;
  // The directory is kept when it already lies on that mount; otherwise it moves to the mount's
  // top.
  if (MountPointOf(FDirectory) != Mount) FDirectory = Mount;
  BuildTree();
  if (OnChange) OnChange(this);
}

void TDirectoryOutline::NodeSelected(TOutlineNode* Node) {
  if (!Node) return;
  // Selecting a folder loads its subfolders and makes its path the directory before OnClick and
  // OnChange run.
  LoadChildren(Node);
  FDirectory = Node->FullPath();
  TOutline::NodeSelected(Node);
  if (OnChange) OnChange(this);
}

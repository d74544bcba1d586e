// The outline (a tree of text items with levels, expanded and collapsed) and
// the directory outline built on it, which shows the folders of one drive
// (mount point) down to the current folder.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Controls.h"

class QObject;
class QTreeWidget;
class QTreeWidgetItem;
class TOutline;

// One item of an outline.
class TOutlineNode {
 public:
  TOutlineNode(TOutline* AOwner, TOutlineNode* AParent, const std::string& AText);
  ~TOutlineNode();

  const std::string& Text() const { return FText; }
  void SetText(const std::string& Value);
  // 1 for the items at the top, as the class library counts levels.
  int Level() const;
  TOutlineNode* Parent() const { return FParent; }
  // 0-based position among all items of the outline, in tree order.
  int Index() const;
  bool Expanded() const { return FExpanded; }
  void Expand() { SetExpanded(true); }
  void Collapse() { SetExpanded(false); }
  void SetExpanded(bool Value);
  bool HasItems() const { return !FChildren.empty(); }
  int ChildCount() const { return static_cast<int>(FChildren.size()); }
  TOutlineNode* Child(int I) const { return FChildren.at(I).get(); }
  // The texts of the item and its parents, from the top, joined by the
  // outline's ItemSeparator (no separator is doubled after a text ending in it).
  std::string FullPath() const;
  // A number free for the outline's user.
  int Data() const { return FData; }
  void SetData(int Value) { FData = Value; }

 private:
  friend class TOutline;
  TOutline* FOwner;
  TOutlineNode* FParent;
  std::string FText;
  bool FExpanded = false;
  int FData = 0;
  // Items in this node's subtree, itself included.
  int FCount = 1;
  // Position in tree order, valid while the outline's order cache is.
  int FIndex = -1;
  std::vector<std::unique_ptr<TOutlineNode>> FChildren;
  QTreeWidgetItem* FItem = nullptr;
};

class TOutline : public TWinControl {
 public:
  explicit TOutline(TComponent* AOwner);
  ~TOutline() override;

  int ItemCount() const;
  // Item by 0-based position in tree order; EListError when out of range.
  TOutlineNode* Items(int Index) const;
  // Adds a top-level item (Parent nullptr) or a child; returns its index.
  int AddChild(TOutlineNode* Parent, const std::string& Text);
  // Removes an item and its children.
  void Delete(TOutlineNode* Node);
  void Clear();
  void FullExpand();
  void FullCollapse();
  // -1 when nothing is selected. Setting it selects without firing events.
  int SelectedItem() const;
  void SetSelectedItem(int Index);
  TOutlineNode* Selected() const;
  // The item at a point of the client area, -1 when none.
  int GetItem(int X, int Y) const;
  const std::string& ItemSeparator() const { return FItemSeparator; }
  void SetItemSeparator(const std::string& Value) { FItemSeparator = Value; }
  // Begins or ends a batch of changes (the view is not repainted meanwhile).
  void BeginUpdate();
  void EndUpdate();

  // The user selected another item.
  TNotifyEvent OnClick;
  TNotifyEvent OnExpand;
  TNotifyEvent OnCollapse;

 protected:
  // The user selected Node (by mouse or keyboard).
  virtual void NodeSelected(TOutlineNode* Node);
  // Node is about to be expanded by the user; its children may be filled in.
  virtual void NodeExpanding(TOutlineNode* Node) {}
  // Whether Node offers to expand though it has no children yet (they are
  // filled in when it expands).
  virtual bool MayHaveChildren(TOutlineNode* Node) const { return false; }
  // Called before the items or the selection are used from outside: an
  // outline that fills itself when first needed does it here.
  virtual void ItemsNeeded() const {}
  // Shows or hides Node's expand button after MayHaveChildren changed.
  void UpdateExpander(TOutlineNode* Node);
  void FontChanged() override;
  QTreeWidget* Tree() const;

 private:
  friend class TOutlineNode;
  void Attach(TOutlineNode* Node);
  TOutlineNode* NodeOf(QTreeWidgetItem* Item) const;
  // Every item in tree order (built again after a change of the tree).
  const std::vector<TOutlineNode*>& Flat() const;
  // Position of Node in tree order from the subtree counts, without the cache.
  int CountedIndex(const TOutlineNode* Node) const;
  void StructureChanged();
  std::vector<std::unique_ptr<TOutlineNode>> FRoots;
  mutable std::vector<TOutlineNode*> FFlat;
  mutable bool FFlatValid = true;
  // The parent children were last added to, and its position: adding to
  // one node many times (a folder's sub-folders) costs no search each time.
  const TOutlineNode* FAddParent = nullptr;
  int FAddParentIndex = -1;
  std::string FItemSeparator = "\\";
  int FUpdating = 0;
  bool FInternalChange = false;
};

// The folders of one drive (mount point), down to the current folder.
class TDirectoryOutline : public TOutline {
 public:
  explicit TDirectoryOutline(TComponent* AOwner);
  ~TDirectoryOutline() override;

  // The mount point whose folders are shown.
  const std::string& Drive() const { return FDrive; }
  // The drive holding Path (its mount point); the current folder moves to
  // the drive's top unless it already lies on it.
  void SetDrive(const std::string& Path);
  // The current folder, without a trailing separator (the root "/" aside).
  const std::string& Directory() const { return FDirectory; }
  // Makes Dir current: the drive follows it, the tree is opened down to it
  // and it is selected; OnChange fires. EInOutError when Dir is no folder.
  void SetDirectory(const std::string& Dir);
  // The child of Node whose text equals Name without regard to case.
  TOutlineNode* GetChildNamed(TOutlineNode* Node, const std::string& Name) const;

  TNotifyEvent OnChange;

 protected:
  void NodeSelected(TOutlineNode* Node) override;
  void NodeExpanding(TOutlineNode* Node) override;
  // The tree of the current folder is built when first needed: the window
  // that holds the outline usually sets its own folder first.
  void ItemsNeeded() const override;
  bool MayHaveChildren(TOutlineNode* Node) const override { return Node->Data() == 0; }

 private:
  // Lists the sub-folders of Node's folder as its children, once.
  void LoadChildren(TOutlineNode* Node);
  void BuildTree();
  std::string FDrive = "/";
  std::string FDirectory = "/";
  mutable bool FTreePending = false;
  // Builds a tree still to be built once the outline is shown.
  std::unique_ptr<QObject> FShowWatch;
};

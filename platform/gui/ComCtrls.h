// Common controls: the progress bar and the list view.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Controls.h"

class TImageList;
class TListView;
class QProgressBar;
class QTreeWidget;

// Its fields are the record; every setter but SetStep pushes them to the widget at once through
// Apply.
class TProgressBar : public TWinControl {
 public:
  explicit TProgressBar(TComponent* AOwner);
  int Min() const { return FMin; }
  void SetMin(int Value);
  int Max() const { return FMax; }
  void SetMax(int Value);
  int Position() const { return FPosition; }
  // Kept within Min..Max.
  void SetPosition(int Value);
  int Step() const { return FStep; }
  void SetStep(int Value) { FStep = Value; }
  void StepIt();
  void StepBy(int Delta);

 private:
  void Apply();
  // Defaults 0..100 with step 10, so ten StepIt calls fill the bar.
  int FMin = 0;
  int FMax = 100;
  int FPosition = 0;
  int FStep = 10;
};

// Owned by a TListItems; the back pointer to its view is how setters report changes and how Index
// and Selected find the item's row.
class TListItem : public TPersistent {
 public:
  TListItem(TListView* AOwner) : FOwner(AOwner) {}
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& Value);
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int Value);
  bool Selected() const;
  // Fires the list view's OnChange and OnSelectItem when it changes.
  void SetSelected(bool Value);
  // An opaque pointer for the caller; this code neither reads nor frees what it points at.
  void* Data() const { return FData; }
  void SetData(void* Value) { FData = Value; }
  int Index() const;
  TListView* ListView() const { return FOwner; }

 private:
  TListView* FOwner;
  std::string FCaption;
  // Minus one means no image; UpdateIcons gives such an item an empty icon.
  int FImageIndex = -1;
  void* FData = nullptr;
};

// Owns its items as raw pointers freed in the destructor; FItems keeps the same order as the
// tree's rows.
class TListItems : public TPersistent {
 public:
  explicit TListItems(TListView* AOwner) : FOwner(AOwner) {}
  ~TListItems() override;
  int Count() const { return int(FItems.size()); }
  TListItem* Item(int Index) const;
  TListItem* operator[](int Index) const { return Item(Index); }
  TListItem* Add();
  TListItem* Insert(int Index);
  void Delete(int Index);
  void Clear();
  // Empty, so every change still updates the widget immediately.
  void BeginUpdate() {}
  void EndUpdate() {}

 private:
  friend class TListItem;
  friend class TListView;
  TListView* FOwner;
  std::vector<TListItem*> FItems;
};

class TListColumn {
 public:
  std::string Caption;
  // Passed to the tree as the first column's width.
  int Width = 50;
};

enum TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };
enum TItemChange { ctText, ctImage, ctState };
using TLVChangeEvent = std::function<void(TObject* Sender, TListItem* Item, TItemChange Change)>;
using TLVSelectItemEvent = std::function<void(TObject* Sender, TListItem* Item, bool Selected)>;

// The list view: every style shows the items in one column with their
// small or large images; report style adds the column headers.
class TListView : public TWinControl {
 public:
  explicit TListView(TComponent* AOwner);
  ~TListView() override;
  TListItems* Items() const { return FItems.get(); }
  TViewStyle ViewStyle() const { return FViewStyle; }
  void SetViewStyle(TViewStyle Value);
  TImageList* SmallImages() const { return FSmallImages; }
  void SetSmallImages(TImageList* Value);
  TImageList* LargeImages() const { return FLargeImages; }
  void SetLargeImages(TImageList* Value);
  // The first selected item (nullptr when none); setting selects only it.
  TListItem* Selected() const;
  void SetSelected(TListItem* Value);
  int ItemIndex() const;
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value) { FReadOnly = Value; }
  bool MultiSelect() const { return FMultiSelect; }
  void SetMultiSelect(bool Value);
  bool ShowColumnHeaders() const { return FShowColumnHeaders; }
  void SetShowColumnHeaders(bool Value);
  int ColumnCount() const { return int(FColumns.size()); }
  TListColumn* AddColumn(const std::string& Caption, int Width);
  // at() throws std::out_of_range for a bad index.
  TListColumn* Column(int Index) { return &FColumns.at(size_t(Index)); }

  TLVChangeEvent OnChange;
  TLVSelectItemEvent OnSelectItem;

  // --- for the platform layer ---
  void ItemChanged(TListItem* Item, TItemChange Change);
  void ItemInserted(int Index);
  void ItemDeleted(int Index);
  void SyncSelection(TListItem* Item, bool Selected);

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;
  // In the key routing, a key that DoKeyDown leaves unused is then offered to GuiDialogKey,
  // because this always returns false.
  bool WantsKey(Word Key, TShiftState Shift) const override { return false; }

 private:
  friend class TListItem;
  QTreeWidget* Tree() const;
  void UpdateIcons();
  void UpdateHeaders();
  std::unique_ptr<TListItems> FItems;
  TViewStyle FViewStyle = vsIcon;
  // Not owned; the free notification clears it when the list is destroyed.
  TImageList* FSmallImages = nullptr;
  TImageList* FLargeImages = nullptr;
  bool FReadOnly = false;
  bool FMultiSelect = false;
  bool FShowColumnHeaders = true;
  std::vector<TListColumn> FColumns;
  // One flag per row: the selection last reported, compared by the selection handler to find rows
  // that changed.
  std::vector<bool> FSelectedState;
  // A counter, not a flag, so nested quiet sections unwind correctly; nonzero suppresses the
  // view's events.
  int FQuiet = 0;
};

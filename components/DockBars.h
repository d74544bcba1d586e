// Docks and dockable tool bars: TBarDock holds tool bars in rows along one
// edge of a form; TDockToolbar lays out its buttons and separators, moves
// between the docks and floats in a small tool window of its own.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "components/ToolbarServices.h"
#include "platform/gui/Controls.h"

class TDockToolbar;
class TBitmap;

enum TDockPosition { dpTop, dpBottom, dpLeft, dpRight };
enum TDockBoundLinesValues { blTop = 1, blBottom = 2, blLeft = 4, blRight = 8 };
using TDockBoundLines = unsigned;

using TInsertRemoveEvent = std::function<void(TObject* Sender, bool Inserting, TDockToolbar* Bar)>;

// One row of a dock: the largest child height and width of its bars, and its
// thickness in a horizontal and in a vertical dock.
struct TRowExtent {
  int MaxHeight = 0;
  int MaxWidth = 0;
  int ThickHorz = 0;
  int ThickVert = 0;
  friend bool operator==(const TRowExtent&, const TRowExtent&) = default;
};

class TBarDock : public TCustomControl {
 public:
  explicit TBarDock(TComponent* AOwner);
  ~TBarDock() override;

  bool AllowDrag() const { return FAllowDrag; }
  void SetAllowDrag(bool Value);
  TBitmap* Background() const { return FBackground.get(); }
  void SetBackground(TBitmap* Value);
  bool BackgroundTransparent() const { return FBackgroundTransparent; }
  void SetBackgroundTransparent(bool Value);
  TDockBoundLines BoundLines() const { return FBoundLines; }
  void SetBoundLines(TDockBoundLines Value);
  bool FixAlign() const { return FFixAlign; }
  void SetFixAlign(bool Value);
  bool LimitToOneRow() const { return FLimitToOneRow; }
  void SetLimitToOneRow(bool Value) { FLimitToOneRow = Value; }
  TDockPosition Position() const { return FPosition; }
  void SetPosition(TDockPosition Value);

  TInsertRemoveEvent OnInsertRemoveBar;
  TNotifyEvent OnResize;

  void SetParent(TWinControl* AParent) override;
  void SetVisible(bool Value) override;

  // The bars taking part in the layout, in layout order.
  const std::vector<TDockToolbar*>& Bars() const { return FBars; }
  int RowCount() const { return int(FRowMetrics.size()); }
  // Sorts, packs and places the bars, and sizes the dock to its rows.
  void LayOutBars();
  // The row for a drop at Offset (across, client coordinates); NewRow when
  // a new row is to be opened before it.
  int RowAtPoint(int Offset, bool& NewRow);
  // Moves every bar of row Row and later one row on.
  void OpenRow(int Row);
  int RowAtOffset(int Offset);
  TRowExtent RowExtent(int Row, TDockToolbar* Bar);
  // A bar entered or left the dock, or changed visibility.
  void BarListChanged(bool Inserting, TDockToolbar* Bar, bool Counts);
  // Tiles the background into R of Canvas, the grid anchored at the client
  // origin of the dock's parent (Origin: R's top-left in those coordinates).
  void DrawBackground(TCanvas* Canvas, const TRect& R, const TPoint& Origin);

  void BeginLayout() { ++FLayoutLock; }
  void EndLayout() {
    if (FLayoutLock > 0) --FLayoutLock;
  }
  int LayoutLock() const { return FLayoutLock; }

 protected:
  void Loaded() override;
  void AlignControl(TControl* AControl) override;
  void Paint() override;
  void Resize() override;
  TRect NonClientMargins() override;
  void NCPaint(TCanvas* Canvas) override;

 private:
  void BackgroundChanged();
  void RepaintAll();
  void ApplySize(int Across);

  std::vector<TDockToolbar*> FBars;
  std::vector<TRowExtent> FRowMetrics;
  int FLayoutLock = 0;
  bool FAllowDrag = true;
  std::unique_ptr<TBitmap> FBackground;
  std::unique_ptr<TBitmap> FCachedBackground;
  bool FBackgroundTransparent = false;
  TDockBoundLines FBoundLines = 0;
  bool FFixAlign = false;
  bool FLimitToOneRow = false;
  TDockPosition FPosition = dpTop;
};

// The invisible holder of a form's floating tool bars.
class TFloatParent : public TWinControl {
 public:
  explicit TFloatParent(TComponent* AOwner);
};

// A row-break line of a wrapped floating bar.
struct TRowBreakLine {
  int Across = 0;
  bool Blank = false;
};

class TDockToolbar : public TCustomControl {
 public:
  explicit TDockToolbar(TComponent* AOwner);
  ~TDockToolbar() override;

  bool CanDockLeftRight() const { return FCanDockLeftRight; }
  void SetCanDockLeftRight(bool Value) { FCanDockLeftRight = Value; }
  bool CloseButton() const { return FCloseButton; }
  void SetCloseButton(bool Value);
  TBarDock* DefaultDock() const { return FDefaultDock; }
  void SetDefaultDock(TBarDock* Value);
  TBarDock* DockedTo() const;
  void SetDockedTo(TBarDock* Value);
  int DockRow() const { return FDockRow; }
  void SetDockRow(int Value);
  int DockPos() const { return FDockPos; }
  void SetDockPos(int Value);

  TNotifyEvent OnClose;
  TNotifyEvent OnDockChanging;
  TNotifyEvent OnDockChanged;
  TNotifyEvent OnRecreating;
  TNotifyEvent OnRecreated;

  void SetParent(TWinControl* AParent) override;
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;

  // The floating window's rectangle on the screen, and the client width a
  // floating bar wraps to (0: no limit).
  TRect FloatBounds() const { return FFloatBounds; }
  void SetFloatBounds(const TRect& R) { FFloatBounds = R; }
  int WrapLimit() const { return FWrapLimit; }
  void SetWrapLimit(int Value) { FWrapLimit = Value; }
  TCustomForm* HostForm() const { return FHostForm; }
  bool Floating() const;
  TBarPlacement CurrentPlacement() const;
  // The measured row values of the bar (largest child height and width,
  // thicknesses).
  TRowExtent Measured() const { return FMeasured; }
  const std::vector<TRowBreakLine>& RowBreakLines() const { return FRowBreakLines; }

  // Arranges the controls: Arrange moves them and keeps the results (else
  // only measures); Resize sizes the bar to them. Returns the client size.
  TSize PlaceControls(bool Arrange, bool Resize, TBarDock* Target, int WrapWidth);
  void ArrangeControls();
  // Moves a floating window back into the work area.
  void KeepOnScreen(bool OnlyIfLost);
  // The children in arrangement order.
  const std::vector<TControl*>& ChildOrder() const { return FChildOrder; }

  // The mouse loops (also started by tests).
  void DragBar(const TPoint& GrabPoint, bool Ctrl);
  void SizeFloater(int HitTest);
  void TrackCloseButton();

  // Off-screen while the form is inactive (floating bars only).
  bool OffScreen() const { return FOffScreen; }
  void SetOffScreen(bool Value);
  // The floating caption's close square, in window coordinates.
  TRect CloseSquare();
  bool CloseButtonPressed() const { return FCloseDown; }

  // Leading, trailing, top and bottom margins for a placement.
  static TRect Margins(TBarPlacement P, bool DragHandle);

  // The dock a DragBar evaluation picks for the cursor (nullptr: floating).
  TBarDock* DockAtCursor(const TPoint& Cursor, const TPoint& Grab, const TPoint& G,
                         const std::vector<std::pair<TBarDock*, TSize>>& Shapes, bool NoDock,
                         TRect& Outline, const TSize& FloatShape);

 protected:
  void Loaded() override;
  void AlignControl(TControl* AControl) override;
  void ControlListChange(TControl* AControl, bool Inserting) override;
  void VisibleChanged() override;
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void TextChanged() override;
  bool IsToolWindow() const override;
  TRect NonClientMargins() override;
  void NCPaint(TCanvas* Canvas) override;
  int NCHitTest(int X, int Y) override;
  void NCMouseDown(TMouseButton Button, int HitTest, int X, int Y) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  friend class TBarDock;
  friend class TToolbarSep;
  bool HasDragHandle() const;
  void DrawCaption(TCanvas* Canvas);
  void DrawCloseSquare(TCanvas* Canvas, bool Pressed);

  bool FCanDockLeftRight = true;
  bool FCloseButton = true;
  TBarDock* FDefaultDock = nullptr;
  int FDockRow = 0;
  int FDockPos = -1;
  TCustomForm* FHostForm = nullptr;
  TFloatParent* FFloatHolder = nullptr;
  TRowExtent FMeasured{8, 8, 12, 12};
  std::vector<TControl*> FChildOrder;
  std::vector<TRowBreakLine> FRowBreakLines;
  TRect FFloatBounds;
  int FWrapLimit = 0;
  int FArrangeLock = 0;
  int FLayoutGuard = 0;
  int FMoveCount = 0;
  bool FCloseDown = false;
  bool FOffScreen = false;
  int FSavedLeft = 0;
  bool FHooked = false;
};

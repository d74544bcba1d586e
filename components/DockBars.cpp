// Docks and the docking and arrangement of tool bars. The floating window's
// frame and the mouse loops are in FloatWindow.cpp.
#include "components/DockBars.h"

#include <algorithm>
#include <climits>

#include "components/ToolbarButton.h"
#include "platform/core/SysUtils.h"
#include "platform/gui/Forms.h"

namespace {

// Left and right docks stack their bars top to bottom, so for them "along" a row means height and
// "across" means width.
bool IsVertical(TDockPosition P) { return P == dpLeft || P == dpRight; }

bool IsDesigning(const TComponent* C) { return C->ComponentState() & csDesigning; }

// Raises a counter for a scope.
struct TCounter {
  // Used as a scope lock for FLayoutLock, FArrangeLock, FLayoutGuard and FMoveCount. Nested scopes
  // stack, and the count falls back when each scope ends, even when an exception leaves it.
  int& Value;
  explicit TCounter(int& V) : Value(V) { ++Value; }
  ~TCounter() { --Value; }
};

}  // namespace

// ---------------------------------------------------------------------------
// TBarDock

TBarDock::TBarDock(TComponent* AOwner) : TCustomControl(AOwner) {
  // The check runs before any member is set up, so a dock with a wrong owner is never half built.
  if (!dynamic_cast<TCustomForm*>(AOwner)) throw EInvalidOperation("TBarDock must be owned by a form");
  // Holding the lock keeps SetPosition's SetAlign from laying out a dock that is still being
  // built. Setting the counter to 1 before the scope ends means the lock's decrement leaves it at
  // 0, whatever it started at.
  TCounter Lock(FLayoutLock);
  FBackground = std::make_unique<TBitmap>();
  // Any change to the bitmap drops the transparent copy and repaints the dock and every bar on it.
  FBackground->OnChange = [this](TObject*) { BackgroundChanged(); };
  FControlStyle = csAcceptsControls;
  FAllowDrag = true;
  // The dock has no controls yet, so the check in SetPosition cannot throw here.
  SetPosition(dpTop);
  SetColor(clBtnFace);
  SetParentColor(false);
  FLayoutLock = 1;
}

TBarDock::~TBarDock() {
  // Once csDestroying is set, LayOutBars and BarListChanged return early, so toolbars leaving the
  // dock during teardown trigger no layout.
  Destroying();
  FBars.clear();
  FRowMetrics.clear();
}

void TBarDock::SetAllowDrag(bool Value) {
  if (Value == FAllowDrag) return;
  FAllowDrag = Value;
  // A copy is walked because ArrangeControls can call LayOutBars, which re-sorts FBars in place.
  for (TDockToolbar* B : std::vector<TDockToolbar*>(FBars)) {
    // Each bar is arranged again because Margins gives a leading margin of 11 with a drag handle
    // and 2 without.
    B->ArrangeControls();
    B->Invalidate();
  }
}

void TBarDock::SetBackground(TBitmap* Value) {
  // A null value empties the bitmap, and DrawBackground draws nothing for a zero-size bitmap.
  if (Value)
    FBackground->Assign(Value);
  else
    FBackground->SetSize(0, 0);
  BackgroundChanged();
}

void TBarDock::SetBackgroundTransparent(bool Value) {
  if (Value == FBackgroundTransparent) return;
  FBackgroundTransparent = Value;
  BackgroundChanged();
}

void TBarDock::BackgroundChanged() {
  // The transparent copy was built from the old bitmap and settings, so it is rebuilt on the next
  // paint.
  FCachedBackground.reset();
  RepaintAll();
}

void TBarDock::RepaintAll() {
  Invalidate();
  // The bars are repainted too, because each docked bar's Paint draws the dock background behind
  // its controls.
  for (TDockToolbar* B : FBars) B->Invalidate();
}

void TBarDock::SetBoundLines(TDockBoundLines Value) {
  if (Value == FBoundLines) return;
  FBoundLines = Value;
  // Bound lines change the non-client margins, and LayOutBars adds those margins to the dock's
  // thickness.
  FrameChanged();
  LayOutBars();
}

void TBarDock::SetFixAlign(bool Value) {
  if (Value == FFixAlign) return;
  FFixAlign = Value;
  // FFixAlign only changes the size of an empty dock: 1 instead of 0.
  LayOutBars();
}

void TBarDock::SetPosition(TDockPosition Value) {
  // Position can only change while the dock is empty, since its bars are laid out for the current
  // orientation.
  if (ControlCount() > 0 && Value != FPosition)
    throw EInvalidOperation("Cannot change Position of a TBarDock if it already contains controls");
  FPosition = Value;
  // Aligns is indexed by the TDockPosition value, so its order must follow that enum's order.
  static const TAlign Aligns[] = {alTop, alBottom, alLeft, alRight};
  SetAlign(Aligns[Value]);
}

void TBarDock::SetParent(TWinControl* AParent) {
  if (dynamic_cast<TDockToolbar*>(AParent) || dynamic_cast<TBarDock*>(AParent))
    throw EInvalidOperation("A TBarDock control cannot be placed inside a TDockToolbar or another TBarDock");
  TCustomControl::SetParent(AParent);
}

void TBarDock::SetVisible(bool Value) {
  // Only hiding a visible dock is refused; showing one passes through.
  if (!Value && Visible()) throw EInvalidOperation("Cannot hide a TBarDock");
  TCustomControl::SetVisible(Value);
}

void TBarDock::Loaded() {
  TCustomControl::Loaded();
  // LayOutBars returns early while csLoading is set, so it runs here once after loading.
  LayOutBars();
}

void TBarDock::AlignControl(TControl* AControl) {
  TCustomControl::AlignControl(AControl);
  // A bar's SetBounds during LayOutBars leads back here, but the layout lock makes that nested
  // call return at once.
  LayOutBars();
}

void TBarDock::Resize() {
  TCustomControl::Resize();
  if (OnResize) OnResize(this);
}

TRect TBarDock::NonClientMargins() {
  // Bound lines take a pixel off the client area, unless the dock is too
  // thin to have one.
  if (Width() < 2 || Height() < 2) return TRect{};
  return TRect{(FBoundLines & blLeft) ? 1 : 0, (FBoundLines & blTop) ? 1 : 0, (FBoundLines & blRight) ? 1 : 0,
               (FBoundLines & blBottom) ? 1 : 0};
}

void TBarDock::NCPaint(TCanvas* Canvas) {
  int W = Width(), H = Height();
  if (W < 2 || H < 2) return;
  TPen* P = Canvas->Pen();
  P->SetStyle(psSolid);
  P->SetWidth(1);
  if (FBoundLines & blTop) {
    P->SetColor(clBtnShadow);
    Canvas->MoveTo(0, 0);
    Canvas->LineTo(W, 0);
  }
  if (FBoundLines & blBottom) {
    P->SetColor(clBtnHighlight);
    Canvas->MoveTo(0, H - 1);
    Canvas->LineTo(W, H - 1);
  }
  if (FBoundLines & blLeft) {
    P->SetColor(clBtnShadow);
    Canvas->MoveTo(0, 0);
    Canvas->LineTo(0, H);
  }
  if (FBoundLines & blRight) {
    P->SetColor(clBtnHighlight);
    Canvas->MoveTo(W - 1, 0);
    Canvas->LineTo(W - 1, H);
  }
}

void TBarDock::Paint() {
  TCanvas* C = Canvas();
  TRect R = ClientRect();
  C->Brush()->SetStyle(bsSolid);
  C->Brush()->SetColor(Color());
  C->FillRect(R);
  // At design time a dashed outline is drawn, and the background rectangle shrinks by one pixel so
  // it does not cover the outline.
  if (IsDesigning(this)) {
    C->Pen()->SetColor(clBtnShadow);
    C->Pen()->SetStyle(psDash);
    C->Brush()->SetStyle(bsClear);
    C->Rectangle(R);
    C->Pen()->SetStyle(psSolid);
    R = Rect(R.Left + 1, R.Top + 1, R.Right - 1, R.Bottom - 1);
  }
  TPoint O = ClientOrigin();
  // The origin anchors the tile grid. A docked bar's Paint adds its own offset to the same sum, so
  // tiles line up across the dock and its bars.
  DrawBackground(C, R, TPoint{Left() + O.X + R.Left, Top() + O.Y + R.Top});
}

void TBarDock::DrawBackground(TCanvas* Canvas, const TRect& R, const TPoint& Origin) {
  TBitmap* B = FBackground.get();
  if (B->Width() == 0 || B->Height() == 0 || R.IsEmpty()) return;
  if (FBackgroundTransparent) {
    // The copy is built only on the first paint after BackgroundChanged and is reused after that.
    if (!FCachedBackground) {
      // The transparent colour (the bottom-left pixel) shows the dock's colour.
      auto Copy = std::make_unique<TBitmap>();
      Copy->Assign(B);
      Copy->SetPixelFormat(pf24bit);
      // The bottom-left pixel of the source bitmap is the key colour; every pixel equal to it
      // takes the dock's colour.
      TColor Key = ColorToRGB(B->Canvas()->Pixels(0, B->Height() - 1));
      TColor Face = ColorToRGB(Color());
      for (int Y = 0; Y < Copy->Height(); ++Y) {
        Byte* Row = static_cast<Byte*>(Copy->ScanLine(Y));
        for (int X = 0; X < Copy->Width(); ++X) {
          // A 24-bit scan line stores blue, green, red. Bytes {0x10,0x20,0x30} pack to TColor
          // 0x102030, with red in the low byte, which is the layout of Key.
          Byte* Px = Row + 3 * X;
          TColor C = TColor(Px[2] | (Px[1] << 8) | (Px[0] << 16));
          if (C == Key) {
            Px[2] = Byte(Face & 0xFF);
            Px[1] = Byte((Face >> 8) & 0xFF);
            Px[0] = Byte((Face >> 16) & 0xFF);
          }
        }
      }
      // BitsChanged is needed because the pixels were written straight through ScanLine.
      Copy->BitsChanged();
      FCachedBackground = std::move(Copy);
    }
    B = FCachedBackground.get();
  }
  const int TW = B->Width(), TH = B->Height();
  // Tiles start on the grid of the parent's client area.
  auto FloorMod = [](int A, int M) { return ((A % M) + M) % M; };
  int StartX = R.Left - FloorMod(Origin.X, TW);
  int StartY = R.Top - FloorMod(Origin.Y, TH);
  bool HadClip = Canvas->Clipping();
  TRect OldClip = Canvas->ClipArea();
  // The clip keeps the partial tiles at the edges inside R. The caller's clip is put back, or
  // cleared if it had none.
  Canvas->SetClipRect(R);
  for (int Y = StartY; Y < R.Bottom; Y += TH)
    for (int X = StartX; X < R.Right; X += TW) Canvas->Draw(X, Y, B);
  if (HadClip)
    Canvas->SetClipRect(OldClip);
  else
    Canvas->ResetClip();
}

// Only the thickness changes. A bottom dock moves its top so its bottom edge stays put: with Top
// 500, Height 30 and NewH 50, Top becomes 480. A right dock does the same with its left edge.
void TBarDock::ApplySize(int Across) {
  const bool Vert = IsVertical(FPosition);
  int NewW = Vert ? Across : Width();
  int NewH = Vert ? Height() : Across;
  switch (Align()) {
    case alTop:
    case alLeft: SetBounds(Left(), Top(), NewW, NewH); break;
    case alBottom: SetBounds(Left(), Top() + Height() - NewH, NewW, NewH); break;
    case alRight: SetBounds(Left() + Width() - NewW, Top(), NewW, NewH); break;
    default: break;
  }
}

void TBarDock::LayOutBars() {
  // Layout is skipped under the lock and during loading or destruction. Loaded and the
  // constructor's end are where it starts to run.
  if (FLayoutLock > 0 || (ComponentState() & (csLoading | csDestroying))) return;
  // Moving the bars asks for alignment again; the lock keeps that from
  // coming back here while this layout runs.
  TCounter Lock(FLayoutLock);
  const bool Vert = IsVertical(FPosition);
  auto Along = [&](TControl* C) { return Vert ? C->Height() : C->Width(); };

  if (FBars.empty()) {
    FRowMetrics.clear();
    // An empty dock is 9 pixels thick at design time so it stays visible and clickable, 1 with
    // FFixAlign, and otherwise 0.
    ApplySize(IsDesigning(this) ? 9 : FFixAlign ? 1 : 0);
    return;
  }

  // Sort by row, then position; bars of equal row and position keep their order.
  std::stable_sort(FBars.begin(), FBars.end(), [](TDockToolbar* A, TDockToolbar* B) {
    if (A->FDockRow != B->FDockRow) return A->FDockRow < B->FDockRow;
    return A->FDockPos < B->FDockPos;
  });
  // A copy: nothing a bar does while it is placed may change the list walked.
  const std::vector<TDockToolbar*> Bars = FBars;
  // With FLimitToOneRow every bar goes to row 0, and the passes below then keep them from
  // overlapping.
  if (FLimitToOneRow)
    for (TDockToolbar* B : Bars) B->FDockRow = 0;

  // No empty rows: every row after a gap moves down.
  int Highest = 0;
  for (TDockToolbar* B : Bars) Highest = std::max(Highest, B->FDockRow);
  // Rows {0,2,5} become {0,1,4}, then {0,1,3}, then {0,1,2}. Row is not advanced after a shift, so
  // the same index is tested again.
  for (int Row = 0; Row <= Highest;) {
    bool Used = std::any_of(Bars.begin(), Bars.end(), [&](TDockToolbar* B) { return B->FDockRow == Row; });
    if (Used) {
      ++Row;
      continue;
    }
    for (TDockToolbar* B : Bars)
      if (B->FDockRow > Row) --B->FDockRow;
    --Highest;
  }
  // Rows below 0 are never compacted by the loop above; they are clamped to row 0 here.
  for (TDockToolbar* B : Bars) B->FDockRow = std::max(B->FDockRow, 0);

  // Row records.
  FRowMetrics.assign(size_t(Highest + 1), TRowExtent{8, 8, 12, 12});
  for (TDockToolbar* B : Bars) {
    TRowExtent& R = FRowMetrics[size_t(B->FDockRow)];
    R.MaxHeight = std::max(R.MaxHeight, B->FMeasured.MaxHeight);
    R.MaxWidth = std::max(R.MaxWidth, B->FMeasured.MaxWidth);
    R.ThickHorz = R.MaxHeight + 4;
    R.ThickVert = R.MaxWidth + 4;
  }

  const int ClientAlong = Vert ? ClientHeight() : ClientWidth();
  // Forward: no overlap within a row, none before 0.
  {
    int Row = -1, Pos = 0;
    for (TDockToolbar* B : Bars) {
      if (B->FDockRow != Row) {
        Row = B->FDockRow;
        Pos = 0;
      }
      // With bars at 0 (100 wide) and 50 (80 wide) in one row, the second is pushed to 100.
      B->FDockPos = std::max(B->FDockPos, Pos);
      Pos = B->FDockPos + Along(B);
    }
  }
  // Backward: a row running past the edge is pulled back by its last
  // overflowing bar's overflow.
  for (size_t I = 0; I < Bars.size(); ++I) {
    TDockToolbar* B = Bars[I];
    for (size_t J = Bars.size(); J-- > I;) {
      TDockToolbar* L = Bars[J];
      if (L->FDockRow != B->FDockRow) continue;
      int Over = L->FDockPos + Along(L) - ClientAlong;
      if (Over > 0) {
        B->FDockPos -= Over;
        break;
      }
    }
  }
  // Placement.
  int Across = 0;
  // Each row's position is clamped again to 0 and past the previous bar, so a pull-back can never
  // cause overlap or a negative position.
  for (size_t I = 0; I < Bars.size();) {
    const int Row = Bars[I]->FDockRow;
    int Pos = 0, Thick = 8;
    for (; I < Bars.size() && Bars[I]->FDockRow == Row; ++I) {
      TDockToolbar* B = Bars[I];
      B->FDockPos = std::max(B->FDockPos, Pos);
      // RowExtent gives the row's shared extent, so every bar in a row gets the same thickness.
      // Thick starts at 8, so an oddly measured row still takes space.
      TRowExtent E = RowExtent(Row, B);
      int T = Vert ? E.ThickVert : E.ThickHorz;
      Thick = std::max(Thick, T);
      // The guard stops a bar's SetBounds from reading its row and position back from the new
      // bounds at design time.
      TCounter Guard(B->FLayoutGuard);
      if (Vert)
        B->SetBounds(Across, B->FDockPos, T, B->Height());
      else
        B->SetBounds(B->FDockPos, Across, B->Width(), T);
      Pos = B->FDockPos + Along(B);
    }
    Across += Thick;
  }
  // The border counts as it will be at the new size: a dock too thin for its
  // bound lines had none, and its own resize cannot lay it out again while
  // this layout holds the lock.
  auto Border = [&] {
    TRect M = NonClientMargins();
    return Vert ? M.Left + M.Right : M.Top + M.Bottom;
  };
  const int Before = Border();
  ApplySize(Across + Before);
  // Going from 0 to 14 pixels thick with top and bottom lines, the margins change from none to 2,
  // so the size is applied again as 16.
  if (Border() != Before) ApplySize(Across + Border());
}

// Within 5 pixels of a row's start, the result is a new row to be opened at that index. Past the
// last row, the result is one past it. With rows 30 and 30 thick: offset 3 gives new row 0, 20
// gives row 0, 27 gives new row 1, 62 gives new row 2, and 100 gives row 2.
int TBarDock::RowAtPoint(int Offset, bool& NewRow) {
  NewRow = false;
  const bool Vert = IsVertical(FPosition);
  const int Last = int(FRowMetrics.size()) - 1;
  int S = 0;
  for (int I = 0; I <= Last + 1; ++I) {
    int E = I > Last ? INT_MAX : S + (Vert ? FRowMetrics[size_t(I)].ThickVert : FRowMetrics[size_t(I)].ThickHorz);
    if (Offset <= S + 5) {
      NewRow = true;
      return I;
    }
    if (Offset <= E - 5 || I > Last) return I;
    S = E;
  }
  return Last + 1;
}

// Only the row numbers change; the caller must lay out the bars afterwards.
void TBarDock::OpenRow(int Row) {
  for (TDockToolbar* B : FBars)
    if (B->FDockRow >= Row) ++B->FDockRow;
}

// With rows 30 and 30 thick, offset 45 gives row 1, and 60 or more gives 2, one past the last row.
int TBarDock::RowAtOffset(int Offset) {
  const bool Vert = IsVertical(FPosition);
  int End = 0;
  for (size_t I = 0; I < FRowMetrics.size(); ++I) {
    End += Vert ? FRowMetrics[I].ThickVert : FRowMetrics[I].ThickHorz;
    if (End > Offset) return int(I);
  }
  return int(FRowMetrics.size());
}

// A row not yet laid out falls back to the bar's own measurement, or to the default extent when
// there is no bar.
TRowExtent TBarDock::RowExtent(int Row, TDockToolbar* Bar) {
  if (Row >= 0 && Row < int(FRowMetrics.size())) return FRowMetrics[size_t(Row)];
  if (Bar) return Bar->FMeasured;
  return TRowExtent{};
}

void TBarDock::BarListChanged(bool Inserting, TDockToolbar* Bar, bool Counts) {
  // The bar is always removed first, so inserting twice never leaves it in the list twice.
  auto It = std::find(FBars.begin(), FBars.end(), Bar);
  bool Was = It != FBars.end();
  if (Was) FBars.erase(It);
  bool Changed;
  if (Inserting) {
    // At run time a bar is added only when Counts is true, so a hidden bar takes no space; at
    // design time every bar is kept.
    Changed = Counts || IsDesigning(this);
    if (Changed) FBars.push_back(Bar);
  } else {
    Changed = Was;
  }
  if (!Changed || (ComponentState() & csDestroying)) return;
  LayOutBars();
  // ArrangeControls runs after the layout so the bar centres its controls on its row's final
  // thickness.
  if (Inserting) Bar->ArrangeControls();
  if (OnInsertRemoveBar) OnInsertRemoveBar(this, Inserting, Bar);
}

// ---------------------------------------------------------------------------
// TFloatParent

TFloatParent::TFloatParent(TComponent* AOwner) : TWinControl(AOwner) {
  // The holder is a hidden, zero-size child of the host form; floating bars at run time are
  // parented to it.
  SetBounds(0, 0, 0, 0);
  SetVisible(false);
}

// ---------------------------------------------------------------------------
// TDockToolbar

TDockToolbar::TDockToolbar(TComponent* AOwner) : TCustomControl(AOwner) {
  auto* Form = dynamic_cast<TCustomForm*>(AOwner);
  if (!Form) throw EInvalidOperation("TDockToolbar must be owned by a form");
  // Hooks and floating windows belong to the form at the top of the owner's chain, not to the
  // owner itself.
  FHostForm = TopLevelFormOf(Form);
  FControlStyle = csAcceptsControls | csClickEvents | csDoubleClicks | csSetCaption;
  {
    // The arrange lock makes each PlaceControls call inside SetDockedTo return at once. Placement
    // then happens once, in ArrangeControls after the lock is released.
    TCounter Lock(FArrangeLock);
    if (!IsDesigning(this)) {
      FFloatHolder = new TFloatParent(Form);
      FFloatHolder->SetParent(FHostForm);
      AttachFormHook(hkHostForm, FHostForm);
      FHooked = true;
      // A new floating bar starts off-screen, so SetBounds places it wholly left of the screen.
      FOffScreen = true;
    }
    SetColor(clBtnFace);
    SetParentColor(false);
    SetDockedTo(nullptr);
  }
  ArrangeControls();
}

TDockToolbar::~TDockToolbar() {
  Destroying();
  // Counts is false, so the dock only removes the bar from its list.
  if (auto* D = DockedTo()) D->BarListChanged(false, this, false);
  if (FDefaultDock) FDefaultDock->RemoveFreeNotification(this);
  if (FHooked) DetachFormHook(hkHostForm, FHostForm);
  FChildOrder.clear();
}

void TDockToolbar::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomControl::Notification(AComponent, Operation);
  // These pointers are cleared when the components they point to go away, so they are never used
  // after that.
  if (Operation == opRemove && AComponent == FDefaultDock) FDefaultDock = nullptr;
  if (Operation == opRemove && AComponent == FFloatHolder) FFloatHolder = nullptr;
}

void TDockToolbar::SetDefaultDock(TBarDock* Value) {
  if (Value == FDefaultDock) return;
  if (FDefaultDock) FDefaultDock->RemoveFreeNotification(this);
  FDefaultDock = Value;
  // FreeNotification makes Notification clear FDefaultDock when that dock is freed.
  if (Value) Value->FreeNotification(this);
}

void TDockToolbar::SetCloseButton(bool Value) {
  if (Value == FCloseButton) return;
  FCloseButton = Value;
  Invalidate();
}

TBarDock* TDockToolbar::DockedTo() const { return dynamic_cast<TBarDock*>(Parent()); }

// A bar placed directly on the form at design time also counts as floating.
bool TDockToolbar::Floating() const { return !DockedTo(); }

TBarPlacement TDockToolbar::CurrentPlacement() const { return Placement(DockedTo()); }

bool TDockToolbar::IsToolWindow() const {
  return !IsDesigning(this) && Parent() && Parent() == FFloatHolder;
}

// A floating bar always has a drag handle; a docked one only when its dock allows dragging.
bool TDockToolbar::HasDragHandle() const {
  TBarDock* D = DockedTo();
  return !D || D->AllowDrag();
}

TRect TDockToolbar::Margins(TBarPlacement P, bool DragHandle) {
  // Leading, top, trailing, bottom.
  if (P == bpFloating) return TRect{4, 2, 4, 1};
  // With a handle, 11 leading pixels leave room for the two grip strips drawn at 4 and 7, each 3
  // wide.
  return TRect{DragHandle ? 11 : 2, 2, 2, 2};
}

void TDockToolbar::SetDockRow(int Value) {
  if (Value == FDockRow) return;
  FDockRow = Value;
  if (TBarDock* D = DockedTo()) D->LayOutBars();
}

void TDockToolbar::SetDockPos(int Value) {
  if (Value == FDockPos) return;
  FDockPos = Value;
  if (TBarDock* D = DockedTo()) D->LayOutBars();
}

void TDockToolbar::SetDockedTo(TBarDock* D) {
  TBarDock* Old = DockedTo();
  // Undocking also counts as a change when the bar is not yet on the float holder, as right after
  // construction.
  const bool Differs = D != Old || (!D && Parent() != FFloatHolder);
  if (D != Old && OnDockChanging) OnDockChanging(this);
  // The new dock's layout is held while the bar moves. Unlock releases it on any way out, unless
  // the normal path has already released it.
  if (D) D->BeginLayout();
  struct TUnlock {
    TBarDock* D;
    ~TUnlock() {
      if (D) D->EndLayout();
    }
  } Unlock{D};
  bool Hidden = false;
  if (!IsDesigning(this) && Differs && Visible()) {
    // FMoveCount is raised during Hide so VisibleChanged does not take the bar out of the old
    // dock's list a second time.
    TCounter Moving(FMoveCount);
    if (Old) Old->BeginLayout();
    Hide();
    if (Old) Old->EndLayout();
    Hidden = true;
  }
  {
    // FMoveCount stays raised for the move, so SetParent counts the hidden bar as present in the
    // new dock. Lower takes it back down before Show.
    if (Hidden) ++FMoveCount;
    struct TLower {
      int& C;
      bool On;
      ~TLower() {
        if (On) --C;
      }
    } Lower{FMoveCount, Hidden};
    if (D) {
      PlaceControls(true, false, D, 0);
      if (Parent() != D) {
        TCounter Lock(FArrangeLock);
        SetParent(D);
      }
    } else {
      // The first time the bar floats, its float bounds are its own size plus the window frame,
      // placed at 0,0.
      if (FFloatBounds.IsEmpty()) {
        TRect B = AddFloatFrame(Bounds(0, 0, Width(), Height()));
        FFloatBounds = Bounds(0, 0, B.Width(), B.Height());
      }
      PlaceControls(true, false, nullptr, FWrapLimit);
      if (FFloatHolder && Parent() != FFloatHolder) {
        TCounter Lock(FArrangeLock);
        SetParent(FFloatHolder);
      }
      // Only a bar parented to the holder at run time takes its float bounds; a bar on the form at
      // design time keeps its place.
      if (IsToolWindow()) SetBoundsRect(FFloatBounds);
    }
    ArrangeControls();
  }
  // The bar is shown after FMoveCount has dropped, so VisibleChanged reports it to the new dock.
  // BarListChanged removes the bar before adding it again, so it is not listed twice.
  if (Hidden) Show();
  if (D) {
    D->EndLayout();
    // The dock's layout is released by hand so LayOutBars can run; clearing Unlock.D keeps it from
    // being released twice.
    Unlock.D = nullptr;
    D->LayOutBars();
  }
  if (D != Old && OnDockChanged) OnDockChanged(this);
}

void TDockToolbar::SetParent(TWinControl* AParent) {
  // At run time, asking for the owner form as parent puts the bar on the float holder instead.
  if (!IsDesigning(this) && AParent && AParent == Owner() && FFloatHolder) AParent = FFloatHolder;
  if (AParent == Parent()) return;
  if (AParent && !dynamic_cast<TBarDock*>(AParent) && !dynamic_cast<TCustomForm*>(AParent) &&
      !dynamic_cast<TFloatParent*>(AParent))
    throw EInvalidOperation("TDockToolbar can only be placed on a TBarDock or directly on the form");
  const bool Going = ComponentState() & csDestroying;
  if (!Going && OnRecreating) OnRecreating(this);
  // The old dock hears of the removal before the parent changes, while DockedTo still returns it.
  if (auto* OldDock = DockedTo()) OldDock->BarListChanged(false, this, false);
  TCustomControl::SetParent(AParent);
  RecreateWnd();
  FrameChanged();
  if (auto* NewDock = dynamic_cast<TBarDock*>(AParent))
    NewDock->BarListChanged(true, this, Visible() || FMoveCount > 0);
  if (!Going && OnRecreated) OnRecreated(this);
}

void TDockToolbar::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  // FSavedLeft keeps the requested left while the bar is off-screen, so SetOffScreen and
  // PlaceControls can put it back.
  FSavedLeft = ALeft;
  // Off-screen, a floating window waits wholly left of the screen.
  int L = (FOffScreen && IsToolWindow()) ? -AWidth : ALeft;
  TCustomControl::SetBounds(L, ATop, AWidth, AHeight);
  // At design time, a bar moved by hand takes its row from its centre and its position from its
  // leading edge. The guard is raised when LayOutBars or PlaceControls do the moving, which skips
  // this.
  if (IsDesigning(this) && FLayoutGuard == 0 && !(ComponentState() & csLoading))
    if (TBarDock* D = DockedTo()) {
      bool Vert = CurrentPlacement() == bpVertical;
      FDockRow = D->RowAtOffset(Vert ? Left() + Width() / 2 : Top() + Height() / 2);
      FDockPos = Vert ? Top() : Left();
      D->LayOutBars();
    }
}

void TDockToolbar::SetOffScreen(bool Value) {
  if (Value == FOffScreen) return;
  int L = FSavedLeft;
  FOffScreen = Value;
  SetBounds(L, Top(), Width(), Height());
}

void TDockToolbar::Loaded() {
  TCustomControl::Loaded();
  if (!IsDesigning(this)) {
    if (Floating()) KeepOnScreen(false);
    const bool Vert = CurrentPlacement() == bpVertical;
    // At run time the child order is rebuilt from the loaded positions, so placement follows where
    // the controls were stored.
    std::stable_sort(FChildOrder.begin(), FChildOrder.end(), [Vert](TControl* A, TControl* B) {
      return Vert ? A->Top() < B->Top() : A->Left() < B->Left();
    });
  }
  ArrangeControls();
  if (!IsDesigning(this) && FHostForm) RefreshFloaters(FHostForm, Application->Active());
}

void TDockToolbar::AlignControl(TControl* AControl) {
  TCustomControl::AlignControl(AControl);
  ArrangeControls();
}

void TDockToolbar::ControlListChange(TControl* AControl, bool Inserting) {
  TCustomControl::ControlListChange(AControl, Inserting);
  // Removing before adding keeps each control listed once, and a control inserted again goes to
  // the end of the order.
  FChildOrder.erase(std::remove(FChildOrder.begin(), FChildOrder.end(), AControl), FChildOrder.end());
  if (Inserting) FChildOrder.push_back(AControl);
}

void TDockToolbar::VisibleChanged() {
  // During a move, SetDockedTo reports the bar to the docks itself, so changes in visibility are
  // ignored here.
  if (!IsDesigning(this) && FMoveCount == 0)
    if (TBarDock* D = DockedTo()) D->BarListChanged(Visible(), this, Visible());
  TCustomControl::VisibleChanged();
}

void TDockToolbar::TextChanged() {
  TCustomControl::TextChanged();
  if (Floating()) Invalidate();
}

void TDockToolbar::ArrangeControls() { PlaceControls(true, true, DockedTo(), FWrapLimit); }

namespace {
struct TSection {
  std::vector<TControl*> Controls;
  int SumWidth = 0;
  int SumHeight = 0;
};
}  // namespace

TSize TDockToolbar::PlaceControls(bool Arrange, bool Resize, TBarDock* Target, int WrapWidth) {
  TSize Result{ClientWidth(), ClientHeight()};
  if (FArrangeLock > 0 || (ComponentState() & (csLoading | csDestroying))) return Result;
  if (Parent() && (Parent()->ComponentState() & csDestroying)) return Result;
  const TBarPlacement P = Placement(Target);
  const bool Vert = P == bpVertical;
  // Only floating bars wrap, and only when a wrap width is set; docked bars lay out in a single
  // row.
  const int Wrap = (P == bpFloating && WrapWidth != 0) ? WrapWidth : INT_MAX;
  TCounter Lock(FArrangeLock);
  // A measuring-only call (Arrange false) puts FMeasured back at the end, so measuring for another
  // dock leaves the bar's state as it was.
  const TRowExtent Saved = FMeasured;

  // Measuring.
  std::vector<TControl*> Order;
  if (IsDesigning(this)) {
    for (int I = 0; I < ControlCount(); ++I) Order.push_back(Controls(I));
    std::stable_sort(Order.begin(), Order.end(), [Vert](TControl* A, TControl* B) {
      return Vert ? A->Top() < B->Top() : A->Left() < B->Left();
    });
  } else {
    Order = FChildOrder;
  }
  int MaxH = 8, MaxW = 8;
  // Separators are left out of the largest size, and the largest size never drops below 8.
  for (TControl* C : Order)
    if (C->Visible() && !dynamic_cast<TToolbarSep*>(C)) {
      MaxH = std::max(MaxH, C->Height());
      MaxW = std::max(MaxW, C->Width());
    }
  FMeasured = TRowExtent{MaxH, MaxW, MaxH + 4, MaxW + 4};

  // Cross sizes: in the bar's own dock, the row's, so a row's bars centre
  // their controls on one line.
  int CrossH = MaxH, CrossW = MaxW;
  TRowExtent RowE = FMeasured;
  if (Target) {
    if (Arrange && Target == DockedTo()) {
      // In its own dock the bar first lets the dock lay out, then uses its row's shared extent,
      // grown to fit its own controls.
      Target->LayOutBars();
      RowE = Target->RowExtent(FDockRow, this);
    }
    RowE.MaxHeight = std::max(RowE.MaxHeight, MaxH);
    RowE.MaxWidth = std::max(RowE.MaxWidth, MaxW);
    RowE.ThickHorz = RowE.MaxHeight + 4;
    RowE.ThickVert = RowE.MaxWidth + 4;
    CrossH = RowE.MaxHeight;
    CrossW = RowE.MaxWidth;
  }
  const int Cross = Vert ? CrossW : CrossH;

  // Sections, each ending with a separator.
  std::vector<TSection> Sections;
  // [b1, sep, b2] gives the sections [b1, sep] and [b2]. A trailing separator would leave an empty
  // last section, which is then dropped.
  for (TControl* C : Order) {
    if (!C->Visible()) continue;
    if (Sections.empty()) Sections.emplace_back();
    TSection& S = Sections.back();
    S.Controls.push_back(C);
    if (dynamic_cast<TToolbarSep*>(C)) {
      Sections.emplace_back();
    } else {
      S.SumWidth += C->Width();
      S.SumHeight += C->Height();
    }
  }
  if (!Sections.empty() && Sections.back().Controls.empty()) Sections.pop_back();

  const TRect M = Margins(P, Target ? Target->AllowDrag() : true);
  const int Leading = M.Left, Trailing = M.Right;
  // A is the position along the bar, C the position across it, and X the furthest along any
  // control has reached.
  int A = 0, C = M.Top, X = 0;
  const int T = Cross;
  bool PrevBroken = false;
  int XBeforeSep = 0;
  std::vector<TRowBreakLine> Lines;
  auto AlongOf = [Vert](TControl* Ctl) { return Vert ? Ctl->Height() : Ctl->Width(); };
  for (size_t SI = 0; SI < Sections.size(); ++SI) {
    TSection& S = Sections[SI];
    const int SectionAlong = Vert ? S.SumHeight : S.SumWidth;
    bool NewRow = true;
    // Floating, a section that itself had to wrap always starts the next section on a new row.
    if (Target || !PrevBroken) {
      if (SI == 0) A += Leading;
      // With a leading margin of 4, a 60-pixel section and a trailing margin of 4, 4+60+4=68 fits
      // within a wrap of 100.
      NewRow = !(A + SectionAlong + Trailing <= Wrap);
    }
    if (NewRow) {
      A = Leading;
      if (SI > 0) {
        // The 6 extra pixels between rows hold the break line that Paint draws at 4 and 3 pixels
        // above the new row's top.
        C += T + 6;
        TControl* Last = Sections[SI - 1].Controls.back();
        if (auto* Sep = dynamic_cast<TToolbarSep*>(Last)) {
          // The separator at the end of a wrapped row is not shown.
          if (Arrange) {
            if (Vert)
              Sep->SetBounds(Sep->Left(), Sep->Top(), Sep->Width(), 0);
            else
              Sep->SetBounds(Sep->Left(), Sep->Top(), 0, Sep->Height());
          }
          // The hidden separator adds no length: the bar's extent goes back to what it was before
          // that separator.
          X = XBeforeSep;
          Lines.push_back(TRowBreakLine{C, Sep->Blank()});
        }
      }
    }
    PrevBroken = false;
    for (TControl* Ctl : S.Controls) {
      auto* Sep = dynamic_cast<TToolbarSep*>(Ctl);
      // A control that would cross the wrap moves to the next row, unless it is already first on
      // its row; a control wider than the wrap still gets a row of its own.
      if (!Sep && A > Leading && A + AlongOf(Ctl) > Wrap - Trailing) {
        A = Leading;
        C += T;
        PrevBroken = true;
      }
      if (Sep) {
        int Size = Vert ? Sep->SizeVert() : Sep->SizeHorz();
        if (Arrange) {
          if (Vert)
            Sep->SetBounds(C, A, Cross, Size);
          else
            Sep->SetBounds(A, C, Size, Cross);
        }
        XBeforeSep = X;
        A += Size;
      } else {
        if (Arrange) {
          // Controls are centred across the row: with Cross 22 and a control 16 high, it goes 3
          // pixels down.
          if (Vert)
            Ctl->SetBounds(C + (Cross - Ctl->Width()) / 2, A, Ctl->Width(), Ctl->Height());
          else
            Ctl->SetBounds(A, C + (Cross - Ctl->Height()) / 2, Ctl->Width(), Ctl->Height());
        }
        A += AlongOf(Ctl);
      }
      X = std::max(X, A);
    }
  }
  int RowT = T;
  if (Sections.empty()) {
    // An empty bar still gets 8 pixels along, and across either 8 when floating or its row's size.
    X = Leading + 8;
    RowT = P == bpFloating ? 8 : (Vert ? RowE.MaxWidth : RowE.MaxHeight);
  }
  int AlongSize = X + Trailing;
  int AcrossSize = C + RowT + M.Bottom;
  // A docked bar is never thinner than its row, so every bar in a row matches the row's thickness.
  if (Target) AcrossSize = std::max(AcrossSize, Vert ? RowE.ThickVert : RowE.ThickHorz);
  if (Arrange) {
    FRowBreakLines = Lines;
    if (IsDesigning(this)) Invalidate();
  } else {
    FMeasured = Saved;
  }
  Result = Vert ? TSize{AcrossSize, AlongSize} : TSize{AlongSize, AcrossSize};
  if (Resize && (Result.cx != ClientWidth() || Result.cy != ClientHeight())) {
    TCounter Guard(FLayoutGuard);
    // The outer size changes by the client size's shortfall, so borders are kept. FSavedLeft is
    // used so an off-screen position is not stored as the real one.
    SetBounds(FSavedLeft, Top(), Width() + Result.cx - ClientWidth(), Height() + Result.cy - ClientHeight());
  }
  if (Arrange) Invalidate();
  return Result;
}

void TDockToolbar::KeepOnScreen(bool OnlyIfLost) {
  if (DockedTo()) return;
  TRect W = Bounds(FSavedLeft, Top(), Width(), Height());
  TRect WA = GetWorkArea(GetCursorPos());
  // With OnlyIfLost, any overlap with the work area leaves the bar where it is.
  if (OnlyIfLost && W.Left < WA.Right && WA.Left < W.Right && W.Top < WA.Bottom && WA.Top < W.Bottom) return;
  int L = W.Left, T = W.Top;
  // The right and bottom edges are clamped first, so a bar larger than the work area ends up at
  // its left and top. With a work area of 0 to 1000, a 100-wide bar at 950 moves to 900.
  if (L + W.Width() > WA.Right) L = WA.Right - W.Width();
  if (T + W.Height() > WA.Bottom) T = WA.Bottom - W.Height();
  if (L < WA.Left) L = WA.Left;
  if (T < WA.Top) T = WA.Top;
  if (L != W.Left || T != W.Top) {
    SetBounds(L, T, W.Width(), W.Height());
    // The float bounds follow the corrected place, so the next time the bar floats it comes back
    // there.
    FFloatBounds = Bounds(L, T, W.Width(), W.Height());
  }
}

void TDockToolbar::Paint() {
  TCanvas* Cv = Canvas();
  TRect R = ClientRect();
  Cv->Brush()->SetStyle(bsSolid);
  Cv->Brush()->SetColor(Color());
  Cv->FillRect(R);
  TBarDock* D = DockedTo();
  if (D) {
    TRect E = R;
    DrawEdge(Cv, E, BDR_RAISEDINNER, BF_RECT);
    TRect In = Rect(R.Left + 1, R.Top + 1, R.Right - 1, R.Bottom - 1);
    TPoint DO = D->ClientOrigin();
    // The background is drawn one pixel inside the raised edge, on the dock's tile grid.
    D->DrawBackground(Cv, In, TPoint{D->Left() + DO.X + Left() + 1, D->Top() + DO.Y + Top() + 1});
    if (D->AllowDrag()) {
      const bool Vert = D->Position() == dpLeft || D->Position() == dpRight;
      // Two 3-pixel grip strips, at 4 and 7, fill the 11-pixel leading margin that Margins
      // reserves for the handle.
      for (int Start : {4, 7}) {
        TRect G = Vert ? Rect(2, Start, R.Right - 2, Start + 3) : Rect(Start, 2, Start + 3, R.Bottom - 2);
        TRect GE = G;
        DrawEdge(Cv, GE, BDR_RAISEDINNER, BF_RECT | BF_MIDDLE);
        if (Vert)
          Cv->SetPixels(R.Right - 3, Start, clBtnHighlight);
        else
          Cv->SetPixels(Start, R.Bottom - 3, clBtnHighlight);
      }
    }
  } else {
    for (const TRowBreakLine& L : FRowBreakLines) {
      if (L.Blank) continue;
      Cv->Pen()->SetColor(clBtnShadow);
      // Break lines come from the last arrange: a shadow and a highlight line in the 6-pixel gap
      // above each wrapped row.
      Cv->MoveTo(1, L.Across - 4);
      Cv->LineTo(R.Right - 1, L.Across - 4);
      Cv->Pen()->SetColor(clBtnHighlight);
      Cv->MoveTo(1, L.Across - 3);
      Cv->LineTo(R.Right - 1, L.Across - 3);
    }
  }
}

void TDockToolbar::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TCustomControl::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  if (TBarDock* D = DockedTo(); D && !D->AllowDrag()) return;
  for (int I = 0; I < ControlCount(); ++I) {
    TControl* C = Controls(I);
    // A press on a visible control belongs to that control, not to a drag; separators do not block
    // a drag.
    if (C->Visible() && !dynamic_cast<TToolbarSep*>(C) && C->BoundsRect().Contains(TPoint{X, Y})) return;
  }
  if (Shift & ssDouble) {
    if (DockedTo()) {
      SetDockedTo(nullptr);
    } else if (FDefaultDock) {
      // Docking by double click sends the bar to row 0 at position -8. It sorts first in that row,
      // is clamped to 0, and the other bars are pushed after it.
      FDockRow = 0;
      FDockPos = -8;
      SetDockedTo(FDefaultDock);
    }
    return;
  }
  // Ctrl as it was at the press, not by the time the press is handled.
  TPoint O = ClientOrigin();
  // The press point is turned into screen coordinates before the drag starts.
  DragBar(TPoint{X + O.X, Y + O.Y}, Shift & ssCtrl);
}

#include "viewer/Thumbnail.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "outside/Sky32v3c.h"
#include "platform/core/SysUtils.h"
#include "platform/graphics/GraphicsServices.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Forms.h"
#include "viewer/BitmapTools.h"
#include "viewer/MainCore.h"
#include "viewer/ThumbRead.h"

// ---------------------------------------------------------------------------
// Geometry

int ThumbColPitch(const TThumbGeometry& G) { return std::max(1, G.TnWidth + G.WMargin); }

int ThumbRowPitch(const TThumbGeometry& G) {
  return std::max(1, G.FontHeight + G.TnHeight + G.HMargin + 4);
}

namespace {
int SafeCols(const TThumbGeometry& G) { return std::max(1, G.Cols); }
}  // namespace

TRect ThumbCellRect(const TThumbGeometry& G, int I) {
  const int Cols = SafeCols(G);
  const int Left = G.WMargin + (I % Cols) * ThumbColPitch(G);
  const int Top = G.HMargin + (I / Cols) * ThumbRowPitch(G);
  return Rect(Left, Top, Left + G.TnWidth, Top + G.TnHeight + G.FontHeight + 4);
}

TRect ThumbCaptionRect(const TThumbGeometry& G, int I) {
  TRect R = ThumbCellRect(G, I);
  R.Top += G.TnHeight;
  return R;
}

TRect ThumbPictureBox(const TThumbGeometry& G, int I) {
  TRect R = ThumbCellRect(G, I);
  R.Bottom = R.Top + G.TnHeight;
  return R;
}

void ResolveThumbLayout(TThumbGeometry& G, int Mode, int Count, int ParentWidth) {
  Count = std::max(Count, 0);
  switch (Mode) {
    case tlAuto:
      G.Cols = std::max(1, (ParentWidth - G.WMargin) / ThumbColPitch(G));
      G.Rows = Count / G.Cols + 1;
      break;
    case tlFixedRows:
      G.Rows = std::max(1, G.Rows);
      G.Cols = Count / G.Rows + 1;
      break;
    default:
      G.Cols = std::max(1, G.Cols);
      G.Rows = Count / G.Cols + 1;
      break;
  }
}

TSize ThumbSheetSize(const TThumbGeometry& G, int ClientWidth, int ClientHeight) {
  const std::int64_t W = G.WMargin + std::int64_t(std::max(G.Cols, 1)) * ThumbColPitch(G);
  const std::int64_t H = G.HMargin + std::int64_t(std::max(G.Rows, 1)) * ThumbRowPitch(G);
  // A sheet beyond what a window can hold would only fail to allocate.
  constexpr std::int64_t Limit = 1 << 20;
  TSize S;
  S.cx = int(std::clamp<std::int64_t>(std::max<std::int64_t>(W, ClientWidth), 0, Limit));
  S.cy = int(std::clamp<std::int64_t>(std::max<std::int64_t>(H, ClientHeight), 0, Limit));
  return S;
}

std::string ThumbSheetRefusal(const TThumbGeometry& G, int ClientWidth, int ClientHeight) {
  const std::int64_t W = std::max<std::int64_t>(G.WMargin + std::int64_t(std::max(G.Cols, 1)) * ThumbColPitch(G),
                                                ClientWidth);
  const std::int64_t H = std::max<std::int64_t>(G.HMargin + std::int64_t(std::max(G.Rows, 1)) * ThumbRowPitch(G),
                                                ClientHeight);
  if (WithinPictureBudget(W, H, 24)) return "";
  return "A sheet of " + std::to_string(W) + " x " + std::to_string(H) +
         " pixels is too large for these thumbnails: a picture may use " + std::to_string(PictureBudget >> 20) +
         " MB";
}

int ThumbHitTest(const TThumbGeometry& G, int Count, int X, int Y) {
  if (X < 0 || Y < 0) return -1;
  const int Col = X / ThumbColPitch(G);
  // The space right of the last column belongs to no cell.
  if (Col >= SafeCols(G)) return -1;
  const std::int64_t I = Col + std::int64_t(Y / ThumbRowPitch(G)) * SafeCols(G);
  if (I >= Count) return -1;
  const TRect R = ThumbCellRect(G, int(I));
  if (X >= R.Left && X < R.Right && Y >= R.Top && Y < R.Bottom) return int(I);
  return -1;
}

namespace {

// Round(V x F / 100) for F in hundredths, halves to even, exactly.
std::int64_t ScaledRound(std::int64_t V, std::int64_t F) {
  const std::int64_t N = V * F;
  std::int64_t Q = N / 100;
  const std::int64_t R = N % 100;
  if (R > 50 || (R == 50 && (Q & 1))) ++Q;
  return Q;
}

}  // namespace

int ThumbFitFactor(int W, int H, int TnWidth, int TnHeight) {
  if (W <= 0 || H <= 0) return 0;
  // Hundredths held as integers: the steps of 0.01 add up exactly.
  std::int64_t F = 100;
  while (F > 0 && ScaledRound(W, F) > TnWidth) --F;
  while (ScaledRound(W, F) < TnWidth) ++F;
  while (F > 0 && ScaledRound(H, F) > TnHeight) --F;
  return int(F);
}

TRect ThumbPictureRect(int W, int H, int TnWidth, int TnHeight) {
  if (W <= 0 || H <= 0 || TnWidth <= 0 || TnHeight <= 0) return TRect{};
  const int F = ThumbFitFactor(W, H, TnWidth, TnHeight);
  std::int64_t PW = ScaledRound(W, F), PH = ScaledRound(H, F);
  if (PW < 1 || PH < 1 || PW > TnWidth || PH > TnHeight) {
    // The steps of 0.01 are too coarse for this picture: fit it exactly.
    if (std::int64_t(W) * TnHeight >= std::int64_t(H) * TnWidth) {
      PW = TnWidth;
      PH = (std::int64_t(H) * TnWidth * 2 + W) / (2 * std::int64_t(W));
    } else {
      PH = TnHeight;
      PW = (std::int64_t(W) * TnHeight * 2 + H) / (2 * std::int64_t(H));
    }
    PW = std::clamp<std::int64_t>(PW, 1, TnWidth);
    PH = std::clamp<std::int64_t>(PH, 1, TnHeight);
  }
  const int DX = int((TnWidth - PW) / 2), DY = int((TnHeight - PH) / 2);
  return Rect(DX, DY, DX + int(PW), DY + int(PH));
}

// ---------------------------------------------------------------------------
// The sheet

TThumbnail::TThumbnail(TComponent* AOwner)
    : TCustomPanel(AOwner), FFileList(std::make_unique<TStringList>()), FAlive(std::make_shared<bool>(true)) {
  if (auto* P = dynamic_cast<TWinControl*>(AOwner)) SetParent(P);
  FSheet = std::make_unique<TBitmap>();
  Font()->SetName("Arial");
  Font()->SetSize(7);
  SetCaption("");
  SetBounds(Left(), Top(), 100, 100);
}

TThumbnail::~TThumbnail() { *FAlive = false; }

int TThumbnail::FontPixels() const { return std::abs(Font()->Height()); }

TThumbGeometry TThumbnail::GeometryNow() const {
  TThumbGeometry G = FGeom;
  G.FontHeight = FontPixels();
  return G;
}

void TThumbnail::ParentClientSize(int& W, int& H) const {
  W = H = 0;
  if (TWinControl* P = Parent()) {
    W = P->ClientWidth();
    H = P->ClientHeight();
  }
}

int TThumbnail::AutoLayoutWidth(const TThumbGeometry& G, int Count) const {
  auto* P = dynamic_cast<TScrollingWinControl*>(Parent());
  if (!P) return Parent() ? Parent()->Width() : Width();
  // The window's client width without its bars, less the vertical bar's when
  // the rows are taller than the window: the columns then fit beside that
  // bar, and no horizontal bar comes with it (whichever bars the window
  // showed before, and before the vertical one has appeared).
  const TRect Full = P->ClientRectWithoutBars();
  TThumbGeometry Try = G;
  ResolveThumbLayout(Try, tlAuto, Count, Full.Width());
  if (ThumbSheetSize(Try, 0, 0).cy <= Full.Height()) return Full.Width();
  return Full.Width() - TScrollingWinControl::VertScrollBarWidth();
}

TRect TThumbnail::GetCellRect(int I) {
  FGeom.FontHeight = FontPixels();
  FCaptionRect = ThumbCaptionRect(FGeom, I);
  return ThumbCellRect(FGeom, I);
}

std::string TThumbnail::CaptionOf(int I) const {
  return LowerCase(ExtractFileName(FFileList->Strings(I)));
}

// --- properties ---

// The geometry the next re-lay starts from: one asked for during a load
// builds on the one still waiting.
const TThumbGeometry& TThumbnail::Wanted() const { return FRelayoutPending ? FPendingGeom : FGeom; }

void TThumbnail::SetTnWidth(int Value) {
  if (Value > 9 && Value != Wanted().TnWidth)
    ApplyLayout(Wanted().Cols, Wanted().Rows, Wanted().HMargin, Wanted().WMargin, Wanted().TnHeight, Value);
}

void TThumbnail::SetTnHeight(int Value) {
  if (Value > 9 && Value != Wanted().TnHeight)
    ApplyLayout(Wanted().Cols, Wanted().Rows, Wanted().HMargin, Wanted().WMargin, Value, Wanted().TnWidth);
}

void TThumbnail::SetHMargin(int Value) {
  if (Value >= 0 && Value != Wanted().HMargin)
    ApplyLayout(Wanted().Cols, Wanted().Rows, Value, Wanted().WMargin, Wanted().TnHeight, Wanted().TnWidth);
}

void TThumbnail::SetWMargin(int Value) {
  if (Value >= 0 && Value != Wanted().WMargin)
    ApplyLayout(Wanted().Cols, Wanted().Rows, Wanted().HMargin, Value, Wanted().TnHeight, Wanted().TnWidth);
}

void TThumbnail::SetCols(int Value) {
  // No column would leave the cells nowhere to go.
  if (Value >= 1 && Value != Wanted().Cols && FLayoutMode == tlFixedColumns)
    ApplyLayout(Value, Wanted().Rows, Wanted().HMargin, Wanted().WMargin, Wanted().TnHeight, Wanted().TnWidth);
}

void TThumbnail::SetRows(int Value) {
  if (Value >= 1 && Value != Wanted().Rows && FLayoutMode == tlFixedRows)
    ApplyLayout(Wanted().Cols, Value, Wanted().HMargin, Wanted().WMargin, Wanted().TnHeight, Wanted().TnWidth);
}

void TThumbnail::SetLayout(int Mode, int ACols, int ARows, int ATnWidth, int ATnHeight, int AWMargin,
                           int AHMargin) {
  // Values the property writers would refuse are brought to their limits,
  // so that no layout divides by zero or draws cells of no size.
  FLayoutMode = std::clamp(Mode, int(tlAuto), int(tlFixedRows));
  FGeom.Cols = std::max(1, ACols);
  FGeom.Rows = std::max(1, ARows);
  FGeom.TnWidth = std::max(10, ATnWidth);
  FGeom.TnHeight = std::max(10, ATnHeight);
  FGeom.WMargin = std::max(0, AWMargin);
  FGeom.HMargin = std::max(0, AHMargin);
  LoadThumbnails();
}

std::string TThumbnail::GetSelectedFileName() const {
  if (!FFileList || FSelected < 0 || FSelected >= FFileList->Count()) return "";
  return FFileList->Strings(FSelected);
}

TCanvas* TThumbnail::GetSheetCanvas() { return FSheet ? FSheet->Canvas() : nullptr; }

std::unique_ptr<TBitmap> TThumbnail::SheetPart(const TRect& R) {
  return FSheet ? BitmapPart(FSheet.get(), R) : nullptr;
}

TBitmap* TThumbnail::LoadSelectedPicture() {
  const std::string Name = GetSelectedFileName();
  if (Name.empty()) return nullptr;
  return ReadPictureBitmap(Name);
}

// --- loading ---

void TThumbnail::LoadThumbnails() {
  // A load in progress (this is then a handler run while it processes
  // messages) ends here; the generation tells it so when it resumes.
  FLoading = false;
  const unsigned Generation = ++FLoadGeneration;
  const std::shared_ptr<bool> Alive = FAlive;
  FRelayoutPending = false;
  FSheetReady = false;
  FRefusedTIFFs = 0;
  // A new list: the old index may name another file or none at all.
  FSelected = -1;
  FSelection.reset();
  FSheet.reset();
  Invalidate();
  Repaint();

  const int Count = FFileList->Count();
  int CW, CH;
  ParentClientSize(CW, CH);
  if (Count == 0) {
    SetBounds(0, 0, CW, CH);
    UpdateScrollRanges();
    return;
  }

  FGeom.FontHeight = FontPixels();
  ResolveThumbLayout(FGeom, FLayoutMode, Count, AutoLayoutWidth(FGeom, Count));
  // A layout whose sheet would pass the budget is refused before anything
  // is allocated: no sheet, and a control no larger than the window. The
  // layout the sheet had before comes back for the next load.
  if (const std::string Refusal = ThumbSheetRefusal(FGeom, CW, CH); !Refusal.empty()) {
    FGeom = FAcceptedGeom;
    FLayoutMode = FAcceptedMode;
    SetBounds(0, 0, CW, CH);
    UpdateScrollRanges();
    throw EOutOfResources(Refusal);
  }
  FAcceptedGeom = FGeom;
  FAcceptedMode = FLayoutMode;
  FSheet = std::make_unique<TBitmap>();
  Screen->SetCursor(crHourGlass);
  // However the load ends (done, stopped, an exception from a handler), the
  // cursor returns and this load's Loading flag is cleared.
  struct TLoadGuard {
    TThumbnail* Self;
    std::shared_ptr<bool> Alive;
    unsigned Generation;
    ~TLoadGuard() {
      Screen->SetCursor(crDefault);
      if (*Alive && Self->FLoadGeneration == Generation) Self->FLoading = false;
    }
  } Guard{this, Alive, Generation};

  const TSize S = ThumbSheetSize(FGeom, CW, CH);
  SetBounds(0, 0, S.cx, S.cy);
  Repaint();
  UpdateScrollRanges();
  FSheet->SetPixelFormat(pf24bit);
  FSheet->SetSize(Width(), Height());
  FSheet->Fill(Color());

  FLoading = true;
  if (OnLoad) OnLoad(this, 0);

  const TThumbGeometry G = FGeom;
  // Each cell is drawn on a bitmap of its own and copied into the sheet's
  // memory: the sheet never needs an image view of its whole size.
  TBitmap CellBitmap;
  CellBitmap.SetPixelFormat(pf24bit);
  CellBitmap.SetSize(G.TnWidth, G.TnHeight + G.FontHeight + 4);
  const TRect CellArea = Rect(0, 0, CellBitmap.Width(), CellBitmap.Height());
  for (int I = 0; I < Count; ++I) {
    Application->ProcessMessages();
    if (!*Alive || FLoadGeneration != Generation || !FLoading || Application->Terminated()) return;
    // The list may have been changed by a handler: never read past it.
    if (I >= FFileList->Count()) break;
    const std::string Path = FFileList->Strings(I);

    TCellPicture Pic = ReadCellPicture(Path, G.TnWidth, G.TnHeight);
    if (!*Alive || FLoadGeneration != Generation) return;
    const TRect Cell = GetCellRect(I);
    const TRect PicRect = Pic.Graphic ? ThumbPictureRect(Pic.Width, Pic.Height, G.TnWidth, G.TnHeight) : TRect{};
    TGraphic* Graphic = PicRect.Width() > 0 ? Pic.Graphic : nullptr;
    CellBitmap.Fill(Color());
    DrawCell(CellBitmap.Canvas(), Graphic, CaptionOf(I), PicRect, CellArea, Color());
    CopyBitmapBits(FSheet.get(), Cell.Left, Cell.Top, &CellBitmap, CellArea);
    // The cell shows at the next paint, while messages are processed. A
    // refused TIFF is counted, not reported here: a box for each file would
    // hold up the load and keep the window from closing.
    Invalidate();
    if (Pic.TIFFError) ++FRefusedTIFFs;
    if (OnLoad) OnLoad(this, int(Round(double(I + 1) / Count * 100)));
    if (!*Alive || FLoadGeneration != Generation) return;
  }
  if (!FLoading) return;
  if (OnLoad) OnLoad(this, 0);
  if (!*Alive || FLoadGeneration != Generation) return;
  FLoading = false;
  FSheetReady = true;
  Invalidate();
  if (FRelayoutPending) {
    FRelayoutPending = false;
    const TThumbGeometry P = FPendingGeom;
    ApplyLayout(P.Cols, P.Rows, P.HMargin, P.WMargin, P.TnHeight, P.TnWidth);
  }
}

void TThumbnail::DrawCaption(TCanvas* C, const TRect& R, const std::string& Caption) {
  TRect T = R;
  // A file name is shown as it is: "&" is no mnemonic here.
  DrawText(C, Caption, T, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
}

void TThumbnail::DrawCell(TCanvas* C, TGraphic* Picture, const std::string& Caption,
                          const TRect& PicRect, const TRect& CellRect, TColor Paper) {
  if (Picture) C->StretchDraw(PicRect, Picture);
  C->Font()->Assign(Font());
  C->Brush()->SetStyle(bsSolid);
  C->Brush()->SetColor(Paper);
  const int FH = FontPixels();
  DrawCaption(C, Rect(CellRect.Left, CellRect.Bottom - FH - 4, CellRect.Right, CellRect.Bottom), Caption);
  C->Brush()->SetStyle(bsClear);
  C->Rectangle(CellRect.Left, CellRect.Top, CellRect.Right, CellRect.Bottom - FH - 4);
  C->Brush()->SetStyle(bsSolid);
}

// --- painting and selection ---

bool TThumbnail::ShownBitmaps(std::vector<TShownBitmap>& Layers) {
  // Once a sheet is made (the control then has its size), never a surface.
  if (!FSheet) return false;
  // While loading, the cells drawn so far; a stopped load's part of a sheet
  // is not shown.
  if (!FSheet->Empty() && (FSheetReady || FLoading)) Layers.push_back({FSheet.get(), TPoint{0, 0}});
  if (FSheetReady && FSelection) Layers.push_back({FSelection.get(), FSelectionAt});
  return true;
}

void TThumbnail::SetSelected(int Value) {
  if (Value == FSelected || !FSheetReady) return;
  if (FSelected != -1) Unhighlight(FSelected);
  FSelected = Value;
  if (Value != -1) Highlight();
}

void TThumbnail::Highlight() {
  FSelection.reset();
  Invalidate();
  if (FSelected < 0 || FSelected > FFileList->Count() - 1) {
    FSelected = -1;
    return;
  }
  const TRect Cell = GetCellRect(FSelected);
  FSelectionRect = Rect(Cell.Left - 2, Cell.Top - 2, Cell.Right + 2, Cell.Bottom + 2);
  if (!FSheet || FSheet->Empty()) return;
  // The highlight is drawn over a copy of its part of the sheet: the sheet
  // keeps the cells as they were drawn, and dropping the copy restores the
  // cell exactly.
  FSelection = BitmapPart(FSheet.get(), FSelectionRect);
  if (FSelection->Empty()) {
    FSelection.reset();
    return;
  }
  FSelectionAt = TPoint{std::max(0, FSelectionRect.Left), std::max(0, FSelectionRect.Top)};
  const auto Local = [this](const TRect& R) {
    return Rect(R.Left - FSelectionAt.X, R.Top - FSelectionAt.Y, R.Right - FSelectionAt.X, R.Bottom - FSelectionAt.Y);
  };
  TCanvas* C = FSelection->Canvas();
  C->Font()->Assign(Font());
  C->Brush()->SetStyle(bsSolid);
  C->Brush()->SetColor(clActiveCaption);
  C->FillRect(Local(FCaptionRect));
  C->Font()->SetColor(clCaptionText);
  DrawCaption(C, Local(FCaptionRect), CaptionOf(FSelected));
  C->DrawFocusRect(Local(FSelectionRect));
}

void TThumbnail::Unhighlight(int Index) {
  if (Index < 0 || Index >= FFileList->Count()) return;
  FSelection.reset();
  Invalidate();
}

void TThumbnail::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  SetSelected(ThumbHitTest(GeometryNow(), FFileList->Count(), X, Y));
  if (OnSelected) OnSelected(this);
  TCustomPanel::MouseDown(Button, Shift, X, Y);
}

// --- layout ---

void TThumbnail::Rearrange() {
  const TThumbGeometry& W = Wanted();
  try {
    ApplyLayout(W.Cols, W.Rows, W.HMargin, W.WMargin, W.TnHeight, W.TnWidth);
  } catch (const EOutOfResources&) {
    // A window resized so that the sheet would pass the budget keeps the
    // layout it has: a resize is no request for a new one.
  }
}

void TThumbnail::ApplyLayout(int ACols, int ARows, int AHMargin, int AWMargin, int ATnHeight,
                             int ATnWidth) {
  TThumbGeometry New = GeometryNow();
  New.Cols = ACols;
  New.Rows = ARows;
  New.HMargin = AHMargin;
  New.WMargin = AWMargin;
  New.TnHeight = ATnHeight;
  New.TnWidth = ATnWidth;
  if (FLoading) {
    // Cells are still being drawn in the old layout: re-lay once they are
    // all there, and never call a half-drawn sheet ready.
    FPendingGeom = New;
    FRelayoutPending = true;
    return;
  }
  const int Count = FFileList->Count();
  int CW, CH;
  ParentClientSize(CW, CH);
  bool Rebuilt = false;
  TSize S{};
  if (FSheetReady && Count > 0 && FSheet && !FSheet->Empty()) {
    ResolveThumbLayout(New, FLayoutMode, Count, AutoLayoutWidth(New, Count));
    // Refused before anything changes: the sheet and layout stay.
    if (const std::string Refusal = ThumbSheetRefusal(New, CW, CH); !Refusal.empty())
      throw EOutOfResources(Refusal);
    FLoading = true;
    FSheetReady = false;
    S = ThumbSheetSize(New, CW, CH);
    auto NewSheet = std::make_unique<TBitmap>();
    NewSheet->SetPixelFormat(pf24bit);
    NewSheet->SetSize(S.cx, S.cy);
    NewSheet->Fill(Color());
    const TThumbGeometry Old = GeometryNow();
    for (int I = 0; I < Count; ++I) {
      const TRect From = ThumbCellRect(Old, I), Dest = ThumbCellRect(New, I);
      if (From.Width() == Dest.Width() && From.Height() == Dest.Height()) {
        CopyBitmapBits(NewSheet.get(), Dest.Left, Dest.Top, FSheet.get(), From);
      } else {
        // Stretched on a bitmap of the cell's size, then copied in.
        const std::unique_ptr<TBitmap> Part = BitmapPart(FSheet.get(), From);
        TBitmap Cell;
        Cell.SetPixelFormat(pf24bit);
        Cell.SetSize(Dest.Width(), Dest.Height());
        Cell.Canvas()->CopyRect(Rect(0, 0, Dest.Width(), Dest.Height()), Part->Canvas(),
                                Rect(0, 0, Part->Width(), Part->Height()));
        CopyBitmapBits(NewSheet.get(), Dest.Left, Dest.Top, &Cell, Rect(0, 0, Dest.Width(), Dest.Height()));
      }
    }
    FSheet = std::move(NewSheet);
    Rebuilt = true;
    FAcceptedGeom = New;
    FAcceptedMode = FLayoutMode;
  }
  FGeom = New;
  // Only a sheet that was complete and has been copied is ready; a stopped
  // load's partial sheet stays unpainted.
  FSheetReady = Rebuilt;
  FLoading = false;
  if (Rebuilt)
    SetBounds(0, 0, S.cx, S.cy);
  else
    SetBounds(0, 0, CW, CH);
  UpdateScrollRanges();
  // The selection is highlighted again in its new place.
  if (Rebuilt && FSelected != -1)
    Highlight();
  else
    FSelection.reset();
  Invalidate();
}

void TThumbnail::UpdateScrollRanges() {
  auto* P = dynamic_cast<TScrollingWinControl*>(Parent());
  if (!P) return;
  TControlScrollBar* H = P->HorzScrollBar();
  TControlScrollBar* V = P->VertScrollBar();
  // A notch of the wheel moves a row at least.
  V->SetIncrement(ThumbRowPitch(FGeom));
  V->SetPosition(0);
  V->SetRange(P->ClientHeight() < Height() ? Height() : 0);
  V->SetVisible(P->ClientHeight() < Height());
  // The vertical bar narrows the window: a sheet that was only as wide as
  // the window was follows it, when its columns still fit.
  const int CW = P->ClientWidth();
  if (Width() > CW && ThumbSheetSize(FGeom, CW, 0).cx <= CW) SetBounds(Left(), Top(), CW, Height());
  H->SetPosition(0);
  H->SetRange(CW < Width() ? Width() : 0);
  H->SetVisible(CW < Width());
}

/*
 * Provides panels, images, bevels, shapes, paint boxes and radio groups, each painted on a canvas.
 * Most setters store the value and repaint; the panel's border and bevel setters also realign,
 * because AdjustClientRect shrinks the client area by those widths. TImage repaints, resizes and
 * sets transparency through its picture's change callback, and draws an opaque bitmap that fills
 * the control straight to the screen. A radio group keeps one radio button per line of Items,
 * rebuilt whenever the items change and laid out in columns.
 */
#include "platform/gui/ExtCtrls.h"

#include <algorithm>

#include <QPainter>

#include "platform/gui/GuiPrivate.h"
#include "platform/graphics/GraphicsQt.h"

// ---------------------------------------------------------------------------
// TCustomPanel

TCustomPanel::TCustomPanel(TComponent* AOwner) : TCustomControl(AOwner) {
  // Panels hold child controls and use clBtnFace instead of their parent's colour.
  FControlStyle |= csAcceptsControls | csOpaque | csSetCaption;
  SetParentColor(false);
  FColor = clBtnFace;
  SetBounds(0, 0, 185, 41);
}

void TCustomPanel::SetAlignment(TAlignment Value) {
  FAlignment = Value;
  Invalidate();
}

void TCustomPanel::SetBevelInner(TBevelCut Value) {
  FBevelInner = Value;
  // Bevel and border widths change the client rectangle, so aligned children must be placed again.
  Realign();
  Invalidate();
}

void TCustomPanel::SetBevelOuter(TBevelCut Value) {
  FBevelOuter = Value;
  Realign();
  Invalidate();
}

void TCustomPanel::SetBevelWidth(TBevelWidth Value) {
  FBevelWidth = Value;
  Realign();
  Invalidate();
}

void TCustomPanel::SetBorderWidth(TBorderWidth Value) {
  FBorderWidth = Value;
  Realign();
  Invalidate();
}

void TCustomPanel::SetBorderStyle(TBorderStyle Value) {
  if (Value == FBorderStyle) return;
  FBorderStyle = Value;
  FrameChanged();
}

// A single border takes 2 pixels on every side for the edge NCPaint draws; otherwise there is
// none.
TRect TCustomPanel::NonClientMargins() {
  int B = FBorderStyle == bsSingle ? 2 : 0;
  return TRect{B, B, B, B};
}

void TCustomPanel::NCPaint(TCanvas* Canvas) {
  TRect R = Rect(0, 0, Width(), Height());
  DrawEdge(Canvas, R, EDGE_SUNKEN, BF_RECT);
}

// The inset is BorderWidth plus BevelWidth for each bevel that is not bvNone. For example,
// BorderWidth 2 with both bevels of width 1 gives 4 on each side.
void TCustomPanel::AdjustClientRect(TRect& Rect) {
  int Size = FBorderWidth;
  if (FBevelOuter != bvNone) Size += FBevelWidth;
  if (FBevelInner != bvNone) Size += FBevelWidth;
  Rect.Left += Size;
  Rect.Top += Size;
  Rect.Right -= Size;
  Rect.Bottom -= Size;
}

void TCustomPanel::Resize() {
  TCustomControl::Resize();
  if (OnResize) OnResize(this);
}

void TCustomPanel::TextChanged() { Invalidate(); }

// Layers are drawn outside in, outer bevel, border in the panel's colour, then inner bevel, in the
// order AdjustClientRect adds their widths. The caption is drawn with a clear brush so its text
// leaves the fill visible.
void TCustomPanel::Paint() {
  TCanvas* C = Canvas();
  TRect R = ClientRect();
  // A lowered bevel swaps the colours, putting the shadow at the top and left.
  auto Colors = [](TBevelCut Bevel, TColor& TopColor, TColor& BottomColor) {
    TopColor = Bevel == bvLowered ? clBtnShadow : clBtnHighlight;
    BottomColor = Bevel == bvLowered ? clBtnHighlight : clBtnShadow;
  };
  TColor Top, Bottom;
  if (FBevelOuter != bvNone) {
    Colors(FBevelOuter, Top, Bottom);
    Frame3D(C, R, Top, Bottom, FBevelWidth);
  }
  Frame3D(C, R, Color(), Color(), FBorderWidth);
  if (FBevelInner != bvNone) {
    Colors(FBevelInner, Top, Bottom);
    Frame3D(C, R, Top, Bottom, FBevelWidth);
  }
  C->Brush()->SetColor(Color());
  C->Brush()->SetStyle(bsSolid);
  C->FillRect(R);
  C->Brush()->SetStyle(bsClear);
  C->Font()->Assign(Font());
  PaintCaption(C, R);
}

void TCustomPanel::PaintCaption(TCanvas* C, TRect R) {
  int H = C->TextHeight("W");
  // One line the height of "W" is centred vertically: Top 0, Bottom 41 and H 13 give Top 14 and
  // Bottom 27.
  R.Top = ((R.Bottom + R.Top) - H) / 2;
  R.Bottom = R.Top + H;
  unsigned Align = FAlignment == taLeftJustify ? DT_LEFT : FAlignment == taRightJustify ? DT_RIGHT : DT_CENTER;
  DrawText(C, Caption(), R, DT_EXPANDTABS | DT_VCENTER | DT_SINGLELINE | Align);
}

// ---------------------------------------------------------------------------
// TImage

TImage::TImage(TComponent* AOwner) : TGraphicControl(AOwner) {
  FControlStyle |= csReplicatable;
  FPicture = std::make_unique<TPicture>();
  // Every change to the picture goes through PictureChanged; the destructor clears this callback
  // before the picture is destroyed.
  FPicture->OnChange = [this](TObject*) { PictureChanged(); };
  SetBounds(0, 0, 105, 105);
}

TImage::~TImage() { FPicture->OnChange = nullptr; }

void TImage::SetPicture(TPicture* Value) { FPicture->Assign(Value); }

// An empty image gets a bitmap the size of the control, so code can draw on a fresh TImage; any
// graphic that is not a bitmap throws instead.
TCanvas* TImage::Canvas() {
  if (!FPicture->Graphic()) {
    auto B = std::make_unique<TBitmap>();
    B->SetSize(Width(), Height());
    FPicture->SetGraphic(B.get());
  }
  auto* B = dynamic_cast<TBitmap*>(FPicture->Graphic());
  if (!B) throw EInvalidOperation("Can only modify an image if it contains a bitmap");
  return B->Canvas();
}

void TImage::SetAutoSize(bool Value) {
  FAutoSize = Value;
  PictureChanged();
}

void TImage::SetCenter(bool Value) {
  if (Value == FCenter) return;
  FCenter = Value;
  Invalidate();
}

void TImage::SetStretch(bool Value) {
  if (Value == FStretch) return;
  FStretch = Value;
  Invalidate();
}

void TImage::SetTransparent(bool Value) {
  if (Value == FTransparent) return;
  FTransparent = Value;
  PictureChanged();
}

// FDrawing is set while Paint draws or while transparency is applied here. A change during that
// time only repaints, so applying transparency does not run this again. Metafiles keep their own
// transparency. AutoSize resizes only to a graphic with positive width and height.
void TImage::PictureChanged() {
  if (FDrawing) {
    Invalidate();
    return;
  }
  TGraphic* G = FPicture->Graphic();
  if (G) {
    if (!dynamic_cast<TMetafile*>(G) && G->Transparent() != FTransparent) {
      FDrawing = true;
      G->SetTransparent(FTransparent);
      FDrawing = false;
    }
    if (FAutoSize && G->Width() > 0 && G->Height() > 0) SetBounds(Left(), Top(), G->Width(), G->Height());
  }
  Invalidate();
}

TRect TImage::PictureRect(TGraphic* G) {
  if (FStretch) return ClientRect();
  // Centring a 50×40 graphic in a 200×100 control places it at (75,30); a graphic larger than the
  // control gets negative offsets.
  if (FCenter) return Bounds((Width() - G->Width()) / 2, (Height() - G->Height()) / 2, G->Width(), G->Height());
  return Rect(0, 0, G->Width(), G->Height());
}

TBitmap* TImage::CoveringBitmap() {
  auto* B = dynamic_cast<TBitmap*>(FPicture->Graphic());
  // The direct path is used only for a non-empty bitmap that is neither transparent nor shown as
  // such, a canvas doing plain copies without clipping, and a picture rectangle that covers the
  // whole control; otherwise null falls back to the usual paint.
  if (!B || B->Empty() || FTransparent || B->Transparent()) return nullptr;
  TCanvas* C = TGraphicControl::Canvas();
  if (!C || C->CopyMode() != SRCCOPY || C->Clipping()) return nullptr;
  const TRect R = PictureRect(B);
  if (R.Left > 0 || R.Top > 0 || R.Right < Width() || R.Bottom < Height()) return nullptr;
  return B;
}

void TImage::Invalidate() {
  // The flag tells PaintWidget to repaint overlapping transparent controls after the next direct
  // draw.
  FChangedSinceShown = true;
  TGraphicControl::Invalidate();
}

void TImage::PaintWidget(QPainter& Painter) {
  TBitmap* B = CoveringBitmap();
  if (!B) {
    TGraphicControl::PaintWidget(Painter);
    return;
  }
  // A bitmap that hides the whole control goes straight from its memory to
  // the screen, only the part being painted: a retained surface would be
  // as large as the picture (hundreds of megabytes for a photo at 400 %)
  // and cost a copy of it each time the picture changes. The surface is
  // still painted when something asks for it (a transparent control above).
  const TPoint O = ClientOrigin();
  Painter.save();
  // Scaled pixels are drawn without smoothing, and the rectangle is shifted by ClientOrigin into
  // the painter's coordinates.
  Painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  Painter.drawImage(ToQRect(PictureRect(B)).translated(O.X, O.Y), B->Image());
  Painter.restore();
  if (!FChangedSinceShown) return;
  FChangedSinceShown = false;
  // What shows through the transparent graphic controls above has changed.
  TWinControl* P = Parent();
  if (!P) return;
  // Controls after this one in the parent's list lie above it; only visible transparent graphic
  // controls whose bounds overlap this one are invalidated.
  bool Above = false;
  for (int I = 0; I < P->ControlCount(); ++I) {
    TControl* C = P->Controls(I);
    if (C == this) {
      Above = true;
    } else if (Above && C->Visible() && IsTransparentGraphic(C) && C->Left() < Left() + Width() &&
               Left() < C->Left() + C->Width() && C->Top() < Top() + Height() && Top() < C->Top() + C->Height()) {
      C->Invalidate();
    }
  }
}

void TImage::Paint() {
  TGraphic* G = FPicture->Graphic();
  if (!G || G->Empty()) return;
  const TRect R = PictureRect(G);
  FDrawing = true;
  // The guard clears FDrawing even when StretchDraw throws.
  struct Reset {
    bool& F;
    ~Reset() { F = false; }
  } Guard{FDrawing};
  TGraphicControl::Canvas()->StretchDraw(R, G);
}

// ---------------------------------------------------------------------------
// TBevel, TShape, TPaintBox

TBevel::TBevel(TComponent* AOwner) : TGraphicControl(AOwner) {
  FControlStyle |= csReplicatable;
  SetBounds(0, 0, 50, 50);
}

void TBevel::SetShape(TBevelShape Value) {
  FShape = Value;
  Invalidate();
}

void TBevel::SetStyle(TBevelStyle Value) {
  FStyle = Value;
  Invalidate();
}

// Lowered styles use the shadow colour first. bsFrame draws two 1-pixel frames offset by one
// pixel. The edge lines take the last two rows or columns: with H 50, bsBottomLine draws at 48 and
// 49.
void TBevel::Paint() {
  TCanvas* C = Canvas();
  TColor C1 = FStyle == bsLowered ? clBtnShadow : clBtnHighlight;
  TColor C2 = FStyle == bsLowered ? clBtnHighlight : clBtnShadow;
  auto Line = [&](TColor Col, int X1, int Y1, int X2, int Y2) {
    C->Pen()->SetColor(Col);
    C->Pen()->SetWidth(1);
    C->MoveTo(X1, Y1);
    C->LineTo(X2, Y2);
  };
  int W = Width(), H = Height();
  TRect R = ClientRect();
  switch (FShape) {
    case bsBox:
      Frame3D(C, R, C1, C2, 1);
      break;
    case bsFrame: {
      TRect R1 = Rect(0, 0, W - 1, H - 1), R2 = Rect(1, 1, W, H);
      Frame3D(C, R1, C1, C1, 1);
      Frame3D(C, R2, C2, C2, 1);
      break;
    }
    case bsTopLine: Line(C1, 0, 0, W, 0); Line(C2, 0, 1, W, 1); break;
    case bsBottomLine: Line(C1, 0, H - 2, W, H - 2); Line(C2, 0, H - 1, W, H - 1); break;
    case bsLeftLine: Line(C1, 0, 0, 0, H); Line(C2, 1, 0, 1, H); break;
    case bsRightLine: Line(C1, W - 2, 0, W - 2, H); Line(C2, W - 1, 0, W - 1, H); break;
    case bsSpacer: break;
  }
}

TShape::TShape(TComponent* AOwner) : TGraphicControl(AOwner) {
  FControlStyle |= csReplicatable;
  FPen = std::make_unique<TPen>();
  // Any change to the pen or brush repaints the shape.
  FPen->OnChange = [this](TObject*) { Invalidate(); };
  FBrush = std::make_unique<TBrush>();
  FBrush->OnChange = [this](TObject*) { Invalidate(); };
  SetBounds(0, 0, 65, 65);
}

TShape::~TShape() = default;

void TShape::SetShape(TShapeType Value) {
  FShape = Value;
  Invalidate();
}

void TShape::Paint() {
  TCanvas* C = TGraphicControl::Canvas();
  C->Pen()->Assign(FPen.get());
  C->Brush()->Assign(FBrush.get());
  int PW = FPen->Width();
  // The outline is inset by half the pen width so a thick pen stays inside. On a 65×65 control,
  // pen width 1 gives X 0 and W 65, width 3 gives X 1 and W 63, and width 0 gives W 64.
  int X = PW / 2, Y = X, W = Width() - PW + 1, H = Height() - PW + 1;
  if (PW == 0) {
    W -= 1;
    H -= 1;
  }
  int S = std::min(W, H);
  // Square and circle shapes take the shorter side S and centre it; rounded corners use S/4.
  if (FShape == stSquare || FShape == stRoundSquare || FShape == stCircle) {
    X += (W - S) / 2;
    Y += (H - S) / 2;
    W = H = S;
  }
  switch (FShape) {
    case stRectangle: case stSquare: C->Rectangle(X, Y, X + W, Y + H); break;
    case stRoundRect: case stRoundSquare: C->RoundRect(X, Y, X + W, Y + H, S / 4, S / 4); break;
    case stCircle: case stEllipse: C->Ellipse(X, Y, X + W, Y + H); break;
  }
}

TPaintBox::TPaintBox(TComponent* AOwner) : TGraphicControl(AOwner) {
  FControlStyle |= csReplicatable;
  SetBounds(0, 0, 105, 105);
}

// OnPaint starts from a canvas already set to the box's font and colour.
void TPaintBox::Paint() {
  TCanvas* C = Canvas();
  C->Font()->Assign(Font());
  C->Brush()->SetColor(Color());
  if (OnPaint) OnPaint(this);
}

// ---------------------------------------------------------------------------
// TCustomRadioGroup

TCustomRadioGroup::TCustomRadioGroup(TComponent* AOwner)
    : TCustomGroupBox(AOwner), FItems(std::make_unique<TStringList>()) {
  FItems->OnChange = [this](TObject*) { UpdateButtons(); };
}

TCustomRadioGroup::~TCustomRadioGroup() { FItems->OnChange = nullptr; }

TStrings* TCustomRadioGroup::Items() const { return FItems.get(); }

void TCustomRadioGroup::SetItems(TStrings* Value) { FItems->Assign(Value); }

void TCustomRadioGroup::SetColumns(int Value) {
  // Columns are limited to 1..16, so 20 becomes 16.
  Value = std::clamp(Value, 1, 16);
  if (Value == FColumns) return;
  FColumns = Value;
  ArrangeButtons();
}

void TCustomRadioGroup::SetItemIndex(int Value) {
  // Any index outside the buttons becomes -1 (no selection); the old button is unchecked before
  // the new one is checked.
  if (Value < -1 || Value >= int(FButtons.size())) Value = -1;
  if (Value == FItemIndex) return;
  if (FItemIndex >= 0) FButtons[size_t(FItemIndex)]->SetChecked(false);
  FItemIndex = Value;
  if (FItemIndex >= 0) FButtons[size_t(FItemIndex)]->SetChecked(true);
}

void TCustomRadioGroup::ButtonClick(TObject* Sender) {
  // Clicks caused while UpdateButtons sets Checked are ignored; otherwise the clicked button's
  // position becomes ItemIndex before Click fires.
  if (FUpdating) return;
  for (size_t I = 0; I < FButtons.size(); ++I)
    if (FButtons[I] == Sender) FItemIndex = int(I);
  Click();
}

// Buttons are deleted or created to match the item count, then given their captions and checked
// state. An ItemIndex past the new end becomes -1.
void TCustomRadioGroup::UpdateButtons() {
  FUpdating = true;
  while (FButtons.size() > size_t(FItems->Count())) {
    delete FButtons.back();
    FButtons.pop_back();
  }
  while (FButtons.size() < size_t(FItems->Count())) {
    auto* B = new TRadioButton(this);
    B->SetParent(this);
    B->OnClick = [this](TObject* S) { ButtonClick(S); };
    FButtons.push_back(B);
  }
  for (size_t I = 0; I < FButtons.size(); ++I) {
    FButtons[I]->SetCaption(FItems->Strings(int(I)));
    FButtons[I]->SetChecked(int(I) == FItemIndex);
  }
  if (FItemIndex >= int(FButtons.size())) FItemIndex = -1;
  FUpdating = false;
  ArrangeButtons();
}

void TCustomRadioGroup::ArrangeButtons() {
  if (FButtons.empty()) return;
  TRect R = Rect(0, 0, Width(), Height());
  AdjustClientRect(R);
  const int Count = int(FButtons.size());
  // Buttons fill columns top to bottom: 5 items in 2 columns give 3 per column, so item 3 starts
  // column 1 at row 0. Each column is (width − 8)/Columns wide after an 8-pixel indent, and each
  // button is at most 20 pixels high, centred in its row.
  const int PerColumn = (Count + FColumns - 1) / FColumns;
  const int ColWidth = std::max(1, (R.Width() - 8) / FColumns);
  const int RowHeight = std::max(1, R.Height() / std::max(PerColumn, 1));
  for (int I = 0; I < Count; ++I) {
    const int Col = I / PerColumn, Row = I % PerColumn;
    const int H = std::min(RowHeight, 20);
    FButtons[size_t(I)]->SetBounds(R.Left + 8 + Col * ColWidth, R.Top + Row * RowHeight + (RowHeight - H) / 2,
                                   ColWidth, H);
  }
}

void TCustomRadioGroup::Resize() {
  // A new size changes the client rectangle, so the buttons are placed again.
  TCustomGroupBox::Resize();
  ArrangeButtons();
}

/*
 * Implements two glyph buttons: TSpeedButton, a painted control that tracks the mouse itself and
 * can act as a grouped toggle, and TBitBtn, a Qt push button whose icon and caption come from a
 * glyph strip and a kind. Both take a horizontal strip of up to four equal images, and GlyphImage
 * cuts one out and keys out the strip's bottom-left colour. Speed buttons with the same nonzero
 * group index on one parent stay exclusive through UpdateExclusive, which also copies AllowAllUp
 * across the group. Mouse down, move and up set FState, which Paint turns into an edge style, a
 * glyph choice and a one-pixel press offset.
 */
#include "platform/gui/Buttons.h"

#include <QPixmap>
#include <QPushButton>

#include <algorithm>

#include "platform/gui/Forms.h"
#include "platform/gui/GuiPrivate.h"

// One image of a glyph strip with the strip's transparent colour.
static std::unique_ptr<TBitmap> GlyphImage(TBitmap* Glyph, int NumGlyphs, int Index) {
  if (!Glyph || Glyph->Empty()) return nullptr;
  // Each image is the strip width divided by the count, so a 64x16 strip of 4 gives 16x16 images;
  // a count below 1 is treated as 1.
  int W = Glyph->Width() / std::max(1, NumGlyphs), H = Glyph->Height();
  if (W <= 0) return nullptr;
  // An index past the strip's images falls back to the first one.
  if (Index >= NumGlyphs) Index = 0;
  auto B = std::make_unique<TBitmap>();
  B->SetSize(W, H);
  B->Canvas()->CopyRect(Rect(0, 0, W, H), Glyph->Canvas(), Bounds(Index * W, 0, W, H));
  // The key colour is the strip's bottom-left pixel, read from the whole strip rather than from
  // the cut image.
  B->SetTransparentColor(Glyph->Canvas()->Pixels(0, H - 1));
  B->SetTransparent(true);
  return B;
}

// ---------------------------------------------------------------------------
// TSpeedButton

TSpeedButton::TSpeedButton(TComponent* AOwner) : TGraphicControl(AOwner) {
  FGlyph = std::make_unique<TBitmap>();
  FGlyph->OnChange = [this](TObject*) { Invalidate(); };
  FControlStyle = csCaptureMouse | csDoubleClicks | csOpaque;
  SetBounds(0, 0, 23, 22);
}

// Clears the callback so that a change to the glyph during destruction cannot repaint a
// half-destroyed button.
TSpeedButton::~TSpeedButton() { FGlyph->OnChange = nullptr; }

void TSpeedButton::SetGlyph(TBitmap* Value) {
  FGlyph->Assign(Value);
  // A strip of square images tells how many it holds.
  if (Value && Value->Height() > 0 && Value->Width() % Value->Height() == 0) {
    int N = Value->Width() / Value->Height();
    if (N >= 1 && N <= 4) FNumGlyphs = N;
  }
  Invalidate();
}

void TSpeedButton::SetNumGlyphs(TNumGlyphs Value) {
  FNumGlyphs = std::clamp(Value, 1, 4);
  Invalidate();
}

void TSpeedButton::SetFlat(bool Value) {
  FFlat = Value;
  // A flat button stops being opaque because Paint fills no background for it.
  if (Value)
    FControlStyle &= ~unsigned(csOpaque);
  else
    FControlStyle |= csOpaque;
  Invalidate();
}

void TSpeedButton::SetGroupIndex(int Value) {
  FGroupIndex = Value;
  UpdateExclusive();
}

void TSpeedButton::SetDown(bool Value) {
  // A button outside any group can never stay down. A down button goes up only when AllowAllUp is
  // set, and going down releases the rest of the group.
  if (FGroupIndex == 0) Value = false;
  if (Value == FDown) return;
  if (FDown && !FAllowAllUp) return;
  FDown = Value;
  FState = Value ? bsExclusive : bsUp;
  Invalidate();
  if (Value) UpdateExclusive();
}

void TSpeedButton::SetAllowAllUp(bool Value) {
  FAllowAllUp = Value;
  UpdateExclusive();
}

void TSpeedButton::UpdateExclusive() {
  // Only releases siblings when this button is down; in every case it copies this button's
  // AllowAllUp to each sibling of the group.
  if (FGroupIndex == 0 || !Parent()) return;
  for (int I = 0; I < Parent()->ControlCount(); ++I) {
    auto* B = dynamic_cast<TSpeedButton*>(Parent()->Controls(I));
    if (!B || B == this || B->FGroupIndex != FGroupIndex) continue;
    if (FDown && B->FDown) {
      B->FDown = false;
      B->FState = bsUp;
      B->Invalidate();
    }
    B->FAllowAllUp = FAllowAllUp;
  }
}

void TSpeedButton::SetLayout(TButtonLayout Value) {
  FLayout = Value;
  Invalidate();
}

void TSpeedButton::SetSpacing(int Value) {
  FSpacing = Value;
  Invalidate();
}

void TSpeedButton::SetMargin(int Value) {
  FMargin = Value;
  Invalidate();
}

void TSpeedButton::EnabledChanged() {
  FState = Enabled() ? (FDown ? bsExclusive : bsUp) : bsDisabled;
  TGraphicControl::EnabledChanged();
}

void TSpeedButton::MouseEnter() {
  FMouseInControl = true;
  if (FFlat) Invalidate();
}

void TSpeedButton::MouseLeave() {
  FMouseInControl = false;
  if (FFlat) Invalidate();
}

void TSpeedButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TGraphicControl::MouseDown(Button, Shift, X, Y);
  if (Button == mbLeft && Enabled()) {
    // A button that is already down keeps its exclusive look while pressed; FDragging lets
    // MouseMove and MouseUp follow this press.
    if (!FDown) {
      FState = bsDown;
      Invalidate();
    }
    FDragging = true;
  }
}

void TSpeedButton::MouseMove(TShiftState Shift, int X, int Y) {
  TGraphicControl::MouseMove(Shift, X, Y);
  if (!FDragging) return;
  TButtonState New = FDown ? bsExclusive : bsUp;
  // While dragging, the button looks pressed with the pointer inside its bounds and shows its
  // resting state outside them.
  if (X >= 0 && X < Width() && Y >= 0 && Y < Height()) New = FDown ? bsExclusive : bsDown;
  if (New != FState) {
    FState = New;
    Invalidate();
  }
}

void TSpeedButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TGraphicControl::MouseUp(Button, Shift, X, Y);
  if (!FDragging || Button != mbLeft) return;
  FDragging = false;
  // A click counts only when the release is inside the button.
  bool DoClick = X >= 0 && X < Width() && Y >= 0 && Y < Height();
  if (FGroupIndex == 0) {
    FState = bsUp;
    Invalidate();
  } else if (DoClick) {
    // SetDown can refuse to raise a down button when AllowAllUp is off, so FState is set from the
    // FDown that results, not from the toggle asked for.
    SetDown(!FDown);
    if (FDown) {
      FState = bsExclusive;
    } else if (FState != bsUp) {
      FState = bsUp;
    }
    Invalidate();
  } else {
    FState = FDown ? bsExclusive : bsUp;
    Invalidate();
  }
  if (DoClick) Click();
}

void TSpeedButton::Click() { TGraphicControl::Click(); }

void TSpeedButton::Paint() {
  TCanvas* C = Canvas();
  TRect R = ClientRect();
  bool Pressed = FState == bsDown || FState == bsExclusive;
  if (!FFlat) {
    C->Brush()->SetColor(Color());
    C->Brush()->SetStyle(bsSolid);
    C->FillRect(R);
    DrawEdge(C, R, Pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_SOFT);
  } else if (Pressed || (FMouseInControl && Enabled())) {
    DrawEdge(C, R, Pressed ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
  }
  int Shift = Pressed ? 1 : 0;
  // The strip is read as up, disabled, down and exclusive; with fewer images, GlyphImage falls
  // back to the first.
  int Index = FState == bsDisabled ? 1 : FState == bsDown ? 2 : FState == bsExclusive ? 3 : 0;
  auto G = GlyphImage(FGlyph.get(), FNumGlyphs, Index);
  C->Font()->Assign(Font());
  std::string Text = Caption();
  // Without a caption the glyph alone is centred.
  TRect TR = Rect(0, 0, 0, 0);
  if (!Text.empty()) {
    TR = Rect(0, 0, Width(), 0);
    DrawText(C, Text, TR, DT_CALCRECT | DT_SINGLELINE);
  }
  int GW = G ? G->Width() : 0, GH = G ? G->Height() : 0, TW = TR.Width(), TH = TR.Height();
  bool Vert = FLayout == blGlyphTop || FLayout == blGlyphBottom;
  // A negative spacing means 4 pixels, and spacing counts only when there are both a glyph and a
  // caption.
  int Space = (G && !Text.empty()) ? (FSpacing < 0 ? 4 : FSpacing) : 0;
  int Total = Vert ? GH + Space + TH : GW + Space + TW;
  int Extent = Vert ? Height() : Width();
  // A negative margin centres the block: width 75, glyph 16, space 4, text 30 give Total 50 and M
  // 12.
  int M = FMargin < 0 ? (Extent - Total) / 2 : FMargin;
  int GX, GY, TX, TY;
  if (Vert) {
    GX = (Width() - GW) / 2;
    TX = (Width() - TW) / 2;
    GY = FLayout == blGlyphTop ? M : Height() - M - GH;
    // With the glyph at the bottom, the text sits above it, Space pixels higher.
    TY = FLayout == blGlyphTop ? M + GH + Space : GY - Space - TH;
  } else {
    GY = (Height() - GH) / 2;
    TY = (Height() - TH) / 2;
    GX = FLayout == blGlyphLeft ? M : Width() - M - GW;
    TX = FLayout == blGlyphLeft ? M + GW + Space : GX - Space - TW;
  }
  if (G) C->Draw(GX + Shift, GY + Shift, G.get());
  if (!Text.empty()) {
    C->Brush()->SetStyle(bsClear);
    TRect T = Bounds(TX + Shift, TY + Shift, TW, TH);
    // Disabled text is drawn first in the highlight colour one pixel down and right, then in the
    // shadow colour at its own place.
    if (!Enabled()) {
      TRect T1 = Bounds(T.Left + 1, T.Top + 1, TW, TH);
      C->Font()->SetColor(clBtnHighlight);
      DrawText(C, Text, T1, DT_SINGLELINE);
      C->Font()->SetColor(clBtnShadow);
    }
    DrawText(C, Text, T, DT_SINGLELINE);
  }
}

// ---------------------------------------------------------------------------
// TBitBtn

TBitBtn::TBitBtn(TComponent* AOwner) : TButton(AOwner) {
  FGlyph = std::make_unique<TBitmap>();
  FGlyph->OnChange = [this](TObject*) { UpdateIcon(); };
}

TBitBtn::~TBitBtn() { FGlyph->OnChange = nullptr; }

void TBitBtn::SetKind(TBitBtnKind Value) {
  FKind = Value;
  struct TKindInfo {
    const char* Caption;
    TModalResult Result;
  };
  // Info is indexed by the kind's value, so its order must follow TBitBtnKind's.
  static const TKindInfo Info[] = {{"", mrNone},      {"OK", mrOk},      {"Cancel", mrCancel}, {"&Help", mrNone},
                                   {"&Yes", mrYes},   {"&No", mrNo},     {"&Close", mrNone},   {"Abort", mrAbort},
                                   {"&Retry", mrRetry}, {"&Ignore", mrIgnore}, {"&All", mrAll}};
  if (Value == bkCustom) return;
  SetCaption(Info[Value].Caption);
  SetModalResult(Info[Value].Result);
  // These kinds only turn Default or Cancel on; changing the kind later does not clear them.
  if (Value == bkOK || Value == bkYes) SetDefault(true);
  if (Value == bkCancel || Value == bkNo) SetCancel(true);
}

void TBitBtn::SetGlyph(TBitmap* Value) {
  FGlyph->Assign(Value);
  if (Value && Value->Height() > 0 && Value->Width() % Value->Height() == 0) {
    int N = Value->Width() / Value->Height();
    if (N >= 1 && N <= 4) FNumGlyphs = N;
  }
  UpdateIcon();
}

void TBitBtn::SetNumGlyphs(TNumGlyphs Value) {
  FNumGlyphs = std::clamp(Value, 1, 4);
  UpdateIcon();
}

void TBitBtn::UpdateIcon() {
  // The button's widget is assumed to be a QPushButton.
  auto* B = static_cast<QPushButton*>(Widget());
  // Only the first image of the strip is shown, whatever the button's state.
  auto G = GlyphImage(FGlyph.get(), FNumGlyphs, 0);
  if (!G) {
    B->setIcon(QIcon());
    return;
  }
  QImage Img = ToQImage(G.get()).convertToFormat(QImage::Format_ARGB32);
  QRgb Key = Img.pixel(0, Img.height() - 1);
  // Every pixel equal to the bottom-left key becomes fully transparent before the icon is made.
  for (int Y = 0; Y < Img.height(); ++Y)
    for (int X = 0; X < Img.width(); ++X)
      if (Img.pixel(X, Y) == Key) Img.setPixel(X, Y, 0);
  B->setIcon(QIcon(QPixmap::fromImage(Img)));
  B->setIconSize(Img.size());
}

void TBitBtn::Click() {
  // A Close button closes its form instead of clicking; without a parent form it clicks as usual.
  if (FKind == bkClose) {
    if (TCustomForm* F = GetParentForm(this)) {
      F->Close();
      return;
    }
  }
  TButton::Click();
}

// Tool bar buttons, separators and the shared glyph images.
#include "components/ToolbarButton.h"

#include <algorithm>

#include "components/DockBars.h"
#include "components/ToolbarServices.h"
#include "platform/core/SysUtils.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Menus.h"

namespace {

// Counts live TToolbarButtons; the last one destroyed frees the shared dither bitmap.
int ButtonCount = 0;
// Shared by every TButtonGlyph and created by the first one; CacheUsers counts the glyphs using
// it.
TGlyphCache* Cache = nullptr;
int CacheUsers = 0;
std::unique_ptr<TBitmap> Dither;
// The colours Dither was built with, so that a change of system colours is noticed.
TColor DitherFace = 0, DitherHighlight = 0;

TColor Rgb(TColor C) { return ColorToRGB(C); }

TColor PixelAt(TBitmap* B, int X, int Y) { return Rgb(B->Canvas()->Pixels(X, Y)); }

}  // namespace

int LiveButtonCount() { return ButtonCount; }
TGlyphCache* GlyphCache() { return Cache; }

TBitmap* ButtonDitherBitmap() {
  TColor Face = Rgb(clBtnFace), High = Rgb(clBtnHighlight);
  // A bitmap built for other system colours is thrown away and rebuilt.
  if (Dither && (Face != DitherFace || High != DitherHighlight)) Dither.reset();
  if (!Dither) {
    Dither = std::make_unique<TBitmap>();
    Dither->SetSize(8, 8);
    for (int Y = 0; Y < 8; ++Y)
      for (int X = 0; X < 8; ++X) Dither->Canvas()->SetPixels(X, Y, (X % 2) == (Y % 2) ? High : Face);
    DitherFace = Face;
    DitherHighlight = High;
  }
  return Dither.get();
}

// ---------------------------------------------------------------------------
// TToolbarSep

TToolbarSep::TToolbarSep(TComponent* AOwner) : TGraphicControl(AOwner) {
  // A separator neither captures the mouse nor paints its whole area.
  FControlStyle &= ~(csCaptureMouse | csOpaque);
  SetBounds(0, 0, 6, 6);
}

void TToolbarSep::SetParent(TWinControl* AParent) {
  // Only a TDockToolbar, or no parent at all, is accepted.
  if (AParent && !dynamic_cast<TDockToolbar*>(AParent))
    throw EInvalidOperation("TToolbarSep can only be placed on a TDockToolbar");
  TGraphicControl::SetParent(AParent);
}

void TToolbarSep::SetBlank(bool Value) {
  if (Value == FBlank) return;
  FBlank = Value;
  Invalidate();
}

void TToolbarSep::SetSizeHorz(int Value) {
  // Sizes below 1 become 1; a change makes the owning bar lay out its controls again.
  Value = std::max(Value, 1);
  if (Value == FSizeHorz) return;
  FSizeHorz = Value;
  if (auto* T = dynamic_cast<TDockToolbar*>(Parent())) T->ArrangeControls();
}

void TToolbarSep::SetSizeVert(int Value) {
  Value = std::max(Value, 1);
  if (Value == FSizeVert) return;
  FSizeVert = Value;
  if (auto* T = dynamic_cast<TDockToolbar*>(Parent())) T->ArrangeControls();
}

void TToolbarSep::Paint() {
  auto* Bar = dynamic_cast<TDockToolbar*>(Parent());
  if (!Bar) return;
  TCanvas* C = Canvas();
  // At design time a dashed outline keeps even a blank separator visible.
  if (ComponentState() & csDesigning) {
    C->Pen()->SetColor(clBtnShadow);
    C->Pen()->SetStyle(psDash);
    C->Brush()->SetStyle(bsClear);
    C->Rectangle(0, 0, Width(), Height());
    C->Pen()->SetStyle(psSolid);
  }
  if (FBlank) return;
  C->Pen()->SetStyle(psSolid);
  // On a vertical bar the groove runs horizontally across the middle; otherwise it runs
  // vertically. Either way it is a shadow line with a highlight line just after it.
  if (Bar->CurrentPlacement() == bpVertical) {
    int Y = Height() / 2;
    C->Pen()->SetColor(clBtnShadow);
    C->MoveTo(0, Y - 1);
    C->LineTo(Width(), Y - 1);
    C->Pen()->SetColor(clBtnHighlight);
    C->MoveTo(0, Y);
    C->LineTo(Width(), Y);
  } else {
    int X = Width() / 2;
    C->Pen()->SetColor(clBtnShadow);
    C->MoveTo(X - 1, 0);
    C->LineTo(X - 1, Height());
    C->Pen()->SetColor(clBtnHighlight);
    C->MoveTo(X, 0);
    C->LineTo(X, Height());
  }
}

void TToolbarSep::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TGraphicControl::MouseDown(Button, Shift, X, Y);
  // The bar is dragged by its separators too.
  if (auto* Bar = dynamic_cast<TDockToolbar*>(Parent())) Bar->MouseDown(Button, Shift, X + Left(), Y + Top());
}

// ---------------------------------------------------------------------------
// TGlyphList and TGlyphCache

TGlyphList::TGlyphList(int AWidth, int AHeight) : TImageList(nullptr) { SetSize(AWidth, AHeight); }

int TGlyphList::AddMasked(TBitmap* Image, TColor MaskColor) {
  // An image smaller than one cell is refused.
  if (Image->Width() < Width() || Image->Height() < Height()) throw EInvalidOperation("Invalid image size");
  // The first released slot is reused through ReplaceMasked. Only when none is free does the list
  // grow, and FUsed is then resized to the new count so the new slot has its flag.
  auto Free = std::find(FUsed.begin(), FUsed.end(), false);
  int Index;
  if (Free == FUsed.end()) {
    Index = TImageList::AddMasked(Image, MaskColor);
    if (Index < 0) throw EInvalidOperation("Invalid image size");
    FUsed.resize(size_t(Count()), false);
  } else {
    Index = int(Free - FUsed.begin());
    ReplaceMasked(Index, Image, MaskColor);
  }
  FUsed[size_t(Index)] = true;
  ++FCount;
  return Index;
}

void TGlyphList::Release(int Index) {
  // Indexes out of range or already free are ignored, so a second release of a slot does not lower
  // FCount again.
  if (Index < 0 || Index >= int(FUsed.size()) || !FUsed[size_t(Index)]) return;
  FUsed[size_t(Index)] = false;
  --FCount;
}

// One list per glyph cell size, made on first request and shared by every glyph of that size.
TGlyphList* TGlyphCache::GetList(int AWidth, int AHeight) {
  for (TGlyphList* L : FLists)
    if (L->Width() == AWidth && L->Height() == AHeight) return L;
  auto* L = new TGlyphList(AWidth, AHeight);
  FLists.push_back(L);
  return L;
}

void TGlyphCache::ReturnList(TGlyphList* List) {
  // A list is removed and deleted only when none of its slots is in use; a list the cache does not
  // hold is left alone.
  if (!List || List->UsedCount() != 0) return;
  auto It = std::find(FLists.begin(), FLists.end(), List);
  if (It == FLists.end()) return;
  FLists.erase(It);
  delete List;
}

TGlyphCache::~TGlyphCache() {
  for (TGlyphList* L : FLists) delete L;
}

// ---------------------------------------------------------------------------
// TButtonGlyph

TButtonGlyph::TButtonGlyph() {
  FOriginal = std::make_unique<TBitmap>();
  FOriginal->OnChange = [this](TObject*) { GlyphChanged(); };
  if (!Cache) Cache = new TGlyphCache;
  ++CacheUsers;
}

TButtonGlyph::~TButtonGlyph() {
  Invalidate();
  FOriginal->OnChange = nullptr;
  // When the last user goes, the cache is deleted only if it reports Empty.
  if (--CacheUsers == 0 && Cache && Cache->Empty()) {
    delete Cache;
    Cache = nullptr;
  }
}

// Gives back the slot of every state and returns the list, so the next draw rebuilds each image
// from FOriginal.
void TButtonGlyph::Invalidate() {
  for (int& I : FIndexs) {
    if (I >= 0 && FGlyphList) FGlyphList->Release(I);
    I = -1;
  }
  if (FGlyphList && Cache) Cache->ReturnList(FGlyphList);
  FGlyphList = nullptr;
}

void TButtonGlyph::GlyphChanged() {
  Invalidate();
  // The bottom left pixel of the strip gives the transparent colour.
  if (FOriginal->Width() > 0 && FOriginal->Height() > 0) FTransparentColor = PixelAt(FOriginal.get(), 0, FOriginal->Height() - 1);
  if (OnChange) OnChange(this);
}

void TButtonGlyph::SetGlyph(TBitmap* Value) {
  Invalidate();
  auto Handler = FOriginal->OnChange;
  // OnChange is detached during the copy so GlyphChanged does not run halfway through; it is put
  // back afterwards.
  FOriginal->OnChange = nullptr;
  if (Value)
    FOriginal->Assign(Value);
  else
    FOriginal->SetSize(0, 0);
  FOriginal->OnChange = Handler;
  int W = FOriginal->Width(), H = FOriginal->Height();
  if (W > 0 && H > 0) {
    FTransparentColor = PixelAt(FOriginal.get(), 0, H - 1);
    // The image count is guessed from a strip made of square cells: 64 by 16 gives 4, while 96 by
    // 16 would give 6 and falls back to 1. A strip whose width is no multiple of its height keeps
    // the old count.
    if (W % H == 0) {
      int N = W / H;
      FNumGlyphs = N < 6 ? N : 1;
    }
  }
  if (OnChange) OnChange(this);
}

void TButtonGlyph::SetNumGlyphs(int Value) {
  // Changing the count drops the cached images, since every slice of the strip moves.
  Value = std::clamp(Value, 1, 5);
  if (Value == FNumGlyphs) return;
  Invalidate();
  FNumGlyphs = Value;
  if (OnChange) OnChange(this);
}

void TButtonGlyph::SetOldDisabledStyle(bool Value) {
  if (Value == FOldDisabledStyle) return;
  Invalidate();
  FOldDisabledStyle = Value;
  if (OnChange) OnChange(this);
}

int TButtonGlyph::CreateButtonGlyph(TToolbarButtonState State) {
  int S = int(State);
  // Each state's image is made once and kept until Invalidate.
  if (FIndexs[S] >= 0) return FIndexs[S];
  TBitmap* Src = FOriginal.get();
  if (Src->Width() == 0 || Src->Height() == 0) return -1;
  const int GW = Src->Width() / FNumGlyphs, GH = Src->Height();
  if (GW <= 0) return -1;
  // Cells are one pixel larger than a glyph each way, which leaves room for the embossed highlight
  // drawn one pixel down and right.
  const int IW = GW + 1, IH = GH + 1;
  if (!FGlyphList) FGlyphList = Cache->GetList(IW, IH);
  TBitmap Work;
  Work.SetSize(IW, IH);
  const TColor Trans = FTransparentColor;
  int Index;
  if (State != tsDisabled) {
    // A state whose ordinal is past the strip's image count uses the first image.
    int Image = S < FNumGlyphs ? S : 0;
    Work.Fill(Trans);
    for (int Y = 0; Y < GH; ++Y)
      for (int X = 0; X < GW; ++X) Work.Canvas()->SetPixels(X, Y, PixelAt(Src, Image * GW + X, Y));
    Index = FGlyphList->AddMasked(&Work, Trans);
  } else if (FNumGlyphs > 1) {
    // The strip's own disabled image: white shows as highlight, gray as shadow.
    const TColor High = Rgb(clBtnHighlight), Shadow = Rgb(clBtnShadow);
    Work.Fill(Trans);
    for (int Y = 0; Y < GH; ++Y)
      for (int X = 0; X < GW; ++X) {
        // The second image of the strip is the source here.
        TColor C = PixelAt(Src, GW + X, Y);
        if (C == clWhite) C = High;
        else if (C == TColor(0x808080)) C = Shadow;
        Work.Canvas()->SetPixels(X, Y, C);
      }
    Index = FGlyphList->AddMasked(&Work, Trans);
  } else {
    // Embossed: the glyph's dark pixels in highlight one pixel down-right,
    // then in shadow in place, on the button face.
    const TColor Face = Rgb(clBtnFace), High = Rgb(clBtnHighlight), Shadow = Rgb(clBtnShadow);
    std::vector<bool> Dark(size_t(GW * GH));
    for (int Y = 0; Y < GH; ++Y)
      for (int X = 0; X < GW; ++X) {
        TColor C = PixelAt(Src, X, Y);
        // The old style treats only pure black as dark; otherwise every colour except the
        // transparent one, white and 0xC0C0C0 counts as dark.
        Dark[size_t(Y * GW + X)] = FOldDisabledStyle ? C == clBlack
                                                     : !(C == Trans || C == clWhite || C == TColor(0xC0C0C0));
      }
    Work.Fill(Face);
    for (int Y = 0; Y < GH; ++Y)
      for (int X = 0; X < GW; ++X)
        if (Dark[size_t(Y * GW + X)]) Work.Canvas()->SetPixels(X + 1, Y + 1, High);
    // The shadow pass comes second, so where it overlaps the highlight the shadow shows.
    for (int Y = 0; Y < GH; ++Y)
      for (int X = 0; X < GW; ++X)
        if (Dark[size_t(Y * GW + X)]) Work.Canvas()->SetPixels(X, Y, Shadow);
    // Masked by the face colour, so the fill around the emboss stays transparent.
    Index = FGlyphList->AddMasked(&Work, Face);
  }
  FIndexs[S] = Index;
  return Index;
}

void TButtonGlyph::GetImage(TToolbarButtonState State, TBitmap* Out) {
  int I = CreateButtonGlyph(State);
  // A button with no glyph image gets an empty bitmap.
  if (I < 0) {
    Out->SetSize(0, 0);
    return;
  }
  // As a button shows it: on the button face.
  Out->SetSize(FGlyphList->Width(), FGlyphList->Height());
  Out->Fill(ColorToRGB(clBtnFace));
  FGlyphList->Draw(Out->Canvas(), 0, 0, I, true);
}

void TButtonGlyph::Draw(TCanvas* Canvas, int X, int Y, TToolbarButtonState State) {
  int I = CreateButtonGlyph(State);
  if (I >= 0) FGlyphList->Draw(Canvas, X, Y, I, true);
}

// ---------------------------------------------------------------------------
// TToolbarButton

TToolbarButton::TToolbarButton(TComponent* AOwner) : TGraphicControl(AOwner) {
  FGlyph = std::make_unique<TButtonGlyph>();
  // Any glyph change repaints the button.
  FGlyph->OnChange = [this](TObject*) { Invalidate(); };
  FControlStyle = csCaptureMouse | csOpaque | csDoubleClicks | csSetCaption;
  SetBounds(0, 0, 23, 22);
  SetParentFont(true);
  ++ButtonCount;
}

TToolbarButton::~TToolbarButton() {
  Destroying();
  // The button is removed from hot tracking before it goes.
  HotButtonGone(this);
  if (FDropdownMenu) FDropdownMenu->RemoveFreeNotification(this);
  // Resetting the glyph here releases its image slots and, for the last glyph, may delete the
  // shared cache.
  FGlyph.reset();
  if (--ButtonCount == 0) Dither.reset();
}

void TToolbarButton::Notification(TComponent* AComponent, TOperation Operation) {
  TGraphicControl::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FDropdownMenu) FDropdownMenu = nullptr;
}

void TToolbarButton::ApplyOpaque() {
  // Opaque when asked, or whenever the button is not flat; only a flat, non-opaque button lets its
  // parent show through.
  if (FOpaque || !FFlat)
    FControlStyle |= csOpaque;
  else
    FControlStyle &= ~unsigned(csOpaque);
  Invalidate();
}

void TToolbarButton::Broadcast() {
  // Ungrouped buttons (group 0) tell no one.
  if (FGroupIndex == 0 || !Parent()) return;
  TWinControl* P = Parent();
  for (int I = 0; I < P->ControlCount(); ++I)
    if (auto* B = dynamic_cast<TToolbarButton*>(P->Controls(I))) B->ButtonPressed(FGroupIndex, this);
}

void TToolbarButton::ButtonPressed(int Group, TToolbarButton* Sender) {
  if (Group != FGroupIndex || Sender == this) return;
  // A down sibling in the same group pops up when another goes down. Every member takes the
  // sender's AllowAllUp, so the group shares one setting.
  if (Sender->FDown && FDown) {
    FDown = false;
    FState = tsUp;
    Invalidate();
  }
  FAllowAllUp = Sender->FAllowAllUp;
}

void TToolbarButton::SetAllowAllUp(bool Value) {
  FAllowAllUp = Value;
  Broadcast();
}

void TToolbarButton::SetGroupIndex(int Value) {
  FGroupIndex = Value;
  Broadcast();
}

void TToolbarButton::SetDisplayMode(TButtonDisplayMode Value) {
  FDisplayMode = Value;
  Invalidate();
}

void TToolbarButton::SetDown(bool Value) {
  // An ungrouped button never stays down.
  if (FGroupIndex == 0) Value = false;
  if (Value == FDown) return;
  // A down button can only be raised when AllowAllUp is set; going down pops up the rest of the
  // group.
  if (FDown && !FAllowAllUp) return;
  FDown = Value;
  FState = Value ? tsLatched : tsUp;
  Invalidate();
  if (Value) Broadcast();
}

void TToolbarButton::SetDropdownArrow(bool Value) {
  FDropdownArrow = Value;
  Invalidate();
}

void TToolbarButton::SetDropdownCombo(bool Value) {
  if (Value == FDropdownCombo) return;
  FDropdownCombo = Value;
  // The combo's 11-pixel menu part is added to or taken from the width, but not while loading,
  // when the stored width already includes it. The width never drops below 1.
  if (!(ComponentState() & csLoading)) SetWidth(Value ? Width() + 11 : std::max(1, Width() - 11));
  Invalidate();
}

void TToolbarButton::SetDropdownMenu(TPopupMenu* Value) {
  if (Value == FDropdownMenu) return;
  if (FDropdownMenu) FDropdownMenu->RemoveFreeNotification(this);
  FDropdownMenu = Value;
  if (Value) Value->FreeNotification(this);
  if (FDropdownArrow) Invalidate();
}

void TToolbarButton::SetFlat(bool Value) {
  FFlat = Value;
  ApplyOpaque();
}

void TToolbarButton::SetOpaque(bool Value) {
  FOpaque = Value;
  ApplyOpaque();
}

void TToolbarButton::SetGlyph(TBitmap* Value) { FGlyph->SetGlyph(Value); }

void TToolbarButton::SetLayout(TButtonLayout Value) {
  FLayout = Value;
  Invalidate();
}

void TToolbarButton::SetMargin(int Value) {
  // -1 means automatic in CalcLayout; any lower value is ignored.
  if (Value < -1) return;
  FMargin = Value;
  Invalidate();
}

void TToolbarButton::SetNumGlyphs(int Value) { FGlyph->SetNumGlyphs(Value); }

void TToolbarButton::SetOldDisabledStyle(bool Value) { FGlyph->SetOldDisabledStyle(Value); }

void TToolbarButton::SetSpacing(int Value) {
  FSpacing = Value;
  Invalidate();
}

void TToolbarButton::SetWordWrap(bool Value) {
  FWordWrap = Value;
  Invalidate();
}

void TToolbarButton::Loaded() {
  TGraphicControl::Loaded();
  // The image for the starting state is made as soon as loading ends.
  FGlyph->CreateButtonGlyph(Enabled() ? tsUp : tsDisabled);
}

void TToolbarButton::EnabledChanged() {
  TGraphicControl::EnabledChanged();
  // An enabled button returns to latched if it is a down group member, and to up otherwise.
  FState = Enabled() ? (FDown && FGroupIndex ? tsLatched : tsUp) : tsDisabled;
  FGlyph->CreateButtonGlyph(FState);
  if (!Enabled()) {
    FMouseInside = false;
    FTracking = false;
  } else {
    TestHot();
  }
  Invalidate();
}

void TToolbarButton::FontChanged() {
  TGraphicControl::FontChanged();
  Invalidate();
}

void TToolbarButton::TextChanged() {
  TGraphicControl::TextChanged();
  Invalidate();
}

bool TToolbarButton::DialogChar(char Key) {
  if (IsAccel(Key, Caption()) && Enabled() && Visible()) {
    Click();
    return true;
  }
  return false;
}

void TToolbarButton::RedrawButton(bool Erase) { Invalidate(); }

bool TToolbarButton::PointInside(int X, int Y) const {
  // The combo's 11-pixel menu part does not count as inside.
  int Right = (FDropdownMenu && FDropdownCombo) ? Width() - 11 : Width();
  return X >= 0 && X < Right && Y >= 0 && Y < Height();
}

void TToolbarButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (!Enabled()) {
    TGraphicControl::MouseDown(Button, Shift, X, Y);
    return;
  }
  // Presses with other buttons only make the button hot.
  if (Button != mbLeft) {
    EnterHot();
    TGraphicControl::MouseDown(Button, Shift, X, Y);
    return;
  }
  if (!FMouseInside) {
    FMouseInside = true;
    if (OnMouseEnter) OnMouseEnter(this);
  }
  // The whole button opens the menu, unless it is a combo, where only the right 11 pixels do.
  FMenuPart = FDropdownMenu && (!FDropdownCombo || X >= Width() - 11);
  if (!FDown) {
    FState = tsPressed;
    Invalidate();
  } else if (FAllowAllUp) {
    Invalidate();
  }
  TGraphicControl::MouseDown(Button, Shift, X, Y);
  // A menu press clicks at once; a press on the main part is tracked until the button goes up.
  // FMenuPart stays true only for the length of that Click.
  if (FMenuPart) {
    Click();
  } else {
    FTracking = true;
  }
  FMenuPart = false;
}

void TToolbarButton::MouseMove(TShiftState Shift, int X, int Y) {
  HotButtonMouseMove(this);
  TGraphicControl::MouseMove(Shift, X, Y);
  if (!FTracking) return;
  // While tracking, a down button stays latched; otherwise it looks pressed inside and up outside.
  TToolbarButtonState New = FDown ? tsLatched : PointInside(X, Y) ? tsPressed : tsUp;
  if (New != FState) {
    FState = New;
    Invalidate();
  }
}

void TToolbarButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  // A right release ends any tracking and the hot look.
  if (Button == mbRight && Enabled()) {
    FTracking = false;
    LeaveHot();
  }
  TGraphicControl::MouseUp(Button, Shift, X, Y);
  if (Button != mbLeft || !FTracking) return;
  FTracking = false;
  const bool Inside = PointInside(X, Y);
  // In a group, a release inside toggles Down; a release outside sends a down button back to
  // latched.
  if (FGroupIndex != 0) {
    if (Inside)
      SetDown(!FDown);
    else if (FDown)
      FState = tsLatched;
  }
  if (Inside) {
    Click();
  } else {
    if (FState == tsPressed) FState = tsUp;
    Invalidate();
    TestHot();
  }
}

void TToolbarButton::Click() {
  // FMenuOpen keeps LeaveHot from dropping the pressed look while the click or menu runs.
  FMenuOpen = true;
  if (FState == tsUp || FState == tsHot) {
    FState = tsPressed;
    Repaint();
  }
  LeaveHot();
  // A plain click happens when there is no menu, or when the press was on a combo's main part.
  if (!FDropdownMenu || (FDropdownCombo && !FMenuPart)) {
    TGraphicControl::Click();
  } else {
    TPopupMenu* Menu = FDropdownMenu;
    // Mouse capture is released before the menu opens.
    SetMouseCapture(false);
    TPopupAlignment OldAlign = Menu->Alignment();
    Menu->SetAlignment(paLeft);
    TPoint P{0, Height()};
    // The menu opens below the button. In a left dock it opens from the button's top right corner;
    // in a right dock it is right-aligned at the top left corner.
    if (auto* Bar = dynamic_cast<TDockToolbar*>(Parent()))
      if (TBarDock* D = Bar->DockedTo()) {
        if (D->Position() == dpLeft) P = TPoint{Width(), 0};
        if (D->Position() == dpRight) {
          P = TPoint{0, 0};
          Menu->SetAlignment(paRight);
        }
      }
    P = ClientToScreen(P);
    Menu->SetPopupComponent(this);
    try {
      Menu->Popup(P.X, P.Y);
    } catch (...) {
      Menu->SetAlignment(OldAlign);
      FMenuOpen = false;
      throw;
    }
    Menu->SetAlignment(OldAlign);
  }
  FMenuOpen = false;
  if (FState == tsPressed) FState = tsUp;
  // The click handler may have started destroying the button; if so, nothing more is painted or
  // tested.
  if (!(ComponentState() & csDestroying)) {
    Invalidate();
    TestHot();
  }
}

void TToolbarButton::EnterHot() {
  if (!Enabled() || FMouseInside) return;
  FMouseInside = true;
  if (FState == tsUp) FState = tsHot;
  Invalidate();
  if (OnMouseEnter) OnMouseEnter(this);
}

void TToolbarButton::LeaveHot() {
  // Leaving is ignored while a press is tracked, so dragging out does not end the hot state.
  if (!Enabled() || !FMouseInside || FTracking) return;
  if (FState == tsHot || (FState == tsPressed && !FMenuOpen)) FState = tsUp;
  FMouseInside = false;
  Invalidate();
  HotButtonLeft(this);
  if (OnMouseExit) OnMouseExit(this);
}

void TToolbarButton::TestHot() {
  if (ComponentState() & csDestroying) return;
  // A button still under the cursor is treated as moved over; otherwise it leaves the hot state.
  if (FindDragTarget(GetCursorPos(), true) == this)
    HotButtonMouseMove(this);
  else
    LeaveHot();
}

void TToolbarButton::MouseLeave() {
  TGraphicControl::MouseLeave();
  LeaveHot();
}

void TToolbarButton::CalcLayout(TRect& GlyphRect, TRect& TextRect, TPoint& ArrowPos) {
  // The content area lies inside a 1-pixel frame when flat and a 2-pixel frame otherwise, less the
  // combo's 11-pixel menu part.
  const int Inset = FFlat ? 1 : 2;
  int CW = Width() - 2 * Inset, CH = Height() - 2 * Inset;
  if (FDropdownMenu && FDropdownCombo) CW -= 11;
  TBitmap* G = FGlyph->Glyph();
  TSize GS{0, 0};
  if (FDisplayMode != dmTextOnly && G->Width() > 0 && G->Height() > 0)
    GS = TSize{G->Width() / FGlyph->NumGlyphs(), G->Height()};
  TSize AS{0, 0};
  // A 9 by 3 arrow appears only on a non-combo dropdown button that shows its arrow.
  if (FDropdownArrow && !FDropdownCombo && FDropdownMenu) AS = TSize{9, 3};
  TButtonLayout L = FLayout;
  // Top and bottom layouts without a glyph fall back to the left layout.
  if ((L == blGlyphTop || L == blGlyphBottom) && (GS.cx == 0 || GS.cy == 0)) L = blGlyphLeft;
  const bool Horz = L == blGlyphLeft || L == blGlyphRight;
  const std::string Text = Caption();
  TSize TS{0, 0};
  const bool HasText = FDisplayMode != dmGlyphOnly && !Text.empty();
  if (HasText) {
    int W = CW - (Horz ? AS.cx : 0);
    // Word-wrapped text is measured in the width left after the side glyph, the spacing and two
    // margins, or in the width less 8 when there is no side glyph.
    if (FWordWrap) {
      if (Horz && GS.cx > 0) {
        int Sp = FSpacing == -1 ? 4 : FSpacing;
        int M2 = FMargin != -1 ? FMargin : FSpacing != -1 ? FSpacing : 4;
        W -= GS.cx + Sp + 2 * M2;
      } else {
        W -= 8;
      }
    }
    TRect R = Rect(0, 0, std::max(W, 1), 0);
    Canvas()->SetFont(Font());
    DrawText(Canvas(), Text, R, DT_CALCRECT | (FWordWrap ? DT_WORDBREAK : DT_SINGLELINE));
    TS = TSize{R.Width(), R.Height()};
  }
  TPoint GP{0, 0}, TP{0, 0};
  if (Horz) {
    GP.Y = (CH - GS.cy + 1) / 2;
    TP.Y = (CH - TS.cy + 1) / 2;
  } else {
    GP.X = (CW - GS.cx - AS.cx + 1) / 2;
    TP.X = (CW - TS.cx + 1) / 2;
  }
  const bool Both = GS.cx != 0 && TS.cx != 0;
  int S = Both ? FSpacing : 0;
  int M = FMargin;
  const int Avail = Horz ? CW : CH;
  const int GLen = Horz ? GS.cx : GS.cy, TLen = Horz ? TS.cx : TS.cy, ALen = Horz ? AS.cx : 0;
  // With margin and spacing both -1, the free space is split in three: Avail 60, glyph 16 and text
  // 20 give 8 for each. A -1 margin alone centres the group; a -1 spacing alone takes half of what
  // remains after the margin.
  if (FMargin == -1 && FSpacing == -1) {
    int Space = (Avail - GLen - TLen - ALen) / 3;
    M = Space;
    S = Both ? Space : 0;
  } else if (FMargin == -1) {
    M = (Avail - (S + GLen + TLen + ALen) + 1) / 2;
  } else if (FSpacing == -1) {
    S = Both ? (Avail - M - GLen - ALen - TLen) / 2 : 0;
  }
  TPoint AP{0, 0};
  switch (L) {
    case blGlyphLeft:
      GP.X = M;
      TP.X = M + GS.cx + S;
      AP.X = TP.X + TS.cx;
      break;
    case blGlyphRight:
      AP.X = CW - M - AS.cx;
      GP.X = AP.X - GS.cx;
      TP.X = GP.X - S - TS.cx;
      break;
    case blGlyphTop:
      GP.Y = M;
      TP.Y = M + GS.cy + S;
      AP.X = GS.cx ? GP.X + GS.cx : TP.X + TS.cx;
      break;
    case blGlyphBottom:
      GP.Y = CH - M - GS.cy;
      TP.Y = GP.Y - S - TS.cy;
      AP.X = GS.cx ? GP.X + GS.cx : TP.X + TS.cx;
      break;
  }
  AP.Y = GS.cy ? GP.Y + (GS.cy - AS.cy) / 2 : TP.Y + (TS.cy - AS.cy) / 2;
  // Pressed and latched content moves one pixel down and right, except when the press is on a
  // combo's menu part.
  int Shift = ((FState == tsPressed || FState == tsLatched) && !(FMenuPart && HasComboMenu())) ? 1 : 0;
  GlyphRect = Bounds(Inset + GP.X + Shift, Inset + GP.Y + Shift, GS.cx, GS.cy);
  TextRect = Bounds(Inset + TP.X + Shift, Inset + TP.Y + Shift, TS.cx, TS.cy);
  ArrowPos = TPoint{Inset + AP.X + Shift, Inset + AP.Y + Shift};
}

void TToolbarButton::Paint() {
  TCanvas* C = Canvas();
  const bool Designing = ComponentState() & csDesigning;
  if (FControlStyle & csOpaque) {
    C->Brush()->SetStyle(bsSolid);
    C->Brush()->SetColor(Color());
    C->FillRect(ClientRect());
  }
  TToolbarButtonState St = FState;
  // A disabled button that is still being tracked keeps its tracked look; a leftover tsDisabled on
  // an enabled button is read as latched or up.
  const bool Disabled = !Enabled() && !FTracking;
  if (Disabled)
    St = tsDisabled;
  else if (St == tsDisabled)
    St = (FDown && FGroupIndex) ? tsLatched : tsUp;
  const bool Pushed = St == tsPressed || St == tsLatched;
  const bool Combo = HasComboMenu();
  // A flat button draws its frame only when pushed, hot or at design time.
  const bool Framed = !FFlat || Pushed || (FMouseInside && St != tsDisabled) || Designing;
  if (Framed) {
    TRect Main = ClientRect();
    if (Combo) Main.Right -= 11;
    bool MainPushed = Pushed && !(FMenuPart && Combo);
    if (!FFlat)
      DrawEdge(C, Main, MainPushed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_SOFT);
    else
      DrawEdge(C, Main, MainPushed ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
    if (Combo) {
      TRect Arrow = Rect(Width() - 11, 0, Width(), Height());
      bool ArrowPushed = Pushed && FMenuPart;
      if (!FFlat)
        DrawEdge(C, Arrow, ArrowPushed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_SOFT);
      else
        DrawEdge(C, Arrow, ArrowPushed ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
    }
  }
  const int Inset = FFlat ? 1 : 2;
  // The latched dither fill is skipped on a flat button under the mouse.
  if (St == tsLatched && (!FFlat || !FMouseInside)) {
    TRect Content = Rect(Inset, Inset, Width() - Inset - (Combo ? 11 : 0), Height() - Inset);
    C->Brush()->SetBitmap(ButtonDitherBitmap());
    C->FillRect(Content);
    C->Brush()->SetBitmap(nullptr);
  }
  TToolbarButtonState Saved = FState;
  // FState is swapped for CalcLayout so the one-pixel shift follows the drawn state, then put
  // back.
  FState = St;
  TRect GR, TR;
  TPoint AP;
  CalcLayout(GR, TR, AP);
  FState = Saved;
  if (GR.Width() > 0) FGlyph->Draw(C, GR.Left, GR.Top, St);
  const std::string Text = Caption();
  if (FDisplayMode != dmGlyphOnly && !Text.empty()) {
    C->SetFont(Font());
    C->Brush()->SetStyle(bsClear);
    unsigned Flags = DT_CENTER | DT_VCENTER | (FWordWrap ? DT_WORDBREAK : DT_SINGLELINE);
    if (St == tsDisabled) {
      // Disabled text is a highlight copy one pixel down and right, with the text drawn over it in
      // shadow.
      TRect R1 = Rect(TR.Left + 1, TR.Top + 1, TR.Right + 1, TR.Bottom + 1);
      C->Font()->SetColor(clBtnHighlight);
      DrawText(C, Text, R1, Flags);
      C->Font()->SetColor(clBtnShadow);
    }
    TRect R = TR;
    DrawText(C, Text, R, Flags);
    C->SetFont(Font());
    C->Brush()->SetStyle(bsSolid);
  }
  auto Triangle = [&](int X, int Y, TColor Col) {
    C->Pen()->SetColor(Col);
    C->Brush()->SetStyle(bsSolid);
    C->Brush()->SetColor(Col);
    // A small downward triangle: its top edge runs from X + 4 to X + 8 and its tip is at X + 6,
    // two rows lower.
    C->Polygon({TPoint{X + 4, Y}, TPoint{X + 8, Y}, TPoint{X + 6, Y + 2}});
  };
  auto Arrow = [&](int X, int Y) {
    if (St == tsDisabled) {
      Triangle(X + 1, Y + 1, clBtnHighlight);
      Triangle(X, Y, clBtnShadow);
    } else {
      Triangle(X, Y, Font()->Color());
    }
  };
  if (FDropdownMenu && FDropdownArrow && !FDropdownCombo) Arrow(AP.X, AP.Y);
  // The combo's arrow sits inside its 11-pixel menu part.
  if (Combo) Arrow(Width() - 13, Height() / 2 - 1);
}

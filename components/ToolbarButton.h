// The controls a tool bar lays out: TToolbarButton, a flat hot-tracking
// button with a glyph, a caption, grouping and a drop-down menu; TToolbarSep,
// the separator that ends a section; and the glyph images shared by all
// buttons with glyphs of one size.
#pragma once

#include <memory>
#include <vector>

#include "platform/graphics/ImgList.h"
#include "platform/gui/Buttons.h"
#include "platform/gui/Controls.h"

class TPopupMenu;
class TDockToolbar;

class TToolbarSep : public TGraphicControl {
 public:
  explicit TToolbarSep(TComponent* AOwner);
  bool Blank() const { return FBlank; }
  void SetBlank(bool Value);
  int SizeHorz() const { return FSizeHorz; }
  void SetSizeHorz(int Value);
  int SizeVert() const { return FSizeVert; }
  void SetSizeVert(int Value);
  void SetParent(TWinControl* AParent) override;

 protected:
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;

 private:
  bool FBlank = false;
  int FSizeHorz = 6;
  int FSizeVert = 6;
};

enum TButtonDisplayMode { dmBoth, dmGlyphOnly, dmTextOnly };
// The state is also the index of its glyph image.
enum TToolbarButtonState : Byte { tsUp = 0, tsDisabled = 1, tsPressed = 2, tsLatched = 3, tsHot = 4 };

// An image list of one size whose slots are reused.
class TGlyphList : public TImageList {
 public:
  TGlyphList(int AWidth, int AHeight);
  int AddMasked(TBitmap* Image, TColor MaskColor);
  void Release(int Index);
  int UsedCount() const { return FCount; }

 private:
  std::vector<bool> FUsed;
  int FCount = 0;
};

// One list per image size, for the whole program.
class TGlyphCache {
 public:
  TGlyphList* GetList(int AWidth, int AHeight);
  void ReturnList(TGlyphList* List);
  bool Empty() const { return FLists.empty(); }
  ~TGlyphCache();

 private:
  std::vector<TGlyphList*> FLists;
};

// The glyph of a button and the images made from it for each state.
class TButtonGlyph : public TObject {
 public:
  TButtonGlyph();
  ~TButtonGlyph() override;
  TBitmap* Glyph() const { return FOriginal.get(); }
  void SetGlyph(TBitmap* Value);
  int NumGlyphs() const { return FNumGlyphs; }
  void SetNumGlyphs(int Value);
  bool OldDisabledStyle() const { return FOldDisabledStyle; }
  void SetOldDisabledStyle(bool Value);
  TColor TransparentColor() const { return FTransparentColor; }
  // The image index for a state (made on first use), -1 without a glyph.
  int CreateButtonGlyph(TToolbarButtonState State);
  TGlyphList* List() const { return FGlyphList; }
  void Invalidate();
  // The image of a state drawn on the button face.
  void GetImage(TToolbarButtonState State, TBitmap* Out);
  void Draw(TCanvas* Canvas, int X, int Y, TToolbarButtonState State);

  TNotifyEvent OnChange;

 private:
  void GlyphChanged();
  std::unique_ptr<TBitmap> FOriginal;
  TColor FTransparentColor = clOlive;
  int FNumGlyphs = 1;
  bool FOldDisabledStyle = false;
  TGlyphList* FGlyphList = nullptr;
  int FIndexs[5] = {-1, -1, -1, -1, -1};
};

class TToolbarButton : public TGraphicControl {
 public:
  explicit TToolbarButton(TComponent* AOwner);
  ~TToolbarButton() override;

  bool AllowAllUp() const { return FAllowAllUp; }
  void SetAllowAllUp(bool Value);
  int GroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(int Value);
  TButtonDisplayMode DisplayMode() const { return FDisplayMode; }
  void SetDisplayMode(TButtonDisplayMode Value);
  bool Down() const { return FDown; }
  void SetDown(bool Value);
  bool DropdownArrow() const { return FDropdownArrow; }
  void SetDropdownArrow(bool Value);
  bool DropdownCombo() const { return FDropdownCombo; }
  void SetDropdownCombo(bool Value);
  TPopupMenu* DropdownMenu() const { return FDropdownMenu; }
  void SetDropdownMenu(TPopupMenu* Value);
  bool Flat() const { return FFlat; }
  void SetFlat(bool Value);
  TBitmap* Glyph() const { return FGlyph->Glyph(); }
  void SetGlyph(TBitmap* Value);
  TButtonLayout Layout() const { return FLayout; }
  void SetLayout(TButtonLayout Value);
  int Margin() const { return FMargin; }
  void SetMargin(int Value);
  int NumGlyphs() const { return FGlyph->NumGlyphs(); }
  void SetNumGlyphs(int Value);
  bool OldDisabledStyle() const { return FGlyph->OldDisabledStyle(); }
  void SetOldDisabledStyle(bool Value);
  bool Opaque() const { return FOpaque; }
  void SetOpaque(bool Value);
  int Spacing() const { return FSpacing; }
  void SetSpacing(int Value);
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool Value);

  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseExit;

  TToolbarButtonState State() const { return FState; }
  bool MouseInside() const { return FMouseInside; }
  TButtonGlyph* ButtonGlyph() const { return FGlyph.get(); }
  void Click() override;
  // Hot tracking (the hot-button service calls these).
  void EnterHot();
  void LeaveHot();
  // Asks the control under the cursor whether this button is hot.
  void TestHot();
  void RedrawButton(bool Erase);
  // A group member went down (the group broadcast).
  void ButtonPressed(int Group, TToolbarButton* Sender);
  // Where the content goes: glyph, text and arrow rectangles in the
  // button's client coordinates (for tests).
  void CalcLayout(TRect& GlyphRect, TRect& TextRect, TPoint& ArrowPos);

 protected:
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseLeave() override;
  void EnabledChanged() override;
  void FontChanged() override;
  void TextChanged() override;
  bool DialogChar(char Key) override;
  void Loaded() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  bool PointInside(int X, int Y) const;
  bool HasComboMenu() const { return FDropdownMenu && FDropdownCombo; }
  void UpdateTracking();
  void Broadcast();
  void ApplyOpaque();

  bool FAllowAllUp = false;
  int FGroupIndex = 0;
  TButtonDisplayMode FDisplayMode = dmBoth;
  bool FDown = false;
  bool FDropdownArrow = true;
  bool FDropdownCombo = false;
  TPopupMenu* FDropdownMenu = nullptr;
  bool FFlat = true;
  TButtonLayout FLayout = blGlyphLeft;
  int FMargin = -1;
  bool FOpaque = true;
  int FSpacing = 4;
  bool FWordWrap = false;
  std::unique_ptr<TButtonGlyph> FGlyph;
  TToolbarButtonState FState = tsUp;
  bool FMouseInside = false;
  bool FTracking = false;
  bool FMenuPart = false;
  bool FMenuOpen = false;
};

// The shared 8 x 8 dither pattern of latched buttons (made on first use).
TBitmap* ButtonDitherBitmap();
// Live buttons; the glyph cache (for tests).
int LiveButtonCount();
TGlyphCache* GlyphCache();

// Speed buttons (graphic, groupable, latching) and bitmap buttons.
#pragma once

#include <memory>
#include <string>

#include "platform/gui/StdCtrls.h"

// Where the glyph sits on the button; both button classes keep their own copy, defaulting to
// blGlyphLeft.
enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
// The value TSpeedButton::State() reports; a new button starts at bsUp.
enum TButtonState { bsUp, bsDisabled, bsDown, bsExclusive };
using TNumGlyphs = int;

// Its pressed, hovered and latched state lives in the fields below, driven by the mouse,
// enter/leave and EnabledChanged overrides.
class TSpeedButton : public TGraphicControl {
 public:
  explicit TSpeedButton(TComponent* AOwner);
  ~TSpeedButton() override;

  // A strip of NumGlyphs images: up, disabled, down, latched down. The
  // bottom-left pixel's colour is transparent.
  TBitmap* Glyph() const { return FGlyph.get(); }
  void SetGlyph(TBitmap* Value);
  TNumGlyphs NumGlyphs() const { return FNumGlyphs; }
  void SetNumGlyphs(TNumGlyphs Value);
  bool Flat() const { return FFlat; }
  void SetFlat(bool Value);
  int GroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(int Value);
  // Always false without a GroupIndex; a down button of a group without
  // AllowAllUp cannot be raised by setting Down.
  bool Down() const { return FDown; }
  void SetDown(bool Value);
  bool AllowAllUp() const { return FAllowAllUp; }
  void SetAllowAllUp(bool Value);
  TButtonLayout Layout() const { return FLayout; }
  void SetLayout(TButtonLayout Value);
  int Spacing() const { return FSpacing; }
  void SetSpacing(int Value);
  int Margin() const { return FMargin; }
  void SetMargin(int Value);
  TButtonState State() const { return FState; }
  void Click() override;

 protected:
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseEnter() override;
  void MouseLeave() override;
  void EnabledChanged() override;

 private:
  void UpdateExclusive();
  // Owned by the button; the pointer Glyph() hands out does not transfer ownership and is only
  // good while this bitmap is held.
  std::unique_ptr<TBitmap> FGlyph;
  // One image by default, so the strip holds just the up picture.
  TNumGlyphs FNumGlyphs = 1;
  bool FFlat = false;
  // Zero, the default, means no group, in which Down stays false.
  int FGroupIndex = 0;
  bool FDown = false;
  bool FAllowAllUp = false;
  TButtonLayout FLayout = blGlyphLeft;
  int FSpacing = 4;
  int FMargin = -1;
  TButtonState FState = bsUp;
  bool FDragging = false;
  bool FMouseInControl = false;
};

enum TBitBtnKind { bkCustom, bkOK, bkCancel, bkHelp, bkYes, bkNo, bkClose, bkAbort, bkRetry, bkIgnore, bkAll };

// Keeps its own glyph, layout, spacing and margin fields separate from TSpeedButton; the two
// classes share only the enums and TNumGlyphs.
class TBitBtn : public TButton {
 public:
  explicit TBitBtn(TComponent* AOwner);
  ~TBitBtn() override;
  // Sets caption, ModalResult, Default/Cancel as the kind implies.
  TBitBtnKind Kind() const { return FKind; }
  void SetKind(TBitBtnKind Value);
  TBitmap* Glyph() const { return FGlyph.get(); }
  void SetGlyph(TBitmap* Value);
  TNumGlyphs NumGlyphs() const { return FNumGlyphs; }
  void SetNumGlyphs(TNumGlyphs Value);
  TButtonLayout Layout() const { return FLayout; }
  // These three setters only store the value; nothing else is called from them.
  void SetLayout(TButtonLayout Value) { FLayout = Value; }
  int Spacing() const { return FSpacing; }
  void SetSpacing(int Value) { FSpacing = Value; }
  int Margin() const { return FMargin; }
  void SetMargin(int Value) { FMargin = Value; }
  // bkClose closes the form; others as TButton.
  void Click() override;

 private:
  void UpdateIcon();
  // bkCustom until SetKind is called, so the caption, ModalResult and Default/Cancel settings a
  // kind implies apply only after that call.
  TBitBtnKind FKind = bkCustom;
  std::unique_ptr<TBitmap> FGlyph;
  TNumGlyphs FNumGlyphs = 1;
  TButtonLayout FLayout = blGlyphLeft;
  int FSpacing = 4;
  int FMargin = -1;
};

// A hyperlink label: blue and underlined with a hand cursor; a click asks the
// desktop to open its target, and its pop-up menu copies the caption.
#pragma once

#include <string>

#include "platform/gui/Menus.h"
#include "platform/gui/StdCtrls.h"

// The custom cursor number of the hand the labels show.
inline constexpr TCursor crHand = 5;

class TUrlLabel : public TLabel {
 public:
  explicit TUrlLabel(TComponent* AOwner);
  ~TUrlLabel() override;

  // The target to open; when blank, the caption is the target.
  const std::string& URL() const { return FURL; }
  void SetURL(const std::string& Value) { FURL = Value; }
  // The font colour while the left button is held down.
  TColor ActiveColor() const { return FActiveColor; }
  void SetActiveColor(TColor Value) { FActiveColor = Value; }

  void Click() override;
  // The "Copy" item of the pop-up menu.
  TMenuItem* CopyItem() const { return FCopyItem; }

 protected:
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;

 private:
  void CopyClick(TObject* Sender);
  std::string FURL;
  TColor FSavedColor = 0;
  TColor FActiveColor = 0x800080;
  TPopupMenu* FPopup = nullptr;
  TMenuItem* FCopyItem = nullptr;
};

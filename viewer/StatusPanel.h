// The main window's status line: a panel whose text is written from the
// left in the room its controls leave (the frame buttons at its left, the
// slide time, zoom and size boxes at its right), cut at its end when too
// long, and kept whole in the panel's hint.
#pragma once

#include "platform/gui/ExtCtrls.h"

class TStatusPanel : public TPanel {
 public:
  explicit TStatusPanel(TComponent* AOwner);
  // The part of the client area where the text goes.
  TRect TextRect();

 protected:
  void PaintCaption(TCanvas* C, TRect R) override;
  void TextChanged() override;
  // A control shown, hidden or moved changes the text's room.
  void AlignControls(TControl* AControl, TRect& Rect) override;
};

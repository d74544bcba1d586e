// TRotateLabel: a label whose caption is drawn at an angle, optionally raised
// or recessed like TReliefLabel.
#pragma once

#include "components/TextStyle.h"
#include "platform/gui/StdCtrls.h"

// Where rotated text starts inside its rectangle and how large a box it
// needs: text of width W and height H (pixels) turned by Angle degrees
// counter-clockwise (0 to 360).
struct TRotatedText {
  int DX = 0;      // start of the text cell from the rectangle's left
  int DY = 0;      // and top
  int Width = 0;   // the box the turned text needs
  int Height = 0;
};
TRotatedText RotatedTextGeometry(int Angle, int W, int H);

class TRotateLabel : public TCustomLabel {
 public:
  explicit TRotateLabel(TComponent* AOwner);

  // Degrees, counter-clockwise, kept within 0 to 360 (-90 is 270, 720 is 360).
  int Escapement() const { return FEscapement; }
  void SetEscapement(int Value);
  TTextStyle TextStyle() const { return FTextStyle; }
  void SetTextStyle(TTextStyle Value);

 protected:
  // Draws the caption in three passes (the relief's two offset copies, then
  // the text). Measuring (DT_CALCRECT) gives the turned text's box, so that an
  // auto-sized label takes that size when it adjusts its bounds, never while
  // it paints.
  void DoDrawText(TRect& Rect, unsigned Flags) override;

 private:
  void DrawPass(TRect R, unsigned Flags, TColor Color);

  int FEscapement = 45;
  TTextStyle FTextStyle = tsRaised;
};

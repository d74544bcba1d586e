/*
 * Draws a label's caption turned by Escapement degrees, with optional raised or recessed relief.
 * RotatedTextGeometry maps the unturned text size to the start offset and covering box of the
 * turned text; DoDrawText reports that box when measuring and has DrawPass paint up to three
 * coloured copies from that start. At 0 degrees the base label measures, and each pass draws plain
 * text.
 */
#include "setup/RotLabel.h"

#include <cmath>
#include <cstdlib>

TRotatedText RotatedTextGeometry(int Angle, int W, int H) {
  constexpr double Deg = 3.14159265358979323846 / 180;
  const double R = Angle * Deg;
  auto T = [](double V) { return static_cast<int>(V); };  // toward zero
  TRotatedText G;
  // Each quadrant places the start at a different corner; for example, 90 degrees with W 100 and H
  // 20 gives DX 0, DY 100, Width 20 and Height 100, so the text rises from the bottom left.
  if (Angle <= 90) {
    G.DY = T(std::sin(R) * W);
  } else if (Angle <= 180) {
    G.DX = T(-std::cos(R) * W);
    G.DY = T(std::cos((180 - Angle) * Deg) * H + std::sin(R) * W);
  } else if (Angle <= 270) {
    G.DX = T(std::sin((Angle - 180) * Deg) * H - std::cos(R) * W);
    G.DY = T(std::sin((270 - Angle) * Deg) * H);
  } else {
    G.DX = T(std::sin((360 - Angle) * Deg) * H);
  }
  G.Width = std::abs(T(std::cos(R) * W)) + std::abs(T(std::sin(R) * H));
  G.Height = std::abs(T(std::sin(R) * W)) + std::abs(T(std::cos(R) * H));
  return G;
}

TRotateLabel::TRotateLabel(TComponent* AOwner) : TCustomLabel(AOwner) {
  Font()->SetName("Arial");
}

void TRotateLabel::SetEscapement(int Value) {
  if (Value == FEscapement) return;
  while (Value < 0) Value += 360;
  while (Value > 360) Value -= 360;
  FEscapement = Value;
  AdjustBounds();
  Invalidate();
}

void TRotateLabel::SetTextStyle(TTextStyle Value) {
  if (Value == FTextStyle) return;
  FTextStyle = Value;
  Invalidate();
}

void TRotateLabel::DoDrawText(TRect& Rect, unsigned Flags) {
  if (FEscapement == 0 && (Flags & DT_CALCRECT)) {
    TCustomLabel::DoDrawText(Rect, Flags);
    return;
  }
  if (!ShowAccelChar()) Flags |= DT_NOPREFIX;
  TCanvas* C = Canvas();
  C->Font()->Assign(Font());
  // The orientation is reset so that TextExtent gives the unturned width and height the geometry
  // expects.
  C->Font()->SetOrientation(0);
  if (Flags & DT_CALCRECT) {
    const TSize Text = C->TextExtent(GetLabelText());
    const TRotatedText G = RotatedTextGeometry(FEscapement, Text.cx, Text.cy);
    Rect.Right = Rect.Left + G.Width;
    Rect.Bottom = Rect.Top + G.Height;
    return;
  }
  auto Moved = [&](int D) { return TRect{Rect.Left + D, Rect.Top + D, Rect.Right + D, Rect.Bottom + D}; };
  // The relief copies go one pixel down-right and one up-left, with shadow and highlight swapped
  // between raised and recessed; the text itself is drawn last, on top.
  if (FTextStyle == tsRaised) {
    DrawPass(Moved(1), Flags, clBtnShadow);
    DrawPass(Moved(-1), Flags, clBtnHighlight);
  } else if (FTextStyle == tsRecessed) {
    DrawPass(Moved(1), Flags, clBtnHighlight);
    DrawPass(Moved(-1), Flags, clBtnShadow);
  }
  DrawPass(Rect, Flags, Enabled() ? Font()->Color() : clGrayText);
}

void TRotateLabel::DrawPass(TRect R, unsigned Flags, TColor Color) {
  TCanvas* C = Canvas();
  const std::string Text = GetLabelText();
  C->Font()->SetColor(Color);
  if (FEscapement == 0) {
    DrawText(C, Text, R, Flags);
    return;
  }
  const TSize Size = C->TextExtent(Text);
  const TRotatedText G = RotatedTextGeometry(FEscapement, Size.cx, Size.cy);
  R.Left += G.DX;
  R.Top += G.DY;
  if (!AutoSize()) {
    // Without auto-size the label can be wider than the box: a 100-pixel label with a 40-pixel box
    // moves centred text 30 pixels right.
    if (Alignment() == taCenter)
      R.Left += (Width() - G.Width) / 2;
    else if (Alignment() == taRightJustify)
      R.Left += Width() - G.Width;
  }
  // Orientation is in tenths of a degree, so 45 gives 450; it is reset afterwards so that later
  // measuring is unturned.
  C->Font()->SetOrientation(FEscapement * 10);
  C->TextOut(R.Left, R.Top, Text);
  C->Font()->SetOrientation(0);
}

// TRotateLabel: a label whose caption is drawn at an angle, optionally raised
// or recessed.
#pragma once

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

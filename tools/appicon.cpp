// appicon: draws the viewer's application icon.
//
//   appicon <file.png>
//
// writes a 48 x 48 PNG (the size desktops expect of an application icon at
// the least): a framed picture of hills under a sky with a sun.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "imaging/PGFileFormats.h"
#include "imaging/PixelGraphic.h"
#include "platform/graphics/Graphics.h"
#include "platform/gui/Forms.h"

namespace {

constexpr int Size = 48;

TColor Rgb(int R, int G, int B) { return TColor(R | G << 8 | B << 16); }

void DrawIcon(TBitmap* B) {
  B->SetPixelFormat(pf24bit);
  B->SetSize(Size, Size);
  TCanvas* C = B->Canvas();
  // The frame.
  C->Brush()->SetColor(Rgb(40, 52, 90));
  C->Pen()->SetColor(Rgb(40, 52, 90));
  C->FillRect(TRect{0, 0, Size, Size});
  // The sky, lighter towards the horizon.
  for (int Y = 4; Y < 30; ++Y) {
    const int T = (Y - 4) * 255 / 26;
    C->Pen()->SetColor(Rgb(70 + T * 100 / 255, 130 + T * 90 / 255, 220 + T * 30 / 255));
    C->MoveTo(4, Y);
    C->LineTo(Size - 4, Y);
  }
  // The sun.
  C->Brush()->SetColor(Rgb(255, 210, 60));
  C->Pen()->SetColor(Rgb(240, 170, 30));
  C->Ellipse(28, 8, 40, 20);
  // Two hills and the meadow.
  C->Brush()->SetColor(Rgb(60, 140, 70));
  C->Pen()->SetColor(Rgb(60, 140, 70));
  C->Polygon({{4, 34}, {16, 18}, {28, 34}});
  C->Brush()->SetColor(Rgb(40, 110, 60));
  C->Pen()->SetColor(Rgb(40, 110, 60));
  C->Polygon({{18, 34}, {32, 22}, {44, 34}});
  C->Brush()->SetColor(Rgb(90, 170, 80));
  C->Pen()->SetColor(Rgb(90, 170, 80));
  C->FillRect(TRect{4, 30, Size - 4, Size - 4});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: appicon <file.png>\n");
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  Application->Initialize();
  try {
    InitPGraphicUnit();
    TBitmap B;
    DrawIcon(&B);
    TPixelGraphic Icon;
    Icon.LoadFromBitmap(&B);
    Icon.SaveToFile(argv[1]);
  } catch (const std::exception& E) {
    std::fprintf(stderr, "appicon: %s\n", E.what());
    return 1;
  }
  return 0;
}

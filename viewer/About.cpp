/*
 * Builds the about box: the constructor makes the controls first and then paints the picture into
 * Image1's bitmap, which only exists after that. A click on the OK panel shows the panel pressed
 * for 300 ms, sets the modal result and hides the form; Return only sets the modal result, and
 * only while the panel is visible.
 */
#include "viewer/About.h"

#include "platform/core/SysUtils.h"

TAboutForm* AboutForm = nullptr;

TAboutForm::TAboutForm(TComponent* AOwner) : TForm(AOwner) {
  CreateWindowDefinition();
  DrawPicture();
}

void TAboutForm::DrawPicture() {
  TBitmap* B = Image1->Picture()->Bitmap();
  B->SetWidth(528);
  B->SetHeight(271);
  TCanvas* C = B->Canvas();
  // A band of blues fading to white, and the program's name.
  for (int Y = 0; Y < 271; ++Y) {
    // T runs from 0 to 255 over the 271 rows: row 0 is red 0x60, green 0x80 and full blue, and row
    // 270 is white.
    const int T = Y * 255 / 270;
    C->Brush()->SetColor(TColor((0x60 + T * 0x9F / 255) | ((0x80 + T * 0x7F / 255) << 8) | (0xFF << 16)));
    C->FillRect(Rect(0, Y, 528, Y + 1));
  }
  C->Brush()->SetStyle(bsClear);
  C->Font()->SetName("Arial");
  C->Font()->SetHeight(-64);
  C->Font()->SetStyle(TFontStyles{fsBold, fsItalic});
  C->Font()->SetColor(0x602000);
  C->TextOut(24, 60, "Pixmira");
  C->Font()->SetHeight(-14);
  C->Font()->SetStyle(TFontStyles{});
  C->Font()->SetColor(clBlack);
  C->TextOut(26, 176, "Image viewer");
  C->TextOut(26, 196, "Tarnwick");
}

void TAboutForm::OKPanelClick(TObject*) {
  OKPanel->SetBevelOuter(bvLowered);
  OKPanel->Repaint();
  Sleep(300);
  OKPanel->SetBevelOuter(bvRaised);
  OKPanel->Repaint();
  SetModalResult(mrOk);
  Hide();
}

void TAboutForm::FormKeyDown(TObject*, Word& Key, TShiftState) {
  if (Key == VK_RETURN && OKPanel->Visible()) SetModalResult(mrOk);
}

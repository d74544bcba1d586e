// The about box's definition.
#include "viewer/About.h"

// The form is 528 by 271, the size of the bitmap DrawPicture makes, so the stretched image that
// fills the client area shows it at its own size.
void TAboutForm::CreateWindowDefinition() {
  SetName("AboutForm");
  SetCaption("About Pixmira");
  SetBorderStyle(bsNone);
  SetColor(clWhite);
  SetBounds(0, 0, 528, 271);
  SetPosition(poScreenCenter);
  // Key preview lets the form's OnKeyDown see Return before the focused control does, so
  // FormKeyDown can close the box.
  SetKeyPreview(true);

  Image1 = new TImage(this);
  Image1->SetName("Image1");
  Image1->SetParent(this);
  Image1->SetAlign(alClient);
  Image1->SetStretch(true);

  lbVersion = new TLabel(this);
  lbVersion->SetName("lbVersion");
  lbVersion->SetParent(this);
  lbVersion->SetBounds(24, 150, 120, 16);
  lbVersion->SetTransparent(true);
  lbVersion->SetCaption("version 2.11");

  UrlLabel1 = new TUrlLabel(this);
  UrlLabel1->SetName("UrlLabel1");
  UrlLabel1->SetParent(this);
  UrlLabel1->SetBounds(24, 236, 200, 16);
  UrlLabel1->SetTransparent(true);
  UrlLabel1->SetCaption("https://example.com/pixmira");

  OKPanel = new TPanel(this);
  OKPanel->SetName("OKPanel");
  OKPanel->SetParent(this);
  OKPanel->SetBounds(440, 228, 64, 26);
  OKPanel->SetCaption("OK");
  OKPanel->SetColor(clNavy);
  OKPanel->SetBevelWidth(2);
  OKPanel->Font()->SetColor(clWhite);
  OKPanel->Font()->SetStyle(TFontStyles{fsBold});
  // Both handlers capture this and call the form's own methods.
  OKPanel->OnClick = [this](TObject* S) { OKPanelClick(S); };

  OnKeyDown = [this](TObject* S, Word& Key, TShiftState Shift) { FormKeyDown(S, Key, Shift); };
}

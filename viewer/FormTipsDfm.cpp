// The tips dialog's definition.
#include "viewer/FormTips.h"

// Builds every control in code, each owned by the form. The constructor runs this before
// DrawPicture and before any ShowTip, and both rely on Image1, TipTitle and TipText existing.
void TTipForm::CreateWindowDefinition() {
  SetName("TipForm");
  SetCaption("Pixmira - Tips");
  SetBorderStyle(bsDialog);
  SetBounds(0, 0, 414, 212);
  SetPosition(poScreenCenter);

  Panel1 = new TPanel(this);
  Panel1->SetName("Panel1");
  Panel1->SetParent(this);
  Panel1->SetBounds(8, 8, 398, 160);
  Panel1->SetCaption("");
  Panel1->SetBevelOuter(bvLowered);
  Panel1->SetColor(clInfoBk);

  Image1 = new TImage(this);
  Image1->SetName("Image1");
  Image1->SetParent(Panel1);
  Image1->SetBounds(10, 10, 40, 48);

  TipTitle = new TLabel(this);
  TipTitle->SetName("TipTitle");
  TipTitle->SetParent(Panel1);
  TipTitle->SetBounds(62, 14, 324, 20);
  TipTitle->SetAutoSize(false);
  // Without the accelerator character, an ampersand in a tip's title shows as itself rather than
  // underlining the next letter.
  TipTitle->SetShowAccelChar(false);
  TipTitle->Font()->SetName("Arial");
  TipTitle->Font()->SetHeight(-16);
  TipTitle->Font()->SetStyle(TFontStyles{fsBold});
  TipTitle->SetCaption("");

  TipText = new TLabel(this);
  TipText->SetName("TipText");
  TipText->SetParent(Panel1);
  TipText->SetBounds(62, 44, 324, 106);
  TipText->SetAutoSize(false);
  TipText->SetWordWrap(true);
  // The same holds for the tip text, which wraps inside the label's fixed 324 by 106 box.
  TipText->SetShowAccelChar(false);
  TipText->Font()->SetName("Arial");
  TipText->Font()->SetHeight(-13);
  TipText->SetCaption("");

  ShowAtStart = new TCheckBox(this);
  ShowAtStart->SetName("ShowAtStart");
  ShowAtStart->SetParent(this);
  ShowAtStart->SetBounds(10, 180, 230, 20);
  ShowAtStart->SetCaption("&Show on next Start of Pixmira");

  Next = new TButton(this);
  Next->SetName("Next");
  Next->SetParent(this);
  Next->SetBounds(244, 176, 78, 26);
  Next->SetCaption("&Next >");
  // The handler captures the form, which owns the button; each click asks ShowTip for the tip
  // after the one on show.
  Next->OnClick = [this](TObject* S) { NextClick(S); };

  CloseBtn = new TButton(this);
  CloseBtn->SetName("CloseBtn");
  CloseBtn->SetParent(this);
  CloseBtn->SetBounds(328, 176, 78, 26);
  CloseBtn->SetCaption("&Close");
  // Close ends the modal loop with mrOk, and Cancel makes Escape do the same. ShowTipsDialog
  // ignores the result and reads the tip and the check box either way.
  CloseBtn->SetModalResult(mrOk);
  CloseBtn->SetCancel(true);
}

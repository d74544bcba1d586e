// The licence window's definition.
#include "setup/License.h"

void TForm2::CreateWindowDefinition() {
  SetName("Form2");
  SetCaption("License Agreement");
  SetBorderStyle(bsSingle);
  SetBorderIcons(biSystemMenu);
  SetPosition(poScreenCenter);
  SetClientWidth(427);
  SetClientHeight(273);
  Font()->SetName("MS Sans Serif");
  Font()->SetSize(8);

  // The button panel takes the bottom 41 pixels; the memo, aligned to the client, fills what
  // remains above it.
  Panel1 = new TPanel(this);
  Panel1->SetName("Panel1");
  Panel1->SetParent(this);
  Panel1->SetAlign(alBottom);
  Panel1->SetHeight(41);
  Panel1->SetBevelOuter(bvNone);
  Panel1->SetCaption("");

  Button1 = new TButton(this);
  Button1->SetName("Button1");
  // Bounds are relative to the panel: 256+75 and 340+75 end at 331 and 415, leaving 12 pixels to
  // the 427-wide client's right edge.
  Button1->SetParent(Panel1);
  Button1->SetBounds(256, 8, 75, 25);
  Button1->SetCaption("Accept");
  // Accept ends a modal showing with mrOk and answers Enter; Refuse gives mrCancel and answers
  // Escape.
  Button1->SetModalResult(mrOk);
  Button1->SetDefault(true);

  Button2 = new TButton(this);
  Button2->SetName("Button2");
  Button2->SetParent(Panel1);
  Button2->SetBounds(340, 8, 75, 25);
  Button2->SetCaption("Refuse");
  Button2->SetModalResult(mrCancel);
  Button2->SetCancel(true);

  Memo1 = new TMemo(this);
  Memo1->SetName("Memo1");
  Memo1->SetParent(this);
  Memo1->SetAlign(alClient);
  Memo1->SetReadOnly(true);
  Memo1->SetColor(clBtnFace);
  Memo1->SetScrollBars(ssVertical);
}

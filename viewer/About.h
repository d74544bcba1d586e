// The about box, also shown as the splash screen while the program starts.
#pragma once

#include "components/UrlLabel.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrls.h"

class TAboutForm : public TForm {
 public:
  explicit TAboutForm(TComponent* AOwner);

  TImage* Image1;
  TLabel* lbVersion;
  TUrlLabel* UrlLabel1;
  TPanel* OKPanel;

  void OKPanelClick(TObject* Sender);
  void FormKeyDown(TObject* Sender, Word& Key, TShiftState Shift);

 private:
  void CreateWindowDefinition();
  // The box's picture, drawn once.
  void DrawPicture();
};

extern TAboutForm* AboutForm;

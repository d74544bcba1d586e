// The licence window: the licence text and the choice to accept or refuse it.
#pragma once

#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrls.h"

class TForm2 : public TForm {
 public:
  explicit TForm2(TComponent* AOwner);

  TMemo* Memo1;
  TPanel* Panel1;
  TButton* Button1;
  TButton* Button2;

 private:
  void CreateWindowDefinition();
};

extern TForm2* Form2;

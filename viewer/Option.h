// The thumbnail options dialog: layout mode, cell size and spacing. It has no
// code of its own; the main window fills it from the sheet and reads it back.
#pragma once

#include "platform/gui/Buttons.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Spin.h"
#include "platform/gui/StdCtrls.h"

class TOptionForm : public TForm {
 public:
  explicit TOptionForm(TComponent* AOwner);

  TRadioGroup* RadioGroup1;
  TSpinEdit* edCols;
  TSpinEdit* edRows;
  TLabel* lbCols;
  TLabel* lbRows;
  TGroupBox* GroupBox1;
  TLabel* Label1;
  TSpinEdit* edWidth;
  TLabel* Label2;
  TSpinEdit* edHeight;
  TGroupBox* GroupBox2;
  TLabel* Label3;
  TSpinEdit* edWMargin;
  TLabel* Label4;
  TSpinEdit* edHMargin;
  TBitBtn* BitBtn1;
  TBitBtn* BitBtn2;

 private:
  void CreateWindowDefinition();
};

extern TOptionForm* OptionForm;

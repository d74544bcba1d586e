// The JPEG options dialog: quality, smoothness and colour resolution of a
// JPEG save.
#pragma once

#include "platform/gui/Buttons.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Spin.h"
#include "platform/gui/StdCtrls.h"

class TJPEGForm : public TForm {
 public:
  explicit TJPEGForm(TComponent* AOwner);

  TLabel* Label1;
  TSpinEdit* edQuality;
  TLabel* Label2;
  TSpinEdit* edSmooth;
  TLabel* Label3;
  TComboBox* edRes;
  TBitBtn* BitBtn1;
  TBitBtn* OKBtn;
  TBitBtn* CancelBtn;

  // "Default": quality 80, smoothness 0, 16 million colours.
  void BitBtn1Click(TObject* Sender);

 private:
  void CreateWindowDefinition();
};

extern TJPEGForm* JPEGForm;

// "Advanced Settings": the default printing size, scale and unit, the tile
// overlaps and the header margins, edited on a copy of the print settings.
#pragma once

#include "components/FloatEdit.h"
#include "platform/gui/Buttons.h"
#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrls.h"
#include "viewer/ImgPrint.h"

// Stops the length fields' change handlers while a field is being shown.
extern bool AdvancedLink;

class TAdvPrnForm : public TForm {
 public:
  explicit TAdvPrnForm(TComponent* AOwner);

  TGroupBox* GroupBox1;
  TLabel* Label1;
  TFloatEdit* dWidth;
  TLabel* Label2;
  TFloatEdit* dHeight;
  TLabel* Label3;
  TFloatEdit* dScale;
  TLabel* Label4;
  TFloatEdit* dOverlapX;
  TLabel* Label5;
  TFloatEdit* dOverlapY;
  TLabel* Label6;
  TFloatEdit* dLeftMargin;
  TLabel* Label7;
  TFloatEdit* dTopMargin;
  TLabel* Label8;
  TComboBox* dUnit;
  TBitBtn* btnPrint;
  TBitBtn* BitBtn2;

  // The settings being edited.
  TPrintSettings Copy;

  void FormShow(TObject* Sender);
  void dUnitChange(TObject* Sender);
  void dWidthChange(TObject* Sender);
  void dHeightChange(TObject* Sender);
  void dScaleChange(TObject* Sender);
  void dOverlapXChange(TObject* Sender);
  void dOverlapYChange(TObject* Sender);
  void dLeftMarginChange(TObject* Sender);
  void dTopMarginChange(TObject* Sender);
  void btnPrintClick(TObject* Sender);

 private:
  void CreateWindowDefinition();
  void ShowLengths();
  void ShowLength(TFloatEdit* Field, double Inches, int Dpi);
  // The field's value back in inches; false when the text is no number or
  // out of the settings' range (then the copy keeps its value).
  bool ReadLength(TFloatEdit* Field, int Dpi, double Max, double& Inches);
};

extern TAdvPrnForm* AdvPrnForm;

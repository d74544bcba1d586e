/*
 * Constructs the JPEG options dialog; its Default button restores fixed quality, smoothness and
 * resolution.
 */
#include "viewer/JPEGForm.h"

TJPEGForm* JPEGForm = nullptr;

TJPEGForm::TJPEGForm(TComponent* AOwner) : TForm(AOwner) { CreateWindowDefinition(); }

void TJPEGForm::BitBtn1Click(TObject*) {
  edQuality->SetValue(80);
  edSmooth->SetValue(0);
  edRes->SetItemIndex(3);
}

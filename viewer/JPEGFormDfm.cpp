// The JPEG options dialog's definition.
#include "viewer/JPEGForm.h"

namespace {

// Creates a control that the dialog owns and parents, with the given name, placed at the given
// client-area bounds.
template <class T>
T* Make(TJPEGForm* Owner, const char* Name, int Left, int Top, int Width, int Height) {
  T* C = new T(Owner);
  C->SetName(Name);
  C->SetParent(Owner);
  C->SetBounds(Left, Top, Width, Height);
  return C;
}

}  // namespace

// Builds every control in code; the constructor calls this, so all member pointers are set once
// construction ends.
void TJPEGForm::CreateWindowDefinition() {
  SetName("JPEGForm");
  SetCaption("JPEG Options");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetClientWidth(272);
  SetClientHeight(148);

  Label1 = Make<TLabel>(this, "Label1", 12, 16, 80, 16);
  Label1->SetCaption("Quality:");
  edQuality = Make<TSpinEdit>(this, "edQuality", 100, 12, 64, 22);
  edQuality->SetMinValue(0);
  edQuality->SetMaxValue(100);
  // The dialog opens at quality 100, unlike the Default button's 80; callers may set other values
  // before showing it.
  edQuality->SetValue(100);
  Label1->SetFocusControl(edQuality);

  Label2 = Make<TLabel>(this, "Label2", 12, 48, 80, 16);
  Label2->SetCaption("Smoothness:");
  edSmooth = Make<TSpinEdit>(this, "edSmooth", 100, 44, 64, 22);
  edSmooth->SetMinValue(0);
  edSmooth->SetMaxValue(100);
  edSmooth->SetValue(0);
  Label2->SetFocusControl(edSmooth);

  Label3 = Make<TLabel>(this, "Label3", 12, 80, 80, 16);
  Label3->SetCaption("Resolution:");
  edRes = Make<TComboBox>(this, "edRes", 100, 76, 160, 22);
  // A drop-down list accepts only the four entries added below, so ItemIndex alone picks the
  // resolution.
  edRes->SetStyle(csDropDownList);
  for (const char* Item : {"Black & White", "16 Colors", "256 Colors", "16 Million Colors"})
    edRes->Items()->Add(Item);
  // Index 3 selects 16 Million Colors.
  edRes->SetItemIndex(3);
  Label3->SetFocusControl(edRes);

  BitBtn1 = Make<TBitBtn>(this, "BitBtn1", 12, 112, 76, 26);
  BitBtn1->SetCaption("Default");
  BitBtn1->OnClick = [this](TObject* S) { BitBtn1Click(S); };
  OKBtn = Make<TBitBtn>(this, "OKBtn", 100, 112, 76, 26);
  // The OK and Cancel kinds close the modal dialog and return their result, which the caller
  // reads.
  OKBtn->SetKind(bkOK);
  CancelBtn = Make<TBitBtn>(this, "CancelBtn", 184, 112, 76, 26);
  CancelBtn->SetKind(bkCancel);
}

// The thumbnail options dialog's definition.
#include "viewer/Option.h"

namespace {

// Makes a 64 by 22 spin edit owned by the form, so it is freed with the dialog; the range is set
// before the starting value.
TSpinEdit* MakeEdit(TOptionForm* Owner, TWinControl* Parent, const char* Name, int Left, int Top,
                    int Min, int Max, int Value) {
  auto* E = new TSpinEdit(Owner);
  E->SetName(Name);
  E->SetParent(Parent);
  E->SetBounds(Left, Top, 64, 22);
  E->SetMinValue(Min);
  E->SetMaxValue(Max);
  E->SetValue(Value);
  return E;
}

// Makes a 100 by 16 label owned by the form; the parent decides which group box it sits in.
TLabel* MakeLabel(TOptionForm* Owner, TWinControl* Parent, const char* Name, const char* Caption,
                  int Left, int Top) {
  auto* L = new TLabel(Owner);
  L->SetName(Name);
  L->SetParent(Parent);
  L->SetBounds(Left, Top, 100, 16);
  L->SetCaption(Caption);
  return L;
}

}  // namespace

// Builds every control in code; the main window fills the edits from the sheet before ShowModal
// and reads them back only on OK.
void TOptionForm::CreateWindowDefinition() {
  SetName("OptionForm");
  SetCaption("Options");
  SetBorderStyle(bsDialog);
  SetBounds(0, 0, 330, 268);
  SetPosition(poScreenCenter);

  RadioGroup1 = new TRadioGroup(this);
  RadioGroup1->SetName("RadioGroup1");
  RadioGroup1->SetParent(this);
  RadioGroup1->SetBounds(8, 8, 160, 92);
  // The doubled ampersand shows one ampersand instead of marking an accelerator key.
  RadioGroup1->SetCaption(" Columns && Rows ");
  // The item order is the layout mode: ItemIndex 0, 1 or 2 goes straight to the sheet's SetLayout.
  RadioGroup1->Items()->Add("Auto");
  RadioGroup1->Items()->Add("Fixed Columns");
  RadioGroup1->Items()->Add("Fixed Rows");
  RadioGroup1->SetItemIndex(0);
  lbCols = MakeLabel(this, this, "lbCols", "Columns:", 180, 42);
  edCols = MakeEdit(this, this, "edCols", 250, 38, 1, 100, 1);
  lbRows = MakeLabel(this, this, "lbRows", "Rows:", 180, 70);
  edRows = MakeEdit(this, this, "edRows", 250, 66, 1, 100, 1);

  GroupBox1 = new TGroupBox(this);
  GroupBox1->SetName("GroupBox1");
  GroupBox1->SetParent(this);
  GroupBox1->SetBounds(8, 108, 150, 110);
  GroupBox1->SetCaption(" Thumb Nails ");
  Label1 = MakeLabel(this, GroupBox1, "Label1", "Width:", 10, 30);
  // Thumbnail cells range from 16 to 2048 pixels on each side and start at 64.
  edWidth = MakeEdit(this, GroupBox1, "edWidth", 70, 26, 16, 2048, 64);
  Label2 = MakeLabel(this, GroupBox1, "Label2", "Height:", 10, 66);
  edHeight = MakeEdit(this, GroupBox1, "edHeight", 70, 62, 16, 2048, 64);

  GroupBox2 = new TGroupBox(this);
  GroupBox2->SetName("GroupBox2");
  GroupBox2->SetParent(this);
  GroupBox2->SetBounds(166, 108, 156, 110);
  GroupBox2->SetCaption(" Spacing ");
  Label3 = MakeLabel(this, GroupBox2, "Label3", "Between Columns", 10, 22);
  // Spacing may be zero, which puts cells edge to edge.
  edWMargin = MakeEdit(this, GroupBox2, "edWMargin", 10, 38, 0, 100, 10);
  Label4 = MakeLabel(this, GroupBox2, "Label4", "Between Rows", 10, 62);
  edHMargin = MakeEdit(this, GroupBox2, "edHMargin", 10, 78, 0, 100, 10);

  BitBtn1 = new TBitBtn(this);
  BitBtn1->SetName("BitBtn1");
  BitBtn1->SetParent(this);
  BitBtn1->SetBounds(150, 228, 80, 28);
  // The OK kind closes the dialog with mrOk, the result the main window checks.
  BitBtn1->SetKind(bkOK);
  BitBtn2 = new TBitBtn(this);
  BitBtn2->SetName("BitBtn2");
  BitBtn2->SetParent(this);
  BitBtn2->SetBounds(238, 228, 80, 28);
  BitBtn2->SetKind(bkCancel);
}

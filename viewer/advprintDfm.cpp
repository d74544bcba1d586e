// The "Advanced Settings" window's definition.
#include "viewer/advprint.h"

namespace {

// Builds a row's caption in the left column at x 12; it sits 4 pixels below the row top T so it
// lines up with the 21-pixel field that MakeField puts at the same T.
TLabel* MakeLabel(TAdvPrnForm* F, TWinControl* Parent, const char* Name, const char* Caption, int T) {
  auto* L = new TLabel(F);
  L->SetName(Name);
  L->SetParent(Parent);
  L->SetBounds(12, T + 4, 120, 16);
  L->SetCaption(Caption);
  return L;
}

// Builds a row's number field in the right column at x 140: range 0 to 2147483647, step 0.125, at
// most four decimals shown, starting at "0". Callers change these afterwards where a row needs
// other values.
TFloatEdit* MakeField(TAdvPrnForm* F, TWinControl* Parent, const char* Name, int T) {
  auto* E = new TFloatEdit(F);
  E->SetName(Name);
  E->SetParent(Parent);
  E->SetBounds(140, T, 100, 21);
  E->SetNature(feFloat);
  E->SetMin("0");
  E->SetMax("2147483647");
  E->SetIncrement("0.125");
  E->SetDisplayFormat("#0.####");
  E->SetText("0");
  return E;
}

}  // namespace

// Rows sit 26 pixels apart inside the group box, from 18 down to 200, with the unit list last and
// the two buttons below the box.
void TAdvPrnForm::CreateWindowDefinition() {
  SetName("AdvPrnForm");
  SetCaption("Advanced Settings");
  SetBorderStyle(bsDialog);
  SetBounds(0, 0, 272, 294);
  SetPosition(poScreenCenter);

  GroupBox1 = new TGroupBox(this);
  GroupBox1->SetName("GroupBox1");
  GroupBox1->SetParent(this);
  GroupBox1->SetBounds(8, 4, 256, 240);
  GroupBox1->SetCaption(" Default Values ");
  Label1 = MakeLabel(this, GroupBox1, "Label1", "Default Width:", 18);
  dWidth = MakeField(this, GroupBox1, "dWidth", 18);
  Label2 = MakeLabel(this, GroupBox1, "Label2", "Default Height:", 44);
  dHeight = MakeField(this, GroupBox1, "dHeight", 44);
  Label3 = MakeLabel(this, GroupBox1, "Label3", "Default Scale:", 70);
  dScale = MakeField(this, GroupBox1, "dScale", 70);
  // 0 is "no default scale", which the width and height fields set.
  dScale->SetMin("0");
  // The scale steps by whole units and starts at 100, unlike the length fields' 0.125 step and 0
  // start.
  dScale->SetIncrement("1");
  dScale->SetText("100");
  Label4 = MakeLabel(this, GroupBox1, "Label4", "Overlap Width:", 96);
  dOverlapX = MakeField(this, GroupBox1, "dOverlapX", 96);
  Label5 = MakeLabel(this, GroupBox1, "Label5", "Overlap Height:", 122);
  dOverlapY = MakeField(this, GroupBox1, "dOverlapY", 122);
  Label6 = MakeLabel(this, GroupBox1, "Label6", "Header Left Margin:", 148);
  dLeftMargin = MakeField(this, GroupBox1, "dLeftMargin", 148);
  Label7 = MakeLabel(this, GroupBox1, "Label7", "Header Top Margin:", 174);
  dTopMargin = MakeField(this, GroupBox1, "dTopMargin", 174);
  Label8 = MakeLabel(this, GroupBox1, "Label8", "Default Unit:", 200);
  dUnit = new TComboBox(this);
  dUnit->SetName("dUnit");
  dUnit->SetParent(GroupBox1);
  dUnit->SetBounds(140, 200, 100, 21);
  dUnit->SetStyle(csDropDownList);
  // The order fixes the item indices: 0 is pixels, 1 inches, 2 mm.
  for (const char* U : {"pixels", "inches", "mm"}) dUnit->Items()->Add(U);

  btnPrint = new TBitBtn(this);
  btnPrint->SetName("btnPrint");
  btnPrint->SetParent(this);
  btnPrint->SetBounds(88, 256, 84, 28);
  btnPrint->SetKind(bkOK);
  BitBtn2 = new TBitBtn(this);
  BitBtn2->SetName("BitBtn2");
  BitBtn2->SetParent(this);
  BitBtn2->SetBounds(180, 256, 84, 28);
  BitBtn2->SetKind(bkCancel);

  // Handlers are attached only after every field has its starting text, so setting "0" or "100"
  // above never runs a change handler. Each lambda just forwards to the matching member with the
  // same sender.
  OnShow = [this](TObject* S) { FormShow(S); };
  dUnit->OnChange = [this](TObject* S) { dUnitChange(S); };
  dWidth->OnChange = [this](TObject* S) { dWidthChange(S); };
  dHeight->OnChange = [this](TObject* S) { dHeightChange(S); };
  dScale->OnChange = [this](TObject* S) { dScaleChange(S); };
  dOverlapX->OnChange = [this](TObject* S) { dOverlapXChange(S); };
  dOverlapY->OnChange = [this](TObject* S) { dOverlapYChange(S); };
  dLeftMargin->OnChange = [this](TObject* S) { dLeftMarginChange(S); };
  dTopMargin->OnChange = [this](TObject* S) { dTopMarginChange(S); };
  btnPrint->OnClick = [this](TObject* S) { btnPrintClick(S); };
}

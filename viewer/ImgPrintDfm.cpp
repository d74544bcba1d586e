// The "Image Printing" window's definition.
#include "viewer/ImgPrint.h"

namespace {

// Each control is built with the form as its owner argument, then named, placed in Parent and
// given its bounds; the top is called T0 because T is already taken by the template parameter.
template <class T>
T* Make(TPrnForm* F, TWinControl* Parent, const char* Name, int L, int T0, int W, int H) {
  auto* C = new T(F);
  C->SetName(Name);
  C->SetParent(Parent);
  C->SetBounds(L, T0, W, H);
  return C;
}

// Labels share one 80 by 16 box; a longer caption needs its width set afterwards, as Label6 gets
// below.
TLabel* MakeLabel(TPrnForm* F, TWinControl* Parent, const char* Name, const char* Caption, int L, int T) {
  auto* C = Make<TLabel>(F, Parent, Name, L, T, 80, 16);
  C->SetCaption(Caption);
  return C;
}

// A lowered panel with an empty caption serves as a read-only value box; its caption is filled in
// later.
TPanel* MakeTextPanel(TPrnForm* F, TWinControl* Parent, const char* Name, int L, int T, int W) {
  auto* C = Make<TPanel>(F, Parent, Name, L, T, W, 21);
  C->SetBevelOuter(bvLowered);
  C->SetAlignment(taLeftJustify);
  C->SetCaption("");
  return C;
}

// Every number field has the same upper bound, 2147483647, and shows at most four decimals with at
// least one integer digit, so 0.125 shows as "0.125" and 2 as "2".
TFloatEdit* MakeNumber(TPrnForm* F, TWinControl* Parent, const char* Name, int L, int T, const char* Min,
                       const char* Increment, const char* Text) {
  auto* C = Make<TFloatEdit>(F, Parent, Name, L, T, 90, 21);
  C->SetNature(feFloat);
  C->SetMin(Min);
  C->SetMax("2147483647");
  C->SetIncrement(Increment);
  C->SetDisplayFormat("#0.####");
  C->SetText(Text);
  return C;
}

// The items are added in the order of the unit codes (0 pixels, 1 inches, 2 mm), so the selected
// index is the unit itself; the drop-down list style allows picking only, not typing.
TComboBox* MakeUnits(TPrnForm* F, TWinControl* Parent, const char* Name, int L, int T) {
  auto* C = Make<TComboBox>(F, Parent, Name, L, T, 70, 21);
  C->SetStyle(csDropDownList);
  for (const char* U : {"pixels", "inches", "mm"}) C->Items()->Add(U);
  return C;
}

TCheckBox* MakeCheck(TPrnForm* F, TWinControl* Parent, const char* Name, const char* Caption, int L, int T) {
  auto* C = Make<TCheckBox>(F, Parent, Name, L, T, 150, 17);
  C->SetCaption(Caption);
  return C;
}

}  // namespace

// The window is a fixed-border dialog, 560 by 440, centred on the screen, with four group boxes,
// the Print and Cancel buttons, and the two printer dialogs.
void TPrnForm::CreateWindowDefinition() {
  SetName("PrnForm");
  SetCaption("Image Printing");
  SetBorderStyle(bsDialog);
  SetBounds(0, 0, 560, 440);
  SetPosition(poScreenCenter);

  GroupBox1 = Make<TGroupBox>(this, this, "GroupBox1", 8, 4, 264, 76);
  GroupBox1->SetCaption(" Original Size ");
  Label1 = MakeLabel(this, GroupBox1, "Label1", "Width:", 10, 22);
  plImgWidth = MakeTextPanel(this, GroupBox1, "plImgWidth", 80, 18, 170);
  Label2 = MakeLabel(this, GroupBox1, "Label2", "Height:", 10, 48);
  plImgHeight = MakeTextPanel(this, GroupBox1, "plImgHeight", 80, 44, 170);

  GroupBox2 = Make<TGroupBox>(this, this, "GroupBox2", 8, 84, 264, 232);
  GroupBox2->SetCaption(" Printing Size ");
  lbWidth = MakeLabel(this, GroupBox2, "lbWidth", "Width:", 10, 22);
  // Width and height start at 0 and step by 0.125; the scale below starts at 100 with a minimum of
  // 1 and steps by 1.
  edWidth = MakeNumber(this, GroupBox2, "edWidth", 80, 18, "-2147483647", "0.125", "0");
  cbUnitW = MakeUnits(this, GroupBox2, "cbUnitW", 176, 18);
  lbHeight = MakeLabel(this, GroupBox2, "lbHeight", "Height:", 10, 48);
  edHeight = MakeNumber(this, GroupBox2, "edHeight", 80, 44, "-2147483647", "0.125", "0");
  cbUnitH = MakeUnits(this, GroupBox2, "cbUnitH", 176, 44);
  lbScale = MakeLabel(this, GroupBox2, "lbScale", "Scale:", 10, 74);
  edScale = MakeNumber(this, GroupBox2, "edScale", 80, 70, "1", "1", "100");
  lbPercent = MakeLabel(this, GroupBox2, "lbPercent", "%", 176, 74);
  cbAspect = MakeCheck(this, GroupBox2, "cbAspect", "Keep aspect ratio", 10, 100);
  cbFitToPage = MakeCheck(this, GroupBox2, "cbFitToPage", "Fit to page", 10, 122);
  cbCenterImage = MakeCheck(this, GroupBox2, "cbCenterImage", "Center Image", 10, 144);
  // The small paint box beside the check boxes is where PreviewPaint draws the page preview.
  Preview = Make<TPaintBox>(this, GroupBox2, "Preview", 164, 104, 92, 56);
  BitBtn1 = Make<TButton>(this, GroupBox2, "BitBtn1", 10, 190, 110, 25);
  BitBtn1->SetCaption("Advanced...");

  GroupBox3 = Make<TGroupBox>(this, this, "GroupBox3", 280, 4, 272, 150);
  GroupBox3->SetCaption(" Printer Settings ");
  Label3 = MakeLabel(this, GroupBox3, "Label3", "Printer:", 10, 22);
  PrinterBox = Make<TComboBox>(this, GroupBox3, "PrinterBox", 90, 18, 170, 21);
  PrinterBox->SetStyle(csDropDownList);
  Label4 = MakeLabel(this, GroupBox3, "Label4", "Resolution:", 10, 48);
  plPrnRes = MakeTextPanel(this, GroupBox3, "plPrnRes", 90, 44, 140);
  Button1 = Make<TButton>(this, GroupBox3, "Button1", 234, 44, 26, 21);
  Button1->SetCaption("...");
  Label5 = MakeLabel(this, GroupBox3, "Label5", "Orientation:", 10, 74);
  rbPortrait = Make<TRadioButton>(this, GroupBox3, "rbPortrait", 90, 72, 80, 17);
  rbPortrait->SetCaption("Portrait");
  rbLandscape = Make<TRadioButton>(this, GroupBox3, "rbLandscape", 170, 72, 90, 17);
  rbLandscape->SetCaption("Landscape");
  Label6 = MakeLabel(this, GroupBox3, "Label6", "Max Print Area:", 10, 100);
  Label6->SetWidth(100);
  lbPrintArea = MakeTextPanel(this, GroupBox3, "lbPrintArea", 10, 118, 250);

  GroupBox4 = Make<TGroupBox>(this, this, "GroupBox4", 280, 158, 272, 220);
  GroupBox4->SetCaption(" Header ");
  // Word wrap is off, so each memo line stays one header line; HeaderLines reads the memo one
  // string per line.
  Head = Make<TMemo>(this, GroupBox4, "Head", 10, 18, 252, 120);
  Head->SetWordWrap(false);
  Head->Lines()->Clear();
  // The macros are written in mixed case, which works because ExpandHeaderMacros looks for them in
  // the lower-cased line.
  for (const char* Line : {"Date: %Date% @ %Time%", "User: %UserName%", "Printer: %PrinterName%",
                           "File: %FileName%", "Size: %ImgSize%", "Page: %PageNum% of %PageCount%"})
    Head->Lines()->Add(Line);
  cbHeader = MakeCheck(this, GroupBox4, "cbHeader", "Include Header", 10, 146);
  cbSingleLine = MakeCheck(this, GroupBox4, "cbSingleLine", "Single Line", 10, 168);
  cbFramed = MakeCheck(this, GroupBox4, "cbFramed", "Framed", 10, 190);

  btnPrint = Make<TBitBtn>(this, this, "btnPrint", 368, 400, 86, 28);
  btnPrint->SetKind(bkOK);
  btnPrint->SetCaption("Print");
  BitBtn2 = Make<TBitBtn>(this, this, "BitBtn2", 462, 400, 86, 28);
  BitBtn2->SetKind(bkCancel);

  PrinterSetupDialog1 = new TPrinterSetupDialog(this);
  PrinterSetupDialog1->SetName("PrinterSetupDialog1");
  PrintDialog1 = new TPrintDialog(this);
  PrintDialog1->SetName("PrintDialog1");
  // The print dialog offers printing to a file, a page range and a selection.
  PrintDialog1->SetOptions(poPrintToFile | poPageNums | poSelection);

  // The handlers are attached only after every control exists and its starting text is set, so
  // filling in those texts above runs no handler.
  edWidth->OnChange = [this](TObject* S) { edWidthChange(S); };
  edHeight->OnChange = [this](TObject* S) { edHeightChange(S); };
  edScale->OnChange = [this](TObject* S) { edScaleChange(S); };
  cbUnitW->OnChange = [this](TObject* S) { cbUnitWChange(S); };
  cbUnitH->OnChange = [this](TObject* S) { cbUnitHChange(S); };
  // The aspect box shares the fit-to-page handler, so toggling either one goes through the same
  // recalculation.
  cbAspect->OnClick = [this](TObject* S) { cbFitToPageClick(S); };
  cbFitToPage->OnClick = [this](TObject* S) { cbFitToPageClick(S); };
  cbCenterImage->OnClick = [this](TObject* S) { cbCenterImageClick(S); };
  Preview->OnPaint = [this](TObject* S) { PreviewPaint(S); };
  BitBtn1->OnClick = [this](TObject* S) { BitBtn1Click(S); };
  PrinterBox->OnChange = [this](TObject* S) { PrinterBoxChange(S); };
  Button1->OnClick = [this](TObject* S) { Button1Click(S); };
  rbPortrait->OnClick = [this](TObject* S) { rbPortraitClick(S); };
  rbLandscape->OnClick = [this](TObject* S) { rbLandscapeClick(S); };
  cbHeader->OnClick = [this](TObject* S) { cbHeaderClick(S); };
  // Single Line shares the header handler, because joining the lines also changes the header's
  // measure.
  cbSingleLine->OnClick = [this](TObject* S) { cbHeaderClick(S); };
  btnPrint->OnClick = [this](TObject* S) { PrintClick(S); };
}

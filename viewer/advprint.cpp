// "Advanced Settings".
#include "viewer/advprint.h"

#include <cmath>

#include "platform/core/SysUtils.h"

// While false, every change handler ignores its edit, so text the form writes itself is not read
// back as user input.
bool AdvancedLink = true;
TAdvPrnForm* AdvPrnForm = nullptr;

TAdvPrnForm::TAdvPrnForm(TComponent* AOwner) : TForm(AOwner) { CreateWindowDefinition(); }

// The form edits Copy, a working copy of PrintSettings; only btnPrintClick writes it back.
void TAdvPrnForm::FormShow(TObject*) {
  Copy = PrintSettings;
  dUnit->SetItemIndex(Copy.DefaultUnit);
  // The stored default scale is shown too, so that OK keeps what is shown.
  AdvancedLink = false;
  dScale->SetText(IntToStr(Copy.DefaultScale));
  AdvancedLink = true;
  ShowLengths();
}

void TAdvPrnForm::dUnitChange(TObject*) {
  // An index below 0 means no unit is picked, so the old unit stays.
  if (dUnit->ItemIndex() < 0) return;
  Copy.DefaultUnit = dUnit->ItemIndex();
  ShowLengths();
}

// The link is off while the text is set, so this field's change handler does not parse the form's
// own text.
void TAdvPrnForm::ShowLength(TFloatEdit* Field, double Inches, int Dpi) {
  AdvancedLink = false;
  Field->SetText(LengthText(Inches, Copy.DefaultUnit, Dpi));
  Field->SetIncrement(UnitIncrement(Copy.DefaultUnit));
  AdvancedLink = true;
}

void TAdvPrnForm::ShowLengths() {
  const TPrinterMetrics& M = PrinterMetrics;
  ShowLength(dWidth, Copy.DefaultWidth, M.dpiX);
  ShowLength(dHeight, Copy.DefaultHeight, M.dpiY);
  ShowLength(dOverlapX, Copy.OverlapWidth, M.dpiX);
  ShowLength(dOverlapY, Copy.OverlapHeight, M.dpiY);
  ShowLength(dLeftMargin, Copy.HeaderLeftMargin, M.dpiX);
  ShowLength(dTopMargin, Copy.HeaderTopMargin, M.dpiY);
}

// Converts the typed value from the chosen unit to inches; unparsable, non-finite, negative or
// above-Max text returns false and leaves Inches as it was.
bool TAdvPrnForm::ReadLength(TFloatEdit* Field, int Dpi, double Max, double& Inches) {
  double V;
  try {
    V = StrToFloat(Field->Text(), FormatSettings());
  } catch (const EConvertError&) {
    return false;
  }
  V = LengthFromUnit(V, Copy.DefaultUnit, Dpi);
  if (!std::isfinite(V) || V < 0 || V > Max) return false;
  Inches = V;
  return true;
}

void TAdvPrnForm::dWidthChange(TObject*) {
  if (!AdvancedLink) return;
  // A non-zero width clears the scale, so a size and a scale are not both set.
  if (ReadLength(dWidth, PrinterMetrics.dpiX, 1000, Copy.DefaultWidth) && Copy.DefaultWidth != 0)
    dScale->SetValue(0);
}

void TAdvPrnForm::dHeightChange(TObject*) {
  if (!AdvancedLink) return;
  if (ReadLength(dHeight, PrinterMetrics.dpiY, 1000, Copy.DefaultHeight) && Copy.DefaultHeight != 0)
    dScale->SetValue(0);
}

void TAdvPrnForm::dScaleChange(TObject*) {
  if (!AdvancedLink) return;
  double V;
  try {
    V = StrToFloat(dScale->Text(), FormatSettings());
  } catch (const EConvertError&) {
    return;
  }
  if (!std::isfinite(V) || V < 0 || V > 100000) return;
  // The reverse of the width and height handlers: a non-zero scale zeroes both lengths, and a
  // scale of 0 leaves them as they are.
  if (V != 0) {
    dWidth->SetValue(0);
    dHeight->SetValue(0);
  }
  // Stored as a whole number; text above 100000 was dropped before this.
  Copy.DefaultScale = Round(V);
}

void TAdvPrnForm::dOverlapXChange(TObject*) {
  if (AdvancedLink) ReadLength(dOverlapX, PrinterMetrics.dpiX, 100, Copy.OverlapWidth);
}
void TAdvPrnForm::dOverlapYChange(TObject*) {
  if (AdvancedLink) ReadLength(dOverlapY, PrinterMetrics.dpiY, 100, Copy.OverlapHeight);
}
void TAdvPrnForm::dLeftMarginChange(TObject*) {
  if (AdvancedLink) ReadLength(dLeftMargin, PrinterMetrics.dpiX, 100, Copy.HeaderLeftMargin);
}
void TAdvPrnForm::dTopMarginChange(TObject*) {
  if (AdvancedLink) ReadLength(dTopMargin, PrinterMetrics.dpiY, 100, Copy.HeaderTopMargin);
}

// The only place the edited copy becomes the settings in force.
void TAdvPrnForm::btnPrintClick(TObject*) { PrintSettings = Copy; }

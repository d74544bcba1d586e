// The "Image Printing" window: sizes, units, the settings file and the preview.
#include "viewer/ImgPrint.h"

#include <cmath>

#include "platform/core/IniFiles.h"
#include "platform/core/Registry.h"
#include "platform/core/Services.h"
#include "platform/core/SysUtils.h"
#include "platform/graphics/GraphicsServices.h"
#include "platform/graphics/Printers.h"
#include "viewer/MainCore.h"
#include "viewer/advprint.h"

// Printer resolution and page size in printer pixels, filled by ReadPrinterMetrics; all zero when
// no printer answers.
TPrinterMetrics PrinterMetrics;
TPrintSettings PrintSettings;
// While false, edScale changes do not resize the picture, and the width and height handlers do not
// update each other. Code that fills the boxes itself clears it around the change and sets it
// back.
bool SizeLink = true;
int PrintPageNumber = 0;
// Part of the key by which Run tells whether the picture handed over is a new one.
std::string PrintFileName;
// A non-empty path here is used instead of the settings file found through the registry.
std::string PrintSettingsFileOverride;
TPrnForm* PrnForm = nullptr;

namespace {

constexpr const char* Section = "PRINTSETTINGS";

// Formats with the locale's settings, so the decimal separator written is the one ToNumber tries
// first.
std::string Fmt(const char* Pattern, double V) { return FormatFloat(Pattern, V, FormatSettings()); }

// A number in the locale's form; a point is read too, so that a file
// written under another locale is not lost.
bool ToNumber(const std::string& Text, double& Out) {
  try {
    Out = StrToFloat(Text, FormatSettings());
  } catch (const EConvertError&) {
    try {
      Out = StrToFloat(Text);
    } catch (const EConvertError&) {
      return false;
    }
  }
  // A text that parses to infinity or NaN counts as no number.
  return std::isfinite(Out);
}

// A number of the settings file kept when it is missing, no number, or
// outside Lo..Hi.
void ReadNumber(TIniFile& Ini, const char* Key, double& Value, double Lo, double Hi) {
  double V;
  if (ToNumber(Ini.ReadString(Section, Key, ""), V) && V >= Lo && V <= Hi) Value = V;
}

// Only "true", in any case, counts; a missing or other value reads as false and clears the check
// box.
bool ReadTrue(TIniFile& Ini, const char* Key) { return LowerCase(Ini.ReadString(Section, Key, "")) == "true"; }

const char* BoolText(bool V) { return V ? "True" : "False"; }

// The folder the "PDF file" printer wrote to last is kept with the print
// settings, so that the next run proposes it too.
constexpr const char* PdfFolderKey = "PdfFolder";
// Runs at static initialisation and installs a reader and a writer into PdfFolderStore. Each call
// opens the settings file anew, so it follows whatever PrintSettingsFile returns at that moment,
// override included.
const bool PdfFolderKept = [] {
  PdfFolderStore() = TPdfFolderStore{
      [] { return TIniFile(PrintSettingsFile()).ReadString(Section, PdfFolderKey, ""); },
      [](const std::string& Folder) { TIniFile(PrintSettingsFile()).WriteString(Section, PdfFolderKey, Folder); }};
  return true;
}();

}  // namespace

// ---------------------------------------------------------------------------
// Units

std::string PrintSettingsFile() {
  if (!PrintSettingsFileOverride.empty()) return PrintSettingsFileOverride;
  TRegistry Reg;
  Reg.SetRootKey(HKEY_CURRENT_USER);
  std::string AppData;
  // Without the key or the value, AppData stays empty and goes to SettingsFileName as it is; the
  // result's extension becomes .ini.
  if (Reg.OpenKeyReadOnly("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders"))
    AppData = Reg.ReadString("AppData");
  return ChangeFileExt(SettingsFileName(AppData, ExcludeTrailingPathDelimiter(Services().ProgramFolder())), ".ini");
}

std::string LengthText(double Inches, int Unit, int Dpi) {
  // Unit 0 is printer pixels at Dpi, 2 is millimetres, and 1 or any other value is inches.
  // Example: 2 inches at 300 dpi is "600", and in millimetres "50.8".
  switch (Unit) {
    case 0: return IntToStr(Round(Inches * Dpi));
    case 2: return Fmt("0.######", Inches * 25.4);
    default: return Fmt("0.######", Inches);
  }
}

// The step of the width and height boxes: an eighth of an inch in inches, 1 in pixels or
// millimetres.
std::string UnitIncrement(int Unit) { return Unit == 1 ? "0.125" : "1"; }

double LengthFromUnit(double Value, int Unit, int Dpi) {
  // The inverse of LengthText: pixels are divided by Dpi (0 without a Dpi), and millimetres are
  // multiplied by 1/25.4. Example: 600 pixels at 300 dpi is 2 inches.
  switch (Unit) {
    case 0: return Dpi > 0 ? Value / Dpi : 0;
    case 2: return Value * 0.03937007874015748;
    default: return Value;
  }
}

// ---------------------------------------------------------------------------
// The window

TPrnForm::TPrnForm(TComponent* AOwner) : TForm(AOwner) {
  // The controls must exist before FormCreate sets the unit boxes and fills the printer list.
  CreateWindowDefinition();
  FormCreate(this);
}

void TPrnForm::FormCreate(TObject*) {
  cbUnitW->SetItemIndex(1);
  cbUnitH->SetItemIndex(1);
  // Both boxes start in inches, matching WidthUnit and HeightUnit; a later SetWidthUnit(1)
  // therefore returns at once.
  WidthUnit = HeightUnit = 1;
  FillPrinterBox();
}

void TPrnForm::FillPrinterBox() {
  PrinterBox->Items()->Clear();
  for (const std::string& Name : Printer()->Printers()) PrinterBox->Items()->Add(Name);
  // The box lists the printers in the order the printer object names them, so an item's index is
  // taken as the printer's index.
  PrinterBox->SetItemIndex(Printer()->PrinterIndex());
}

void TPrnForm::LoadPrintSettings() {
  TIniFile Ini(PrintSettingsFile());
  TPrintSettings& S = PrintSettings;
  // A missing, unreadable or out-of-range entry leaves the value already in PrintSettings, so a
  // damaged file keeps the defaults.
  ReadNumber(Ini, "OverlapWidth", S.OverlapWidth, 0, 100);
  ReadNumber(Ini, "OverlapHeight", S.OverlapHeight, 0, 100);
  cbAspect->SetChecked(ReadTrue(Ini, "KeepAsPectRatio"));
  cbFitToPage->SetChecked(ReadTrue(Ini, "FitToPage"));
  cbCenterImage->SetChecked(ReadTrue(Ini, "CenterImage"));
  cbHeader->SetChecked(ReadTrue(Ini, "PrintHeader"));
  cbSingleLine->SetChecked(ReadTrue(Ini, "SingleLine"));
  cbFramed->SetChecked(ReadTrue(Ini, "FrameHeader"));
  ReadNumber(Ini, "HeaderLeftMargin", S.HeaderLeftMargin, 0, 100);
  ReadNumber(Ini, "HeaderTopMargin", S.HeaderTopMargin, 0, 100);
  const int Unit = Ini.ReadInteger(Section, "DefaultUnit", S.DefaultUnit);
  // An integer outside 0..2 is ignored.
  if (Unit >= 0 && Unit <= 2) S.DefaultUnit = Unit;
  ReadNumber(Ini, "DefaultWidth", S.DefaultWidth, 0, 1000);
  ReadNumber(Ini, "DefaultHeight", S.DefaultHeight, 0, 1000);
  const int Scale = Ini.ReadInteger(Section, "DefaultScale", S.DefaultScale);
  if (Scale >= 0 && Scale <= 100000) S.DefaultScale = Scale;
  // The box shows the printer in use: the one read is selected as well;
  // without a valid one read it keeps showing the current printer, never
  // an empty box while printing would still go somewhere.
  const int Index = Ini.ReadInteger(Section, "PrinterIndex", -1);
  PrinterBox->SetItemIndex(Index >= 0 && Index < PrinterBox->Items()->Count() ? Index : Printer()->PrinterIndex());
  // The printer is not switched while a job is printing.
  if (PrinterBox->ItemIndex() >= 0 && PrinterBox->ItemIndex() != Printer()->PrinterIndex() && !Printer()->Printing())
    Printer()->SetPrinterIndex(PrinterBox->ItemIndex());
  // A missing entry reads as portrait, and any other value selects landscape. The click handlers
  // set the printer's orientation, read the metrics again and redo fit to page.
  if (LowerCase(Ini.ReadString(Section, "Orientation", "portrait")) == "portrait") rbPortraitClick(this);
  else rbLandscapeClick(this);
  DrawHeader(true);
  RefreshPreview();
}

void TPrnForm::SavePrintSettings() {
  TIniFile Ini(PrintSettingsFile());
  const TPrintSettings& S = PrintSettings;
  // Written with the locale's separator, which ToNumber reads back first; a point is accepted as
  // well.
  Ini.WriteString(Section, "OverlapWidth", Fmt("0.###", S.OverlapWidth));
  Ini.WriteString(Section, "OverlapHeight", Fmt("0.###", S.OverlapHeight));
  Ini.WriteString(Section, "KeepAsPectRatio", BoolText(cbAspect->Checked()));
  Ini.WriteString(Section, "FitToPage", BoolText(cbFitToPage->Checked()));
  Ini.WriteString(Section, "CenterImage", BoolText(cbCenterImage->Checked()));
  Ini.WriteString(Section, "PrintHeader", BoolText(cbHeader->Checked()));
  Ini.WriteString(Section, "SingleLine", BoolText(cbSingleLine->Checked()));
  Ini.WriteString(Section, "FrameHeader", BoolText(cbFramed->Checked()));
  Ini.WriteString(Section, "HeaderLeftMargin", Fmt("0.###", S.HeaderLeftMargin));
  Ini.WriteString(Section, "HeaderTopMargin", Fmt("0.###", S.HeaderTopMargin));
  Ini.WriteInteger(Section, "DefaultUnit", S.DefaultUnit);
  Ini.WriteString(Section, "DefaultWidth", Fmt("0.######", S.DefaultWidth));
  Ini.WriteString(Section, "DefaultHeight", Fmt("0.######", S.DefaultHeight));
  Ini.WriteInteger(Section, "DefaultScale", S.DefaultScale);
  // This is -1 when nothing is selected, and LoadPrintSettings then falls back to the current
  // printer.
  Ini.WriteInteger(Section, "PrinterIndex", PrinterBox->ItemIndex());
  // Written capitalised; LoadPrintSettings compares it lower-cased.
  Ini.WriteString(Section, "Orientation", rbPortrait->Checked() ? "Portrait" : "Landscape");
}

void TPrnForm::SetPrintBitmap(TBitmap* B) {
  // Only one of the two pictures is held at a time; the other is cleared so that printing and
  // BitBtn1Click pick the right one.
  PrintMetafilePicture = nullptr;
  PrintBitmapPicture = B;
  PictureWidth = B ? B->Width() : 0;
  PictureHeight = B ? B->Height() : 0;
  plImgWidth->SetCaption(IntToStr(PictureWidth) + " pixels");
  plImgHeight->SetCaption(IntToStr(PictureHeight) + " pixels");
  ReadPrinterMetrics();
  // The natural size is the bitmap at screen resolution: 960 pixels at 96 pixels per inch is 10
  // inches.
  NaturalWidth = double(PictureWidth) / ScreenPixelsPerInch();
  NaturalHeight = double(PictureHeight) / ScreenPixelsPerInch();
  ApplyPrintDefaults();
}

void TPrnForm::SetPrintMetafile(TMetafile* M) {
  PrintBitmapPicture = nullptr;
  PrintMetafilePicture = M;
  PictureWidth = M ? M->Width() : 0;
  PictureHeight = M ? M->Height() : 0;
  // MMWidth and MMHeight are hundredths of a millimetre, as the captions' 0.01 shows, and 2540 of
  // them make an inch; 25400 is 10 inches.
  const int MMW = M ? M->MMWidth() : 0, MMH = M ? M->MMHeight() : 0;
  plImgWidth->SetCaption(Fmt("0.00", MMW * 0.01) + " mm");
  plImgHeight->SetCaption(Fmt("0.00", MMH * 0.01) + " mm");
  ReadPrinterMetrics();
  NaturalWidth = MMW / 2540.0;
  NaturalHeight = MMH / 2540.0;
  SizeLink = false;
  ApplyPrintDefaults();
}

void TPrnForm::ApplyPrintDefaults() {
  const TPrintSettings& S = PrintSettings;
  // Every picture starts at its natural size; the defaults then change it
  // (a default width alone would otherwise leave the height of nothing).
  PrintWidth = NaturalWidth;
  PrintHeight = NaturalHeight;
  SizeLink = false;
  edScale->SetText("100");
  ShowPrintWidth();
  ShowPrintHeight();
  SizeLink = true;
  // A default of 0 means none. A set default is converted from inches into the box's unit and fed
  // through the change handler, so that with aspect kept the other side and the scale follow.
  // Example: 4 inches in pixels at 300 dpi is 1200.
  if (S.DefaultWidth != 0) {
    const double V = WidthUnit == 0 ? S.DefaultWidth * PrinterMetrics.dpiX
                                    : WidthUnit == 2 ? S.DefaultWidth * 25.4 : S.DefaultWidth;
    edWidth->SetValue(V);
    edWidthChange(edWidth);
  }
  if (S.DefaultHeight != 0) {
    const double V = HeightUnit == 0 ? S.DefaultHeight * PrinterMetrics.dpiY
                                     : HeightUnit == 2 ? S.DefaultHeight * 25.4 : S.DefaultHeight;
    edHeight->SetValue(V);
    edHeightChange(edHeight);
  }
  if (S.DefaultScale != 0) edScale->SetValue(S.DefaultScale);
  // Fit to page runs last, so it overrides every size set above.
  if (cbFitToPage->Checked()) cbFitToPageClick(cbFitToPage);
}

TPrinterMetrics MetricsOf(const TPrinterPage& Page) {
  return TPrinterMetrics{Page.DpiX, Page.DpiY, Page.PageWidth, Page.PageHeight};
}

void TPrnForm::ReadPrinterMetrics() {
  TPrinterMetrics& M = PrinterMetrics;
  // Reset first, so a printer that throws leaves zeros rather than the previous printer's values.
  M = TPrinterMetrics{};
  TPrinterOrientation Orientation = poPortrait;
  try {
    M = MetricsOf(Printer()->PageInfo());
    Orientation = Printer()->Orientation();
  } catch (const EPrinter&) {
    // No printer: the metrics stay 0 and a job is refused.
  }
  // The printable area in inches; it is 0 without a printer, which leaves PictureFits and fit to
  // page with no room.
  AreaWidth = M.dpiX > 0 ? double(M.PageWidth) / M.dpiX : 0;
  AreaHeight = M.dpiY > 0 ? double(M.PageHeight) / M.dpiY : 0;
  plPrnRes->SetCaption(IntToStr(M.dpiX) + " x " + IntToStr(M.dpiY));
  if ((Orientation == poPortrait) != rbPortrait->Checked()) {
    // Only the buttons: their click handlers would set the orientation again.
    auto Saved = rbPortrait->OnClick, SavedL = rbLandscape->OnClick;
    rbPortrait->OnClick = nullptr;
    rbLandscape->OnClick = nullptr;
    rbPortrait->SetChecked(Orientation == poPortrait);
    rbLandscape->SetChecked(Orientation != poPortrait);
    // The handlers are put back as they were, an empty one included.
    rbPortrait->OnClick = Saved;
    rbLandscape->OnClick = SavedL;
  }
  ShowPrintArea();
}

void TPrnForm::ShowPrintArea() {
  const TPrinterMetrics& M = PrinterMetrics;
  std::string T;
  switch (WidthUnit) {
    // The area follows the width unit only, which is why SetHeightUnit does not call this.
    case 0: T = IntToStr(M.PageWidth) + " x " + IntToStr(M.PageHeight) + " pixels"; break;
    case 2: T = Fmt("0.##", AreaWidth * 25.4) + " x " + Fmt("0.##", AreaHeight * 25.4) + " mm"; break;
    default: T = Fmt("0.##", AreaWidth) + " x " + Fmt("0.##", AreaHeight) + " inches"; break;
  }
  lbPrintArea->SetCaption(T);
  RefreshPreview();
}

// Both sides are in inches; centring is offered only while the picture fits the printable area.
bool TPrnForm::PictureFits() const { return PrintWidth <= AreaWidth && PrintHeight <= AreaHeight; }

void TPrnForm::ShowPrintWidth() {
  edWidth->SetText(LengthText(PrintWidth, WidthUnit, PrinterMetrics.dpiX));
  cbCenterImage->SetEnabled(PictureFits());
}

void TPrnForm::ShowPrintHeight() {
  edHeight->SetText(LengthText(PrintHeight, HeightUnit, PrinterMetrics.dpiY));
  cbCenterImage->SetEnabled(PictureFits());
}

void TPrnForm::SetWidthUnit(int U) {
  // An unchanged or out-of-range unit does nothing, so callers may pass the current unit freely.
  if (U == WidthUnit || U < 0 || U > 2) return;
  WidthUnit = U;
  edWidth->SetIncrement(UnitIncrement(U));
  cbUnitW->SetItemIndex(U);
  ShowPrintWidth();
  ShowPrintArea();
}

void TPrnForm::SetHeightUnit(int U) {
  if (U == HeightUnit || U < 0 || U > 2) return;
  HeightUnit = U;
  edHeight->SetIncrement(UnitIncrement(U));
  cbUnitH->SetItemIndex(U);
  ShowPrintHeight();
}

void TPrnForm::cbUnitWChange(TObject*) { SetWidthUnit(cbUnitW->ItemIndex()); }
void TPrnForm::cbUnitHChange(TObject*) { SetHeightUnit(cbUnitH->ItemIndex()); }

void TPrnForm::edWidthChange(TObject*) {
  double V;
  // A text that is not a number, such as one half typed, changes nothing.
  if (!ToNumber(edWidth->Text(), V)) return;
  PrintWidth = LengthFromUnit(V, WidthUnit, PrinterMetrics.dpiX);
  // With aspect kept, the height follows at the same ratio and the scale shows the percentage of
  // the natural width. SizeLink is cleared meanwhile so that the scale box's handler does not
  // rescale both sides. Example: natural 10 x 5 inches, width set to 4, gives scale 40 and height
  // 2.
  if (cbAspect->Checked() && SizeLink && NaturalWidth > 0) {
    SizeLink = false;
    edScale->SetText(Fmt("0.###", PrintWidth / NaturalWidth * 100));
    PrintHeight = PrintWidth / NaturalWidth * NaturalHeight;
    ShowPrintHeight();
    SizeLink = true;
  }
  cbCenterImage->SetEnabled(PictureFits());
  RefreshPreview();
}

void TPrnForm::edHeightChange(TObject*) {
  double V;
  if (!ToNumber(edHeight->Text(), V)) return;
  PrintHeight = LengthFromUnit(V, HeightUnit, PrinterMetrics.dpiY);
  if (cbAspect->Checked() && SizeLink && NaturalHeight > 0) {
    SizeLink = false;
    edScale->SetText(Fmt("0.###", PrintHeight / NaturalHeight * 100));
    PrintWidth = PrintHeight / NaturalHeight * NaturalWidth;
    ShowPrintWidth();
    SizeLink = true;
  }
  cbCenterImage->SetEnabled(PictureFits());
  RefreshPreview();
}

void TPrnForm::edScaleChange(TObject*) {
  // A change made by code while SizeLink is false is ignored.
  if (!SizeLink) return;
  SizeLink = false;
  double S;
  if (!ToNumber(edScale->Text(), S)) {
    // SizeLink is set back before returning, or the boxes would stay unlinked after one bad entry.
    SizeLink = true;
    return;
  }
  // From percent to factor: 150 prints at 1.5 times the natural size.
  S *= 0.01;
  PrintWidth = NaturalWidth * S;
  PrintHeight = NaturalHeight * S;
  ShowPrintWidth();
  ShowPrintHeight();
  SizeLink = true;
  RefreshPreview();
}

void TPrnForm::cbFitToPageClick(TObject*) {
  const bool Fit = cbFitToPage->Checked();
  for (TControl* C : std::initializer_list<TControl*>{lbWidth, lbHeight, cbUnitW, cbUnitH}) C->SetEnabled(!Fit);
  edWidth->SetEnabled(!Fit);
  edHeight->SetEnabled(!Fit);
  // The scale box works only with aspect kept and the sizes entered by hand.
  const bool ScaleOn = cbAspect->Checked() && edWidth->Enabled();
  lbScale->SetEnabled(ScaleOn);
  edScale->SetEnabled(ScaleOn);
  lbPercent->SetEnabled(ScaleOn);
  if (!Fit) return;
  const TPrinterMetrics& M = PrinterMetrics;
  // The page less the header: a fitted picture and its header share one page.
  const double Room = M.dpiY > 0 ? double(M.PageHeight - (cbHeader->Checked() ? HeaderHeight : 0)) / M.dpiY : 0;
  PrintWidth = AreaWidth;
  if (cbAspect->Checked()) {
    if (PictureWidth > 0 && PictureHeight > 0 && M.dpiX > 0) {
      // The full printable width first, and the height by the picture's ratio.
      PrintHeight = PrintWidth / PictureWidth * PictureHeight;
      if (PrintHeight > Room) {
        // One printer pixel at a time, as narrow as it takes.
        const double Px = 1.0 / M.dpiX;
        // Jumps to one printer pixel short of the estimated width, then the loop takes single
        // pixels. Example: a 1000 x 2000 picture, an 8-inch area, 600 dpi and 10 inches of room:
        // the height is 16, Steps is ceil(3 * 600) = 1800, the width drops by 1799 pixels to about
        // 5.0017, and one more pixel gives 5 by 10.
        double Steps = std::ceil((PrintHeight - Room) * PictureWidth / PictureHeight / Px);
        PrintWidth = std::max(0.0, PrintWidth - std::max(0.0, Steps - 1) * Px);
        PrintHeight = PrintWidth / PictureWidth * PictureHeight;
        while (PrintHeight > Room && PrintWidth > 0) {
          PrintWidth -= Px;
          PrintHeight = PrintWidth / PictureWidth * PictureHeight;
        }
      }
    }
  } else {
    // Without aspect, the picture stretches over the full width and all the room; a negative room
    // gives 0.
    PrintHeight = std::max(0.0, Room);
  }
  ShowPrintWidth();
  ShowPrintHeight();
  cbCenterImage->SetEnabled(true);
}

void TPrnForm::cbCenterImageClick(TObject*) { RefreshPreview(); }

void TPrnForm::cbHeaderClick(TObject*) {
  DrawHeader(true);
  // A fitted picture makes room for the header, or takes it back.
  if (cbFitToPage->Checked() && PictureWidth > 0) cbFitToPageClick(cbFitToPage);
  RefreshPreview();
}

void TPrnForm::rbPortraitClick(TObject*) {
  // Both buttons are set by hand, because LoadPrintSettings calls this without a click.
  if (!rbPortrait->Checked()) rbPortrait->SetChecked(true);
  rbLandscape->SetChecked(false);
  // The orientation is left alone during a job; the metrics are read again either way and fit to
  // page is redone for the page.
  if (!Printer()->Printing()) Printer()->SetOrientation(poPortrait);
  ReadPrinterMetrics();
  cbFitToPageClick(cbFitToPage);
}

void TPrnForm::rbLandscapeClick(TObject*) {
  if (!rbLandscape->Checked()) rbLandscape->SetChecked(true);
  rbPortrait->SetChecked(false);
  if (!Printer()->Printing()) Printer()->SetOrientation(poLandscape);
  ReadPrinterMetrics();
  cbFitToPageClick(cbFitToPage);
}

void TPrnForm::PrinterBoxChange(TObject*) {
  Screen->SetCursor(crHourGlass);
  // Its destructor puts the cursor back on every exit, also when setting the printer throws.
  struct TCursorBack {
    ~TCursorBack() { Screen->SetCursor(crDefault); }
  } Back;
  if (PrinterBox->ItemIndex() >= 0) Printer()->SetPrinterIndex(PrinterBox->ItemIndex());
  ReadPrinterMetrics();
  cbFitToPageClick(cbFitToPage);
  DrawHeader(true);
  RefreshPreview();
}

void TPrnForm::Button1Click(TObject*) {
  PrinterSetupDialog1->Execute();
  // The setup dialog may change the printers, so the list is refilled and treated as a fresh
  // choice.
  FillPrinterBox();
  PrinterBoxChange(PrinterBox);
}

void TPrnForm::BitBtn1Click(TObject*) {
  // Made once, with Application as its owner, and reused on later clicks.
  if (!AdvPrnForm) AdvPrnForm = new TAdvPrnForm(Application);
  if (AdvPrnForm->ShowModal() != mrOk) return;
  // Once the advanced settings are confirmed, the file is written, both units switch to the
  // default unit, and the held picture is sized again by the defaults.
  SavePrintSettings();
  const int U = PrintSettings.DefaultUnit;
  cbUnitW->SetItemIndex(U);
  cbUnitH->SetItemIndex(U);
  SetWidthUnit(U);
  SetHeightUnit(U);
  if (PrintBitmapPicture) SetPrintBitmap(PrintBitmapPicture);
  else if (PrintMetafilePicture) SetPrintMetafile(PrintMetafilePicture);
}

void TPrnForm::PrintClick(TObject*) {
  // Reset first, so a job that throws leaves Printed false and Run reports no print.
  Printed = false;
  try {
    if (PrintBitmapPicture) Printed = PrintBitmapJob(PrintBitmapPicture, PrintWidth, PrintHeight);
    else if (PrintMetafilePicture) Printed = PrintMetafileJob(PrintMetafilePicture, PrintWidth, PrintHeight);
  } catch (...) {
    // Nothing was printed (the printer refused, or no file was chosen): the
    // window stays open, with the error shown over it, to try again.
    SetModalResult(mrNone);
    // Rethrown so that the error is shown; the settings are saved only after a job that returned.
    throw;
  }
  SavePrintSettings();
}

void TPrnForm::RefreshPreview() {
  if (Preview) Preview->Invalidate();
}

void TPrnForm::PreviewPaint(TObject*) {
  TCanvas* C = Preview->Canvas();
  const int BW = Preview->Width(), BH = Preview->Height();
  C->Brush()->SetStyle(bsSolid);
  C->Brush()->SetColor(clBtnFace);
  C->Pen()->SetStyle(psSolid);
  C->Pen()->SetColor(clBtnFace);
  C->Rectangle(0, 0, BW, BH);
  const TPrinterMetrics& M = PrinterMetrics;
  // Without a printer, only the background is drawn.
  if (M.PageWidth <= 0 || M.PageHeight <= 0) return;
  // The scale first fits the page width into the box, then shrinks by 0.001 until the page height
  // fits as well, stopping near 0.001. Example: a 200 x 150 box and a 4800 x 6400 page start at
  // about 0.0417 and stop at about 0.0227, a 109 x 145 page.
  double S = double(BW) / M.PageWidth;
  while (Round(S * M.PageHeight) > BH && S > 0.001) S -= 0.001;
  const int PW = Round(S * M.PageWidth), PH = Round(S * M.PageHeight);
  TRect Page{(BW - PW) / 2, (BH - PH) / 2, 0, 0};
  Page.Right = Page.Left + PW;
  Page.Bottom = Page.Top + PH;
  // Keeps the int conversion away from sizes that are not finite or are too large; such a size
  // draws as 0.
  auto Scaled = [&](double V) { return std::isfinite(V) && std::fabs(V) < 1e6 ? int(Round(V)) : 0; };
  TRect Pic{Page.Left, Page.Top, Page.Left + Scaled(PrintWidth * M.dpiX * S),
            Page.Top + Scaled(PrintHeight * M.dpiY * S)};
  const bool Fit = cbFitToPage->Checked();
  // Centred only when the picture is smaller than the page on both sides and fit to page is off; a
  // centred picture is not moved below the header.
  const bool Centred = cbCenterImage->Checked() && Pic.Right < Page.Right && Pic.Bottom < Page.Bottom && !Fit;
  if (Centred) {
    const int DX = (PW - Pic.Width()) / 2, DY = (PH - Pic.Height()) / 2;
    Pic = TRect{Pic.Left + DX, Pic.Top + DY, Pic.Right + DX, Pic.Bottom + DY};
  }
  C->Brush()->SetColor(clWhite);
  C->Pen()->SetColor(clBlack);
  C->Rectangle(Page);
  if (cbHeader->Checked()) {
    if (HeaderHeight == 0) DrawHeader(true);
    C->Brush()->SetColor(TColor(0x00FF00));
    // The header's box, scaled like the page; a picture that is not centred starts under it.
    C->Rectangle(Page.Left, Page.Top, Page.Left + Round(S * HeaderWidth), Page.Top + Round(S * HeaderHeight));
    if (!Centred) {
      Pic.Top += Round(S * HeaderHeight);
      Pic.Bottom += Round(S * HeaderHeight);
    }
  }
  // Inside means every edge lies within the page, and a fitted picture counts as inside
  // regardless; the hatching's colour tells the two cases apart.
  const bool Inside = (Pic.Left >= Page.Left && Pic.Left < Page.Right && Pic.Top >= Page.Top &&
                       Pic.Top < Page.Bottom && Pic.Right >= Page.Left && Pic.Right < Page.Right &&
                       Pic.Bottom >= Page.Top && Pic.Bottom < Page.Bottom) ||
                      Fit;
  C->Brush()->SetStyle(bsBDiagonal);
  C->Brush()->SetColor(Inside ? TColor(0xFFFF00) : TColor(0x0000FF));
  C->Pen()->SetStyle(psDashDot);
  C->Rectangle(Pic);
  C->Brush()->SetStyle(bsSolid);
  C->Pen()->SetStyle(psSolid);
}

// ---------------------------------------------------------------------------
// The main window's entry points

namespace {

bool NoPicture() {
  MessageDlg("There is no picture to print.", mtError, MsgDlgButton(mbOK));
  return false;
}

// The window, made once; the picture it holds is another one when the file
// or the size differ (the same bitmap object carries every JPEG shown).
bool Run(TBitmap* Bitmap, TMetafile* Metafile) {
  const bool First = !PrnForm;
  if (First) PrnForm = new TPrnForm(Application);
  TPrnForm* F = PrnForm;
  const int W = Bitmap ? Bitmap->Width() : Metafile->Width();
  const int H = Bitmap ? Bitmap->Height() : Metafile->Height();
  const std::string Key =
      std::string(Bitmap ? "bitmap|" : "metafile|") + PrintFileName + "|" + IntToStr(W) + "x" + IntToStr(H);
  if (Key != F->HeldKey) {
    F->HeldKey = Key;
    // The picture first, so that the settings read apply to it.
    F->PrintBitmapPicture = Bitmap;
    F->PrintMetafilePicture = Metafile;
    F->PictureWidth = W;
    F->PictureHeight = H;
    F->LoadPrintSettings();
    // The units come from the settings on the first showing only; later pictures keep the units
    // chosen since.
    if (First) {
      F->SetWidthUnit(PrintSettings.DefaultUnit);
      F->SetHeightUnit(PrintSettings.DefaultUnit);
    }
    if (Bitmap) F->SetPrintBitmap(Bitmap);
    else F->SetPrintMetafile(Metafile);
  } else {
    F->PrintBitmapPicture = Bitmap;
    F->PrintMetafilePicture = Metafile;
  }
  F->Printed = false;
  // Only a job that returned true counts; closing the window without printing gives false.
  const bool Ok = F->ShowModal() == mrOk && F->Printed;
  // The caller's picture may go once this returns; the next call hands it over again.
  F->PrintBitmapPicture = nullptr;
  F->PrintMetafilePicture = nullptr;
  return Ok;
}

}  // namespace

bool PrintBitmap(TBitmap* Bitmap) {
  // An empty bitmap or one without pixels is refused with a message before the window is made.
  if (!Bitmap || Bitmap->Empty() || Bitmap->Width() <= 0 || Bitmap->Height() <= 0) return NoPicture();
  return Run(Bitmap, nullptr);
}

bool PrintMetafile(TMetafile* Metafile) {
  // A metafile is also refused when its physical size in hundredths of a millimetre is not
  // positive, since SetPrintMetafile takes its natural size from that.
  if (!Metafile || Metafile->Empty() || Metafile->MMWidth() <= 0 || Metafile->MMHeight() <= 0) return NoPicture();
  return Run(nullptr, Metafile);
}

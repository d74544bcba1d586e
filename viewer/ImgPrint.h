// Printing one picture: the "Image Printing" window (sizes in pixels, inches
// or millimetres, scale, fit to page, centring, a page header and a preview
// of the page), the print settings and their file, and the print job that
// cuts a large picture into overlapping tiles, one per page.
#pragma once

#include <string>

#include "components/FloatEdit.h"
#include "platform/gui/Buttons.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/graphics/GraphicsServices.h"
#include "platform/gui/StdCtrls.h"

class TIniFile;

// The current printer's metrics, as ReadPrinterMetrics last read them.
struct TPrinterMetrics {
  int dpiX = 0, dpiY = 0;
  int PageWidth = 0, PageHeight = 0;  // the printable area in printer pixels
};
extern TPrinterMetrics PrinterMetrics;
struct TPrinterPage;
TPrinterMetrics MetricsOf(const TPrinterPage& Page);

// The print settings; every length in inches.
struct TPrintSettings {
  double OverlapWidth = 0.25, OverlapHeight = 0.25;
  double HeaderLeftMargin = 0.25, HeaderTopMargin = 0.25;
  int DefaultUnit = 1;  // 0 pixels, 1 inches, 2 millimetres
  double DefaultWidth = 0, DefaultHeight = 0;
  int DefaultScale = 0;  // percent
};
extern TPrintSettings PrintSettings;

// Stops the width, height and scale fields from updating one another in a loop.
extern bool SizeLink;
// The page number of the running (or last) job, read by %pagenum%.
extern int PrintPageNumber;
// The name of the file being printed, set by the main window (%filename%).
extern std::string PrintFileName;
// The settings file: empty means beside the viewer's settings, in the
// user's configuration folder ("Pixmira.ini"); tests set their own.
extern std::string PrintSettingsFileOverride;
std::string PrintSettingsFile();

// A length in inches shown in a unit (0 pixels at Dpi, 1 inches, 2 mm), the
// spin step of the unit, and a number typed in the unit back to inches.
std::string LengthText(double Inches, int Unit, int Dpi);
std::string UnitIncrement(int Unit);
double LengthFromUnit(double Value, int Unit, int Dpi);

// The tiles of a job: the page count and the step between tiles, in printer
// pixels. Ok false (with Message) when the job cannot be done.
struct TTilePlan {
  bool Ok = false;
  std::string Message;
  int PicW = 0, PicH = 0;      // the printed picture
  int AreaW = 0, AreaH = 0;    // the room per page (after header and overlap)
  int StepX = 0, StepY = 0;
  int Cols = 0, Rows = 0, Pages = 0;
};
// The most pages one job may have.
inline constexpr int MaxPrintPages = 1000;
TTilePlan PlanTiles(double PrintWidth, double PrintHeight, const TPrinterMetrics& M, const TPrintSettings& S,
                    int HeaderHeight, bool FitToPage);
// The target rectangle of tile (Col, Row).
TRect TileTarget(const TTilePlan& P, int Col, int Row, int HeaderHeight);

// Copies the bitmap's Source rectangle stretched into Target on the
// printer's canvas, as a 24-bit device-independent bitmap.
void StretchPrintBitmap(TCanvas* PrinterCanvas, const TRect& Source, const TRect& Target, TBitmap* Bitmap);

class TPrnForm : public TForm {
 public:
  explicit TPrnForm(TComponent* AOwner);

  TGroupBox* GroupBox1;
  TLabel* Label1;
  TPanel* plImgWidth;
  TLabel* Label2;
  TPanel* plImgHeight;
  TGroupBox* GroupBox2;
  TLabel* lbWidth;
  TFloatEdit* edWidth;
  TComboBox* cbUnitW;
  TLabel* lbHeight;
  TFloatEdit* edHeight;
  TComboBox* cbUnitH;
  TLabel* lbScale;
  TFloatEdit* edScale;
  TLabel* lbPercent;
  TCheckBox* cbAspect;
  TCheckBox* cbFitToPage;
  TCheckBox* cbCenterImage;
  TPaintBox* Preview;
  TButton* BitBtn1;
  TGroupBox* GroupBox3;
  TLabel* Label3;
  TComboBox* PrinterBox;
  TLabel* Label4;
  TPanel* plPrnRes;
  TButton* Button1;
  TLabel* Label5;
  TRadioButton* rbPortrait;
  TRadioButton* rbLandscape;
  TLabel* Label6;
  TPanel* lbPrintArea;
  TGroupBox* GroupBox4;
  TMemo* Head;
  TCheckBox* cbHeader;
  TCheckBox* cbSingleLine;
  TCheckBox* cbFramed;
  TBitBtn* btnPrint;
  TBitBtn* BitBtn2;
  TPrinterSetupDialog* PrinterSetupDialog1;
  TPrintDialog* PrintDialog1;

  int WidthUnit = 1, HeightUnit = 1;
  // The picture (not owned): one of them, or none.
  TBitmap* PrintBitmapPicture = nullptr;
  TMetafile* PrintMetafilePicture = nullptr;
  int HeaderHeight = 0, HeaderWidth = 0;
  int PictureWidth = 0, PictureHeight = 0;
  double AreaWidth = 0, AreaHeight = 0;
  double NaturalWidth = 0, NaturalHeight = 0;
  double PrintWidth = 0, PrintHeight = 0;
  // Which picture the window holds: the file and its size (the main window
  // hands over the same bitmap object for every JPEG it shows).
  std::string HeldKey;
  // Whether the last Print click printed.
  bool Printed = false;

  void FormCreate(TObject* Sender);
  void LoadPrintSettings();
  void SavePrintSettings();
  void SetPrintBitmap(TBitmap* B);
  void SetPrintMetafile(TMetafile* M);
  void ApplyPrintDefaults();
  void ReadPrinterMetrics();
  void ShowPrintArea();
  void ShowPrintWidth();
  void ShowPrintHeight();
  void SetWidthUnit(int U);
  void SetHeightUnit(int U);
  void cbUnitWChange(TObject* Sender);
  void cbUnitHChange(TObject* Sender);
  void edWidthChange(TObject* Sender);
  void edHeightChange(TObject* Sender);
  void edScaleChange(TObject* Sender);
  void cbFitToPageClick(TObject* Sender);
  void cbCenterImageClick(TObject* Sender);
  void cbHeaderClick(TObject* Sender);
  void rbPortraitClick(TObject* Sender);
  void rbLandscapeClick(TObject* Sender);
  void PrinterBoxChange(TObject* Sender);
  void Button1Click(TObject* Sender);
  void BitBtn1Click(TObject* Sender);
  void PrintClick(TObject* Sender);
  void PreviewPaint(TObject* Sender);

  // The job (Printed true when the document was sent).
  bool PrintBitmapJob(TBitmap* Bitmap, double Width, double Height);
  bool PrintMetafileJob(TMetafile* Metafile, double Width, double Height);
  void DrawHeader(bool Measure);
  // The same on a page of M (a job's page, in the orientation it prints).
  void DrawHeader(bool Measure, const TPrinterMetrics& M);
  std::string ExpandHeaderMacros(const std::string& Line);
  // The header lines as they are written (one joined line for "Single Line").
  std::vector<std::string> HeaderLines();

 private:
  void CreateWindowDefinition();
  // PrinterBox := the printer names, the current printer selected.
  void FillPrinterBox();
  void RefreshPreview();
  bool PictureFits() const;
  bool RunJob(TBitmap* Bitmap, TMetafile* Metafile, double Width, double Height);
  // The tiles of the job on a page of M, the header measured for it.
  TTilePlan JobPlan(double Width, double Height, const TPrinterMetrics& M);
};

extern TPrnForm* PrnForm;

// Prints a bitmap or a metafile through the "Image Printing" window; True
// only when it was printed.
bool PrintBitmap(TBitmap* Bitmap);
bool PrintMetafile(TMetafile* Metafile);

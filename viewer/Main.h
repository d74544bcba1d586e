// The viewer's main window: browsing on the left, the picture on the right,
// tool bar, menus and the settings file.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "graphics/GIFImage.h"
#include "graphics/JPEGImage.h"
#include "platform/core/Classes.h"
#include "platform/gui/Buttons.h"
#include "platform/gui/ComCtrls.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/FileCtrl.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Menus.h"
#include "platform/gui/Outline.h"
#include "platform/gui/Spin.h"
#include "platform/gui/StdCtrls.h"
#include "platform/graphics/ImgList.h"
#include "components/DockBars.h"
#include "components/IconFBox.h"
#include "components/ReliefLabel.h"
#include "components/ToolbarButton.h"
#include "viewer/MainCore.h"
#include "viewer/SaveAs.h"
#include "viewer/StatusPanel.h"
#include "viewer/Thumbnail.h"

class TForm1 : public TForm {
 public:
  explicit TForm1(TComponent* AOwner);
  ~TForm1() override;

  // --- the window definition (MainDfm.cpp) ---
  TBarDock* DockTop;
  TBarDock* DockBottom;
  TBarDock* DockLeft;
  TBarDock* DockRight;
  TDockToolbar* CmdToolbar;
  TToolbarButton* btnSaveAs;
  TToolbarButton* btnCopy;
  TToolbarButton* btnPrint;
  TToolbarButton* btnThumbNail;
  TToolbarButton* btnFirst;
  TToolbarButton* btnPrev;
  TToolbarButton* btnNext;
  TToolbarButton* btnLast;
  TToolbarButton* btnTour;
  TToolbarButton* btnAbout;
  TToolbarButton* btnExit;

  TPanel* Panel1;
  TPanel* Panel4;
  TDriveComboBox* DriveBox;
  TDirectoryOutline* DirBox;
  TPanel* Panel5;
  TPanel* Panel6;
  TIconFileBox* FileBox1;
  TFilterComboBox* FilterBox;
  TPanel* Panel2;
  TPanel* Panel3;
  TPanel* Panel8;
  TStatusPanel* Panel9;
  TSpeedButton* btnAnim;
  TSpeedButton* btnPrevFrame;
  TSpeedButton* btnNextFrame;
  TReliefLabel* lbZoom;
  TSpinEdit* Zoom;
  TSpinEdit* SlideTime;
  TScrollBox* ScrollBox;
  TGIFImage* GIF;
  TImage* Image;
  TJPEGImage* JPEG;
  TThumbnail* TH;

  TPanel* plLoading;
  TPanel* plLoadingTitle;
  TSpeedButton* SpeedButton1;
  TPanel* plLoadingInfo;
  TProgressBar* ProgBar;

  TPanel* plTour;
  TListView* TourView;
  TLabel* TipLabel;
  TMemo* TipMemo;
  TBarDock* TourDock;
  TDockToolbar* TourToolbar;
  TToolbarButton* btnFirstTip;
  TToolbarButton* btnPrevTip;
  TToolbarButton* btnNextTip;
  TToolbarButton* btnLastTip;
  TToolbarButton* btnCloseTour;

  TTimer* Timer1;
  TColorDialog* ColorDialog1;
  TSaveDialog* SaveDialog1;
  TPrinterSetupDialog* PrinterSetupDialog1;
  TImageList* TourImageList;

  TMainMenu* MainMenu1;
  TMenuItem* Files1;
  TMenuItem* SaveAsBitmap1;
  TMenuItem* SaveAsGIF1;
  TMenuItem* SaveAsJPEG1;
  TMenuItem* SaveAsPCX1;
  TMenuItem* SaveAsPNG1;
  TMenuItem* SaveAsTIFF1;
  TMenuItem* Print2;
  TMenuItem* PrinterSetup1;
  TMenuItem* Exit1;
  TMenuItem* Options1;
  TMenuItem* Background1;
  TMenuItem* CopytoClipboard1;
  TMenuItem* FullScreen1;
  TMenuItem* ThumbNailView1;
  TMenuItem* ThumbnailOptions1;
  TMenuItem* ShowMain;
  TMenuItem* SlideShow1;
  TMenuItem* GIFColorReduction1;
  TMenuItem* Dithering1;
  TMenuItem* RGBWeighting1;
  TMenuItem* ToolBar1;
  TMenuItem* Top1;
  TMenuItem* Bottom1;
  TMenuItem* Left1;
  TMenuItem* Right1;
  TMenuItem* None1;
  TMenuItem* Scan1;
  TMenuItem* SelectSource1;
  TMenuItem* AquireImage1;
  TMenuItem* JPEGMenu;
  TMenuItem* DCTMethod1;
  TMenuItem* FastInteger1;
  TMenuItem* FloatingPoint1;
  TMenuItem* Integer1;
  TMenuItem* JPEGDithering1;
  TMenuItem* FS1;
  TMenuItem* NoDither1;
  TMenuItem* Ordered1;
  TMenuItem* FastProcessing1;
  TMenuItem* Smooth1;
  TMenuItem* OnePass1;
  TMenuItem* Progressive1;
  TMenuItem* Quality1;
  TMenuItem* Quality25;
  TMenuItem* Quality50;
  TMenuItem* Quality75;
  TMenuItem* Quality100;
  TMenuItem* Help1;
  TMenuItem* QuickTour1;
  TMenuItem* Tips1;
  TMenuItem* About1;

  TPopupMenu* PopupMenu1;
  TMenuItem* SlideShow2;
  TMenuItem* FullScreen2;
  TMenuItem* ThumbnailView2;
  TMenuItem* ThumbnailOptions2;
  TMenuItem* Print1;
  TMenuItem* CopytoClipboard2;
  TMenuItem* ShowMain2;
  TMenuItem* ToolBar2;
  TMenuItem* Top2;
  TMenuItem* Bottom2;
  TMenuItem* Left2;
  TMenuItem* Right2;
  TMenuItem* None2;
  TMenuItem* Background2;
  TMenuItem* SaveAs1;
  TMenuItem* Bitmap1;
  TMenuItem* GIF1;
  TMenuItem* JPEG1;
  TMenuItem* PCX1;
  TMenuItem* PNG1;
  TMenuItem* TIFF1;
  TMenuItem* QuickTour2;
  TMenuItem* Exit2;

  TPopupMenu* SaveAsPopup;
  TMenuItem* SaveAsBitmap2;
  TMenuItem* SaveAsGIF2;
  TMenuItem* SaveAsJPEG2;
  TMenuItem* SaveAsPCX2;
  TMenuItem* SaveAsPNG2;
  TMenuItem* SaveAsTIFF2;

  TPopupMenu* FilePopup;
  TMenuItem* Edit1;
  TMenuItem* Rename1;
  TMenuItem* Delete1;

  // --- events ---
  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);
  void FormCloseQuery(TObject* Sender, bool& CanClose);
  void FormResize(TObject* Sender);
  void FormKeyDown(TObject* Sender, Word& Key, TShiftState Shift);
  void Panel2MouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
  void Panel5MouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
  void ShowMainClick(TObject* Sender);
  void Exit1Click(TObject* Sender);
  void btnExitClick(TObject* Sender);
  void btnAboutClick(TObject* Sender);
  void DriveBoxChange(TObject* Sender);
  void DirBoxChange(TObject* Sender);
  void FilterBoxChange(TObject* Sender);
  void FileBox1Change(TObject* Sender);
  void Top1Click(TObject* Sender);
  void Bottom1Click(TObject* Sender);
  void Left1Click(TObject* Sender);
  void Right1Click(TObject* Sender);
  void None1Click(TObject* Sender);
  void CmdToolbarDockChanged(TObject* Sender);

  // --- browsing and picture display (MainDisplay.cpp) ---
  void btnFirstClick(TObject* Sender);
  void btnPrevClick(TObject* Sender);
  void btnNextClick(TObject* Sender);
  void btnLastClick(TObject* Sender);
  // Enables the commands for a file of image type Type (-1: of the selected file).
  void UpdateCommands(int Type);
  // The status line and the print job title for file Name of type Type.
  void ShowImageInfo(const std::string& Name, int Type);
  void LoadPicture(const std::string& Name);
  void LoadPCX(const std::string& Name);
  void LoadPNG(const std::string& Name);
  void LoadTIFF(const std::string& Name);
  void LoadGIF(const std::string& Name);
  void LoadJPEG(const std::string& Name);
  void ShowBitmapImage();
  // Sizes the picture control by the zoom and centres it in ScrollBox.
  void PlaceImage(TControl* Control);
  void ZoomChange(TObject* Sender);
  void ScrollBoxResize(TObject* Sender);
  void ShowFrameButtons(bool On);
  void btnAnimClick(TObject* Sender);
  void btnPrevFrameClick(TObject* Sender);
  void btnNextFrameClick(TObject* Sender);
  void GIFChange(TObject* Sender);
  void ShowLoadingPanel(bool Single);
  void HideLoadingPanel();
  void JPEGProgress(TObject* Sender);
  void JPEGLoaded(TObject* Sender);
  void SpeedButton1Click(TObject* Sender);
  void Background1Click(TObject* Sender);
  void Dithering1Click(TObject* Sender);
  void RGBWeighting1Click(TObject* Sender);
  // Reduces Bitmap to 256 colours with the "GIF Color Reduction" choices.
  void ReduceBitmapColors(TBitmap* Bitmap);
  bool IsImageShown() const { return Image->Visible(); }
  Word ColorCount() const { return FColorCount; }
  int NaturalWidth() const { return FNaturalWidth; }
  int NaturalHeight() const { return FNaturalHeight; }
  const std::string& GIFFileName() const { return FGIFFileName; }

  // --- saving, clipboard, scanning and file operations ---
  void Bitmap1Click(TObject* Sender);
  void GIF1Click(TObject* Sender);
  void JPEG1Click(TObject* Sender);
  void PCX1Click(TObject* Sender);
  void PNG1Click(TObject* Sender);
  void TIFF1Click(TObject* Sender);
  void CopytoClipboard1Click(TObject* Sender);
  void SelectSource1Click(TObject* Sender);
  void AquireImage1Click(TObject* Sender);
  void Delete1Click(TObject* Sender);
  void Rename1Click(TObject* Sender);
  void DirBoxDragOver(TObject* Sender, TObject* Source, int X, int Y, TDragState State, bool& Accept);
  void DirBoxDragDrop(TObject* Sender, TObject* Source, int X, int Y);
  void FileBox1DblClick(TObject* Sender);
  // The JPEG menu: decoding options of the JPEG control, and the quality
  // preview.
  void DCTMethodClick(TObject* Sender);
  void JPEGDitherClick(TObject* Sender);
  void FastProcessing1Click(TObject* Sender);
  void Smooth1Click(TObject* Sender);
  void OnePass1Click(TObject* Sender);
  void Progressive1Click(TObject* Sender);
  void JPEGQualityClick(TObject* Sender);
  // Shows the selected JPEG file as it looks saved at Quality.
  void PreviewJPEGQuality(int Quality);
  // One save command: the dialog, then the write of the command's source.
  void SavePictureAs(TSaveFormat Format);
  // The bitmap a save command takes (a copy), and the name it proposes.
  std::unique_ptr<TBitmap> SaveSourceBitmap(TSaveSource Source);
  TSaveNameFacts SaveNameFacts();
  TSaveSettings SaveSettings() const;
  // After a file went away or was renamed: the list re-read, the selection
  // set (by index, or by name when Name is not empty).
  void FileListChanged(int Selection, const std::string& Name = "");
  // After a save: the list re-read, the file on show still selected and the
  // picture not loaded again.
  void RelistKeepingSelection();
  // First/previous/next/last follow the list's selection.
  void UpdateNavigationButtons();
  Word JPEGQuality() const { return FJPEGQuality; }
  Word JPEGSmoothness() const { return FJPEGSmoothness; }
  Word JPEGBits() const { return FJPEGBits; }
  const std::string& LastSaveFolder(TSaveFormat F) const { return FLastSaveFolder[int(F)]; }
  // --- printing (MainPrint.cpp) ---
  void btnPrintClick(TObject* Sender);
  void PrinterSetup1Click(TObject* Sender);
  // --- slide show, full screen, thumbnail view, tour and tips (MainViews.cpp) ---
  void SetSlideShow(bool On);
  void SetSlideTimer(bool On);
  void Timer1Timer(TObject* Sender);
  void SlideShow1Click(TObject* Sender);
  void SlideTimeChange(TObject* Sender);
  void FullScreen1Click(TObject* Sender);
  void SetThumbnailView(bool On);
  void ThumbNailView1Click(TObject* Sender);
  void LoadThumbnailList();
  // Frees the picture on show (the sheet is about to be read).
  void ReleasePicture();
  // The status line after the sheet's load: its file count, and once the
  // TIFF files the reader refused (SheetNote, also said while the view shows
  // no file chosen).
  void ShowSheetStatus();
  std::string SheetNote() const;
  void THLoad(TObject* Sender, int PerCent);
  void THSelected(TObject* Sender);
  // A double click (or Enter) on a cell shows its picture.
  void THDblClick(TObject* Sender);
  void DirBoxMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void ThumbnailOptions1Click(TObject* Sender);
  void QuickTour1Click(TObject* Sender);
  void TourViewChange(TObject* Sender, TListItem* Item, TItemChange Change);
  void SetTourSlide(int N);
  void ShowTip(int N);
  void btnFirstTipClick(TObject* Sender);
  void btnPrevTipClick(TObject* Sender);
  void btnNextTipClick(TObject* Sender);
  void btnLastTipClick(TObject* Sender);
  void Tips1Click(TObject* Sender);
  bool TourOn() const { return QuickTour1->Checked(); }
  int TourSlide() const { return FTourSlide; }
  int TourTipIndex() const { return FTourTipIndex; }

  // The least height the file list keeps when the folder outline grows.
  static constexpr int MinFileListHeight = 48;

  // --- routines ---
  void SetDirPanelWidth(int W);
  void SetDirTreeHeight(int H);
  void SetToolbarPosition(Byte Code);
  void ScrollToSelectedThumbnail();
  // Applies the settings file; the folder of last time only when asked.
  void ReadSettings(bool OpenLastFolder = true);
  void WriteSettings();
  // Where the settings are kept.
  std::string SettingsFile() const;

  // --- window state ---
  bool SlideShowOn() const { return FSlideShow; }
  int SlideCounter() const { return FSlideCounter; }
  bool ThumbnailView() const { return FThumbnailView; }
  Byte ToolbarPosition() const { return FToolbarPosition; }
  int HDir() const { return FHDir; }
  int WDir() const { return FWDir; }
  bool ShowTips() const { return FShowTips; }
  int TipIndex() const { return FTipIndex; }
  Word DisplayDepth() const { return FDisplayDepth; }
  bool FirstShow() const { return FFirstShow; }
  // Whether the folder of the command line's file is still to be listed
  // (it is listed once the window has shown that file's picture).
  bool StartListingPending() const { return FStartListing != nullptr; }
  // Lists that folder now when it is still to be listed: a command that
  // needs the list does not act on a list not read yet.
  void FinishStartListing();

 private:
  // Builds the window's components (MainDfm.cpp).
  void CreateWindowDefinition();
  // The first folder of the list that exists.
  std::string UsableFolder(const std::string& Wanted) const;
  void SelectFileNamed(const std::string& Name);
  // The navigation buttons, caption, commands, zoom edit and status line
  // (Status when given, else the file's facts) for the list's selection;
  // its file's name and type (0 when none).
  int ShowSelectionInfo(std::string& Name, const std::optional<std::string>& Status = std::nullopt);
  // Loads file Name of image type Type (not 0) into its picture control.
  void ShowPicture(const std::string& Name, int Type);
  // The command line's file shown before its folder is listed, and the
  // listing that follows (the file then selected without loading it again).
  void ShowPictureBeforeListing(const std::string& Path);
  void ListStartFolder(const std::string& Folder, const std::string& Name, bool PictureShown);
  // Enables the commands for Selected and a file of image type Type.
  void EnableCommands(bool Selected, int Type);
  // Panel4's height for HDir = Percent, kept below what leaves the file list
  // (MinFileListHeight) and the filter box their room.
  int DirTreeHeightFor(int Percent);

  bool FSlideShow = false;
  int FSlideCounter = -1;
  bool FThumbnailView = false;
  Byte FToolbarPosition = 1;
  int FHDir = 40;
  int FWDir = 160;
  int FTourTipIndex = 0;
  std::unique_ptr<TStringList> FTips;
  int FTourSlide = 0;
  Word FColorCount = 0;
  int FNaturalWidth = 0;
  int FNaturalHeight = 0;
  Word FDisplayDepth = 24;
  std::string FGIFFileName;
  Word FJPEGQuality = 100;
  Word FJPEGSmoothness = 0;
  Word FJPEGBits = 24;
  Word FTIFFWord1 = 1;
  Word FTIFFWord2 = 0;
  std::string FLastSaveFolder[6];
  int FDragOverItem = -1;
  bool FFirstShow = true;
  // The main-menu flag kept while full screen is on, and the tool-bar
  // position kept while the tour runs.
  bool FSavedMainMenu = false;
  Byte FSavedToolbarPosition = 1;
  bool FShowTips = true;
  int FTipIndex = 0;
  // The start-up listing still to run (FinishStartListing).
  std::function<void()> FStartListing;
  // Expires with the window: what the desktop's opener reports later is
  // then dropped.
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

extern TForm1* Form1;

// One of the program's own files (tips, tour slides): beside the program,
// else in the installed data folder.
std::string ProgramDataFile(const std::string& Name);

// The file named on the command line, "" for none (its first argument).
extern std::function<std::string()> CommandLineFile;

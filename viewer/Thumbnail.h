// The thumbnail sheet: every file of a list as a small picture with its name
// below it, in a grid of cells; one cell can be picked with the mouse.
//
// The sheet is drawn once per load, cell by cell onto the screen and into an
// off-screen bitmap from which every later paint is copied. The geometry
// (layout, cell rectangles, hit test, fit factor) is kept in pure functions
// so that it can be tried without a window.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Classes.h"
#include "platform/gui/ExtCtrls.h"

// ---------------------------------------------------------------------------
// Geometry

enum TThumbLayoutMode { tlAuto = 0, tlFixedColumns = 1, tlFixedRows = 2 };

struct TThumbGeometry {
  int TnWidth = 64;
  int TnHeight = 64;
  int HMargin = 10;  // between rows
  int WMargin = 10;  // between columns
  int Cols = 3;
  int Rows = 3;
  int FontHeight = 9;  // absolute font height in pixels
};

// Column pitch TnWidth + WMargin and row pitch FH + TnHeight + HMargin + 4,
// never below 1.
int ThumbColPitch(const TThumbGeometry& G);
int ThumbRowPitch(const TThumbGeometry& G);
// Cell I (from 0, row by row): its whole rectangle (picture box and caption
// band), its caption band, its picture box.
TRect ThumbCellRect(const TThumbGeometry& G, int I);
TRect ThumbCaptionRect(const TThumbGeometry& G, int I);
TRect ThumbPictureBox(const TThumbGeometry& G, int I);
// Resolves the column and row counts of the layout mode for Count files
// (Auto takes the columns from ParentWidth). Both end at least 1: a window
// narrower than one cell still shows one column.
void ResolveThumbLayout(TThumbGeometry& G, int Mode, int Count, int ParentWidth);
// The sheet size: the grid, but never smaller than the parent's client area.
TSize ThumbSheetSize(const TThumbGeometry& G, int ClientWidth, int ClientHeight);
// Why the sheet of this layout cannot be made (it would pass the picture
// budget), or "" when it can: asked before anything is allocated.
std::string ThumbSheetRefusal(const TThumbGeometry& G, int ClientWidth, int ClientHeight);
// The cell under (X, Y) of the sheet, or -1 (margins, gaps, past the list).
int ThumbHitTest(const TThumbGeometry& G, int Count, int X, int Y);

// The scale factor of a W x H picture in a TnWidth x TnHeight box, in
// hundredths: shrunk by 0.01 while the width is too wide, grown while it is
// too narrow, shrunk again while the height is too high (rounding halves to
// even). W or H of 0 or less gives 0.
int ThumbFitFactor(int W, int H, int TnWidth, int TnHeight);
// The picture's place in its box (relative to the box's top-left): sized by
// the fit factor, centred; a picture that the factor would let spill out of
// the box or vanish is fitted exactly instead (at least 1 x 1). Empty when
// W or H is 0 or less.
TRect ThumbPictureRect(int W, int H, int TnWidth, int TnHeight);

// ---------------------------------------------------------------------------
// The sheet

using TOnLoadEvent = std::function<void(TObject* Sender, int PerCent)>;

struct TContactSheet;

class TThumbnail : public TCustomPanel {
 public:
  explicit TThumbnail(TComponent* AOwner);
  ~TThumbnail() override;

  // Full file names of the cells, filled by the caller.
  TStringList* FileList() const { return FFileList.get(); }

  int TnWidth() const { return FGeom.TnWidth; }
  void SetTnWidth(int Value);
  int TnHeight() const { return FGeom.TnHeight; }
  void SetTnHeight(int Value);
  int HMargin() const { return FGeom.HMargin; }
  void SetHMargin(int Value);
  int WMargin() const { return FGeom.WMargin; }
  void SetWMargin(int Value);
  int Cols() const { return FGeom.Cols; }
  void SetCols(int Value);
  int Rows() const { return FGeom.Rows; }
  void SetRows(int Value);
  int LayoutMode() const { return FLayoutMode; }
  // The index of the selected cell, -1 for none.
  int Selected() const { return FSelected; }
  void SetSelected(int Value);
  // The selected cell grown by 2 on every side, as last highlighted.
  TRect SelectionRect() const { return FSelectionRect; }
  bool Loading() const { return FLoading; }
  bool SheetReady() const { return FSheetReady; }
  // How many TIFF files the last load showed as refused by the TIFF reader
  // (each cell shows the error picture; the window says it once).
  int RefusedTIFFs() const { return FRefusedTIFFs; }

  // Rebuilds the sheet from FileList (processing messages between files).
  void LoadThumbnails();
  // A load in progress stops before its next file.
  void StopLoading() { FLoading = false; }
  // Re-lays the cells for the parent's current size.
  void Rearrange();
  void SetLayout(int Mode, int ACols, int ARows, int ATnWidth, int ATnHeight, int AWMargin,
                 int AHMargin);
  // The cell rectangle of I (and the caption rectangle kept for it).
  TRect GetCellRect(int I);
  // "" when nothing is selected, else the selected file's full name.
  std::string GetSelectedFileName() const;
  // The selected file as a new bitmap owned by the caller, or nullptr.
  TBitmap* LoadSelectedPicture();
  // The sheet bitmap's canvas, nullptr when there is no sheet.
  TCanvas* GetSheetCanvas();
  // A copy of the sheet's rectangle R (clipped to it), read from the sheet's
  // own memory; nullptr when there is no sheet.
  std::unique_ptr<TBitmap> SheetPart(const TRect& R);
  // The geometry now in force.
  const TThumbGeometry& Geometry() const { return FGeom; }
  // Prints the whole list as contact sheets on the current printer (the
  // unit ThumbPrint); True once the document was sent.
  bool PrintThumbnails();

  TOnLoadEvent OnLoad;
  TNotifyEvent OnSelected;

 protected:
  // The painting: the sheet and the selection over it are shown straight
  // from their bitmaps, no surface of the sheet's size beside them. Without
  // a sheet the panel paints itself.
  bool ShownBitmaps(std::vector<TShownBitmap>& Layers) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;

 private:
  void ApplyLayout(int ACols, int ARows, int AHMargin, int AWMargin, int ATnHeight, int ATnWidth);
  // Draws the next page's cells into Page; false when the job was stopped.
  bool RenderPrintPage(TBitmap* Page, int& I, const TContactSheet& S);
  void UpdateScrollRanges();
  // The caption goes on Paper: the sheet's colour on screen, white on a printed page.
  void DrawCell(TCanvas* C, TGraphic* Picture, const std::string& Caption, const TRect& PicRect,
                const TRect& CellRect, TColor Paper);
  void DrawCaption(TCanvas* C, const TRect& R, const std::string& Caption);
  void Highlight();
  void Unhighlight(int Index);
  std::string CaptionOf(int I) const;
  int FontPixels() const;
  TThumbGeometry GeometryNow() const;
  const TThumbGeometry& Wanted() const;
  void ParentClientSize(int& W, int& H) const;
  // The width that Auto mode counts its columns in, for Count files laid out
  // as G.
  int AutoLayoutWidth(const TThumbGeometry& G, int Count) const;

  std::unique_ptr<TStringList> FFileList;
  std::unique_ptr<TBitmap> FSheet;
  bool FSheetReady = false;
  // The highlighted selection: its part of the sheet with the highlight
  // drawn over it, shown above the sheet at FSelectionAt.
  std::unique_ptr<TBitmap> FSelection;
  TPoint FSelectionAt{};
  TImage* FImage = nullptr;
  TRect FSelectionRect{};
  bool FLoading = false;
  int FLayoutMode = tlAuto;
  TRect FCaptionRect{};
  TThumbGeometry FGeom;
  int FSelected = -1;
  int FRefusedTIFFs = 0;
  // The last layout a sheet was made in: a layout refused later (its sheet
  // would pass the budget) gives way to it, so that the refusal is met once
  // and not at every load after it.
  TThumbGeometry FAcceptedGeom;
  int FAcceptedMode = tlAuto;
  // Which load is running: a nested load (started from a handler while
  // messages are processed) ends the outer one.
  unsigned FLoadGeneration = 0;
  // A layout asked for while loading, applied once the load is complete.
  bool FRelayoutPending = false;
  TThumbGeometry FPendingGeom;
  // Cleared by the destructor, so that a load running when the sheet is
  // freed from a handler stops without touching it.
  std::shared_ptr<bool> FAlive;
};

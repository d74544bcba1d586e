// Contact sheets (TThumbnail::PrintThumbnails and its page rendering).
#include "viewer/ThumbPrint.h"

#include <cmath>

#include "platform/core/SysUtils.h"
#include "platform/graphics/GraphicsServices.h"
#include "platform/graphics/Printers.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Forms.h"
#include "viewer/ImgPrint.h"
#include "viewer/ThumbRead.h"

// The page is laid out in screen pixels, at the printer's size divided by printer pixels per
// screen pixel. Example: 600 dpi printer, 96 ppi screen, so sx = 6.25, and a 4800-pixel page width
// gives PW 768; with WMargin 10 and TnWidth 100 the pitch is 110, Cols = 758 / 110 = 6, W = 670
// and X0 = 49.
TContactSheet ContactSheetLayout(const TThumbGeometry& G, int PrinterDpiX, int PrinterDpiY, int ScreenPpi,
                                 int PageWidth, int PageHeight, int Count) {
  TContactSheet S;
  // Metrics of zero or less return Ok false with every count zero, so callers check Ok before
  // using PerPage or Cols.
  if (PrinterDpiX <= 0 || PrinterDpiY <= 0 || ScreenPpi <= 0 || PageWidth <= 0 || PageHeight <= 0) return S;
  S.sx = double(PrinterDpiX) / ScreenPpi;
  S.sy = double(PrinterDpiY) / ScreenPpi;
  S.PW = int(std::trunc(PageWidth / S.sx));
  S.PH = int(std::trunc(PageHeight / S.sy));
  const int P = ThumbColPitch(G), Q = ThumbRowPitch(G);
  S.Cols = std::max(0, (S.PW - G.WMargin) / P);
  S.Rows = std::max(0, (S.PH - ContactHeaderBand - G.HMargin) / Q);
  S.PerPage = S.Cols * S.Rows;
  if (S.PerPage <= 0) return S;
  // The page count rounds up: 45 files at 20 per page give 2 + 1 = 3 pages.
  S.Pages = Count / S.PerPage + (Count % S.PerPage != 0 ? 1 : 0);
  S.W = G.WMargin + P * S.Cols;
  S.X0 = (S.PW - S.W) / 2;
  const int L = Round(S.X0 * S.sx);
  // In printer pixels: the centred grid's columns across, and the whole page height, header band
  // included.
  S.PrinterRect = TRect{L, 0, L + int(Round(S.W * S.sx)), int(Round(S.PH * S.sy))};
  S.Ok = true;
  return S;
}

// K counts from the page's first cell, so with 6 columns K = 7 is column 1, row 1. The header band
// pushes every row down. S.Cols must be above zero, which an Ok layout guarantees.
TRect ContactCellRect(const TThumbGeometry& G, const TContactSheet& S, int K) {
  const int L = (K % S.Cols) * ThumbColPitch(G) + G.WMargin;
  const int T = (K / S.Cols) * ThumbRowPitch(G) + G.HMargin + ContactHeaderBand;
  return TRect{L, T, L + G.TnWidth, T + G.TnHeight + G.FontHeight + 4};
}

std::string ContactSheetHeader(int Page, int Pages, const std::string& Directory, int First, int Last) {
  const std::string Bullet = "\u2022";
  return "Page " + IntToStr(Page) + " of " + IntToStr(Pages) + " " + Bullet + " Directory: " + Directory + " " +
         Bullet + " Images " + IntToStr(First) + "-" + IntToStr(Last);
}

bool TThumbnail::RenderPrintPage(TBitmap* Page, int& I, const TContactSheet& S) {
  const std::shared_ptr<bool> Alive = FAlive;
  const int Count = FFileList->Count();
  const TThumbGeometry G = FGeom;
  for (int K = 0; K < S.PerPage; ++K, ++I) {
    // Cells past the end stay blank white but still count, so the caller clamps I.
    if (I >= Count) continue;
    Application->ProcessMessages();
    if (!*Alive) return false;
    if (!FLoading || Application->Terminated()) {
      Screen->SetCursor(crDefault);
      return false;
    }
    // The list may have been changed by a handler meanwhile.
    if (I >= FFileList->Count()) continue;
    TCellPicture Pic = ReadCellPicture(FFileList->Strings(I), G.TnWidth, G.TnHeight);
    if (!*Alive) return false;
    const TRect Cell = ContactCellRect(G, S, K);
    TRect PicRect{};
    if (Pic.Graphic) {
      PicRect = ThumbPictureRect(Pic.Width, Pic.Height, G.TnWidth, G.TnHeight);
      PicRect = TRect{PicRect.Left + Cell.Left, PicRect.Top + Cell.Top, PicRect.Right + Cell.Left,
                      PicRect.Bottom + Cell.Top};
    }
    DrawCell(Page->Canvas(), PicRect.Width() > 0 ? Pic.Graphic : nullptr, CaptionOf(I), PicRect, Cell, clWhite);
    // Unlike the on-screen load, which only counts refused TIFFs, printing reports each one at
    // once.
    if (Pic.TIFFError) MessageBox("Error loading TIF", Application->Title(), MB_OK | MB_ICONERROR);
    if (!*Alive) return false;
    if (OnLoad) OnLoad(this, Round(double(I + 1) / Count * 100));
    if (!*Alive) return false;
  }
  return true;
}

// False when nothing was sent. An exception aborts a running job and propagates.
bool TThumbnail::PrintThumbnails() {
  const int Count = FFileList->Count();
  // An empty list has nothing to print, and says so instead of sending a
  // document of no pages.
  if (Count == 0) {
    MessageDlg("There are no pictures to print.", mtInformation, MsgDlgButton(mbOK));
    return false;
  }
  TPrinter* P = Printer();
  const TPrinterPage Page = P->PageInfo();
  FGeom.FontHeight = FontPixels();
  const TThumbGeometry G = FGeom;
  const TContactSheet S =
      ContactSheetLayout(G, Page.DpiX, Page.DpiY, ScreenPixelsPerInch(), Page.PageWidth, Page.PageHeight, Count);
  if (!S.Ok) {
    MessageDlg("The thumbnails are too large for the printed page.", mtError, MsgDlgButton(mbOK));
    return false;
  }
  // Every page's header names the first file's folder.
  const std::string Directory = ExcludeTrailingPathDelimiter(ExtractFilePath(FFileList->Strings(0)));
  const std::shared_ptr<bool> Alive = FAlive;
  P->SetTitle("Contact sheet");
  // A printer that refuses the job (or a PDF file not chosen) ends it here,
  // before the sheet is touched.
  P->BeginDoc();
  Screen->SetCursor(crHourGlass);
  FLoading = true;
  // Moving the generation on makes a screen load that is still running stop when it resumes.
  ++FLoadGeneration;
  struct TJobGuard {
    TThumbnail* Self;
    std::shared_ptr<bool> Alive;
    ~TJobGuard() {
      Screen->SetCursor(crDefault);
      if (*Alive) Self->FLoading = false;
    }
  } Guard{this, Alive};
  try {
    auto Bitmap = std::make_unique<TBitmap>();
    Bitmap->SetPixelFormat(pf24bit);
    Bitmap->SetSize(S.W, S.PH);
    int I = 0;
    for (int Pg = 1; Pg <= S.Pages; ++Pg) {
      const int First = I + 1;
      Bitmap->Fill(clWhite);
      const bool Going = RenderPrintPage(Bitmap.get(), I, S);
      if (!*Alive) break;
      // Stopped, the page holds the pictures drawn until then and its header
      // names just those; a page that got none is not sent (nor is a
      // document that got none).
      const int Last = std::min(I, Count);
      if (Last < First) {
        // A later empty page just ends the document, so the earlier pages still print. An empty
        // first page aborts the whole job.
        if (Pg > 1) break;
        P->Abort();
        return false;
      }
      if (Pg > 1) P->NewPage();
      StretchPrintBitmap(P->Canvas(), TRect{0, 0, S.W, S.PH}, S.PrinterRect, Bitmap.get());
      TCanvas* C = P->Canvas();
      C->Font()->SetName("Arial");
      C->Font()->SetSize(8);
      C->Font()->SetColor(clBlack);
      C->Brush()->SetStyle(bsClear);
      // The header starts at the grid's left margin, at the top of the header band.
      C->TextOut(Round((G.WMargin + S.X0) * S.sx), 0, ContactSheetHeader(Pg, S.Pages, Directory, First, Last));
      C->Brush()->SetStyle(bsSolid);
      // Stopped: the job ends after the page being rendered.
      if (!Going) break;
    }
    P->EndDoc();
  } catch (...) {
    if (P->Printing()) P->Abort();
    throw;
  }
  return true;
}

// The print job of the "Image Printing" window: tiles, the page header and
// the transfer of bitmaps to the printer.
#include <cmath>
#include <limits>

#include "platform/core/SysUtils.h"
#include "platform/graphics/Printers.h"
#include "viewer/ImgPrint.h"
#include "viewer/reg.h"

// ---------------------------------------------------------------------------
// Tiles

TTilePlan PlanTiles(double PrintWidth, double PrintHeight, const TPrinterMetrics& M, const TPrintSettings& S,
                    int HeaderHeight, bool FitToPage) {
  TTilePlan P;
  if (M.dpiX <= 0 || M.dpiY <= 0 || M.PageWidth <= 0 || M.PageHeight <= 0) {
    P.Message = "The printer reports no printable area.";
    return P;
  }
  // Sizes beyond any sheet (and beyond the pixel counts an int holds) are
  // refused before they are rounded.
  const double W = PrintWidth * M.dpiX, H = PrintHeight * M.dpiY;
  if (!std::isfinite(W) || !std::isfinite(H) || W > 1e8 || H > 1e8) {
    P.Message = "The printing size is too large.";
    return P;
  }
  P.PicW = Round(W);
  P.PicH = Round(H);
  if (P.PicW <= 0 || P.PicH <= 0) {
    P.Message = "The printing size is too small: there is nothing to print.";
    return P;
  }
  const int OvX = Round(M.dpiX * S.OverlapWidth), OvY = Round(M.dpiY * S.OverlapHeight);
  P.AreaW = M.PageWidth;
  P.AreaH = M.PageHeight - HeaderHeight;
  if (P.AreaH <= 0) {
    P.Message = "There is no room on the page for the picture: the header is as tall as the page.";
    return P;
  }
  P.StepX = std::min(P.PicW, P.AreaW);
  P.StepY = std::min(P.PicH, P.AreaH);
  if ((P.PicW >= P.AreaW || P.PicH >= P.AreaH) && !FitToPage) {
    P.AreaW -= OvX;
    P.AreaH -= OvY;
    P.StepX = P.AreaW;
    P.StepY = P.AreaH;
  }
  if (P.AreaW <= 0 || P.AreaH <= 0) {
    P.Message = "There is no room on the page for the picture: the tile overlap is as large as the page.";
    return P;
  }
  const std::int64_t Cols = P.PicW / P.AreaW + (P.PicW % P.AreaW > 0 ? 1 : 0);
  const std::int64_t Rows = P.PicH / P.AreaH + (P.PicH % P.AreaH > 0 ? 1 : 0);
  const std::int64_t Pages = Cols * Rows;
  if (Pages > MaxPrintPages) {
    P.Message = "The picture would need " + IntToStr(Pages) + " pages; at most " + IntToStr(MaxPrintPages) +
                " pages are printed at once. Choose a smaller printing size.";
    return P;
  }
  P.Cols = int(Cols);
  P.Rows = int(Rows);
  P.Pages = int(Pages);
  P.Ok = true;
  return P;
}

TRect TileTarget(const TTilePlan& P, int Col, int Row, int HeaderHeight) {
  const int L = -Col * P.StepX, T = -Row * P.StepY + HeaderHeight;
  return TRect{L, T, L + P.PicW, T + P.PicH};
}

void StretchPrintBitmap(TCanvas* PrinterCanvas, const TRect& Source, const TRect& Target, TBitmap* Bitmap) {
  if (!PrinterCanvas || !Bitmap || Bitmap->Empty()) return;
  // The display is never palette-based here: the bits go as 24-bit colour.
  TBitmap* Bits = Bitmap;
  TBitmap Copy;
  if (Bitmap->PixelFormat() != pf24bit && Bitmap->PixelFormat() != pf32bit) {
    Copy.Assign(Bitmap);
    Copy.SetPixelFormat(pf24bit);
    Bits = &Copy;
  }
  StretchDIBits(PrinterCanvas, Target.Left, Target.Top, Target.Width(), Target.Height(), Source.Left, Source.Top,
                Source.Width(), Source.Height(), Bits, SRCCOPY);
}

// ---------------------------------------------------------------------------
// The header

std::vector<std::string> TPrnForm::HeaderLines() {
  std::vector<std::string> Lines;
  TStrings* L = Head->Lines();
  if (cbSingleLine->Checked()) {
    std::string Joined;
    for (int I = 0; I < L->Count(); ++I) Joined += L->Strings(I) + " ";
    // The final blank goes; an empty memo gives one empty line.
    if (!Joined.empty()) Joined.pop_back();
    Lines.push_back(Joined);
  } else {
    for (int I = 0; I < L->Count(); ++I) Lines.push_back(L->Strings(I));
  }
  return Lines;
}

std::string TPrnForm::ExpandHeaderMacros(const std::string& Line) {
  static const char* const Macros[] = {"%date%",     "%time%",     "%username%", "%printername%",
                                       "%filename%", "%imgsize%",  "%pagenum%",  "%pagecount%"};
  std::string R = Line;
  for (const char* Macro : Macros) {
    // ASCII folding keeps every byte where it was, so the position found in
    // the folded text is the position in the text itself.
    const size_t At = LowerCase(R).find(Macro);
    if (At == std::string::npos) continue;
    const std::string Name = Macro;
    std::string Value;
    if (Name == "%date%") Value = FormatDateTime("mmm d, yyyy", Now(), FormatSettings());
    else if (Name == "%time%") Value = FormatDateTime("t", Now(), FormatSettings());
    else if (Name == "%username%") Value = GetRegisteredOwner();
    else if (Name == "%printername%") {
      // The printer the job goes to.
      const int I = Printer()->PrinterIndex();
      if (I >= 0 && I < int(Printer()->Printers().size())) Value = Printer()->Printers()[size_t(I)];
    } else if (Name == "%filename%") Value = PrintFileName;
    else if (Name == "%imgsize%") Value = IntToStr(PictureWidth) + " x " + IntToStr(PictureHeight);
    else if (Name == "%pagenum%") Value = IntToStr(PrintPageNumber);
    else Value = IntToStr(PrintDialog1->MaxPage());
    R.replace(At, Name.size(), Value);
  }
  return R;
}

void TPrnForm::DrawHeader(bool Measure) { DrawHeader(Measure, PrinterMetrics); }

void TPrnForm::DrawHeader(bool Measure, const TPrinterMetrics& M) {
  if (!cbHeader->Checked()) {
    HeaderHeight = 0;
    HeaderWidth = 0;
    return;
  }
  const int Ppi = ScreenPixelsPerInch();
  double Dpx, Dpy;
  TCanvas* C;
  TBrushStyle SavedBrush = bsSolid;
  if (Measure) {
    Dpx = Dpy = Ppi;
    C = Canvas();
  } else {
    Dpx = M.dpiX;
    Dpy = M.dpiY;
    C = Printer()->Canvas();
    SavedBrush = C->Brush()->Style();
    C->Brush()->SetStyle(bsSolid);
    C->Brush()->SetColor(clWhite);
    const TPenStyle SavedPen = C->Pen()->Style();
    C->Pen()->SetStyle(psClear);
    C->FillRect(TRect{0, 0, M.PageWidth, HeaderHeight});
    C->Pen()->SetStyle(SavedPen);
    // The band is blanked once; the lines are written on it without a
    // background of their own, which would cover the bottom of the line above.
    C->Brush()->SetStyle(bsClear);
  }
  C->Font()->SetName("Arial");
  C->Font()->SetSize(8);
  C->Font()->SetColor(clBlack);
  int X = Round(Dpx * PrintSettings.HeaderLeftMargin), Y = Round(Dpy * PrintSettings.HeaderTopMargin);
  TRect Frame{X, Y, X, Y};
  const int PadX = Round(3.0 / Ppi * Dpx), PadY = Round(3.0 / Ppi * Dpy);
  if (cbFramed->Checked()) {
    X += PadX;
    Y += PadY;
  }
  const int EmHeight = std::abs(C->Font()->Height());
  for (const std::string& Line : HeaderLines()) {
    const std::string Text = ExpandHeaderMacros(Line);
    TRect R{X, Y, X, Y};
    // No mnemonics: an "&" in a file name is printed as it stands.
    DrawText(C, Text, R, DT_CALCRECT | DT_NOPREFIX);
    if (!Measure) {
      TRect D = R;
      DrawText(C, Text, D, DT_LEFT | DT_TOP | DT_NOPREFIX | DT_NOCLIP);
    }
    Frame.Right = std::max(Frame.Right, R.Right);
    // The next line starts below the whole of this one (ascent and
    // descent), not one em further down.
    Y += std::max(EmHeight, R.Height());
  }
  Frame.Bottom = Y + PadY;
  if (cbFramed->Checked()) {
    Frame.Right += PadX;
    if (!Measure) {
      C->Brush()->SetStyle(bsClear);
      C->Pen()->SetStyle(psSolid);
      C->Pen()->SetColor(clBlack);
      C->Rectangle(Frame);
    }
  }
  if (!Measure) C->Brush()->SetStyle(SavedBrush);
  HeaderHeight = Frame.Bottom + PadY;
  HeaderWidth = Frame.Right;
  if (Measure) {
    HeaderWidth = Round(double(HeaderWidth) / Ppi * M.dpiX);
    HeaderHeight = Round(double(HeaderHeight) / Ppi * M.dpiY);
  }
}

// ---------------------------------------------------------------------------
// The job

bool TPrnForm::PrintBitmapJob(TBitmap* Bitmap, double Width, double Height) {
  if (!Bitmap || Bitmap->Empty()) {
    MessageDlg("There is no picture to print.", mtError, MsgDlgButton(mbOK));
    return false;
  }
  return RunJob(Bitmap, nullptr, Width, Height);
}

bool TPrnForm::PrintMetafileJob(TMetafile* Metafile, double Width, double Height) {
  if (!Metafile || Metafile->Empty()) {
    MessageDlg("There is no picture to print.", mtError, MsgDlgButton(mbOK));
    return false;
  }
  return RunJob(nullptr, Metafile, Width, Height);
}

TTilePlan TPrnForm::JobPlan(double Width, double Height, const TPrinterMetrics& M) {
  if (cbHeader->Checked()) DrawHeader(true, M);
  else HeaderHeight = 0;
  return PlanTiles(Width, Height, M, PrintSettings, HeaderHeight, cbFitToPage->Checked());
}

bool TPrnForm::RunJob(TBitmap* Bitmap, TMetafile* Metafile, double Width, double Height) {
  ReadPrinterMetrics();
  // A printer without metrics says why (it cannot be reached, say).
  if (PrinterMetrics.PageWidth <= 0) Printer()->PageInfo();
  // However the job ends, the window goes on with its own page and the
  // header's measure on it, not the job's.
  struct TWindowBack {
    TPrnForm* Self;
    ~TWindowBack() {
      Self->PrintDialog1->OnPageCount = nullptr;
      try {
        if (Self->cbHeader->Checked()) Self->DrawHeader(true);
      } catch (const Exception&) {
        // Measured again when the window next needs it.
      }
    }
  } Back{this};
  // Every job starts from the defaults: copies, orientation and range chosen
  // in the dialog belong to the job that dialog started.
  TPrintDialog* D = PrintDialog1;
  D->SetCopies(1);
  D->SetOrientation(Printer()->Orientation());
  D->SetPrintRange(prAllPages);
  TPrinterMetrics M = PrinterMetrics;
  TTilePlan Plan = JobPlan(Width, Height, M);
  if (!Plan.Ok) {
    MessageDlg(Plan.Message, mtError, MsgDlgButton(mbOK));
    return false;
  }
  D->SetMinPage(1);
  D->SetFromPage(1);
  D->SetMaxPage(Plan.Pages);
  D->SetToPage(Plan.Pages);
  int From = 1, To = Plan.Pages;
  if (Plan.Pages != 1) {
    D->OnPageCount = [this, Width, Height](int Index, TPrinterOrientation O) {
      try {
        const TTilePlan P = JobPlan(Width, Height, MetricsOf(Printer()->PageInfo(Index, O)));
        return P.Ok ? P.Pages : 0;
      } catch (const EPrinter&) {
        return 0;
      }
    };
    if (!D->Execute()) return false;
    // The dialog may have changed the printer (or read the list again):
    // the box shows the printers there are.
    FillPrinterBox();
    ReadPrinterMetrics();
    // The job's page is the printer's in the orientation the dialog ended
    // on: its tiles are counted again, and "All pages" is every one of them.
    M = MetricsOf(Printer()->PageInfo(Printer()->PrinterIndex(), D->Orientation()));
    Plan = JobPlan(Width, Height, M);
    if (!Plan.Ok) {
      MessageDlg(Plan.Message, mtError, MsgDlgButton(mbOK));
      return false;
    }
    D->SetMaxPage(Plan.Pages);
    if (D->PrintRange() == prPageNums) {
      From = std::max(1, D->FromPage());
      To = std::min(Plan.Pages, D->ToPage());
    } else {
      To = Plan.Pages;
    }
    if (From > To) {
      MessageDlg("The chosen pages are not in the document.", mtError, MsgDlgButton(mbOK));
      return false;
    }
  }
  TCanvas* C = Printer()->Canvas();
  auto Draw = [&](const TRect& Target) {
    if (Bitmap) StretchPrintBitmap(C, TRect{0, 0, Bitmap->Width(), Bitmap->Height()}, Target, Bitmap);
    else C->StretchDraw(Target, Metafile);
  };
  Printer()->SetTitle(PrintFileName.empty() ? std::string("Pixmira") : ExtractFileName(PrintFileName));
  Printer()->BeginDoc(TDocumentSettings{D->Copies(), D->Orientation()});
  try {
    if (Plan.Pages == 1) {
      PrintPageNumber = 1;
      int X0 = 0, Y0 = 0;
      if (cbCenterImage->Checked()) {
        X0 = (Plan.AreaW - Plan.PicW) / 2;
        Y0 = (Plan.AreaH - Plan.PicH) / 2;
      }
      TRect Target{X0, Y0, X0 + Plan.PicW, Y0 + Plan.PicH};
      if (cbHeader->Checked()) {
        DrawHeader(false, M);
        Target.Top += HeaderHeight;
        Target.Bottom += HeaderHeight;
      }
      Draw(Target);
    } else {
      PrintPageNumber = 0;
      bool First = true;
      const int Band = HeaderHeight;
      for (int R = 0; R < Plan.Rows; ++R)
        for (int Col = 0; Col < Plan.Cols; ++Col) {
          ++PrintPageNumber;
          if (PrintPageNumber < From || PrintPageNumber > To) continue;
          if (!First) Printer()->NewPage();
          First = false;
          Draw(TileTarget(Plan, Col, R, Band));
          if (cbHeader->Checked()) {
            HeaderHeight = Band;
            DrawHeader(false, M);
          }
        }
      HeaderHeight = Band;
    }
    Printer()->EndDoc();
  } catch (...) {
    // The document is abandoned, never left open.
    if (Printer()->Printing()) Printer()->Abort();
    throw;
  }
  return true;
}

// Contact sheets: the thumbnail sheet printed page by page, each page
// headed by a line naming the page, the folder and the images on it.
#pragma once

#include <string>

#include "viewer/Thumbnail.h"

// The band of each page that holds its header line, in screen pixels.
inline constexpr int ContactHeaderBand = 17;

// A page of the contact sheet, composed in screen pixels and stretched to
// the printer.
struct TContactSheet {
  bool Ok = false;
  double sx = 0, sy = 0;  // printer pixels per screen pixel
  int PW = 0, PH = 0;     // the printable page in screen pixels
  int Cols = 0, Rows = 0, PerPage = 0, Pages = 0;
  int W = 0;   // the grid's width
  int X0 = 0;  // its left offset, centring it across the page
  TRect PrinterRect{};  // where the page bitmap goes on the printer
};

// Count files on a printer of PrinterDpiX x PrinterDpiY with a printable
// PageWidth x PageHeight, the screen at ScreenPpi. Ok false when a page
// holds no cell (thumbnails larger than the page) or the metrics are none.
TContactSheet ContactSheetLayout(const TThumbGeometry& G, int PrinterDpiX, int PrinterDpiY, int ScreenPpi,
                                 int PageWidth, int PageHeight, int Count);
// The rectangle of page cell K (from 0) in the page bitmap.
TRect ContactCellRect(const TThumbGeometry& G, const TContactSheet& S, int K);
// "Page 1 of 3 • Directory: /pics • Images 1-20".
std::string ContactSheetHeader(int Page, int Pages, const std::string& Directory, int First, int Last);

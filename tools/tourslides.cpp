// tourslides: draws the twelve slides of the viewer's quick tour.
//
//   tourslides <folder>
//
// writes <folder>/slide01.bmp .. slide12.bmp (24-bit BMP, 400 x 300). Each
// slide is a title, a few lines of text and a sketch of the main window with
// the part it talks about marked.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/core/SysUtils.h"
#include "platform/graphics/Graphics.h"
#include "platform/gui/Forms.h"

namespace {

// The slide size in pixels; DrawSlide sizes each bitmap to it and places the page number and the
// footer from its edges.
constexpr int SlideWidth = 400, SlideHeight = 300;

// The parts of the window sketch that a slide can mark.
enum TPart { pNone, pMenu, pToolbar, pFolders, pFiles, pPicture, pStatus, pWhole, pCells, pPopup };

// One slide: its title, up to four lines of body text in the table below, and the part of the
// window sketch that DrawWindow outlines in the marker colour; pNone outlines nothing.
struct TSlide {
  const char* Title;
  std::vector<const char*> Lines;
  TPart Mark;
};

// Built on the first call and kept for the program's life; main numbers the slides by their order
// here, so moving an entry renames its file and changes its "Slide N of 12" caption.
const std::vector<TSlide>& Slides() {
  static const std::vector<TSlide> S = {
      {"Screen Elements",
       {"Folders and drives: top left.", "The files of the folder: below them.",
        "The picture: on the right, with the status", "line (size, colours, zoom) under it."},
       pWhole},
      {"Popup Menu",
       {"Click the right mouse button on the", "picture to reach every command:",
        "slide show, full screen, thumbnails,", "tool bar, background, save and print."},
       pPopup},
      {"Slide Show",
       {"Ctrl+S shows the pictures of the folder", "one after another. The box in the",
        "status line sets the seconds per picture.", "After the last one the show starts over."},
       pStatus},
      {"Full Screen",
       {"Ctrl+F hides the panels, the menu and", "the frame: the picture fills the screen.",
        "Ctrl+F or Escape brings the window back."},
       pPicture},
      {"Thumbnail Viewing",
       {"Ctrl+T shows the whole folder as small", "pictures. Click one to select it;",
        "double-click or Enter shows it. The", "Loading panel's close button stops a load."},
       pCells},
      {"ThumbNail Options",
       {"Ctrl+O sets the size of the cells, the", "space between them and the layout:",
        "columns that follow the window, a fixed", "number of columns or a fixed number of rows."},
       pCells},
      {"Hiding The Main Menu",
       {"Ctrl+F1 hides the main menu for more", "room; the right mouse button still",
        "reaches every command. Ctrl+F1 again", "shows the menu."},
       pMenu},
      {"The Tool Bar",
       {"The buttons: save, copy, print,", "thumbnails, first, previous, next, last,",
        "tour, about and exit. The tool bar can sit", "on any edge of the window, or be hidden."},
       pToolbar},
      {"Background Colour",
       {"Ctrl+B picks the colour around the", "picture. Dark colours suit photos,",
        "light ones suit drawings."},
       pPicture},
      {"GIF Viewing",
       {"Animated GIF files play by themselves.", "The buttons in the status line stop the",
        "animation and step through its frames."},
       pStatus},
      {"Converting Formats",
       {"Save As writes the picture on show as", "BMP, GIF, JPEG, PCX, PNG or TIFF at its",
        "zoomed size. GIF pictures are reduced to", "256 colours first when they need to be."},
       pToolbar},
      {"Special Features",
       {"Copy to the clipboard, print with a", "preview or as contact sheets, rename,",
        "delete, and move files by dragging them", "onto a folder of the tree."},
       pFiles},
  };
  return S;
}

// TColor holds red in the low byte and blue in the high one, as the orange marker 0x0080FF shows,
// so Ink is red 0x10, green 0x20, blue 0x40: a dark blue for the body text.
constexpr TColor Ink = TColor(0x402010);
constexpr TColor Marker = TColor(0x0080FF);  // orange

// Fills R and outlines it with a 3-pixel marker line when Marked, else a 1-pixel grey one; the
// width goes back to 1 so later outlines stay thin, but the pen colour and the solid brush stay as
// left.
void Box(TCanvas* C, const TRect& R, TColor Fill, bool Marked) {
  C->Brush()->SetStyle(bsSolid);
  C->Brush()->SetColor(Fill);
  C->Pen()->SetColor(Marked ? Marker : TColor(0x808080));
  C->Pen()->SetWidth(Marked ? 3 : 1);
  C->Rectangle(R);
  C->Pen()->SetWidth(1);
}

// A small drawing of the main window at (X, Y), 170 x 120.
void DrawWindow(TCanvas* C, int X, int Y, TPart Mark) {
  const int W = 170, H = 120;
  // The frame is drawn first and every part over it, so the parts' outlines lie on top of the
  // frame.
  Box(C, Rect(X, Y, X + W, Y + H), TColor(0xE0E0E0), Mark == pWhole);
  Box(C, Rect(X + 2, Y + 2, X + W - 2, Y + 10), TColor(0xF0F0F0), Mark == pMenu);
  Box(C, Rect(X + 2, Y + 11, X + W - 2, Y + 24), TColor(0xD8D8D8), Mark == pToolbar);
  // Nine squares stand for tool bar buttons, 9 pixels wide every 12 pixels: the last runs from
  // X+101 to X+110.
  for (int I = 0; I < 9; ++I) {
    C->Brush()->SetColor(TColor(0xA06030));
    C->FillRect(Rect(X + 5 + I * 12, Y + 14, X + 14 + I * 12, Y + 21));
  }
  Box(C, Rect(X + 2, Y + 25, X + 52, Y + 66), clWhite, Mark == pFolders);
  Box(C, Rect(X + 2, Y + 67, X + 52, Y + H - 2), clWhite, Mark == pFiles);
  for (int I = 0; I < 5; ++I) {
    C->Brush()->SetColor(TColor(0xB0B0B0));
    C->FillRect(Rect(X + 6, Y + 71 + I * 8, X + 40, Y + 74 + I * 8));
  }
  // The picture area runs from X+54 to X+168 and from Y+25 to Y+108, 114 by 83 pixels, and the
  // thumbnail grid and the popup must fit inside it.
  const TRect Pic = Rect(X + 54, Y + 25, X + W - 2, Y + H - 12);
  Box(C, Pic, TColor(0x706050), Mark == pPicture || Mark == pPopup);
  // Three rows of four 20 by 21 cells on a 27 by 26 pitch; the last cell ends at Left+106 and
  // Top+78, inside the area, and row 1, column 2 is filled with the marker colour as the selected
  // thumbnail.
  if (Mark == pCells) {
    for (int R = 0; R < 3; ++R)
      for (int Col = 0; Col < 4; ++Col) {
        C->Brush()->SetColor(R == 1 && Col == 2 ? Marker : TColor(0xC0D0E0));
        C->FillRect(Rect(Pic.Left + 5 + Col * 27, Pic.Top + 5 + R * 26, Pic.Left + 25 + Col * 27,
                         Pic.Top + 26 + R * 26));
      }
  } else {
    // A landscape: sky, sun and a hill.
    C->Brush()->SetColor(TColor(0xE0B070));
    C->FillRect(Rect(Pic.Left + 8, Pic.Top + 6, Pic.Right - 8, Pic.Bottom - 6));
    C->Brush()->SetColor(TColor(0x40C0F0));
    // The pen takes the fill colour so that the sun and the hill get no grey outline left over
    // from the last Box call.
    C->Pen()->SetColor(TColor(0x40C0F0));
    C->Ellipse(Pic.Right - 34, Pic.Top + 10, Pic.Right - 20, Pic.Top + 24);
    C->Brush()->SetColor(TColor(0x40A040));
    C->Pen()->SetColor(TColor(0x40A040));
    C->Polygon({Point(Pic.Left + 8, Pic.Bottom - 6), Point(Pic.Left + 50, Pic.Top + 30),
                Point(Pic.Right - 8, Pic.Bottom - 6)});
  }
  if (Mark == pPopup) {
    Box(C, Rect(Pic.Left + 40, Pic.Top + 20, Pic.Left + 100, Pic.Top + 70), clWhite, true);
    for (int I = 0; I < 5; ++I) {
      C->Brush()->SetColor(TColor(0x909090));
      C->FillRect(Rect(Pic.Left + 46, Pic.Top + 27 + I * 8, Pic.Left + 90, Pic.Top + 30 + I * 8));
    }
  }
  Box(C, Rect(X + 54, Y + H - 11, X + W - 2, Y + H - 2), TColor(0xD8D8D8), Mark == pStatus);
}

void DrawSlide(TBitmap* B, int Number, const TSlide& S) {
  B->SetPixelFormat(pf24bit);
  B->SetSize(SlideWidth, SlideHeight);
  TCanvas* C = B->Canvas();
  // A white page with a band of blue at the top.
  B->Fill(clWhite);
  // One row at a time over the top 56 rows: T runs from 0 to 255, taking green from 0x50 to 0x30
  // and blue from 0x90 to 0x60 while red stays 0x20, so the band darkens downward.
  for (int Y = 0; Y < 56; ++Y) {
    const int T = Y * 255 / 55;
    C->Brush()->SetColor(TColor(0x20 | ((0x50 - T * 0x20 / 255) << 8) | ((0x90 - T * 0x30 / 255) << 16)));
    C->FillRect(Rect(0, Y, SlideWidth, Y + 1));
  }
  C->Brush()->SetStyle(bsClear);
  C->Font()->SetName("Arial");
  C->Font()->SetStyle(TFontStyles{fsBold});
  C->Font()->SetHeight(-22);
  C->Font()->SetColor(clWhite);
  C->TextOut(16, 14, S.Title);
  C->Font()->SetHeight(-11);
  C->Font()->SetStyle(TFontStyles{});
  C->TextOut(SlideWidth - 70, 38, "Slide " + IntToStr(Number) + " of 12");

  C->Font()->SetColor(Ink);
  C->Font()->SetHeight(-13);
  // Body lines start at y = 72, 19 pixels apart; four lines end near y = 129, above the sketch at
  // y = 165.
  int Y = 72;
  for (const char* Line : S.Lines) {
    C->TextOut(16, Y, Line);
    Y += 19;
  }
  DrawWindow(C, 212, 165, S.Mark);
  // Box leaves the brush solid, so it is cleared again before the footer text.
  C->Brush()->SetStyle(bsClear);
  C->Font()->SetHeight(-11);
  C->Font()->SetColor(TColor(0x808080));
  C->TextOut(16, SlideHeight - 22, "Pixmira quick tour");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tourslides <folder>\n");
    return 2;
  }
  // Text needs the font machinery; no window is ever shown.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Initialised before any bitmap is made, because drawing text needs the application's fonts.
  Application->Initialize();
  const std::string Folder = IncludeTrailingPathDelimiter(argv[1]);
  try {
    // A failure here is thrown so that it gets the same message and exit code 1 as a drawing or
    // saving error.
    if (!ForceDirectories(ExcludeTrailingPathDelimiter(Folder))) throw EInOutError("Cannot create " + Folder);
    int N = 0;
    for (const TSlide& S : Slides()) {
      ++N;
      TBitmap B;
      DrawSlide(&B, N, S);
      // N below 10 gets a leading zero, which gives slide01.bmp to slide09.bmp, then slide10.bmp
      // to slide12.bmp, so the names sort in slide order.
      B.SaveToFile(Folder + (N < 10 ? "slide0" : "slide") + IntToStr(N) + ".bmp");
    }
  } catch (const std::exception& E) {
    std::fprintf(stderr, "tourslides: %s\n", E.what());
    return 1;
  }
  return 0;
}

// TCanvas: raster operation codes, monochrome conversions, pattern brushes,
// shapes, pen modes, text placement and DrawText.
#include <gtest/gtest.h>

#include <QImage>
#include <functional>

#include "platform/graphics/Graphics.h"
#include "platform/graphics/GraphicsQt.h"

namespace {

// Leaves the brush colour set to C, so callers that need another brush colour set it again after
// calling Fill.
void Fill(TBitmap& B, TColor C) {
  B.Canvas()->Brush()->SetColor(C);
  B.Canvas()->FillRect(Rect(0, 0, B.Width(), B.Height()));
}

// The bounding box of the pixels that are not Background.
TRect InkBounds(TBitmap& B, TColor Background) {
  // Starts inverted, with Left and Top past the far edge and Right and Bottom at -1. If no pixel
  // differs, the result stays {Width, Height, -1, -1}, which the tests use to mean "nothing
  // drawn".
  TRect R{B.Width(), B.Height(), -1, -1};
  for (int Y = 0; Y < B.Height(); ++Y)
    for (int X = 0; X < B.Width(); ++X)
      if (B.Canvas()->Pixels(X, Y) != Background) {
        R.Left = std::min(R.Left, X);
        R.Top = std::min(R.Top, Y);
        // Right and Bottom are exclusive. One ink pixel at (3,4) gives {3, 4, 4, 5}.
        R.Right = std::max(R.Right, X + 1);
        R.Bottom = std::max(R.Bottom, Y + 1);
      }
  return R;
}

}  // namespace

// Every code the program uses, checked against its truth table: pixel x of
// an 8-pixel strip has D = bit 0 of x, S = bit 1, P = bit 2 (white = 1), so
// the result at x is white exactly when bit x of the code is set.
TEST(GraphicsCanvas, RasterOperationsFollowTheirTruthTables) {
  // The two literal codes have no named constant and go through the same truth-table check as the
  // named ones.
  const LongWord Codes[] = {BLACKNESS, NOTSRCERASE, NOTSRCCOPY, SRCERASE, DSTINVERT, PATINVERT,
                            SRCINVERT, SRCAND,      MERGEPAINT, MERGECOPY, SRCCOPY,  SRCPAINT,
                            PATCOPY,   PATPAINT,    WHITENESS,  0x00B8074A, 0x00E20746};
  TBitmap Src, Pat;
  Src.SetSize(8, 1);
  Pat.SetSize(8, 1);
  for (int X = 0; X < 8; ++X) {
    // Source is white where bit 1 of x is set and the pattern where bit 2 is set. With the
    // destination on bit 0, x=6 gives D=0, S=1, P=1.
    Src.Canvas()->SetPixels(X, 0, (X & 2) ? clWhite : clBlack);
    Pat.Canvas()->SetPixels(X, 0, (X & 4) ? clWhite : clBlack);
  }
  for (LongWord Code : Codes) {
    SCOPED_TRACE(Code);
    TBitmap Dst;
    Dst.SetSize(8, 1);
    for (int X = 0; X < 8; ++X) Dst.Canvas()->SetPixels(X, 0, (X & 1) ? clWhite : clBlack);
    Dst.Canvas()->Brush()->SetBitmap(&Pat);
    // Shifting the table byte right by 2 lines the S=1 entries up with the S=0 entries. If the
    // masked bits match, the result never depends on the source, so PatBlt is enough. PATCOPY
    // gives 0x30 on both sides and uses PatBlt. SRCCOPY compares 0x33 with 0x00 and uses BitBlt.
    if ((((Code >> 16) >> 2) & 0x33) != (((Code >> 16)) & 0x33))
      ASSERT_TRUE(BitBlt(Dst.Canvas(), 0, 0, 8, 1, Src.Canvas(), 0, 0, Code));
    else
      ASSERT_TRUE(PatBlt(Dst.Canvas(), 0, 0, 8, 1, Code));
    // For example, SRCAND has table byte 0x88, so only x=3 and x=7 (D=1, S=1) end up white.
    for (int X = 0; X < 8; ++X)
      EXPECT_EQ(Dst.Canvas()->Pixels(X, 0), ((Code >> 16) >> X) & 1 ? clWhite : clBlack) << "x=" << X;
  }
}

TEST(GraphicsCanvas, RasterOperationsCombineColoursBitwise) {
  // Each colour mixes differing bits in every channel, so each bitwise combination gives a
  // distinct value.
  const TColor D = 0x3C5AA5, S = 0x0F0FF0, P = 0x6699CC;
  struct TCase {
    LongWord Rop;
    TColor Expected;
  } Cases[] = {
      {SRCCOPY, S},           {SRCAND, S & D},        {SRCPAINT, S | D},
      {SRCINVERT, S ^ D},     {PATINVERT, P ^ D},     {DSTINVERT, ~D & 0xFFFFFF},
      {NOTSRCCOPY, ~S & 0xFFFFFF}, {SRCERASE, S & ~D & 0xFFFFFF}, {MERGEPAINT, (~S | D) & 0xFFFFFF},
      {PATCOPY, P},           {0x00B8074A, ((P & ~S) | (S & D)) & 0xFFFFFF},
  };
  TBitmap Src;
  Src.SetSize(2, 2);
  Fill(Src, S);
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Rop);
    TBitmap Dst;
    Dst.SetSize(2, 2);
    Fill(Dst, D);
    // The brush colour is the pattern P for the PAT codes. It is set after Fill, which had left
    // the brush at D.
    Dst.Canvas()->Brush()->SetColor(P);
    BitBlt(Dst.Canvas(), 0, 0, 2, 2, Src.Canvas(), 0, 0, C.Rop);
    for (int Y = 0; Y < 2; ++Y)
      for (int X = 0; X < 2; ++X) EXPECT_EQ(Dst.Canvas()->Pixels(X, Y), C.Expected);
  }
}

TEST(GraphicsCanvas, MonochromeConversionsUseTextAndBackgroundColours) {
  // A monochrome source paints its 0 bits in the text colour, 1 bits in the background colour.
  TBitmap Mono;
  Mono.SetMonochrome(true);
  Mono.SetSize(2, 1);
  Mono.Canvas()->SetPixels(0, 0, clBlack);
  Mono.Canvas()->SetPixels(1, 0, clWhite);
  TBitmap Dst;
  Dst.SetSize(2, 1);
  // When the source is monochrome, the destination's text and background colours decide the output
  // colours.
  Dst.Canvas()->SetTextColor(clRed);
  Dst.Canvas()->SetBkColor(clBlue);
  BitBlt(Dst.Canvas(), 0, 0, 2, 1, Mono.Canvas(), 0, 0, SRCCOPY);
  EXPECT_EQ(Dst.Canvas()->Pixels(0, 0), clRed);
  EXPECT_EQ(Dst.Canvas()->Pixels(1, 0), clBlue);

  // Colour to monochrome: the source's background colour becomes white.
  TBitmap Src;
  Src.SetSize(3, 1);
  Src.Canvas()->SetPixels(0, 0, clOlive);
  Src.Canvas()->SetPixels(1, 0, clWhite);
  Src.Canvas()->SetPixels(2, 0, clBlack);
  // Converting colour to monochrome matches the source's background colour exactly rather than by
  // brightness. Olive becomes white, while both white and black become black.
  Src.Canvas()->SetBkColor(clOlive);
  TBitmap Mask;
  Mask.SetMonochrome(true);
  Mask.SetSize(3, 1);
  BitBlt(Mask.Canvas(), 0, 0, 3, 1, Src.Canvas(), 0, 0, SRCCOPY);
  EXPECT_EQ(Mask.Canvas()->Pixels(0, 0), clWhite);
  EXPECT_EQ(Mask.Canvas()->Pixels(1, 0), clBlack);
  EXPECT_EQ(Mask.Canvas()->Pixels(2, 0), clBlack);
}

TEST(GraphicsCanvas, HalftonePatternBrushWithPatInvertErasesItself) {
  TBitmap Pattern;
  Pattern.SetMonochrome(true);
  Pattern.SetSize(8, 8);
  for (int Y = 0; Y < 8; ++Y)
    for (int X = 0; X < 8; ++X) Pattern.Canvas()->SetPixels(X, Y, ((X + Y) & 1) ? clWhite : clBlack);
  TBitmap B;
  B.SetSize(10, 10);
  Fill(B, clSilver);
  B.Canvas()->Brush()->SetBitmap(&Pattern);
  PatBlt(B.Canvas(), 1, 1, 8, 8, PATINVERT);
  // 0 bits (text colour black) leave the pixel, 1 bits (white) invert it.
  EXPECT_EQ(B.Canvas()->Pixels(1, 1), clSilver);
  // XOR with white inverts the pixel: silver 0xC0 per channel becomes 0xFF - 0xC0 = 0x3F.
  EXPECT_EQ(B.Canvas()->Pixels(2, 1), TColor(0x3F3F3F));
  EXPECT_EQ(B.Canvas()->Pixels(0, 0), clSilver);
  // A second PATINVERT with the same pattern restores every pixel, so InkBounds reports the empty
  // sentinel.
  PatBlt(B.Canvas(), 1, 1, 8, 8, PATINVERT);
  EXPECT_EQ(InkBounds(B, clSilver), (TRect{10, 10, -1, -1}));
}

TEST(GraphicsCanvas, StretchAndClipping) {
  TBitmap Src;
  Src.SetSize(2, 1);
  Src.Canvas()->SetPixels(0, 0, clRed);
  Src.Canvas()->SetPixels(1, 0, clBlue);
  TBitmap Dst;
  Dst.SetSize(4, 2);
  Fill(Dst, clWhite);
  // The 2x1 source is doubled in both directions. Each source pixel covers a 2x2 block: red at x
  // 0..1, blue at x 2..3.
  StretchBlt(Dst.Canvas(), 0, 0, 4, 2, Src.Canvas(), 0, 0, 2, 1, SRCCOPY);
  EXPECT_EQ(Dst.Canvas()->Pixels(1, 1), clRed);
  EXPECT_EQ(Dst.Canvas()->Pixels(2, 0), clBlue);
  // CopyRect honours the copy mode and the clip rectangle.
  Fill(Dst, clWhite);
  // The clip admits only x 0..1. After ResetClip, (2,0) is still white, which shows the clip held
  // during the copy and not only while reading.
  Dst.Canvas()->SetClipRect(Rect(0, 0, 2, 2));
  Dst.Canvas()->SetCopyMode(cmSrcCopy);
  Dst.Canvas()->CopyRect(Rect(0, 0, 4, 2), Src.Canvas(), Rect(0, 0, 2, 1));
  EXPECT_EQ(Dst.Canvas()->Pixels(1, 0), clRed);
  Dst.Canvas()->ResetClip();
  EXPECT_EQ(Dst.Canvas()->Pixels(2, 0), clWhite);
  // Blitting out of range of the source leaves the destination.
  BitBlt(Dst.Canvas(), 0, 0, 4, 2, Src.Canvas(), 5, 5, SRCCOPY);
  EXPECT_EQ(Dst.Canvas()->Pixels(0, 0), clRed);
}

TEST(GraphicsCanvas, ShapesCoverLeftTopInclusiveRightBottomExclusive) {
  TBitmap B;
  B.SetSize(10, 10);
  Fill(B, clWhite);
  B.Canvas()->Pen()->SetColor(clBlack);
  B.Canvas()->Brush()->SetColor(clRed);
  // The pen outline covers x 2..5 and y 2..4, so (5,4) is the last corner pixel. The interior
  // takes the brush.
  B.Canvas()->Rectangle(2, 2, 6, 5);
  EXPECT_EQ(InkBounds(B, clWhite), (TRect{2, 2, 6, 5}));
  EXPECT_EQ(B.Canvas()->Pixels(2, 2), clBlack);
  EXPECT_EQ(B.Canvas()->Pixels(5, 4), clBlack);
  EXPECT_EQ(B.Canvas()->Pixels(3, 3), clRed);

  Fill(B, clWhite);
  B.Canvas()->Brush()->SetColor(clBlue);
  // FrameRect draws in the brush colour (blue), not the pen, and leaves the interior alone.
  B.Canvas()->FrameRect(Rect(1, 1, 4, 4));
  EXPECT_EQ(InkBounds(B, clWhite), (TRect{1, 1, 4, 4}));
  EXPECT_EQ(B.Canvas()->Pixels(2, 2), clWhite);

  // LineTo leaves out its end point.
  Fill(B, clWhite);
  B.Canvas()->MoveTo(1, 1);
  // Pixels x 1..4 are drawn and Right is 5. The pen position still moves to the end point.
  B.Canvas()->LineTo(5, 1);
  EXPECT_EQ(InkBounds(B, clWhite), (TRect{1, 1, 5, 2}));
  EXPECT_EQ(B.Canvas()->PenPos(), Point(5, 1));

  // Ellipse and polygon stay in their box.
  Fill(B, clWhite);
  B.Canvas()->Brush()->SetColor(clBlack);
  // Only containment in the box is checked, not the exact outline.
  B.Canvas()->Ellipse(2, 2, 8, 7);
  TRect E = InkBounds(B, clWhite);
  EXPECT_GE(E.Left, 2);
  EXPECT_GE(E.Top, 2);
  EXPECT_LE(E.Right, 8);
  EXPECT_LE(E.Bottom, 7);
}

TEST(GraphicsCanvas, XorPenAndFocusRectangleUndoThemselves) {
  TBitmap B;
  B.SetSize(12, 12);
  Fill(B, clSilver);
  // With pmXor, white inverts silver to 0x3F3F3F. Drawing the same line a second time restores it.
  B.Canvas()->Pen()->SetMode(pmXor);
  B.Canvas()->Pen()->SetColor(clWhite);
  B.Canvas()->MoveTo(0, 5);
  B.Canvas()->LineTo(11, 5);
  EXPECT_EQ(B.Canvas()->Pixels(3, 5), TColor(0x3F3F3F));
  B.Canvas()->MoveTo(0, 5);
  B.Canvas()->LineTo(11, 5);
  // Fill left the brush silver, so the Rectangle fills cannot show on the silver background. pmNot
  // inverts the outline without using the pen colour, and a second identical call undoes the
  // first.
  B.Canvas()->Pen()->SetMode(pmNot);
  B.Canvas()->Rectangle(1, 1, 4, 4);
  B.Canvas()->Rectangle(1, 1, 4, 4);
  // The focus rectangle is dotted: (2,2) is inverted and (3,2) is skipped. Drawing it again erases
  // it.
  B.Canvas()->DrawFocusRect(Rect(2, 2, 10, 10));
  EXPECT_EQ(B.Canvas()->Pixels(2, 2), TColor(0x3F3F3F));
  EXPECT_EQ(B.Canvas()->Pixels(3, 2), clSilver);  // dotted
  B.Canvas()->DrawFocusRect(Rect(2, 2, 10, 10));
  // The empty sentinel means every pixel is silver again after all the paired calls.
  EXPECT_EQ(InkBounds(B, clSilver), (TRect{12, 12, -1, -1}));
}

TEST(GraphicsCanvas, TextOutAnchorsTheCellTopLeft) {
  TBitmap B;
  B.SetSize(120, 60);
  Fill(B, clWhite);
  TCanvas* C = B.Canvas();
  C->Font()->SetName("Arial");
  C->Font()->SetSize(12);
  C->Font()->SetColor(clBlack);
  // With a clear brush, only glyph pixels differ from the white background.
  C->Brush()->SetStyle(bsClear);
  C->TextOut(10, 20, "Hg");
  TRect Ink = InkBounds(B, clWhite);
  // The ink must stay inside the measured cell. Right is allowed one extra pixel of overhang.
  TSize Cell = C->TextExtent("Hg");
  EXPECT_GT(Cell.cx, 0);
  EXPECT_GE(Ink.Top, 20);
  EXPECT_LE(Ink.Bottom, 20 + Cell.cy);
  EXPECT_GE(Ink.Left, 10);
  EXPECT_LE(Ink.Right, 10 + Cell.cx + 1);
  // TextOut moves the pen by the cell width and keeps the y coordinate.
  EXPECT_EQ(C->PenPos(), Point(10 + Cell.cx, 20));
  // The "H" reaches up near the top of the cell.
  EXPECT_LT(Ink.Top, 20 + Cell.cy / 2);
  // Text is drawn without antialiasing: only the two colours.
  for (int Y = 0; Y < 60; ++Y)
    for (int X = 0; X < 120; ++X) {
      // Any blended edge pixel would fail this check.
      TColor P = C->Pixels(X, Y);
      ASSERT_TRUE(P == clWhite || P == clBlack) << X << "," << Y;
    }
  // An opaque brush fills exactly the text cell.
  Fill(B, clWhite);
  C->Brush()->SetColor(clYellow);
  // With the font in the brush colour, the glyphs merge with the filled background. The ink bounds
  // are then just the cell.
  C->Font()->SetColor(clYellow);
  C->TextOut(10, 20, "Hg");
  EXPECT_EQ(InkBounds(B, clWhite), (TRect{10, 20, 10 + Cell.cx, 20 + Cell.cy}));
  EXPECT_EQ(C->TextWidth("Hg"), Cell.cx);
  EXPECT_EQ(C->TextHeight("Hg"), Cell.cy);
}

TEST(GraphicsCanvas, RotatedTextTurnsAboutTheCellTopLeft) {
  TBitmap B;
  B.SetSize(100, 120);
  Fill(B, clWhite);
  TCanvas* C = B.Canvas();
  C->Font()->SetName("Arial");
  C->Font()->SetSize(12);
  C->Font()->SetColor(clBlack);
  C->Brush()->SetStyle(bsClear);
  TSize Cell = C->TextExtent("Hello");
  // Orientation is in tenths of a degree, so 900 is 90°. The cell was measured before rotating.
  C->Font()->SetOrientation(900);  // bottom to top
  C->TextOut(20, 100, "Hello");
  TRect Ink = InkBounds(B, clWhite);
  EXPECT_GE(Ink.Left, 20);
  EXPECT_LE(Ink.Right, 20 + Cell.cy + 1);
  EXPECT_LE(Ink.Bottom, 101);
  // Rotated text rises from y=100 and spans about the cell height in x and the cell width in y, so
  // the ink is taller than it is wide.
  EXPECT_GE(Ink.Top, 100 - Cell.cx - 1);
  EXPECT_GT(Ink.Height(), Ink.Width());
}

TEST(GraphicsCanvas, TextRectClipsToItsRectangle) {
  TBitmap B;
  B.SetSize(100, 40);
  Fill(B, clWhite);
  TCanvas* C = B.Canvas();
  C->Font()->SetSize(14);
  C->Font()->SetColor(clBlack);
  C->Brush()->SetColor(clYellow);
  // The text starts at (12,5), and "WWWWWWWW" is longer than the 20-pixel-wide rectangle. No ink
  // may fall outside (10,5)-(30,25).
  C->TextRect(Rect(10, 5, 30, 25), 12, 5, "WWWWWWWW");
  EXPECT_EQ(InkBounds(B, clWhite), Rect(10, 5, 30, 25));
}

TEST(GraphicsCanvas, DrawTextAlignmentPrefixesAndWordBreak) {
  TBitmap B;
  B.SetSize(200, 60);
  TCanvas* C = B.Canvas();
  C->Font()->SetName("Arial");
  C->Font()->SetSize(10);
  C->Font()->SetColor(clBlack);
  // W and H are the cell of "File". The cases below reuse them for "&File", whose "&" takes no
  // width.
  int W = C->TextWidth("File"), H = C->TextHeight("File");

  // "&" marks a mnemonic unless DT_NOPREFIX; "&&" is one "&".
  TRect R = Rect(0, 0, 200, 60);
  // DT_CALCRECT only resizes R to the measured text and does not check what gets drawn.
  DrawText(C, "&File", R, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_EQ(R.Width(), W);
  R = Rect(0, 0, 200, 60);
  DrawText(C, "&File", R, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  EXPECT_EQ(R.Width(), C->TextWidth("&File"));
  R = Rect(0, 0, 200, 60);
  // "&&" is measured as one "&", so the width matches "A&B".
  DrawText(C, "A&&B", R, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_EQ(R.Width(), C->TextWidth("A&B"));

  struct TCase {
    unsigned Flags;
    int Left, Top;  // expected cell origin
  } Cases[] = {
      {DT_LEFT | DT_SINGLELINE, 0, 0},
      {DT_CENTER | DT_SINGLELINE, (200 - W) / 2, 0},
      {DT_RIGHT | DT_SINGLELINE, 200 - W, 0},
      {DT_CENTER | DT_VCENTER | DT_SINGLELINE, (200 - W) / 2, (60 - H) / 2},
      {DT_RIGHT | DT_BOTTOM | DT_SINGLELINE, 200 - W, 60 - H},
  };
  for (const TCase& K : Cases) {
    SCOPED_TRACE(K.Flags);
    Fill(B, clWhite);
    C->Brush()->SetColor(clAqua);  // opaque: the cell shows
    C->Font()->SetColor(clAqua);
    TRect Box = Rect(0, 0, 200, 60);
    // DrawText returns the height of the text drawn, here one line.
    EXPECT_EQ(DrawText(C, "File", Box, K.Flags), H);
    EXPECT_EQ(InkBounds(B, clWhite), (TRect{K.Left, K.Top, K.Left + W, K.Top + H}));
  }

  // Word break: two lines in a box narrower than the text.
  TRect Narrow = Rect(0, 0, C->TextWidth("alpha beta") - 1, 100);
  int Height = DrawText(C, "alpha beta", Narrow, DT_CALCRECT | DT_WORDBREAK);
  EXPECT_EQ(Height, 2 * C->TextHeight("alpha"));
  EXPECT_EQ(Narrow.Width(), std::max(C->TextWidth("alpha"), C->TextWidth("beta")));
  // Line breaks without DT_SINGLELINE.
  TRect Two = Rect(0, 0, 200, 100);
  // Without DT_SINGLELINE, "\n" starts a second line even though DT_WORDBREAK is not set.
  EXPECT_EQ(DrawText(C, "a\nb", Two, DT_CALCRECT), 2 * H);
}

// DT_END_ELLIPSIS: a line wider than its rectangle is cut at its end, its
// start kept where it would be; a line that fits is drawn whole.
TEST(GraphicsCanvas, DrawTextEndEllipsis) {
  TBitmap B;
  B.SetSize(300, 40);
  TCanvas* C = B.Canvas();
  C->Font()->SetName("Arial");
  C->Font()->SetSize(10);
  C->Brush()->SetStyle(bsClear);
  C->Font()->SetColor(clBlack);
  // DT_NOPREFIX is passed below, so any "&" would be drawn rather than taken as a mnemonic.
  const std::string Long = "Error Loading File - The file holds no picture: /a/very/deep/folder/x.emf";
  const int H = C->TextHeight(Long);
  for (unsigned Align : {DT_LEFT, DT_CENTER, DT_RIGHT}) {
    SCOPED_TRACE(Align);
    Fill(B, clWhite);
    // The box is 120 pixels wide, from x=20 to x=140. The line is wider than that, so for every
    // alignment it starts at the left edge.
    TRect Box = Rect(20, 0, 140, 40);
    DrawText(C, Long, Box, Align | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    const TRect Ink = InkBounds(B, clWhite);
    // The first letter at the left edge (within what the "..." leaves
    // over), the cut inside.
    EXPECT_GE(Ink.Left, 20);
    EXPECT_LE(Ink.Left, 26);
    EXPECT_LE(Ink.Right, 140);
    // Ink reaching past x=110 shows the cut line, with its ellipsis, fills most of the box.
    EXPECT_GT(Ink.Right, 110);
    TRect Calc = Rect(20, 0, 140, 40);
    // CALCRECT with the ellipsis keeps the width within the box and the height at one line.
    DrawText(C, Long, Calc, Align | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX | DT_CALCRECT);
    EXPECT_LE(Calc.Width(), 120);
    EXPECT_EQ(Calc.Height(), H);
  }
  // It fits: as without the flag.
  TRect Wide = Rect(0, 0, 300, 40);
  // Text that fits measures the same as it would without DT_END_ELLIPSIS.
  DrawText(C, "Short", Wide, DT_SINGLELINE | DT_END_ELLIPSIS | DT_CALCRECT);
  EXPECT_EQ(Wide.Width(), C->TextWidth("Short"));
}

TEST(GraphicsCanvas, FontSizeAndHeight) {
  TFont F;
  EXPECT_EQ(F.Name(), "MS Sans Serif");
  EXPECT_EQ(F.Size(), 8);
  F.SetSize(12);
  // Height is negative and given in pixels. 12 pt at 96 pixels per inch is 12 * 96 / 72 = 16.
  EXPECT_EQ(F.Height(), -16);
  int Changes = 0;
  F.OnChange = [&](TObject*) { ++Changes; };
  F.SetStyle({fsBold, fsItalic});
  // Setting the same style again does not fire OnChange, so the count stays at 1.
  F.SetStyle({fsBold, fsItalic});
  EXPECT_EQ(Changes, 1);
  EXPECT_TRUE(F.Style().Contains(fsBold));
  EXPECT_FALSE(F.Style().Contains(fsUnderline));
  // Assigning to a font of another resolution keeps the point size.
  TFont P;
  P.SetPixelsPerInch(600);
  // Assign carries over the point size, and Height is recomputed at P's resolution: 12 * 600 / 72
  // = 100.
  P.Assign(&F);
  EXPECT_EQ(P.Size(), 12);
  EXPECT_EQ(P.Height(), -100);
}

TEST(GraphicsCanvas, SystemColoursResolveToTheClassicScheme) {
  EXPECT_EQ(ColorToRGB(clBtnFace), clSilver);
  EXPECT_EQ(ColorToRGB(clBtnShadow), clGray);
  EXPECT_EQ(ColorToRGB(clBtnHighlight), clWhite);
  EXPECT_EQ(ColorToRGB(clWindowText), clBlack);
  EXPECT_EQ(ColorToRGB(clHighlight), clNavy);
  EXPECT_EQ(ColorToRGB(clRed), clRed);
  TBitmap B;
  B.SetSize(1, 1);
  // Storing a system colour in a pixel stores the resolved RGB, so reading it back gives clGray.
  B.Canvas()->SetPixels(0, 0, clBtnShadow);
  EXPECT_EQ(B.Canvas()->Pixels(0, 0), clGray);
}

TEST(GraphicsCanvas, EdgesAndFrames) {
  TBitmap B;
  B.SetSize(6, 6);
  Fill(B, clWhite);
  TRect R = Rect(0, 0, 6, 6);
  // EDGE_SUNKEN draws two pixel rings. BF_ADJUST shrinks R by 2 on each side: (0,0,6,6) becomes
  // (2,2,4,4).
  DrawEdge(B.Canvas(), R, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  EXPECT_EQ(R, Rect(2, 2, 4, 4));
  EXPECT_EQ(B.Canvas()->Pixels(0, 0), clGray);   // outer top-left: shadow
  EXPECT_EQ(B.Canvas()->Pixels(5, 5), clWhite);  // outer bottom-right: highlight
  EXPECT_EQ(B.Canvas()->Pixels(1, 1), clBlack);  // inner top-left: dark shadow
  TRect F = Rect(0, 0, 6, 6);
  // Frame3D paints the top and left sides in the first colour and the bottom and right sides in
  // the second. With width 1, F shrinks by 1 on each side.
  Frame3D(B.Canvas(), F, clRed, clBlue, 1);
  EXPECT_EQ(F, Rect(1, 1, 5, 5));
  EXPECT_EQ(B.Canvas()->Pixels(0, 3), clRed);
  EXPECT_EQ(B.Canvas()->Pixels(5, 3), clBlue);
}

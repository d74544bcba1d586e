// Colours, fonts, pens, brushes, the canvas and the graphic classes (bitmap,
// icon, metafile, picture), with the raster operations of the window system
// done in our own pixel code.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Classes.h"

class QByteArray;
class QImage;
class QPainter;

// ---------------------------------------------------------------------------
// Colours

// 0x00BBGGRR; 0x80000000 | index names a system colour; clNone/clDefault are
// special values.
using TColor = std::int32_t;
using HPALETTE = std::uintptr_t;  // palettes are not used on a 24-bit display

inline constexpr TColor clSystemColor = TColor(0x80000000u);

inline constexpr TColor clScrollBar = TColor(0x80000000u);
inline constexpr TColor clBackground = TColor(0x80000001u);
inline constexpr TColor clActiveCaption = TColor(0x80000002u);
inline constexpr TColor clInactiveCaption = TColor(0x80000003u);
inline constexpr TColor clMenu = TColor(0x80000004u);
inline constexpr TColor clWindow = TColor(0x80000005u);
inline constexpr TColor clWindowFrame = TColor(0x80000006u);
inline constexpr TColor clMenuText = TColor(0x80000007u);
inline constexpr TColor clWindowText = TColor(0x80000008u);
inline constexpr TColor clCaptionText = TColor(0x80000009u);
inline constexpr TColor clActiveBorder = TColor(0x8000000Au);
inline constexpr TColor clInactiveBorder = TColor(0x8000000Bu);
inline constexpr TColor clAppWorkSpace = TColor(0x8000000Cu);
inline constexpr TColor clHighlight = TColor(0x8000000Du);
inline constexpr TColor clHighlightText = TColor(0x8000000Eu);
inline constexpr TColor clBtnFace = TColor(0x8000000Fu);
inline constexpr TColor clBtnShadow = TColor(0x80000010u);
inline constexpr TColor clGrayText = TColor(0x80000011u);
inline constexpr TColor clBtnText = TColor(0x80000012u);
inline constexpr TColor clInactiveCaptionText = TColor(0x80000013u);
inline constexpr TColor clBtnHighlight = TColor(0x80000014u);
inline constexpr TColor cl3DDkShadow = TColor(0x80000015u);
inline constexpr TColor cl3DLight = TColor(0x80000016u);
inline constexpr TColor clInfoText = TColor(0x80000017u);
inline constexpr TColor clInfoBk = TColor(0x80000018u);

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clOlive = 0x008080;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clPurple = 0x800080;
inline constexpr TColor clTeal = 0x808000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clFuchsia = 0xFF00FF;
inline constexpr TColor clAqua = 0xFFFF00;
inline constexpr TColor clLtGray = 0xC0C0C0;
inline constexpr TColor clDkGray = 0x808080;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clDefault = 0x20000000;

// The RGB value of a colour; system colours come from the fixed classic
// system colour table (so drawings look the same on every desktop).
TColor ColorToRGB(TColor Color);
inline constexpr TColor RGB(int R, int G, int B) {
  return TColor((R & 0xFF) | ((G & 0xFF) << 8) | ((B & 0xFF) << 16));
}
inline constexpr Byte GetRValue(TColor C) { return Byte(C & 0xFF); }
inline constexpr Byte GetGValue(TColor C) { return Byte((C >> 8) & 0xFF); }
inline constexpr Byte GetBValue(TColor C) { return Byte((C >> 16) & 0xFF); }
// Replaces entries of the system colour table (index 0..24); tests and the
// gui layer use it to follow a theme. Returns the previous value.
TColor SetSystemColor(int Index, TColor RGBValue);

// ---------------------------------------------------------------------------
// Fonts, pens, brushes

class TGraphicsObject : public TPersistent {
 public:
  TNotifyEvent OnChange;

 protected:
  virtual void Changed();
};

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };

// A set of font styles.
class TFontStyles {
 public:
  constexpr TFontStyles() = default;
  constexpr TFontStyles(std::initializer_list<TFontStyle> Styles) {
    for (TFontStyle S : Styles) FBits |= 1u << S;
  }
  constexpr bool Contains(TFontStyle S) const { return (FBits >> S) & 1u; }
  constexpr bool Empty() const { return FBits == 0; }
  constexpr TFontStyles& Include(TFontStyle S) { FBits |= 1u << S; return *this; }
  constexpr TFontStyles& Exclude(TFontStyle S) { FBits &= ~(1u << S); return *this; }
  constexpr friend TFontStyles operator+(TFontStyles A, TFontStyles B) { A.FBits |= B.FBits; return A; }
  constexpr friend TFontStyles operator-(TFontStyles A, TFontStyles B) { A.FBits &= ~B.FBits; return A; }
  constexpr friend TFontStyles operator*(TFontStyles A, TFontStyles B) { A.FBits &= B.FBits; return A; }
  constexpr friend bool operator==(TFontStyles A, TFontStyles B) = default;
  constexpr unsigned Bits() const { return FBits; }

 private:
  unsigned FBits = 0;
};

enum TFontPitch { fpDefault, fpVariable, fpFixed };

class TFont : public TGraphicsObject {
 public:
  TFont();
  void Assign(TPersistent* Source) override;

  const std::string& Name() const { return FName; }
  void SetName(const std::string& Value);
  // Points; derived from Height and PixelsPerInch.
  int Size() const;
  void SetSize(int Value);
  // Negative: the character height in pixels; positive: the cell height.
  int Height() const { return FHeight; }
  void SetHeight(int Value);
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  TFontStyles Style() const { return FStyle; }
  void SetStyle(TFontStyles Value);
  TFontPitch Pitch() const { return FPitch; }
  void SetPitch(TFontPitch Value);
  Byte Charset() const { return FCharset; }
  void SetCharset(Byte Value) { FCharset = Value; }
  // Angle of the text's base line in tenths of a degree, counter-clockwise.
  int Orientation() const { return FOrientation; }
  void SetOrientation(int Value);
  // Resolution Size is converted with (the canvas's device resolution).
  int PixelsPerInch() const { return FPixelsPerInch; }
  void SetPixelsPerInch(int Value) { FPixelsPerInch = Value; }

 private:
  std::string FName = "MS Sans Serif";
  int FHeight = -11;  // 8 pt at 96 pixels per inch
  TColor FColor = clWindowText;
  TFontStyles FStyle;
  TFontPitch FPitch = fpDefault;
  Byte FCharset = 1;
  int FOrientation = 0;
  int FPixelsPerInch = 96;
};

enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
// The binary raster operations of a pen (what a line does to the pixels).
enum TPenMode {
  pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmMergePenNot, pmMaskPenNot,
  pmMergeNotPen, pmMaskNotPen, pmMerge, pmNotMerge, pmMask, pmNotMask, pmXor, pmNotXor
};

class TPen : public TGraphicsObject {
 public:
  void Assign(TPersistent* Source) override;
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  int Width() const { return FWidth; }
  void SetWidth(int Value);
  TPenStyle Style() const { return FStyle; }
  void SetStyle(TPenStyle Value);
  TPenMode Mode() const { return FMode; }
  void SetMode(TPenMode Value);

 private:
  TColor FColor = clBlack;
  int FWidth = 1;
  TPenStyle FStyle = psSolid;
  TPenMode FMode = pmCopy;
};

enum TBrushStyle { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };

class TBitmap;

class TBrush : public TGraphicsObject {
 public:
  void Assign(TPersistent* Source) override;
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  TBrushStyle Style() const { return FStyle; }
  void SetStyle(TBrushStyle Value);
  // A pattern brush: the top-left 8x8 pixels of the bitmap tile the area
  // (a monochrome bitmap paints its 0 bits in the canvas's text colour and
  // its 1 bits in the background colour). Not owned; nullptr for none.
  TBitmap* Bitmap() const { return FBitmap; }
  void SetBitmap(TBitmap* Value);

 private:
  TColor FColor = clWhite;
  TBrushStyle FStyle = bsSolid;
  TBitmap* FBitmap = nullptr;
};

// ---------------------------------------------------------------------------
// Canvas

class TGraphic;

// Copy modes and ternary raster operations (destination D, source S,
// pattern P = the brush).
using TCopyMode = LongWord;
inline constexpr LongWord BLACKNESS = 0x00000042;
inline constexpr LongWord NOTSRCERASE = 0x001100A6;
inline constexpr LongWord NOTSRCCOPY = 0x00330008;
inline constexpr LongWord SRCERASE = 0x00440328;
inline constexpr LongWord DSTINVERT = 0x00550009;
inline constexpr LongWord PATINVERT = 0x005A0049;
inline constexpr LongWord SRCINVERT = 0x00660046;
inline constexpr LongWord SRCAND = 0x008800C6;
inline constexpr LongWord MERGEPAINT = 0x00BB0226;
inline constexpr LongWord MERGECOPY = 0x00C000CA;
inline constexpr LongWord SRCCOPY = 0x00CC0020;
inline constexpr LongWord SRCPAINT = 0x00EE0086;
inline constexpr LongWord PATCOPY = 0x00F00021;
inline constexpr LongWord PATPAINT = 0x00FB0A09;
inline constexpr LongWord WHITENESS = 0x00FF0062;
inline constexpr TCopyMode cmBlackness = BLACKNESS, cmDstInvert = DSTINVERT, cmMergeCopy = MERGECOPY,
                           cmMergePaint = MERGEPAINT, cmNotSrcCopy = NOTSRCCOPY, cmNotSrcErase = NOTSRCERASE,
                           cmPatCopy = PATCOPY, cmPatInvert = PATINVERT, cmPatPaint = PATPAINT,
                           cmSrcAnd = SRCAND, cmSrcCopy = SRCCOPY, cmSrcErase = SRCERASE,
                           cmSrcInvert = SRCINVERT, cmSrcPaint = SRCPAINT, cmWhiteness = WHITENESS;

// Text drawing flags.
inline constexpr unsigned DT_TOP = 0x0000, DT_LEFT = 0x0000, DT_CENTER = 0x0001, DT_RIGHT = 0x0002,
                          DT_VCENTER = 0x0004, DT_BOTTOM = 0x0008, DT_WORDBREAK = 0x0010,
                          DT_SINGLELINE = 0x0020, DT_EXPANDTABS = 0x0040, DT_NOCLIP = 0x0100,
                          DT_CALCRECT = 0x0400, DT_NOPREFIX = 0x0800, DT_END_ELLIPSIS = 0x8000;

// Edges and borders (DrawEdge).
inline constexpr unsigned BDR_RAISEDOUTER = 0x1, BDR_SUNKENOUTER = 0x2, BDR_RAISEDINNER = 0x4,
                          BDR_SUNKENINNER = 0x8, EDGE_RAISED = 0x5, EDGE_SUNKEN = 0xA, EDGE_ETCHED = 0x6,
                          EDGE_BUMP = 0x9;
inline constexpr unsigned BF_LEFT = 0x1, BF_TOP = 0x2, BF_RIGHT = 0x4, BF_BOTTOM = 0x8, BF_RECT = 0xF,
                          BF_MIDDLE = 0x800, BF_SOFT = 0x1000, BF_ADJUST = 0x2000, BF_FLAT = 0x4000,
                          BF_MONO = 0x8000;

// Device capabilities (GetDeviceCaps).
inline constexpr int HORZSIZE = 4, VERTSIZE = 6, HORZRES = 8, VERTRES = 10, BITSPIXEL = 12, PLANES = 14,
                     NUMCOLORS = 24, RASTERCAPS = 38, LOGPIXELSX = 88, LOGPIXELSY = 90, SIZEPALETTE = 104,
                     PHYSICALWIDTH = 110, PHYSICALHEIGHT = 111, PHYSICALOFFSETX = 112, PHYSICALOFFSETY = 113;
inline constexpr int RC_BITBLT = 1, RC_PALETTE = 0x100, RC_DIBTODEV = 0x200, RC_STRETCHBLT = 0x800,
                     RC_STRETCHDIB = 0x2000;

// One canvas model for bitmaps, controls and printers. Shapes and text go
// through QPainter without antialiasing, text anchored at the top-left of its
// cell; raster operations are done on the pixels of the surface.
//
// A descendant supplies the target: GetSurface (an RGB32 image whose pixels
// the raster operations reach; bitmaps and controls) or, for a surface
// without pixel access, AcquirePainter (printers). Changing/Changed bracket
// every drawing call so the owner can sync or repaint.
class TCanvas : public TPersistent {
 public:
  TCanvas();
  ~TCanvas() override;

  TFont* Font() const { return FFont.get(); }
  void SetFont(TFont* Value) { FFont->Assign(Value); }
  TPen* Pen() const { return FPen.get(); }
  void SetPen(TPen* Value) { FPen->Assign(Value); }
  TBrush* Brush() const { return FBrush.get(); }
  void SetBrush(TBrush* Value) { FBrush->Assign(Value); }
  TCopyMode CopyMode() const { return FCopyMode; }
  void SetCopyMode(TCopyMode Value) { FCopyMode = Value; }
  TPoint PenPos() const { return FPenPos; }
  void SetPenPos(const TPoint& Value) { FPenPos = Value; }
  // The colours a monochrome source takes when copied to a colour canvas
  // (0 bits: text colour, 1 bits: background colour), and that decide a
  // colour-to-monochrome copy (the background colour becomes 1).
  TColor TextColor() const { return FTextColor; }
  void SetTextColor(TColor Value) { FTextColor = Value; }
  TColor BkColor() const { return FBkColor; }
  void SetBkColor(TColor Value) { FBkColor = Value; }
  bool HandleAllocated() { return true; }

  void MoveTo(int X, int Y);
  void LineTo(int X, int Y);
  void Polyline(const std::vector<TPoint>& Points);
  void Polygon(const std::vector<TPoint>& Points);
  void Rectangle(int X1, int Y1, int X2, int Y2);
  void Rectangle(const TRect& R) { Rectangle(R.Left, R.Top, R.Right, R.Bottom); }
  void RoundRect(int X1, int Y1, int X2, int Y2, int X3, int Y3);
  void Ellipse(int X1, int Y1, int X2, int Y2);
  void Ellipse(const TRect& R) { Ellipse(R.Left, R.Top, R.Right, R.Bottom); }
  void FillRect(const TRect& R);
  void FrameRect(const TRect& R);
  // Inverts the dotted focus frame (drawing it twice erases it).
  void DrawFocusRect(const TRect& R);
  void InvertRect(const TRect& R);

  void TextOut(int X, int Y, const std::string& Text);
  void TextRect(const TRect& R, int X, int Y, const std::string& Text);
  TSize TextExtent(const std::string& Text);
  int TextWidth(const std::string& Text) { return TextExtent(Text).cx; }
  int TextHeight(const std::string& Text) { return TextExtent(Text).cy; }

  void Draw(int X, int Y, TGraphic* Graphic);
  void StretchDraw(const TRect& R, TGraphic* Graphic);
  // Copies Source's rectangle Src into Dest with CopyMode, stretching.
  void CopyRect(const TRect& Dest, TCanvas* Canvas, const TRect& Source);
  TColor Pixels(int X, int Y);
  void SetPixels(int X, int Y, TColor Value);

  // The clip rectangle in canvas coordinates (the whole surface when none).
  TRect ClipRect();
  // Limits drawing to R (in canvas coordinates); an empty rect clips all.
  void SetClipRect(const TRect& R);
  void ResetClip();
  // True while a clip rectangle is set (ClipArea gives it).
  bool Clipping() const { return FClipping; }
  const TRect& ClipArea() const { return FClip; }

  // Surface size in pixels (0x0 when there is no surface).
  TSize SurfaceSize();
  virtual int DeviceCaps(int Index);
  // True for a canvas of a 1-bit bitmap.
  virtual bool IsMonochrome() { return false; }

  // Stretching of blits: COLORONCOLOR (the default) picks the nearest
  // pixel; HALFTONE smooths where the device supports it.
  int StretchMode() const { return FStretchMode; }
  void SetStretchMode(int Value) { FStretchMode = Value; }
  // The class library's way to drop cached drawing objects; nothing is cached here.
  void Refresh() {}

  void Lock() { ++FLockCount; }
  void Unlock() { --FLockCount; }
  bool TryLock();
  int LockCount() const { return FLockCount; }

  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;

  // --- for the platform layer ---
  // The pixels of the surface, or nullptr (printers). Brackets by callers
  // with Changing/Changed when writing.
  virtual QImage* GetSurface() { return nullptr; }
  // Where the surface's first pixel lies in canvas coordinates: a control's
  // surface holds only the part of it that can show (read after GetSurface).
  virtual TPoint SurfaceOrigin() { return TPoint{}; }
  // A painter on the surface set up with clipping, no antialiasing; released
  // by ReleasePainter. The default paints on GetSurface().
  virtual QPainter* AcquirePainter();
  virtual void ReleasePainter(QPainter* Painter);
  virtual void Changing();
  virtual void Changed();

 private:
  std::unique_ptr<TFont> FFont;
  std::unique_ptr<TPen> FPen;
  std::unique_ptr<TBrush> FBrush;
  TCopyMode FCopyMode = SRCCOPY;
  TPoint FPenPos;
  TColor FTextColor = clBlack;
  TColor FBkColor = clWhite;
  bool FClipping = false;
  TRect FClip;
  int FLockCount = 0;
  int FStretchMode = 3;
};

// Window-system style calls on canvases (the handle of the original is the
// canvas here). Every raster operation code is honoured (our pixel code);
// on a printer canvas only the source-copying ones are meaningful.
bool BitBlt(TCanvas* Dest, int X, int Y, int Width, int Height, TCanvas* Source, int XSrc, int YSrc,
            LongWord Rop);
bool StretchBlt(TCanvas* Dest, int X, int Y, int Width, int Height, TCanvas* Source, int XSrc, int YSrc,
                int WidthSrc, int HeightSrc, LongWord Rop);
bool PatBlt(TCanvas* Dest, int X, int Y, int Width, int Height, LongWord Rop);
// Copies the bitmap's rectangle (source rows counted from the top) stretched
// into the destination rectangle.
bool StretchDIBits(TCanvas* Dest, int X, int Y, int Width, int Height, int XSrc, int YSrc, int WidthSrc,
                   int HeightSrc, TBitmap* Source, LongWord Rop);
// Draws Text in R with DT_* flags; returns the text height. With
// DT_CALCRECT, R gets the text's bounds and nothing is drawn.
int DrawText(TCanvas* Canvas, const std::string& Text, TRect& R, unsigned Format);
bool DrawEdge(TCanvas* Canvas, TRect& R, unsigned Edge, unsigned Flags);
// The 3D frame of the class library: top-left in TopColor, bottom-right in
// BottomColor, Width rings; R shrinks by Width.
void Frame3D(TCanvas* Canvas, TRect& R, TColor TopColor, TColor BottomColor, int Width);
int GetDeviceCaps(TCanvas* Canvas, int Index);
inline constexpr int BLACKONWHITE = 1, WHITEONBLACK = 2, COLORONCOLOR = 3, HALFTONE = 4;
// Returns the previous mode.
int SetStretchBltMode(TCanvas* Canvas, int Mode);
// Palettes have no effect on a 24-bit display: selecting returns no
// previous palette, realising maps no entries.
HPALETTE SelectPalette(TCanvas* Canvas, HPALETTE Palette, bool ForceBackground);
unsigned RealizePalette(TCanvas* Canvas);
// Applies a ternary raster operation code to one pixel triple.
LongWord ApplyRop3(Byte Rop, LongWord D, LongWord S, LongWord P);

// ---------------------------------------------------------------------------
// Graphics

// Clipboard formats (the graphic exchange uses packed DIBs).
inline constexpr Word CF_TEXT = 1, CF_BITMAP = 2, CF_METAFILEPICT = 3, CF_DIB = 8, CF_PALETTE = 9,
                      CF_UNICODETEXT = 13, CF_ENHMETAFILE = 14, CF_HDROP = 15;

class TGraphic : public TPersistent {
 public:
  TGraphic() = default;

  // Draws the graphic stretched into Rect.
  virtual void Draw(TCanvas* ACanvas, const TRect& Rect) = 0;
  virtual bool Empty() = 0;
  virtual int Width() = 0;
  virtual int Height() = 0;
  virtual void SetWidth(int Value) = 0;
  virtual void SetHeight(int Value) = 0;
  virtual void LoadFromStream(TStream* Stream) = 0;
  virtual void SaveToStream(TStream* Stream) = 0;
  // Reads the whole file; writes through a safe file stream.
  virtual void LoadFromFile(const std::string& FileName);
  virtual void SaveToFile(const std::string& FileName);
  // Clipboard exchange: Data is a packed DIB for CF_DIB/CF_BITMAP.
  virtual void LoadFromClipboardFormat(Word AFormat, const std::vector<Byte>& Data, HPALETTE APalette);
  virtual void SaveToClipboardFormat(Word& AFormat, std::vector<Byte>& Data, HPALETTE& APalette);

  bool Modified() const { return FModified; }
  void SetModified(bool Value);
  virtual bool Transparent() { return FTransparent; }
  virtual void SetTransparent(bool Value);
  virtual HPALETTE Palette() { return 0; }
  virtual void SetPalette(HPALETTE Value) {}

  TNotifyEvent OnChange;

 protected:
  // Marks the graphic modified and fires OnChange.
  virtual void Changed(TObject* Sender);
  bool FTransparent = false;

 private:
  bool FModified = false;
};

enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };
enum TBitmapHandleType { bmDIB, bmDDB };
enum TTransparentMode { tmAuto, tmFixed };

struct TRGBQuad {
  Byte rgbBlue = 0;
  Byte rgbGreen = 0;
  Byte rgbRed = 0;
  Byte rgbReserved = 0;
  friend bool operator==(const TRGBQuad&, const TRGBQuad&) = default;
};

class TBitmapCanvas;

// Frees the memory the last large picture left behind for the next one of
// about its size (kept so that going through a folder of photos reuses it):
// for a change of view after which no such picture comes next.
void ReleaseSparePixels();

// A picture written row by row, top row first, in the layout the screen
// shows (4 bytes a pixel: blue, green, red, then 255), and then handed whole
// to a bitmap (TBitmap::TakeRows): a decoder writes each pixel once, into the
// memory that is drawn. The bitmap is untouched until it takes the rows, so
// a failed decoding leaves it as it was.
class TBitmapRows {
 public:
  // EOutOfResources when the picture exceeds the picture budget.
  TBitmapRows(int Width, int Height);
  ~TBitmapRows();
  TBitmapRows(const TBitmapRows&) = delete;
  TBitmapRows& operator=(const TBitmapRows&) = delete;
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  // The 4 * Width bytes of row Y (0 = top).
  Byte* Row(int Y);

 private:
  friend class TBitmap;
  int FWidth = 0;
  int FHeight = 0;
  std::unique_ptr<QImage> FImage;
};

// Our own device-independent bitmap: 1, 4, 8, 24 or 32 bits per pixel (15
// and 16 bits are stored as 24), rows bottom-up padded to 4 bytes, with a
// palette below 16 bits. Its Canvas draws on a lazily synced image view.
class TBitmap : public TGraphic {
 public:
  TBitmap();
  ~TBitmap() override;

  void Assign(TPersistent* Source) override;
  void Draw(TCanvas* ACanvas, const TRect& Rect) override;
  bool Empty() override;
  int Width() override { return FWidth; }
  int Height() override { return FHeight; }
  void SetWidth(int Value) override;
  void SetHeight(int Value) override;
  void SetSize(int AWidth, int AHeight);
  void LoadFromStream(TStream* Stream) override;
  void SaveToStream(TStream* Stream) override;
  void LoadFromClipboardFormat(Word AFormat, const std::vector<Byte>& Data, HPALETTE APalette) override;
  void SaveToClipboardFormat(Word& AFormat, std::vector<Byte>& Data, HPALETTE& APalette) override;

  // The packed DIB (40-byte info header, colour table, pixels), and reading
  // one (every header size, as BMP files hold them).
  std::vector<Byte> SaveToDIB();
  void LoadFromDIB(const void* Data, std::size_t Size);

  TCanvas* Canvas();
  TPixelFormat PixelFormat() const { return FPixelFormat; }
  // Converts the pixels to the new format (nearest palette entry below 16 bits).
  void SetPixelFormat(TPixelFormat Value);
  int BitCount() const;
  // Bytes of one stored row (padded to 4).
  int BytesPerLine() const;
  // The first byte of image row Row (0 = top) in the pixel memory.
  void* ScanLine(int Row);
  // The whole pixel memory (bottom row first).
  Byte* Bits();

  // The palette entries (1, 4 and 8 bits); setting keeps the pixels' indexes.
  const std::vector<TRGBQuad>& PaletteEntries();
  void SetPaletteEntries(const std::vector<TRGBQuad>& Entries);
  HPALETTE Palette() override;
  void SetPalette(HPALETTE Value) override {}
  HPALETTE ReleasePalette() { return 0; }

  bool Monochrome() const { return FPixelFormat == pf1bit; }
  // True makes a 1-bit black-and-white bitmap; False makes it 24 bits.
  void SetMonochrome(bool Value);

  void SetTransparent(bool Value) override;
  // tmAuto: the bottom-left pixel's colour; tmFixed: the colour set.
  TColor TransparentColor();
  void SetTransparentColor(TColor Value);
  TTransparentMode TransparentMode() const { return FTransparentMode; }
  void SetTransparentMode(TTransparentMode Value);

  TBitmapHandleType HandleType() const { return FHandleType; }
  void SetHandleType(TBitmapHandleType Value) { FHandleType = Value; }
  // The class library's memory-saving calls: here they let go of the image
  // view (made again when next needed); the pixel memory stays.
  void Dormant();
  void FreeImage() { Dormant(); }
  std::uintptr_t ReleaseHandle() { Dormant(); return 0; }
  // Keeps Width x Height and format, fills with Color.
  void Fill(TColor Color);

  // --- for the platform layer ---
  // An RGB32 view of the pixels (synced on demand).
  QImage& Image();
  // Replaces the pixels by the image (the bitmap keeps its format when it
  // is 1/4/8 bits: each pixel maps to the nearest palette entry).
  void SetImage(const QImage& Image);
  // Called after the pixel memory was written directly.
  void BitsChanged();
  // An RGB32 copy of the rectangle Part (clipped to the picture), made
  // without a view of the whole picture when there is none.
  QImage PartImage(const TRect& Part);
  // Becomes a 24-bit picture of the rows' size showing them; the rows are
  // taken over without a copy (Rows is empty afterwards). The 24-bit pixel
  // memory is made from them when first asked for.
  void TakeRows(TBitmapRows& Rows);
  // Becomes a 24-bit copy of Source reduced to Width x Height (each at most
  // Source's) by area averaging, read from Source's own pixels one row at a
  // time: a large picture shown small is never converted whole for it.
  void AssignReduced(TBitmap* Source, int Width, int Height);
  // Reads only Part of a packed DIB (rows counted from the top; within the
  // picture), sampled down to OutWidth x OutHeight (at most Part's size): a
  // player needs no more of a large picture than it draws.
  void LoadFromDIBPart(const void* Data, std::size_t Size, const TRect& Part, int OutWidth, int OutHeight);

 protected:
  void Changed(TObject* Sender) override;

 private:
  friend class TBitmapCanvas;
  friend QByteArray BitmapFileBytes(TBitmap* Bitmap);
  void Resize(int AWidth, int AHeight, TPixelFormat Format, bool KeepPixels);
  void SyncBits();   // image view -> pixel memory
  void SyncImage();  // pixel memory -> image view
  void DefaultPalette();

  int FWidth = 0;
  int FHeight = 0;
  TPixelFormat FPixelFormat = pf24bit;
  std::vector<Byte> FBits;
  std::vector<TRGBQuad> FPalette;
  std::unique_ptr<QImage> FImage;
  bool FImageStale = true;  // pixel memory changed since the view was made
  bool FBitsStale = false;  // the view was drawn on since the memory was synced
  std::unique_ptr<TBitmapCanvas> FCanvas;
  TColor FTransparentColor = clDefault;
  TTransparentMode FTransparentMode = tmAuto;
  TBitmapHandleType FHandleType = bmDIB;
};

// What a BMP file's headers say, for every header TBitmap reads (core,
// info, V2 to V5, OS/2 2.x): the size in pixels (a top-down file's height
// made positive) and the bits per pixel. Reads from Stream's position;
// raises EInvalidGraphic for a stream that holds no such file.
struct TBitmapFileInfo {
  int Width = 0;
  int Height = 0;
  int BitCount = 0;
  std::uint32_t HeaderSize = 0;
  bool TopDown = false;
};
TBitmapFileInfo ReadBitmapFileInfo(TStream* Stream);

// An icon from a .ico file (the largest, deepest image is shown) or from an
// image handed over by the file-icon service.
class TIcon : public TGraphic {
 public:
  TIcon();
  ~TIcon() override;
  void Assign(TPersistent* Source) override;
  void Draw(TCanvas* ACanvas, const TRect& Rect) override;
  bool Empty() override;
  int Width() override;
  int Height() override;
  // Icons have a fixed size: EInvalidGraphicOperation "Cannot change the size of an icon".
  void SetWidth(int Value) override;
  void SetHeight(int Value) override;
  void LoadFromStream(TStream* Stream) override;
  void SaveToStream(TStream* Stream) override;

  // --- for the platform layer ---
  // The icon's image with alpha (ARGB32 premultiplied or not; any format).
  const QImage& Image();
  void SetImage(const QImage& Image);

 private:
  std::unique_ptr<QImage> FImage;
  std::vector<Byte> FData;  // the file's bytes, saved back unchanged
};

// An enhanced (EMF) or Windows (WMF, also placeable) metafile. The common
// drawing records are played onto a canvas; other records are skipped.
// The work one play of a metafile may take: a unit per record, and for each
// shape its points, the pixel rows its edges cross when filled, the pixels
// its pen walks and a share of the area it fills, all within what drawing
// reaches and one screen shows (about a second of drawing). A metafile is
// measured so when loaded, at its own size, and refused when it passes.
inline constexpr std::uint64_t MetafilePlayBudget = std::uint64_t(32) << 20;
// The largest side of a metafile's frame, in pixels at 96 per inch: every
// WMF fits (32767 units at one unit an inch), and shown four times as large
// it stays within the coordinates a window takes (2^24).
inline constexpr std::int64_t MetafileLargestSide = std::int64_t(1) << 22;

class TMetafile : public TGraphic {
 public:
  TMetafile();
  ~TMetafile() override;
  void Assign(TPersistent* Source) override;
  void Draw(TCanvas* ACanvas, const TRect& Rect) override;
  bool Empty() override { return FData.empty(); }
  // Size in screen pixels (96 per inch).
  int Width() override;
  int Height() override;
  void SetWidth(int Value) override;
  void SetHeight(int Value) override;
  // Frame size in hundredths of a millimetre.
  int MMWidth();
  int MMHeight();
  void SetMMWidth(int Value);
  void SetMMHeight(int Value);
  bool Enhanced() const { return FEnhanced; }
  // Whether any record draws (lines, shapes, fills, text, pictures): a
  // metafile of only its header and settings shows nothing.
  bool HasDrawing() const;
  void LoadFromStream(TStream* Stream) override;
  void SaveToStream(TStream* Stream) override;
  void Clear();

 private:
  // Plays the records into Rect on P; with no painter only counts the work.
  // Raises EInvalidGraphic when the work passes MetafilePlayBudget.
  void Play(QPainter* P, const TRect& Rect) const;
  std::vector<Byte> FData;
  bool FEnhanced = true;
  int FMMWidth = 0;
  int FMMHeight = 0;
  TRect FFrameDevice;  // EMF: the frame (0.01 mm); placeable WMF: the box (logical units)
  TSize FWmfExtent;    // a WMF without a box: its window extent
};

using TGraphicClass = std::function<TGraphic*()>;

// Holds one graphic of any class; the file's extension picks the class.
class TPicture : public TPersistent {
 public:
  TPicture();
  ~TPicture() override;
  void Assign(TPersistent* Source) override;

  TGraphic* Graphic() const { return FGraphic.get(); }
  // Takes a copy of Value (nullptr clears).
  void SetGraphic(TGraphic* Value);
  // Takes ownership of NewGraphic without copying it (a bitmap handle
  // taken over; nullptr clears).
  void TakeGraphic(TGraphic* NewGraphic);
  // Replace the graphic by an empty one of the class when it is another.
  TBitmap* Bitmap();
  void SetBitmap(TBitmap* Value) { SetGraphic(Value); }
  TIcon* Icon();
  void SetIcon(TIcon* Value) { SetGraphic(Value); }
  TMetafile* Metafile();
  void SetMetafile(TMetafile* Value) { SetGraphic(Value); }
  int Width() const;
  int Height() const;

  // Chooses the class by extension (bmp, ico, emf, wmf and the registered
  // ones); unknown: EInvalidGraphic "Unknown picture file extension (.xyz)".
  void LoadFromFile(const std::string& FileName);
  void SaveToFile(const std::string& FileName);

  static void RegisterFileFormat(const std::string& Extension, const std::string& Description,
                                 TGraphicClass GraphicClass);
  static void UnregisterFileFormat(const std::string& Extension);
  // "All (*.bmp;*.ico...)|..." style filter of the known formats.
  static std::string GraphicFilter();

  TNotifyEvent OnChange;

 protected:
  virtual void Changed(TObject* Sender);

 private:
  std::unique_ptr<TGraphic> FGraphic;
};

// Colours, fonts, pens, brushes, the canvas and the raster operations.
#include "platform/graphics/Graphics.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>
#include <algorithm>
#include <cmath>

#include "platform/graphics/GraphicsQt.h"
#include "platform/graphics/GraphicsServices.h"

// ---------------------------------------------------------------------------
// Colours

namespace {

// The classic system colour scheme, as RGB values by index.
TColor SystemColors[25] = {
    0xC0C0C0,  // scroll bar
    0x808000,  // desktop
    0x800000,  // active caption
    0x808080,  // inactive caption
    0xC0C0C0,  // menu
    0xFFFFFF,  // window
    0x000000,  // window frame
    0x000000,  // menu text
    0x000000,  // window text
    0xFFFFFF,  // caption text
    0xC0C0C0,  // active border
    0xC0C0C0,  // inactive border
    0x808080,  // application work space
    0x800000,  // highlight
    0xFFFFFF,  // highlight text
    0xC0C0C0,  // button face
    0x808080,  // button shadow
    0x808080,  // gray text
    0x000000,  // button text
    0xC0C0C0,  // inactive caption text
    0xFFFFFF,  // button highlight
    0x000000,  // 3D dark shadow
    0xC0C0C0,  // 3D light
    0x000000,  // info text
    0xE1FFFF,  // info background
};

}  // namespace

// A negative colour names a system colour by its low byte, looked up in SystemColors; an index of
// 25 or more gives black (0). Any other value is returned unchanged.
TColor ColorToRGB(TColor Color) {
  if (Color < 0) {
    int Index = Color & 0xFF;
    return Index < 25 ? SystemColors[Index] : 0;
  }
  return Color;
}

TColor SetSystemColor(int Index, TColor RGBValue) {
  if (Index < 0 || Index >= 25) return 0;
  TColor Old = SystemColors[Index];
  SystemColors[Index] = RGBValue & 0xFFFFFF;
  return Old;
}

// System colours are resolved first, so the QColor is always a plain RGB colour.
QColor ToQColor(TColor Color) {
  TColor C = ColorToRGB(Color);
  return QColor(GetRValue(C), GetGValue(C), GetBValue(C));
}

// ---------------------------------------------------------------------------
// Fonts, pens, brushes

void TGraphicsObject::Changed() {
  if (OnChange) OnChange(this);
}

namespace {
// Rounds half away from zero: MulDiv(10, 96, 72) is 13 and MulDiv(-3, 1, 2) is -2. A zero divisor
// gives -1 rather than failing.
int MulDiv(int A, int B, int C) {
  if (C == 0) return -1;
  double V = double(A) * B / C;
  return int(V < 0 ? -std::floor(-V + 0.5) : std::floor(V + 0.5));
}
}  // namespace

TFont::TFont() = default;

void TFont::Assign(TPersistent* Source) {
  if (auto* F = dynamic_cast<TFont*>(Source)) {
    FName = F->FName;
    // At a different resolution the height goes through the point size: -16 at 96 pixels per inch
    // is 12 points, which at 120 becomes -20. FPixelsPerInch itself is not copied.
    FHeight = F->FPixelsPerInch == FPixelsPerInch ? F->FHeight : -MulDiv(F->Size(), FPixelsPerInch, 72);
    FColor = F->FColor;
    FStyle = F->FStyle;
    FPitch = F->FPitch;
    FCharset = F->FCharset;
    FOrientation = F->FOrientation;
    // Fires once for the whole copy, even when no field differed.
    Changed();
    return;
  }
  TGraphicsObject::Assign(Source);
}

void TFont::SetName(const std::string& Value) {
  // An empty name is ignored, so a font always keeps some name.
  if (Value.empty() || Value == FName) return;
  FName = Value;
  Changed();
}

int TFont::Size() const {
  // Both signs give the same size: -16 and 16 at 96 pixels per inch are both 12 points.
  return FHeight < 0 ? MulDiv(-FHeight, 72, FPixelsPerInch) : MulDiv(FHeight, 72, FPixelsPerInch);
}

// Stored as a negative height: 12 points at 96 pixels per inch is -16.
void TFont::SetSize(int Value) { SetHeight(-MulDiv(Value, FPixelsPerInch, 72)); }

void TFont::SetHeight(int Value) {
  if (Value == FHeight) return;
  FHeight = Value;
  Changed();
}

void TFont::SetColor(TColor Value) {
  if (Value == FColor) return;
  FColor = Value;
  Changed();
}

void TFont::SetStyle(TFontStyles Value) {
  if (Value == FStyle) return;
  FStyle = Value;
  Changed();
}

void TFont::SetPitch(TFontPitch Value) {
  if (Value == FPitch) return;
  FPitch = Value;
  Changed();
}

void TFont::SetOrientation(int Value) {
  if (Value == FOrientation) return;
  FOrientation = Value;
  Changed();
}

// QFont and QFontMetrics need a QGuiApplication; without one, the text calls below measure and
// draw nothing.
bool FontsAvailable() { return QGuiApplication::instance() != nullptr; }

QFont ToQFont(const TFont* Font) {
  QFont F(QString::fromStdString(Font->Name()));
  // No antialiasing and full hinting, so glyphs land on whole pixels.
  F.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::PreferMatch));
  F.setHintingPreference(QFont::PreferFullHinting);
  F.setBold(Font->Style().Contains(fsBold));
  F.setItalic(Font->Style().Contains(fsItalic));
  F.setUnderline(Font->Style().Contains(fsUnderline));
  F.setStrikeOut(Font->Style().Contains(fsStrikeOut));
  if (Font->Pitch() == fpFixed) F.setFixedPitch(true);
  int H = Font->Height();
  // A height of 0 means an 8-point default.
  if (H == 0) H = -MulDiv(8, Font->PixelsPerInch(), 72);
  if (H < 0) {
    F.setPixelSize(std::max(1, -H));
  } else {
    // A positive height is the whole cell (ascent + descent).
    F.setPixelSize(100);
    int Cell = QFontMetrics(F).height();
    // Example: if the cell at 100 pixels is 117 high, a height of 20 asks for MulDiv(20, 100, 117)
    // = 17 pixels.
    F.setPixelSize(std::max(1, Cell > 0 ? MulDiv(H, 100, Cell) : H));
  }
  return F;
}

void TPen::Assign(TPersistent* Source) {
  if (auto* P = dynamic_cast<TPen*>(Source)) {
    FColor = P->FColor;
    FWidth = P->FWidth;
    FStyle = P->FStyle;
    FMode = P->FMode;
    Changed();
    return;
  }
  TGraphicsObject::Assign(Source);
}

void TPen::SetColor(TColor Value) {
  if (Value == FColor) return;
  FColor = Value;
  Changed();
}

void TPen::SetWidth(int Value) {
  // A negative width is ignored; widths 0 and 1 both end up as Qt's one-pixel pen in MakePen.
  if (Value < 0 || Value == FWidth) return;
  FWidth = Value;
  Changed();
}

void TPen::SetStyle(TPenStyle Value) {
  if (Value == FStyle) return;
  FStyle = Value;
  Changed();
}

void TPen::SetMode(TPenMode Value) {
  if (Value == FMode) return;
  FMode = Value;
  Changed();
}

void TBrush::Assign(TPersistent* Source) {
  if (auto* B = dynamic_cast<TBrush*>(Source)) {
    FColor = B->FColor;
    FStyle = B->FStyle;
    FBitmap = B->FBitmap;
    Changed();
    return;
  }
  TGraphicsObject::Assign(Source);
}

void TBrush::SetColor(TColor Value) {
  // Setting a colour on a clear brush makes it solid even when the colour is unchanged, so the
  // early return needs both tests.
  if (Value == FColor && FStyle != bsClear) return;
  FColor = Value;
  if (FStyle == bsClear) FStyle = bsSolid;
  Changed();
}

void TBrush::SetStyle(TBrushStyle Value) {
  if (Value == FStyle) return;
  FStyle = Value;
  Changed();
}

void TBrush::SetBitmap(TBitmap* Value) {
  // Fires OnChange even when the same bitmap is set again.
  FBitmap = Value;
  Changed();
}

// ---------------------------------------------------------------------------
// Raster operations

LongWord ApplyRop3(Byte Rop, LongWord D, LongWord S, LongWord P) {
  // Bit i of the code is the result for (P, S, D) = the bits of i.
  LongWord R = 0;
  for (int I = 0; I < 8; ++I) {
    if (!((Rop >> I) & 1)) continue;
    LongWord T = (I & 4) ? P : ~P;
    T &= (I & 2) ? S : ~S;
    T &= (I & 1) ? D : ~D;
    R |= T;
  }
  return R;
}

namespace {

// The 1 bits of a monochrome surface are its light pixels.
inline bool IsLight(std::uint32_t Px) { return ((Px >> 16) & 0xFF) + ((Px >> 8) & 0xFF) + (Px & 0xFF) >= 384; }

// Moving the S=1 bits (2, 3, 6, 7) down onto the S=0 bits (0, 1, 4, 5) and comparing them tells
// whether S matters: 0xF0 gives 0x30 both ways, so it ignores the source, while 0xCC gives 0x33
// against 0x00.
inline bool RopUsesSource(Byte Rop) { return ((Rop >> 2) & 0x33) != (Rop & 0x33); }
inline bool RopUsesPattern(Byte Rop) { return ((Rop >> 4) & 0x0F) != (Rop & 0x0F); }

// The pixel colours of the brush pattern of a canvas at (X, Y).
class TPattern {
 public:
  // A brush bitmap wins over the brush colour, and only its top-left 8 x 8 pixels are used. A
  // monochrome one takes the canvas's background colour for light pixels and its text colour for
  // dark ones. Without a bitmap the pattern is the solid brush colour, whatever the hatch style.
  explicit TPattern(TCanvas* Canvas) {
    TBrush* B = Canvas->Brush();
    if (B->Bitmap() && !B->Bitmap()->Empty()) {
      TBitmap* Bm = B->Bitmap();
      const QImage& Img = Bm->Image();
      FW = std::min(8, Img.width());
      FH = std::min(8, Img.height());
      std::uint32_t Fore = ToPixel(Canvas->TextColor()), Back = ToPixel(Canvas->BkColor());
      for (int Y = 0; Y < FH; ++Y)
        for (int X = 0; X < FW; ++X) {
          std::uint32_t Px = Img.pixel(X, Y) | 0xFF000000u;
          if (Bm->Monochrome()) Px = IsLight(Px) ? Back : Fore;
          FPixels[Y * 8 + X] = Px;
        }
    } else {
      FSolid = ToPixel(B->Color());
    }
  }
  std::uint32_t At(int X, int Y) const {
    if (!FW) return FSolid;
    // Coordinates wrap both ways, negatives included: X = -1 with an 8-wide tile reads column 7,
    // so the tile is anchored at canvas point (0, 0).
    return FPixels[((Y % FH + FH) % FH) * 8 + (X % FW + FW) % FW];
  }

 private:
  int FW = 0, FH = 0;
  std::uint32_t FSolid = 0;
  std::uint32_t FPixels[64] = {};
};

TRect Intersect(const TRect& A, const TRect& B) {
  TRect R{std::max(A.Left, B.Left), std::max(A.Top, B.Top), std::min(A.Right, B.Right),
          std::min(A.Bottom, B.Bottom)};
  // No overlap gives the all-zero rectangle, never a reversed one.
  if (R.IsEmpty()) return TRect{};
  return R;
}

TRect Normalized(TRect R) {
  if (R.Left > R.Right) std::swap(R.Left, R.Right);
  if (R.Top > R.Bottom) std::swap(R.Top, R.Bottom);
  return R;
}

// The source pixel for a blit, converted across monochrome/colour as the
// window system does.
struct TSourceView {
  const QImage* Image = nullptr;
  bool MonoToColor = false;  // 0 bits -> dest text colour, 1 bits -> dest bk colour
  bool ColorToMono = false;  // source bk colour -> white, else black
  std::uint32_t Fore = 0, Back = 0, SrcBk = 0;
  // The source pixel is made opaque first, so comparisons with SrcBk ignore its alpha; in the
  // colour-to-mono case only an exact match with the source's background colour turns white.
  std::uint32_t At(int X, int Y) const {
    std::uint32_t Px = Image->pixel(X, Y) | 0xFF000000u;
    if (MonoToColor) return IsLight(Px) ? Back : Fore;
    if (ColorToMono) return Px == SrcBk ? 0xFFFFFFFFu : 0xFF000000u;
    return Px;
  }
};

// Runs Draw with a painter on the canvas (nothing when it has no surface).
template <class F>
void Paint(TCanvas* Canvas, F Draw) {
  // Changing fires before the painter is taken and Changed after it is let go, both even when the
  // canvas has no surface and nothing is drawn.
  Canvas->Changing();
  QPainter* P = Canvas->AcquirePainter();
  if (P) {
    P->save();
    // Antialiasing is off everywhere, which keeps edges pixel-exact.
    P->setRenderHint(QPainter::Antialiasing, false);
    P->setRenderHint(QPainter::TextAntialiasing, false);
    P->setRenderHint(QPainter::SmoothPixmapTransform, false);
    Draw(*P);
    P->restore();
    Canvas->ReleasePainter(P);
  }
  Canvas->Changed();
}

QPainter::CompositionMode PenComposition(TPenMode Mode) {
  switch (Mode) {
    case pmNot: return QPainter::RasterOp_NotDestination;
    case pmNotCopy: return QPainter::RasterOp_NotSource;
    case pmMergePenNot: return QPainter::RasterOp_SourceOrNotDestination;
    case pmMaskPenNot: return QPainter::RasterOp_SourceAndNotDestination;
    case pmMergeNotPen: return QPainter::RasterOp_NotSourceOrDestination;
    case pmMaskNotPen: return QPainter::RasterOp_NotSourceAndDestination;
    case pmMerge: return QPainter::RasterOp_SourceOrDestination;
    case pmNotMerge: return QPainter::RasterOp_NotSourceAndNotDestination;
    case pmMask: return QPainter::RasterOp_SourceAndDestination;
    case pmNotMask: return QPainter::RasterOp_NotSourceOrNotDestination;
    case pmXor: return QPainter::RasterOp_SourceXorDestination;
    case pmNotXor: return QPainter::RasterOp_NotSourceXorDestination;
    // pmCopy and any mode not listed draw normally; pmBlack, pmWhite and pmNop are handled by the
    // pen's colour or absence in MakePen.
    default: return QPainter::CompositionMode_SourceOver;
  }
}

QPen MakePen(TPen* Pen) {
  if (Pen->Style() == psClear || Pen->Mode() == pmNop) return QPen(Qt::NoPen);
  TColor C = Pen->Color();
  if (Pen->Mode() == pmBlack) C = clBlack;
  if (Pen->Mode() == pmWhite) C = clWhite;
  QPen P(ToQColor(C));
  // Width 0 in Qt is a cosmetic one-pixel pen, used here for widths 0 and 1.
  P.setWidth(Pen->Width() <= 1 ? 0 : Pen->Width());
  // A flat cap leaves the end point of a line undrawn, as LineTo does.
  P.setCapStyle(Qt::FlatCap);
  P.setJoinStyle(Qt::MiterJoin);
  switch (Pen->Style()) {
    case psDash: P.setStyle(Qt::DashLine); break;
    case psDot: P.setStyle(Qt::DotLine); break;
    case psDashDot: P.setStyle(Qt::DashDotLine); break;
    case psDashDotDot: P.setStyle(Qt::DashDotDotLine); break;
    default: break;
  }
  return P;
}

QBrush MakeBrush(TCanvas* Canvas) {
  TBrush* B = Canvas->Brush();
  // A bitmap brush is used whatever the style, even bsClear, as an 8 x 8 tile built from TPattern.
  if (B->Bitmap() && !B->Bitmap()->Empty()) {
    TPattern Pat(Canvas);
    QImage Tile(8, 8, QImage::Format_RGB32);
    for (int Y = 0; Y < 8; ++Y)
      for (int X = 0; X < 8; ++X) Tile.setPixel(X, Y, Pat.At(X, Y));
    return QBrush(Tile);
  }
  QColor C = ToQColor(B->Color());
  switch (B->Style()) {
    case bsClear: return QBrush(Qt::NoBrush);
    case bsHorizontal: return QBrush(C, Qt::HorPattern);
    case bsVertical: return QBrush(C, Qt::VerPattern);
    case bsFDiagonal: return QBrush(C, Qt::FDiagPattern);
    case bsBDiagonal: return QBrush(C, Qt::BDiagPattern);
    case bsCross: return QBrush(C, Qt::CrossPattern);
    case bsDiagCross: return QBrush(C, Qt::DiagCrossPattern);
    default: return QBrush(C);
  }
}

void SetupShapes(TCanvas* Canvas, QPainter& P) {
  P.setPen(MakePen(Canvas->Pen()));
  P.setBrush(MakeBrush(Canvas));
  // The pen mode's composition applies to the shape's brush fill as well.
  P.setCompositionMode(PenComposition(Canvas->Pen()->Mode()));
}

}  // namespace

// ---------------------------------------------------------------------------
// TCanvas

TCanvas::TCanvas() : FFont(new TFont), FPen(new TPen), FBrush(new TBrush) {}

TCanvas::~TCanvas() = default;

// The painter works in canvas coordinates: it is shifted by the surface origin, and the clip
// rectangle is given in those coordinates too. It is null when there is no image surface; a
// non-null painter must go back through ReleasePainter, which deletes it.
QPainter* TCanvas::AcquirePainter() {
  QImage* S = GetSurface();
  if (!S || S->isNull()) return nullptr;
  auto* P = new QPainter(S);
  const TPoint O = SurfaceOrigin();
  if (O.X || O.Y) P->translate(-O.X, -O.Y);
  if (FClipping) P->setClipRect(ToQRect(FClip));
  return P;
}

void TCanvas::ReleasePainter(QPainter* Painter) { delete Painter; }

void TCanvas::Changing() {
  if (OnChanging) OnChanging(this);
}

void TCanvas::Changed() {
  if (OnChange) OnChange(this);
}

bool TCanvas::TryLock() {
  // Fails whenever a lock is held, by any caller; it does not nest.
  if (FLockCount > 0) return false;
  Lock();
  return true;
}

// Without an image surface the size is asked of a painter's device; with neither, it is 0 x 0.
TSize TCanvas::SurfaceSize() {
  QImage* S = GetSurface();
  if (S) return TSize{S->width(), S->height()};
  QPainter* P = AcquirePainter();
  TSize R;
  if (P) {
    if (P->device()) R = TSize{P->device()->width(), P->device()->height()};
    ReleasePainter(P);
  }
  return R;
}

int TCanvas::DeviceCaps(int Index) {
  TSize S = SurfaceSize();
  // Screen-compatible canvases answer with the display's values.
  int Dpi = ScreenPixelsPerInch(), Depth = IsMonochrome() ? 1 : DisplayDepth();
  switch (Index) {
    case LOGPIXELSX:
    case LOGPIXELSY: return Dpi;
    case HORZRES: case PHYSICALWIDTH: return S.cx;
    case VERTRES: case PHYSICALHEIGHT: return S.cy;
    // Millimetres from pixels: 960 pixels at 96 per inch give MulDiv(960, 254, 960) = 254. A Dpi
    // of 0 makes MulDiv return -1.
    case HORZSIZE: return MulDiv(S.cx, 254, Dpi * 10);
    case VERTSIZE: return MulDiv(S.cy, 254, Dpi * 10);
    case BITSPIXEL: return Depth;
    case PLANES: return 1;
    // A display of 8 bits or fewer reports 20 fixed colours and a palette of 1 << Depth entries (2
    // for a monochrome canvas).
    case NUMCOLORS: return Depth <= 8 ? 20 : -1;
    case SIZEPALETTE: return Depth <= 8 ? 1 << Depth : 0;
    case RASTERCAPS:
      return RC_BITBLT | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB | (Depth <= 8 ? RC_PALETTE : 0);
    // Any other index reports 0.
    default: return 0;
  }
}

int GetDeviceCaps(TCanvas* Canvas, int Index) { return Canvas ? Canvas->DeviceCaps(Index) : 0; }

// Returns the previous mode; for a null canvas it returns 0 and does nothing.
int SetStretchBltMode(TCanvas* Canvas, int Mode) {
  if (!Canvas) return 0;
  int Old = Canvas->StretchMode();
  Canvas->SetStretchMode(Mode);
  return Old;
}

// No palettes: selecting gives 0 and realizing maps no entries.
HPALETTE SelectPalette(TCanvas*, HPALETTE, bool) { return 0; }
unsigned RealizePalette(TCanvas*) { return 0; }

// The surface in canvas coordinates, narrowed to the clip rectangle when one is set: a 100 x 50
// surface at origin (200, 0) gives (200, 0, 300, 50). A surface reached only through a painter is
// taken to start at (0, 0).
TRect TCanvas::ClipRect() {
  TSize S = SurfaceSize();
  const TPoint O = GetSurface() ? SurfaceOrigin() : TPoint{};
  TRect All{O.X, O.Y, O.X + S.cx, O.Y + S.cy};
  return FClipping ? Intersect(All, FClip) : All;
}

void TCanvas::SetClipRect(const TRect& R) {
  // A new clip replaces the old one rather than narrowing it, and it is stored normalized.
  FClipping = true;
  FClip = Normalized(R);
}

void TCanvas::ResetClip() { FClipping = false; }

void TCanvas::MoveTo(int X, int Y) { FPenPos = TPoint{X, Y}; }

void TCanvas::LineTo(int X, int Y) {
  TPoint From = FPenPos;
  Paint(this, [&](QPainter& P) {
    SetupShapes(this, P);
    P.drawLine(From.X, From.Y, X, Y);
  });
  // The pen position moves even when there was nothing to draw on.
  FPenPos = TPoint{X, Y};
}

void TCanvas::Polyline(const std::vector<TPoint>& Points) {
  // Draws with the current pen and composition; unlike LineTo, it leaves the pen position where it
  // was.
  if (Points.empty()) return;
  QPolygon Poly;
  for (const TPoint& Pt : Points) Poly << QPoint(Pt.X, Pt.Y);
  Paint(this, [&](QPainter& P) {
    SetupShapes(this, P);
    P.drawPolyline(Poly);
  });
}

void TCanvas::Polygon(const std::vector<TPoint>& Points) {
  if (Points.empty()) return;
  QPolygon Poly;
  for (const TPoint& Pt : Points) Poly << QPoint(Pt.X, Pt.Y);
  Paint(this, [&](QPainter& P) {
    SetupShapes(this, P);
    P.drawPolygon(Poly);
  });
}

namespace {
// The class library's shapes cover Left..Right-1; QPainter's outline of a
// rectangle of size w-1 covers exactly that with a one-pixel pen.
QRect ShapeRect(TCanvas* Canvas, int X1, int Y1, int X2, int Y2) {
  // Example, Rectangle(0, 0, 10, 10) with a pen: QRect(0, 0, 10, 10) less one is 9 wide, and its
  // one-pixel outline covers columns 0 to 9. With a clear pen the rectangle is one pixel smaller,
  // 8 wide.
  TRect R = Normalized(TRect{X1, Y1, X2, Y2});
  int Shrink = (Canvas->Pen()->Style() == psClear) ? 2 : 1;
  return QRect(R.Left, R.Top, std::max(0, R.Width() - Shrink + 1) , std::max(0, R.Height() - Shrink + 1))
      .adjusted(0, 0, -1, -1);
}
}  // namespace

void TCanvas::Rectangle(int X1, int Y1, int X2, int Y2) {
  Paint(this, [&](QPainter& P) {
    SetupShapes(this, P);
    QRect R = ShapeRect(this, X1, Y1, X2, Y2);
    if (P.pen().style() == Qt::NoPen) {
      // Without a pen, the brush is filled straight into the area grown back by one, so a
      // clear-pen Rectangle(0, 0, 10, 10) fills columns 0 to 8.
      P.fillRect(R.adjusted(0, 0, 1, 1), P.brush());
    } else {
      P.drawRect(R);
    }
  });
}

void TCanvas::RoundRect(int X1, int Y1, int X2, int Y2, int X3, int Y3) {
  Paint(this, [&](QPainter& P) {
    SetupShapes(this, P);
    // X3 and Y3 are the corner ellipse's width and height; Qt wants radii, hence the halving.
    P.drawRoundedRect(ShapeRect(this, X1, Y1, X2, Y2), X3 / 2.0, Y3 / 2.0);
  });
}

void TCanvas::Ellipse(int X1, int Y1, int X2, int Y2) {
  Paint(this, [&](QPainter& P) {
    SetupShapes(this, P);
    P.drawEllipse(ShapeRect(this, X1, Y1, X2, Y2));
  });
}

void TCanvas::FillRect(const TRect& R) {
  // A clear brush fills nothing unless it has a bitmap; the fill ignores the pen and its
  // composition mode.
  if (FBrush->Style() == bsClear && !FBrush->Bitmap()) return;
  TRect N = Normalized(R);
  Paint(this, [&](QPainter& P) { P.fillRect(ToQRect(N), MakeBrush(this)); });
}

void TCanvas::FrameRect(const TRect& R) {
  TRect N = Normalized(R);
  // Each side is one pixel of the brush inside R; an empty rectangle draws nothing.
  if (N.IsEmpty()) return;
  QBrush B = MakeBrush(this);
  Paint(this, [&](QPainter& P) {
    P.fillRect(QRect(N.Left, N.Top, N.Width(), 1), B);
    P.fillRect(QRect(N.Left, N.Bottom - 1, N.Width(), 1), B);
    P.fillRect(QRect(N.Left, N.Top, 1, N.Height()), B);
    P.fillRect(QRect(N.Right - 1, N.Top, 1, N.Height()), B);
  });
}

namespace {
// Runs Fn(pixel&, x, y) over the surface pixels of R inside the clip.
template <class F>
bool ForPixels(TCanvas* Canvas, const TRect& R, F Fn) {
  // Returns false when there is no image surface, so a caller can fall back to a painter; returns
  // true without firing any event when the clipped area is empty.
  QImage* S = Canvas->GetSurface();
  if (!S || S->isNull()) return false;
  TRect A = Intersect(Normalized(R), Canvas->ClipRect());
  if (A.IsEmpty()) return true;
  Canvas->Changing();
  // The surface is fetched again after Changing, and the one current then is the one written.
  S = Canvas->GetSurface();
  const TPoint O = Canvas->SurfaceOrigin();
  for (int Y = A.Top; Y < A.Bottom; ++Y) {
    // The surface is read as 32-bit pixels, indexed by canvas coordinate less the surface origin.
    auto* Line = reinterpret_cast<std::uint32_t*>(S->scanLine(Y - O.Y));
    for (int X = A.Left; X < A.Right; ++X) Fn(Line[X - O.X], X, Y);
  }
  Canvas->Changed();
  return true;
}
}  // namespace

void TCanvas::DrawFocusRect(const TRect& R) {
  TRect N = Normalized(R);
  if (N.IsEmpty()) return;
  // Every other pixel of the frame, inverted.
  ForPixels(this, N, [&](std::uint32_t& Px, int X, int Y) {
    bool Edge = X == N.Left || X == N.Right - 1 || Y == N.Top || Y == N.Bottom - 1;
    // The checkerboard follows canvas coordinates and inverts only RGB, so drawing the same
    // rectangle twice restores it.
    if (Edge && ((X + Y) & 1) == 0) Px ^= 0x00FFFFFFu;
  });
}

void TCanvas::InvertRect(const TRect& R) {
  ForPixels(this, R, [](std::uint32_t& Px, int, int) { Px ^= 0x00FFFFFFu; });
}

TColor TCanvas::Pixels(int X, int Y) {
  QImage* S = GetSurface();
  // -1 stands for no pixel: no image surface, a point outside it, or a point outside the clip.
  if (!S) return TColor(-1);
  const TPoint O = SurfaceOrigin();
  const int SX = X - O.X, SY = Y - O.Y;
  if (SX < 0 || SY < 0 || SX >= S->width() || SY >= S->height()) return TColor(-1);
  if (FClipping && !FClip.Contains(TPoint{X, Y})) return TColor(-1);
  return FromPixel(S->pixel(SX, SY));
}

void TCanvas::SetPixels(int X, int Y, TColor Value) {
  std::uint32_t Px = ToPixel(Value);
  if (!ForPixels(this, TRect{X, Y, X + 1, Y + 1}, [&](std::uint32_t& D, int, int) { D = Px; })) {
    // With no image surface, such as a printer, the pixel is drawn as a one-pixel fill.
    Paint(this, [&](QPainter& P) { P.fillRect(QRect(X, Y, 1, 1), ToQColor(Value)); });
  }
}

// ---------------------------------------------------------------------------
// Text

namespace {

struct TTextLine {
  QString Text;
  int Mnemonic = -1;  // index of the underlined character
};

// Removes "&" prefixes: "&&" is a literal "&", "&x" underlines x.
TTextLine StripPrefix(const QString& S, bool NoPrefix) {
  TTextLine L;
  if (NoPrefix) {
    L.Text = S;
    return L;
  }
  // Example: "&File && &Exit" becomes "File & Exit" with Mnemonic 0; only the first marked
  // character counts, and a lone trailing & is dropped.
  for (int I = 0; I < S.size(); ++I) {
    if (S[I] == '&' && I + 1 < S.size()) {
      ++I;
      if (S[I] != '&' && L.Mnemonic < 0) L.Mnemonic = L.Text.size();
    } else if (S[I] == '&') {
      continue;
    }
    L.Text += S[I];
  }
  return L;
}

QString ExpandTabs(const QString& S, const QFontMetrics& FM) {
  if (!S.contains('\t')) return S;
  // Stops come every eight average character widths; spaces are added until the text reaches the
  // next stop, so a tab already at a stop jumps a whole stop. Example: stop 48 and text 50 wide
  // pad to 96.
  int Stop = std::max(1, FM.averageCharWidth() * 8);
  QString R;
  for (QChar C : S) {
    if (C == '\t') {
      int W = FM.horizontalAdvance(R);
      int Next = (W / Stop + 1) * Stop;
      while (FM.horizontalAdvance(R) < Next) R += ' ';
    } else {
      R += C;
    }
  }
  return R;
}

// Splits Text into lines the way DrawText lays them out.
std::vector<TTextLine> LayoutText(const QString& Text, const QFontMetrics& FM, int Width, unsigned Format) {
  bool NoPrefix = Format & DT_NOPREFIX;
  std::vector<QString> Paragraphs;
  if (Format & DT_SINGLELINE) {
    QString S = Text;
    // One line: every kind of line break becomes a space.
    S.replace("\r\n", " ").replace('\n', ' ').replace('\r', ' ');
    Paragraphs.push_back(S);
  } else {
    QString S = Text;
    S.replace("\r\n", "\n").replace('\r', '\n');
    // Each CR LF, CR or LF ends a paragraph; an empty paragraph still gives an empty line.
    for (const QString& P : S.split('\n')) Paragraphs.push_back(P);
  }
  std::vector<TTextLine> Lines;
  for (const QString& Para : Paragraphs) {
    QString P = (Format & DT_EXPANDTABS) ? ExpandTabs(Para, FM) : Para;
    if (!(Format & DT_WORDBREAK) || (Format & DT_SINGLELINE)) {
      TTextLine L = StripPrefix(P, NoPrefix);
      // A line too long for the rectangle is cut at its end, with "...".
      if ((Format & DT_END_ELLIPSIS) && FM.horizontalAdvance(L.Text) > Width) {
        L.Text = FM.elidedText(L.Text, Qt::ElideRight, std::max(Width, 0));
        // A mnemonic on or after the elided text's last character is dropped.
        if (L.Mnemonic >= L.Text.size() - 1) L.Mnemonic = -1;
      }
      Lines.push_back(L);
      continue;
    }
    // Word break: lines end at spaces; a word wider than the line stays whole.
    QString Line;
    int I = 0;
    while (I < P.size()) {
      int J = I;
      while (J < P.size() && P[J] != ' ') ++J;
      QString Word = P.mid(I, J - I);
      QString Candidate = Line.isEmpty() ? Word : Line + ' ' + Word;
      // Widths are measured with prefixes stripped, and runs of spaces collapse to one; spaces at
      // a paragraph's start vanish.
      if (!Line.isEmpty() && FM.horizontalAdvance(StripPrefix(Candidate, NoPrefix).Text) > Width) {
        Lines.push_back(StripPrefix(Line, NoPrefix));
        Line = Word;
      } else {
        Line = Candidate;
      }
      I = J;
      while (I < P.size() && P[I] == ' ') ++I;
    }
    Lines.push_back(StripPrefix(Line, NoPrefix));
  }
  return Lines;
}

void DrawTextLine(QPainter& P, const QFontMetrics& FM, int X, int Y, const TTextLine& L) {
  // Y is the line's top; the baseline is one ascent below it.
  P.drawText(X, Y + FM.ascent(), L.Text);
  if (L.Mnemonic >= 0 && L.Mnemonic < L.Text.size()) {
    int X0 = X + FM.horizontalAdvance(L.Text.left(L.Mnemonic));
    int W = FM.horizontalAdvance(L.Text.mid(L.Mnemonic, 1));
    int UY = Y + FM.ascent() + std::max(1, FM.underlinePos());
    // The underline is a filled bar in the pen colour under the mnemonic's glyph, at least one
    // pixel below the baseline and at least one pixel thick.
    P.fillRect(QRect(X0, UY, W, std::max(1, FM.lineWidth())), P.pen().color());
  }
}

}  // namespace

TSize TCanvas::TextExtent(const std::string& Text) {
  if (!FontsAvailable()) return TSize{};
  QFont F = ToQFont(FFont.get());
  QFontMetrics FM(F);
  // The height is the font's line height whatever the text; without a QGuiApplication the extent
  // is 0 x 0.
  return TSize{FM.horizontalAdvance(QString::fromStdString(Text)), FM.height()};
}

void TCanvas::TextOut(int X, int Y, const std::string& Text) {
  if (!FontsAvailable()) return;
  QString S = QString::fromStdString(Text);
  QFont F = ToQFont(FFont.get());
  QFontMetrics FM(F);
  int W = FM.horizontalAdvance(S);
  Paint(this, [&](QPainter& P) {
    P.setFont(F);
    P.translate(X, Y);
    // Orientation is in tenths of a degree counter-clockwise, while Qt rotates clockwise: 900
    // turns the text to run upward. The background box turns with it.
    if (FFont->Orientation() != 0) P.rotate(-FFont->Orientation() / 10.0);
    if (FBrush->Style() != bsClear) P.fillRect(QRect(0, 0, W, FM.height()), ToQColor(FBrush->Color()));
    P.setPen(ToQColor(FFont->Color()));
    P.drawText(0, FM.ascent(), S);
  });
  // The pen position moves along X by the text's width even when the text is turned.
  FPenPos = TPoint{X + W, Y};
}

void TCanvas::TextRect(const TRect& R, int X, int Y, const std::string& Text) {
  if (!FontsAvailable()) return;
  QString S = QString::fromStdString(Text);
  QFont F = ToQFont(FFont.get());
  QFontMetrics FM(F);
  Paint(this, [&](QPainter& P) {
    // R narrows the canvas clip. The whole of R is filled with the brush colour unless the brush
    // is clear, and the text starts with its top at X, Y.
    P.setClipRect(ToQRect(R), Qt::IntersectClip);
    if (FBrush->Style() != bsClear) P.fillRect(ToQRect(R), ToQColor(FBrush->Color()));
    P.setFont(F);
    P.setPen(ToQColor(FFont->Color()));
    P.drawText(X, Y + FM.ascent(), S);
  });
}

int DrawText(TCanvas* Canvas, const std::string& Text, TRect& R, unsigned Format) {
  if (!FontsAvailable()) return 0;
  QFont F = ToQFont(Canvas->Font());
  QFontMetrics FM(F);
  std::vector<TTextLine> Lines = LayoutText(QString::fromStdString(Text), FM, R.Width(), Format);
  int LineH = FM.height();
  int TotalH = LineH * int(Lines.size());
  int MaxW = 0;
  for (const TTextLine& L : Lines) MaxW = std::max(MaxW, FM.horizontalAdvance(L.Text));
  // DT_CALCRECT only sets R's size to the widest line and the height of all lines, then returns
  // that height: three lines of 15 pixels give 45. Nothing is drawn.
  if (Format & DT_CALCRECT) {
    R.Right = R.Left + MaxW;
    R.Bottom = R.Top + TotalH;
    return TotalH;
  }
  int Y = R.Top;
  // Vertical centring and bottom alignment apply only to a single line; several lines always start
  // at R.Top.
  if (Format & DT_SINGLELINE) {
    if (Format & DT_VCENTER) Y = R.Top + (R.Height() - LineH) / 2;
    else if (Format & DT_BOTTOM) Y = R.Bottom - LineH;
  }
  TBrush* B = Canvas->Brush();
  Paint(Canvas, [&](QPainter& P) {
    if (!(Format & DT_NOCLIP)) P.setClipRect(ToQRect(R), Qt::IntersectClip);
    P.setFont(F);
    P.setPen(ToQColor(Canvas->Font()->Color()));
    int LY = Y;
    for (const TTextLine& L : Lines) {
      int W = FM.horizontalAdvance(L.Text);
      int X = R.Left;
      if (Format & DT_CENTER) X = R.Left + (R.Width() - W) / 2;
      else if (Format & DT_RIGHT) X = R.Right - W;
      // Each line's background covers only its own text, not all of R.
      if (B->Style() != bsClear) P.fillRect(QRect(X, LY, W, LineH), ToQColor(B->Color()));
      DrawTextLine(P, FM, X, LY, L);
      LY += LineH;
    }
  });
  // Returns 0 when fonts are unavailable, otherwise the height of all lines.
  return TotalH;
}

// ---------------------------------------------------------------------------
// Edges

void Frame3D(TCanvas* Canvas, TRect& R, TColor TopColor, TColor BottomColor, int Width) {
  QColor Top = ToQColor(TopColor), Bottom = ToQColor(BottomColor);
  Paint(Canvas, [&](QPainter& P) {
    for (int I = 0; I < Width; ++I) {
      int L = R.Left + I, T = R.Top + I, Rt = R.Right - 1 - I, Bt = R.Bottom - 1 - I;
      if (Rt < L || Bt < T) break;
      P.fillRect(QRect(L, T, Rt - L + 1, 1), Top);
      P.fillRect(QRect(L, T, 1, Bt - T + 1), Top);
      P.fillRect(QRect(L, Bt, Rt - L + 1, 1), Bottom);
      P.fillRect(QRect(Rt, T, 1, Bt - T + 1), Bottom);
    }
  });
  // R shrinks by Width on every side even when the rings ran out early.
  R = TRect{R.Left + Width, R.Top + Width, R.Right - Width, R.Bottom - Width};
}

bool DrawEdge(TCanvas* Canvas, TRect& R, unsigned Edge, unsigned Flags) {
  // Outer ring then inner ring; each has a light and a dark side.
  TColor OuterTL = clNone, OuterBR = clNone, InnerTL = clNone, InnerBR = clNone;
  // Soft changes which light and dark shades a ring uses; each side still takes a single colour.
  bool Soft = Flags & BF_SOFT;
  if (Edge & BDR_RAISEDOUTER) { OuterTL = Soft ? clBtnHighlight : cl3DLight; OuterBR = cl3DDkShadow; }
  else if (Edge & BDR_SUNKENOUTER) { OuterTL = Soft ? cl3DDkShadow : clBtnShadow; OuterBR = clBtnHighlight; }
  if (Edge & BDR_RAISEDINNER) { InnerTL = Soft ? cl3DLight : clBtnHighlight; InnerBR = clBtnShadow; }
  else if (Edge & BDR_SUNKENINNER) { InnerTL = Soft ? clBtnShadow : cl3DDkShadow; InnerBR = cl3DLight; }
  // With BF_MONO both rings are drawn in the frame colour whatever Edge asks for.
  if (Flags & BF_MONO) { OuterTL = OuterBR = InnerTL = InnerBR = clWindowFrame; }
  TRect Work = R;
  auto Ring = [&](TColor TL, TColor BR) {
    if (TL == clNone && BR == clNone) return;
    Paint(Canvas, [&](QPainter& P) {
      int L = Work.Left, T = Work.Top, Rt = Work.Right - 1, Bt = Work.Bottom - 1;
      if (Rt < L || Bt < T) return;
      if (TL != clNone && (Flags & BF_TOP)) P.fillRect(QRect(L, T, Rt - L + 1, 1), ToQColor(TL));
      if (TL != clNone && (Flags & BF_LEFT)) P.fillRect(QRect(L, T, 1, Bt - T + 1), ToQColor(TL));
      if (BR != clNone && (Flags & BF_BOTTOM)) P.fillRect(QRect(L, Bt, Rt - L + 1, 1), ToQColor(BR));
      if (BR != clNone && (Flags & BF_RIGHT)) P.fillRect(QRect(Rt, T, 1, Bt - T + 1), ToQColor(BR));
    });
    // Only the sides that were asked for shrink Work, and a ring with no colour at all takes no
    // room.
    if (Flags & BF_LEFT) ++Work.Left;
    if (Flags & BF_TOP) ++Work.Top;
    if (Flags & BF_RIGHT) --Work.Right;
    if (Flags & BF_BOTTOM) --Work.Bottom;
  };
  Ring(OuterTL, OuterBR);
  Ring(InnerTL, InnerBR);
  // The interior left inside both rings is filled with the face colour, or the window colour when
  // mono.
  if (Flags & BF_MIDDLE) {
    QColor Face = ToQColor((Flags & BF_MONO) ? clWindow : clBtnFace);
    TRect M = Work;
    Paint(Canvas, [&](QPainter& P) { P.fillRect(ToQRect(M), Face); });
  }
  // R becomes the interior only with BF_ADJUST; the function always returns true.
  if (Flags & BF_ADJUST) R = Work;
  return true;
}

// ---------------------------------------------------------------------------
// Blits

namespace {

bool Blit(TCanvas* Dest, int X, int Y, int W, int H, TCanvas* Source, const QImage* SrcImage, int XSrc,
          int YSrc, int WSrc, int HSrc, LongWord RopCode) {
  if (!Dest || W == 0 || H == 0) return true;
  // The ternary raster code sits in bits 16 to 23: 0x00CC0020 gives 0xCC.
  Byte Rop = Byte((RopCode >> 16) & 0xFF);
  bool UsesSrc = RopUsesSource(Rop);
  // Returns false only here, when the operation reads a source that is absent, and below, when an
  // off-surface image would exceed the memory cap.
  if (UsesSrc && !SrcImage) return false;
  // Mirroring: a negative width or height on either side flips.
  bool FlipX = (W < 0) != (WSrc < 0), FlipY = (H < 0) != (HSrc < 0);
  if (W < 0) { X += W; W = -W; }
  if (H < 0) { Y += H; H = -H; }
  if (WSrc < 0) { XSrc += WSrc; WSrc = -WSrc; }
  if (HSrc < 0) { YSrc += HSrc; HSrc = -HSrc; }
  if (UsesSrc && (WSrc == 0 || HSrc == 0)) return true;

  TSourceView SV;
  SV.Image = SrcImage;
  bool DestMono = Dest->IsMonochrome();
  bool SrcMono = Source && Source->IsMonochrome();
  // Colour conversion is decided by the canvases, so a bitmap passed without a canvas
  // (StretchDIBits) is never converted.
  if (UsesSrc && SrcMono && !DestMono) {
    SV.MonoToColor = true;
    SV.Fore = ToPixel(Dest->TextColor());
    SV.Back = ToPixel(Dest->BkColor());
  } else if (UsesSrc && DestMono && !SrcMono && Source) {
    SV.ColorToMono = true;
    SV.SrcBk = ToPixel(Source->BkColor());
  }
  TPattern Pat(Dest);

  // A canvas's surface may hold only part of it: source coordinates are
  // the canvas's.
  const TPoint SO = Source && SrcImage ? Source->SurfaceOrigin() : TPoint{};
  auto SrcPixel = [&](int DX, int DY, bool& Inside) -> std::uint32_t {
    // DX, DY relative to the destination rectangle.
    int SX = int((std::int64_t(FlipX ? W - 1 - DX : DX) * WSrc) / W) + XSrc - SO.X;
    int SY = int((std::int64_t(FlipY ? H - 1 - DY : DY) * HSrc) / H) + YSrc - SO.Y;
    Inside = SX >= 0 && SY >= 0 && SX < SrcImage->width() && SY < SrcImage->height();
    return Inside ? SV.At(SX, SY) : 0;
  };

  QImage* Surface = Dest->GetSurface();
  if (Surface && !Surface->isNull()) {
    TRect A = Intersect(TRect{X, Y, X + W, Y + H}, Dest->ClipRect());
    if (A.IsEmpty()) return true;
    Dest->Changing();
    Surface = Dest->GetSurface();
    // When source and destination are one surface, reading from a snapshot keeps a pixel written
    // earlier in the loop from being read again as source.
    bool Same = UsesSrc && SrcImage == Surface;
    QImage Copy;
    if (Same) {  // overlapping copy within one surface: read from a snapshot
      Copy = SrcImage->copy();
      SV.Image = SrcImage = &Copy;
    }
    // A plain source copy without conversion writes the source pixel as it is.
    bool Plain = Rop == 0xCC && !SV.MonoToColor && !SV.ColorToMono;
    const TPoint DO = Dest->SurfaceOrigin();
    for (int DY = A.Top; DY < A.Bottom; ++DY) {
      auto* Line = reinterpret_cast<std::uint32_t*>(Surface->scanLine(DY - DO.Y));
      for (int DX = A.Left; DX < A.Right; ++DX) {
        std::uint32_t S = 0;
        if (UsesSrc) {
          bool Inside;
          S = SrcPixel(DX - X, DY - Y, Inside);
          if (!Inside) continue;  // outside the source: left as it was
        }
        if (Plain) {
          Line[DX - DO.X] = S | 0xFF000000u;
          continue;
        }
        std::uint32_t P = Pat.At(DX, DY);
        // Every other code mixes the current destination pixel, the source and the brush pattern
        // at canvas coordinates, then forces the result opaque.
        Line[DX - DO.X] = (ApplyRop3(Rop, Line[DX - DO.X], S, P) & 0x00FFFFFFu) | 0xFF000000u;
      }
    }
    if (DestMono) {
      // Keep a monochrome surface black and white.
      for (int DY = A.Top; DY < A.Bottom; ++DY) {
        auto* Line = reinterpret_cast<std::uint32_t*>(Surface->scanLine(DY - DO.Y));
        for (int DX = A.Left; DX < A.Right; ++DX) {
          Line[DX - DO.X] = IsLight(Line[DX - DO.X]) ? 0xFFFFFFFFu : 0xFF000000u;
        }
      }
    }
    Dest->Changed();
    return true;
  }

  // No pixel access (a printer). Plain copies and fills go to the painter as
  // they are, so the page carries the picture at its own resolution; other
  // codes are computed against white paper and drawn as an image.
  if (Rop == 0xCC && !SV.MonoToColor && !SV.ColorToMono) {
    // Smoothing is used only in HALFTONE stretch mode; otherwise pixels are scaled as blocks.
    bool Smooth = Dest->StretchMode() == HALFTONE;
    Paint(Dest, [&](QPainter& P) {
      P.setRenderHint(QPainter::SmoothPixmapTransform, Smooth);
      // Only the source pixels that land on the page are sent: a tile of a
      // large picture must not carry the whole picture into the document.
      QRect Visible(X, Y, W, H);
      // The page rectangle is mapped back through the painter's transform into canvas coordinates.
      if (P.device()) Visible &= P.transform().inverted().mapRect(QRect(0, 0, P.device()->width(), P.device()->height()));
      if (Dest->Clipping()) Visible &= ToQRect(Dest->ClipArea());
      if (Visible.isEmpty()) return;
      // The source columns and rows under the visible part, whole pixels.
      auto SrcLo = [](int D, int Len, int SLen) { return int(std::floor(double(D) * SLen / Len)); };
      auto SrcHi = [](int D, int Len, int SLen) { return int(std::ceil(double(D) * SLen / Len)); };
      int DL = Visible.left() - X, DR = Visible.right() + 1 - X;
      int DT = Visible.top() - Y, DB = Visible.bottom() + 1 - Y;
      // When mirrored, the visible offsets are reflected within W: offsets 2..5 of 10 become 5..8.
      if (FlipX) std::swap(DL, DR), DL = W - DL, DR = W - DR;
      if (FlipY) std::swap(DT, DB), DT = H - DT, DB = H - DB;
      // floor and ceil keep any source pixel that is partly visible: W 100 over WSrc 30 with
      // offsets 10..55 gives source columns 3..17, clamped to the source.
      int SL = std::clamp(SrcLo(DL, W, WSrc), 0, WSrc), SR = std::clamp(SrcHi(DR, W, WSrc), 0, WSrc);
      int ST = std::clamp(SrcLo(DT, H, HSrc), 0, HSrc), SB = std::clamp(SrcHi(DB, H, HSrc), 0, HSrc);
      if (SR <= SL || SB <= ST) return;
      QImage Src = SrcImage->copy(XSrc + SL, YSrc + ST, SR - SL, SB - ST).mirrored(FlipX, FlipY);
      // Where those source pixels go, in destination units.
      double SX = double(W) / WSrc, SY = double(H) / HSrc;
      // Source columns SL..SR land at X + SL * SX, or are counted from the far side when flipped;
      // the clip then trims partial pixels.
      double L = FlipX ? X + (WSrc - SR) * SX : X + SL * SX;
      double T = FlipY ? Y + (HSrc - SB) * SY : Y + ST * SY;
      P.save();
      P.setClipRect(Visible, Qt::IntersectClip);
      P.drawImage(QRectF(L, T, (SR - SL) * SX, (SB - ST) * SY), Src);
      P.restore();
    });
    return true;
  }
  if (Rop == 0xF0 || Rop == 0x00 || Rop == 0xFF) {
    // 0xF0 copies the brush, 0x00 fills black and 0xFF fills white.
    QBrush Fill = Rop == 0xF0 ? MakeBrush(Dest) : QBrush(Rop ? Qt::white : Qt::black);
    Paint(Dest, [&](QPainter& P) { P.fillRect(QRect(X, Y, W, H), Fill); });
    return true;
  }
  // Any other code is worked out per pixel against white paper (D = 0xFFFFFF) into a W x H image
  // of 4 bytes a pixel; the operation is refused when that image would exceed the memory cap.
  if (!WithinMemoryCap(std::uint64_t(W) * std::uint64_t(H) * 4)) return false;
  QImage Out(W, H, QImage::Format_RGB32);
  for (int DY = 0; DY < H; ++DY)
    for (int DX = 0; DX < W; ++DX) {
      std::uint32_t S = 0;
      if (UsesSrc) {
        bool Inside;
        S = SrcPixel(DX, DY, Inside);
      }
      // Source pixels outside the source image count as 0 here.
      Out.setPixel(DX, DY, (ApplyRop3(Rop, 0xFFFFFFu, S, Pat.At(X + DX, Y + DY)) & 0xFFFFFFu) | 0xFF000000u);
    }
  Paint(Dest, [&](QPainter& P) { P.drawImage(QPoint(X, Y), Out); });
  return true;
}

}  // namespace

bool BitBlt(TCanvas* Dest, int X, int Y, int Width, int Height, TCanvas* Source, int XSrc, int YSrc,
            LongWord Rop) {
  // The source area has the destination's size, so nothing stretches.
  return StretchBlt(Dest, X, Y, Width, Height, Source, XSrc, YSrc, Width, Height, Rop);
}

bool StretchBlt(TCanvas* Dest, int X, int Y, int Width, int Height, TCanvas* Source, int XSrc, int YSrc,
                int WidthSrc, int HeightSrc, LongWord Rop) {
  const QImage* Src = Source ? Source->GetSurface() : nullptr;
  // A null image counts as no source, so codes that read one fail.
  if (Src && Src->isNull()) Src = nullptr;
  return Blit(Dest, X, Y, Width, Height, Source, Src, XSrc, YSrc, WidthSrc, HeightSrc, Rop);
}

bool PatBlt(TCanvas* Dest, int X, int Y, int Width, int Height, LongWord Rop) {
  // Refuses, with false, any code that reads a source.
  if (RopUsesSource(Byte((Rop >> 16) & 0xFF))) return false;
  return Blit(Dest, X, Y, Width, Height, nullptr, nullptr, 0, 0, Width, Height, Rop);
}

bool StretchDIBits(TCanvas* Dest, int X, int Y, int Width, int Height, int XSrc, int YSrc, int WidthSrc,
                   int HeightSrc, TBitmap* Source, LongWord Rop) {
  // An empty bitmap draws nothing and returns false.
  if (!Source || Source->Empty()) return false;
  const QImage& Img = Source->Image();
  return Blit(Dest, X, Y, Width, Height, nullptr, &Img, XSrc, YSrc, WidthSrc, HeightSrc, Rop);
}

void TCanvas::CopyRect(const TRect& Dest, TCanvas* Canvas, const TRect& Source) {
  // Copies with FCopyMode; a rectangle given right-to-left or bottom-to-top has a negative size
  // and so mirrors.
  StretchBlt(this, Dest.Left, Dest.Top, Dest.Width(), Dest.Height(), Canvas, Source.Left, Source.Top,
             Source.Width(), Source.Height(), FCopyMode);
}

void TCanvas::Draw(int X, int Y, TGraphic* Graphic) {
  if (!Graphic || Graphic->Empty()) return;
  // Draws at the graphic's own size with its top-left at X, Y; a null or empty graphic is skipped.
  Graphic->Draw(this, TRect{X, Y, X + Graphic->Width(), Y + Graphic->Height()});
}

void TCanvas::StretchDraw(const TRect& R, TGraphic* Graphic) {
  if (!Graphic || Graphic->Empty()) return;
  Graphic->Draw(this, R);
}

// ---------------------------------------------------------------------------
// TGraphic

void TGraphic::LoadFromFile(const std::string& FileName) {
  TFileStream Stream(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&Stream);
}

void TGraphic::SaveToFile(const std::string& FileName) {
  TSafeFileStream Stream(FileName);
  // Commit runs only when SaveToStream returns; an exception skips it.
  SaveToStream(&Stream);
  Stream.Commit();
}

void TGraphic::LoadFromClipboardFormat(Word, const std::vector<Byte>&, HPALETTE) {
  throw EInvalidGraphic("Unsupported clipboard format");
}

// The base graphic offers no clipboard format; TClipboard::Assign catches this EInvalidGraphic and
// sends the graphic as a bitmap instead.
void TGraphic::SaveToClipboardFormat(Word&, std::vector<Byte>&, HPALETTE&) {
  throw EInvalidGraphic("Unsupported clipboard format");
}

void TGraphic::SetModified(bool Value) {
  // Setting true goes through Changed and so fires OnChange; setting false only clears the flag,
  // silently.
  if (Value) Changed(this);
  else FModified = false;
}

void TGraphic::SetTransparent(bool Value) {
  if (Value == FTransparent) return;
  FTransparent = Value;
  Changed(this);
}

void TGraphic::Changed(TObject*) {
  // Any change marks the graphic modified before OnChange runs, whoever the sender.
  FModified = true;
  if (OnChange) OnChange(this);
}

// TMetafile: a bounded reader and player of enhanced (EMF) and Windows (WMF)
// metafiles. The common drawing records are played; the others are skipped.
#include <QPainter>
#include <QPainterPath>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/graphics/Graphics.h"
#include "platform/graphics/GraphicsQt.h"

namespace {

[[noreturn]] void BadMetafile(const std::string& Why) { throw EInvalidGraphic("Metafile is not valid: " + Why); }

// Little-endian reads that give 0 outside the data.
struct TBytes {
  const Byte* P = nullptr;
  std::size_t N = 0;
  std::uint32_t U8(std::size_t O) const { return O < N ? P[O] : 0; }
  std::uint32_t U16(std::size_t O) const { return U8(O) | (U8(O + 1) << 8); }
  std::int32_t S16(std::size_t O) const { return std::int16_t(U16(O)); }
  std::uint32_t U32(std::size_t O) const { return U16(O) | (U16(O + 2) << 16); }
  std::int32_t S32(std::size_t O) const { return std::int32_t(U32(O)); }
  TBytes Sub(std::size_t O, std::size_t Len) const {
    if (O > N) return TBytes{};
    return TBytes{P + O, std::min(Len, N - O)};
  }
};

constexpr std::uint32_t EmfSignature = 0x464D4520;

// Saving or restoring the drawing state copies it (pens, brushes, a font).
constexpr double SavedStateCost = 16;
// Filling costs a 16th of a unit a pixel.
constexpr double FillShare = 1.0 / 16;
// Edges crowded into the same rows cost more than their crossings: the
// rasterizer keeps each row's edges in order, and a shape whose rows hold
// thousands of edges each (a zigzag of 20,000 points) took minutes. A
// crossing costs a further unit for every Crowding edges in its rows.
constexpr double Crowding = 25;
// The most of a shape one view shows: a picture larger than the screen is
// drawn a screen at a time, so that no edge crosses more rows, and no fill
// covers more pixels, than this.
constexpr double ViewWidth = 3840, ViewHeight = 2160;
constexpr std::uint32_t PlaceableKey = 0x9AC6CDD7;

QColor RefColor(std::uint32_t C) { return QColor(C & 0xFF, (C >> 8) & 0xFF, (C >> 16) & 0xFF); }

// A font as the metafile describes it (a QFont is made only when text is
// drawn, since fonts need the application object).
struct TFontSpec {
  QString Face = "Arial";
  bool Bold = false, Italic = false, Underline = false, StrikeOut = false;
};

struct TGdiObject {
  enum { okNone, okPen, okBrush, okFont, okOther } Kind = okNone;
  QPen Pen;
  QBrush Brush;
  int FontHeight = 0;
  int Escapement = 0;
  TFontSpec Font;
};

struct TDcState {
  QPen Pen = QPen(Qt::black, 0);
  QBrush Brush = QBrush(Qt::white);
  TFontSpec Font;
  int FontHeight = 12;
  int Escapement = 0;
  QColor TextColor = Qt::black;
  QColor BkColor = Qt::white;
  bool Opaque = true;
  unsigned TextAlign = 0;
  int MapMode = 1;
  QPointF WinOrg, WinExt{1, 1}, VpOrg, VpExt{1, 1};
  QPointF Pos;
  Qt::FillRule Fill = Qt::OddEvenFill;
  QTransform World;  // world to page space (EMF)
};

// Plays records onto a painter. Logical coordinates go through the
// metafile's mapping mode to reference units, then Base maps those onto
// the target rectangle.
//
// Playing is bounded by work, as decoding is by memory: every record costs
// a unit, and every shape what the rasterizer does for it within the reach
// of the drawing (its points, the rows its edges cross when filled, the
// length its pen walks, a share of the area it fills). Without a painter
// the player only counts (a metafile is measured so when it is loaded).
class TPlayer {
 public:
  TPlayer(QPainter* P, const QTransform& Base, double UnitsPerMM, const QRectF& Reach)
      : FP(P), FBase(Base), FUnitsPerMM(UnitsPerMM), FReach(Reach) {}

  void PlayEmf(const TBytes& D);
  void PlayWmf(const TBytes& D, std::size_t Start);

 private:
  // A WMF is played in its window's units, mapped onto the target.
 public:
  void SetWmfTarget(const QRectF& Target, const QPointF& DefaultOrg, const QPointF& DefaultExt) {
    FWmf = true;
    FTarget = Target;
    FS.WinOrg = DefaultOrg;
    FS.WinExt = DefaultExt;
  }

 private:
  QTransform Mapping() const {
    const TDcState& S = FS;
    if (FWmf) {
      double SX = S.WinExt.x() ? FTarget.width() / S.WinExt.x() : 1;
      double SY = S.WinExt.y() ? FTarget.height() / S.WinExt.y() : 1;
      return QTransform(SX, 0, 0, SY, FTarget.left() - S.WinOrg.x() * SX, FTarget.top() - S.WinOrg.y() * SY) *
             FBase;
    }
    double SX = 1, SY = 1;
    switch (S.MapMode) {
      case 2: SX = FUnitsPerMM * 0.1; SY = -SX; break;          // 0.1 mm
      case 3: SX = FUnitsPerMM * 0.01; SY = -SX; break;         // 0.01 mm
      case 4: SX = FUnitsPerMM * 0.254; SY = -SX; break;        // 0.01 inch
      case 5: SX = FUnitsPerMM * 0.0254; SY = -SX; break;       // 0.001 inch
      case 6: SX = FUnitsPerMM * 25.4 / 1440; SY = -SX; break;  // twips
      case 7:
      case 8:
        SX = S.WinExt.x() ? S.VpExt.x() / S.WinExt.x() : 1;
        SY = S.WinExt.y() ? S.VpExt.y() / S.WinExt.y() : 1;
        if (S.MapMode == 7) {
          double M = std::min(std::abs(SX), std::abs(SY));
          SX = SX < 0 ? -M : M;
          SY = SY < 0 ? -M : M;
        }
        break;
      default: break;
    }
    QTransform T(SX, 0, 0, SY, S.VpOrg.x() - S.WinOrg.x() * SX, S.VpOrg.y() - S.WinOrg.y() * SY);
    return S.World * T * FBase;
  }
  void Apply() {
    if (!FP) return;
    FP->setTransform(Mapping());
    QPen Pen = FS.Pen;
    FP->setPen(Pen);
    FP->setBrush(FS.Brush);
  }
  void Charge(double Units) {
    FWork += Units;
    if (FWork > double(MetafilePlayBudget)) throw EInvalidGraphic("Metafile is too complex to draw");
  }
  // A record's own cost; saving and restoring a state copies it.
  void ChargeRecord(double Units = 1) { Charge(Units); }
  // The pen's width in device pixels (a cosmetic pen: one).
  double PenPixels() const {
    if (FS.Pen.style() == Qt::NoPen) return 0;
    if (FS.Pen.isCosmetic() || FS.Pen.widthF() <= 1) return 1;
    return std::max(1.0, FS.Pen.widthF() * ScaleY());
  }
  // Charges the outline Poly (logical units) as it will be drawn: filled
  // when Fill and the brush fills (its crossings weighed by how crowded
  // their rows are), stroked when the pen draws. False when there is
  // nothing to draw on (a measure).
  bool Outline(const QPolygonF& Poly, bool Closed, bool Fill) {
    Fill = Fill && FS.Brush.style() != Qt::NoBrush;
    const double Pen = PenPixels();
    double Work = 1 + double(Poly.size()), Crossings = 0;
    if (!Poly.isEmpty() && (Fill || Pen > 0)) {
      const QTransform T = Mapping();
      auto X = [&](double V) {
        return std::isfinite(V) ? std::clamp(V, FReach.left(), FReach.right()) : FReach.left();
      };
      auto Y = [&](double V) {
        return std::isfinite(V) ? std::clamp(V, FReach.top(), FReach.bottom()) : FReach.top();
      };
      const QPointF First = T.map(Poly[0]);
      QPointF Prev = First;
      double Left = First.x(), Right = First.x(), Top = First.y(), Bottom = First.y();
      const qsizetype N = Poly.size();
      for (qsizetype I = 1; I <= N; ++I) {
        if (I == N && !Closed) break;
        const QPointF P = I == N ? First : T.map(Poly[I]);
        const double DY = std::min(std::abs(Y(P.y()) - Y(Prev.y())), ViewHeight);
        const double DX = std::min(std::abs(X(P.x()) - X(Prev.x())), ViewWidth);
        if (Fill) Crossings += DY;
        Work += (DX + DY) * Pen;
        Left = std::min(Left, P.x()), Right = std::max(Right, P.x());
        Top = std::min(Top, P.y()), Bottom = std::max(Bottom, P.y());
        Prev = P;
      }
      if (Fill) {
        const QRectF In = QRectF(QPointF(X(Left), Y(Top)), QPointF(X(Right), Y(Bottom)));
        const double Rows = std::max(1.0, std::min(In.height(), ViewHeight));
        Work += Crossings * (1 + Crossings / Rows / Crowding);
        if (!In.isEmpty()) Work += std::min(In.width(), ViewWidth) * Rows * FillShare;
      }
    }
    Charge(Work);
    return FP != nullptr;
  }
  bool Outline(const QRectF& R, bool Fill = true) {
    return Outline(QPolygonF({R.topLeft(), R.topRight(), R.bottomRight(), R.bottomLeft()}), true, Fill);
  }
  double ScaleY() const {
    QTransform T = Mapping();
    return std::sqrt(T.m12() * T.m12() + T.m22() * T.m22());
  }
  void Select(std::uint32_t Index) {
    if (Index & 0x80000000u) {
      switch (Index & 0xFF) {
        case 0: FS.Brush = QBrush(Qt::white); break;
        case 1: FS.Brush = QBrush(QColor(192, 192, 192)); break;
        case 2: FS.Brush = QBrush(QColor(128, 128, 128)); break;
        case 3: FS.Brush = QBrush(QColor(64, 64, 64)); break;
        case 4: FS.Brush = QBrush(Qt::black); break;
        case 5: FS.Brush = QBrush(Qt::NoBrush); break;
        case 6: FS.Pen = QPen(Qt::white, 0); break;
        case 7: FS.Pen = QPen(Qt::black, 0); break;
        case 8: FS.Pen = QPen(Qt::NoPen); break;
        default: break;
      }
      return;
    }
    if (Index >= FObjects.size()) return;
    const TGdiObject& O = FObjects[Index];
    if (O.Kind == TGdiObject::okPen) FS.Pen = O.Pen;
    else if (O.Kind == TGdiObject::okBrush) FS.Brush = O.Brush;
    else if (O.Kind == TGdiObject::okFont) { FS.Font = O.Font; FS.FontHeight = O.FontHeight; FS.Escapement = O.Escapement; }
  }
  void Store(std::uint32_t Index, TGdiObject O) {
    if (Index >= 65536) return;
    if (Index >= FObjects.size()) FObjects.resize(Index + 1);
    FObjects[Index] = std::move(O);
  }
  // WMF objects go to the lowest free slot.
  void StoreNext(TGdiObject O) {
    for (std::size_t I = 0; I < FObjects.size(); ++I)
      if (FObjects[I].Kind == TGdiObject::okNone) { FObjects[I] = std::move(O); return; }
    if (FObjects.size() < 65536) FObjects.push_back(std::move(O));
  }
  static QPen MakePen(std::uint32_t Style, double Width, std::uint32_t Color) {
    if ((Style & 0xF) == 5) return QPen(Qt::NoPen);
    QPen P(RefColor(Color));
    P.setWidthF(Width <= 1 ? 0 : std::min(Width, 4096.0));
    P.setCosmetic(Width <= 1);
    switch (Style & 0xF) {
      case 1: P.setStyle(Qt::DashLine); break;
      case 2: P.setStyle(Qt::DotLine); break;
      case 3: P.setStyle(Qt::DashDotLine); break;
      case 4: P.setStyle(Qt::DashDotDotLine); break;
      default: break;
    }
    return P;
  }
  static QBrush MakeBrush(std::uint32_t Style, std::uint32_t Color, std::uint32_t Hatch) {
    if (Style == 1) return QBrush(Qt::NoBrush);
    if (Style == 2) {
      static const Qt::BrushStyle H[] = {Qt::HorPattern, Qt::VerPattern, Qt::FDiagPattern,
                                         Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
      return QBrush(RefColor(Color), Hatch < 6 ? H[Hatch] : Qt::SolidPattern);
    }
    return QBrush(RefColor(Color));
  }
  static TGdiObject MakeFont(int Height, int Escapement, int Weight, bool Italic, bool Underline, bool StrikeOut,
                   const QString& Face) {
    TGdiObject O;
    O.Kind = TGdiObject::okFont;
    if (!Face.isEmpty()) O.Font.Face = Face;
    O.Font.Bold = Weight >= 600;
    O.Font.Italic = Italic;
    O.Font.Underline = Underline;
    O.Font.StrikeOut = StrikeOut;
    O.FontHeight = Height == 0 ? 12 : Height;
    O.Escapement = Escapement;
    return O;
  }
  void Text(double X, double Y, const QString& S, bool UpdateCP) {
    if (S.isEmpty()) return;
    // Draw in device space so the font gets an integral pixel size.
    QTransform T = Mapping();
    QPointF Pt = T.map(QPointF(UpdateCP ? FS.Pos.x() : X, UpdateCP ? FS.Pos.y() : Y));
    double Px = std::abs(FS.FontHeight) * ScaleY();
    if (FS.FontHeight > 0) Px *= 0.8;  // a cell height: about 80% is the character
    if (!(Px >= 1 && Px <= 2000)) return;  // larger glyphs cost more memory than any page needs
    Charge(double(S.size()) * (1 + Px * Px / 64));
    if (!FP || !FontsAvailable()) return;
    QFont F(FS.Font.Face);
    F.setStyleStrategy(QFont::NoAntialias);
    F.setBold(FS.Font.Bold);
    F.setItalic(FS.Font.Italic);
    F.setUnderline(FS.Font.Underline);
    F.setStrikeOut(FS.Font.StrikeOut);
    F.setPixelSize(std::max(1, int(std::lround(Px))));
    QFontMetrics FM(F);
    int W = FM.horizontalAdvance(S);
    FP->save();
    FP->resetTransform();
    FP->translate(Pt);
    if (FS.Escapement) FP->rotate(-FS.Escapement / 10.0);
    double DX = 0, DY = 0;
    unsigned A = FS.TextAlign;
    if ((A & 6) == 6) DX = -W / 2.0;
    else if (A & 2) DX = -W;
    if ((A & 24) == 24) DY = -FM.ascent();
    else if (A & 8) DY = -FM.height();
    if (FS.Opaque) FP->fillRect(QRectF(DX, DY, W, FM.height()), FS.BkColor);
    FP->setFont(F);
    FP->setPen(FS.TextColor);
    FP->drawText(QPointF(DX, DY + FM.ascent()), S);
    FP->restore();
    if (A & 1) FS.Pos = QPointF(FS.Pos.x() + W / std::max(1e-9, ScaleY()), FS.Pos.y());
  }
  // Draws a DIB's source rectangle (X, Y, W, H; W or H 0: all of it)
  // stretched into Dest. Only the part that lands inside the clip is
  // decoded, at no more pixels than it covers on the device: a small record
  // may declare a huge, mostly empty picture.
  void Dib(const TBytes& Bmi, const TBytes& Bits, const QRectF& Dest, std::int64_t SX, std::int64_t SY,
           std::int64_t SW, std::int64_t SH) {
    if (Bmi.N < 12) return;
    std::vector<Byte> Packed;
    const Byte* Data = Bmi.P;
    std::size_t Size = Bmi.N;
    if (Bits.N) {  // header and pixels apart: join them
      Packed.assign(Bmi.P, Bmi.P + Bmi.N);
      Packed.insert(Packed.end(), Bits.P, Bits.P + Bits.N);
      Data = Packed.data();
      Size = Packed.size();
    }
    int DW = 0, DH = 0;
    if (!DibExtent(Data, Size, DW, DH) || DW <= 0 || DH <= 0) return;
    if (SW <= 0 || SH <= 0) { SX = SY = 0; SW = DW; SH = DH; }
    if (Dest.width() == 0 || Dest.height() == 0) return;
    // The source rectangle is clipped to the picture.
    std::int64_t L = std::clamp<std::int64_t>(SX, 0, DW), T = std::clamp<std::int64_t>(SY, 0, DH);
    std::int64_t R = std::clamp<std::int64_t>(SX + SW, 0, DW), Bt = std::clamp<std::int64_t>(SY + SH, 0, DH);
    if (R <= L || Bt <= T) return;
    // The picture is decoded at no more pixels than it covers: its area
    // within reach bounds the work.
    const QRectF In = Mapping().mapRect(Dest.normalized()) & FReach;
    Charge(1 + (In.isEmpty() ? 0 : std::min(In.width(), ViewWidth) * std::min(In.height(), ViewHeight)));
    if (!FP) return;
    Apply();
    // Source pixels to logical units and back: the source rectangle fills Dest.
    auto ToLogical = [&](double X, double Y) {
      return QPointF(Dest.left() + (X - SX) * Dest.width() / SW, Dest.top() + (Y - SY) * Dest.height() / SH);
    };
    auto ToSource = [&](const QPointF& P) {
      return QPointF(SX + (P.x() - Dest.left()) * SW / Dest.width(), SY + (P.y() - Dest.top()) * SH / Dest.height());
    };
    const QTransform Device = FP->combinedTransform();
    bool Invertible = false;
    const QTransform Back = Device.inverted(&Invertible);
    if (!Invertible) return;
    QRectF Visible = Device.mapRect(QRectF(ToLogical(double(L), double(T)), ToLogical(double(R), double(Bt))).normalized());
    if (FP->device()) Visible &= QRectF(0, 0, FP->device()->width(), FP->device()->height());
    if (FP->hasClipping()) Visible &= Device.mapRect(FP->clipBoundingRect());
    if (Visible.isEmpty()) return;
    const QRectF Logical = Back.mapRect(Visible);
    const QPointF A = ToSource(Logical.topLeft()), B = ToSource(Logical.bottomRight());
    auto Clamp = [](double V, std::int64_t Lo, std::int64_t Hi) {
      return std::isfinite(V) ? std::int64_t(std::clamp(V, double(Lo), double(Hi))) : Lo;
    };
    // A pixel of margin on each side for rounding.
    const std::int64_t PL = Clamp(std::floor(std::min(A.x(), B.x())) - 1, L, R);
    const std::int64_t PR = Clamp(std::ceil(std::max(A.x(), B.x())) + 1, L, R);
    const std::int64_t PT = Clamp(std::floor(std::min(A.y(), B.y())) - 1, T, Bt);
    const std::int64_t PB = Clamp(std::ceil(std::max(A.y(), B.y())) + 1, T, Bt);
    if (PR <= PL || PB <= PT) return;
    QRectF Target(ToLogical(double(PL), double(PT)), ToLogical(double(PR), double(PB)));
    const QRectF OnDevice = Device.mapRect(Target.normalized());
    const std::int64_t OW = Clamp(std::ceil(OnDevice.width()), 1, PR - PL);
    const std::int64_t OH = Clamp(std::ceil(OnDevice.height()), 1, PB - PT);
    TBitmap Part;
    try {
      Part.LoadFromDIBPart(Data, Size, TRect{int(PL), int(PT), int(PR), int(PB)}, int(OW), int(OH));
    } catch (const Exception&) {
      return;  // a broken picture inside a metafile, or one over the budget, is left out
    }
    if (Part.Empty()) return;
    QImage Img = Part.Image();
    if (Target.width() < 0 || Target.height() < 0) {
      Img = Img.mirrored(Target.width() < 0, Target.height() < 0);
      Target = Target.normalized();
    }
    FP->drawImage(Target, Img);
  }
  // An XFORM; false for values no drawing can use (not finite, degenerate
  // or absurdly large), which are then ignored.
  static bool ReadXform(const TBytes& R, std::size_t Off, QTransform& X) {
    float F[6];
    for (int I = 0; I < 6; ++I) {
      std::uint32_t Bits = R.U32(Off + 4 * I);
      std::memcpy(&F[I], &Bits, 4);
      if (!std::isfinite(F[I])) return false;
    }
    for (int I = 0; I < 4; ++I)
      if (std::abs(F[I]) > 1e4f) return false;
    if (std::abs(F[4]) > 1e8f || std::abs(F[5]) > 1e8f) return false;
    X = QTransform(F[0], F[1], F[2], F[3], F[4], F[5]);
    return std::abs(X.determinant()) > 1e-12;
  }
  QPolygonF Points32(const TBytes& R, std::size_t Off, std::uint32_t Count) {
    QPolygonF Poly;
    if (std::uint64_t(Count) * 8 > R.N) return Poly;
    for (std::uint32_t I = 0; I < Count; ++I) Poly << QPointF(R.S32(Off + 8 * I), R.S32(Off + 8 * I + 4));
    return Poly;
  }
  QPolygonF Points16(const TBytes& R, std::size_t Off, std::uint32_t Count) {
    QPolygonF Poly;
    if (std::uint64_t(Count) * 4 > R.N) return Poly;
    for (std::uint32_t I = 0; I < Count; ++I) Poly << QPointF(R.S16(Off + 4 * I), R.S16(Off + 4 * I + 2));
    return Poly;
  }
  void PolyPoly(const TBytes& R, std::size_t CountsOff, std::uint32_t NPolys, std::uint32_t Total, bool Small,
                bool Closed) {
    std::uint64_t PtSize = Small ? 4 : 8;
    std::uint64_t PtsOff = CountsOff + std::uint64_t(NPolys) * 4;
    if (PtsOff + Total * PtSize > R.N) return;
    std::uint64_t Used = 0;
    Apply();
    QPainterPath Path;
    Path.setFillRule(FS.Fill);
    for (std::uint32_t I = 0; I < NPolys; ++I) {
      std::uint32_t C = R.U32(CountsOff + 4 * I);
      if (Used + C > Total) return;
      QPolygonF Poly = Small ? Points16(R, PtsOff + Used * PtSize, C) : Points32(R, PtsOff + Used * PtSize, C);
      Used += C;
      if (!Outline(Poly, Closed, Closed)) continue;
      if (Closed) Path.addPolygon(Poly), Path.closeSubpath();
      else FP->drawPolyline(Poly);
    }
    if (Closed && FP) FP->drawPath(Path);
  }

  QPainter* FP;
  bool FWmf = false;
  QRectF FTarget;
  QTransform FBase;
  double FUnitsPerMM;
  QRectF FReach;  // device pixels that drawing can reach
  double FWork = 0;
  TDcState FS;
  std::vector<TDcState> FSaved;
  std::vector<TGdiObject> FObjects;
};

void TPlayer::PlayEmf(const TBytes& D) {
  std::size_t Pos = 0;
  while (Pos + 8 <= D.N) {
    std::uint32_t Type = D.U32(Pos), Size = D.U32(Pos + 4);
    if (Size < 8 || Size > D.N - Pos) break;
    TBytes R = D.Sub(Pos, Size);
    Pos += Size;
    ChargeRecord();
    switch (Type) {
      case 2: case 3: case 4: case 5: case 6:  // poly-béziers, polygon, polyline, ...to
      case 85: case 86: case 87: case 88: case 89: {
        bool Small = Type >= 85;
        std::uint32_t Count = R.U32(24);
        QPolygonF Poly = Small ? Points16(R, 28, Count) : Points32(R, 28, Count);
        if (Poly.isEmpty()) break;
        Apply();
        std::uint32_t Kind = Small ? Type - 83 : Type;  // 2..6
        if (Kind == 3) {
          if (Outline(Poly, true, true)) FP->drawPolygon(Poly, FS.Fill);
        } else if (Kind == 2 || Kind == 5) {
          QPainterPath Path;
          std::size_t I = 0;
          if (Kind == 5) Path.moveTo(FS.Pos);
          else { Path.moveTo(Poly[0]); I = 1; }
          for (; I + 2 < std::size_t(Poly.size()) + 0; I += 3) Path.cubicTo(Poly[I], Poly[I + 1], Poly[I + 2]);
          // A curve stays within its control points.
          if (Outline(Poly, false, false)) {
            FP->setBrush(Qt::NoBrush);
            FP->drawPath(Path);
          }
          FS.Pos = Poly.last();
        } else {
          if (Kind == 6) Poly.prepend(FS.Pos);
          if (Outline(Poly, false, false)) FP->drawPolyline(Poly);
          FS.Pos = Poly.last();
        }
        break;
      }
      case 7: case 8: case 90: case 91:
        PolyPoly(R, 32, R.U32(24), R.U32(28), Type >= 90, Type == 8 || Type == 91);
        break;
      case 9: FS.WinExt = QPointF(R.S32(8), R.S32(12)); break;
      case 10: FS.WinOrg = QPointF(R.S32(8), R.S32(12)); break;
      case 11: FS.VpExt = QPointF(R.S32(8), R.S32(12)); break;
      case 12: FS.VpOrg = QPointF(R.S32(8), R.S32(12)); break;
      case 14: return;  // end of file
      case 35: case 36: {  // set / modify the world transform
        QTransform X;
        if (!ReadXform(R, 8, X)) break;
        std::uint32_t Mode = Type == 35 ? 4 : R.U32(32);
        if (Mode == 1) FS.World = QTransform();
        else if (Mode == 2) FS.World = X * FS.World;
        else if (Mode == 3) FS.World = FS.World * X;
        else if (Mode == 4) FS.World = X;
        break;
      }
      case 17: FS.MapMode = R.S32(8); break;
      case 18: FS.Opaque = R.U32(8) == 2; break;
      case 19: FS.Fill = R.U32(8) == 2 ? Qt::WindingFill : Qt::OddEvenFill; break;
      case 22: FS.TextAlign = R.U32(8); break;
      case 24: FS.TextColor = RefColor(R.U32(8)); break;
      case 25: FS.BkColor = RefColor(R.U32(8)); break;
      case 27: FS.Pos = QPointF(R.S32(8), R.S32(12)); break;
      case 54: {
        Apply();
        QPointF To(R.S32(8), R.S32(12));
        if (Outline(QPolygonF({FS.Pos, To}), false, false)) FP->drawLine(FS.Pos, To);
        FS.Pos = To;
        break;
      }
      case 33:
        ChargeRecord(SavedStateCost);
        if (FSaved.size() < 1000) FSaved.push_back(FS);
        break;
      case 34: {
        ChargeRecord(SavedStateCost);
        std::int32_t N = R.S32(8);
        std::size_t Drop = N < 0 ? std::size_t(-std::int64_t(N)) : 1;
        if (Drop <= FSaved.size()) {
          FSaved.resize(FSaved.size() - Drop + 1);
          FS = FSaved.back();
          FSaved.pop_back();
        }
        break;
      }
      case 37: Select(R.U32(8)); break;
      case 38: {
        TGdiObject O;
        O.Kind = TGdiObject::okPen;
        O.Pen = MakePen(R.U32(12), R.S32(16), R.U32(24));
        Store(R.U32(8), O);
        break;
      }
      case 39: {
        TGdiObject O;
        O.Kind = TGdiObject::okBrush;
        O.Brush = MakeBrush(R.U32(12), R.U32(16), R.U32(20));
        Store(R.U32(8), O);
        break;
      }
      case 95: {
        TGdiObject O;
        O.Kind = TGdiObject::okPen;
        O.Pen = MakePen(R.U32(28), R.U32(32), R.U32(40));
        Store(R.U32(8), O);
        break;
      }
      case 40: {
        std::uint32_t I = R.U32(8);
        if (I < FObjects.size()) FObjects[I] = TGdiObject{};
        break;
      }
      case 42: case 43: case 44: {
        QRectF Rc(QPointF(R.S32(8), R.S32(12)), QPointF(R.S32(16), R.S32(20)));
        Apply();
        if (!Outline(Rc)) break;
        if (Type == 42) FP->drawEllipse(Rc);
        else if (Type == 43) FP->drawRect(Rc);
        else FP->drawRoundedRect(Rc, R.S32(24) / 2.0, R.S32(28) / 2.0);
        break;
      }
      case 82: {
        QString Face;
        for (int I = 0; I < 32; ++I) {
          QChar C(char16_t(R.U16(40 + 2 * I)));
          if (C.isNull()) break;
          Face += C;
        }
        Store(R.U32(8), MakeFont(R.S32(12), R.S32(20), R.S32(28), R.U8(32), R.U8(33), R.U8(34), Face));
        break;
      }
      case 83: case 84: {  // text, 8-bit or UTF-16
        std::uint32_t N = R.U32(44), Off = R.U32(48);
        std::uint64_t Bytes = std::uint64_t(N) * (Type == 84 ? 2 : 1);
        if (Off + Bytes > R.N) break;
        QString S;
        for (std::uint32_t I = 0; I < N; ++I)
          S += Type == 84 ? QChar(char16_t(R.U16(Off + 2 * I))) : QChar(char16_t(R.U8(Off + I)));
        Text(R.S32(36), R.S32(40), S, FS.TextAlign & 1);
        break;
      }
      case 76: case 77: case 81: {
        QRectF Dest;
        std::int64_t Src[4];
        TBytes Bmi, Bits;
        if (Type == 81) {
          Dest = QRectF(R.S32(24), R.S32(28), R.S32(72), R.S32(76));
          Src[0] = R.S32(32); Src[1] = R.S32(36); Src[2] = R.S32(40); Src[3] = R.S32(44);
          Bmi = R.Sub(R.U32(48), R.U32(52));
          Bits = R.Sub(R.U32(56), R.U32(60));
        } else {
          Dest = QRectF(R.S32(24), R.S32(28), R.S32(32), R.S32(36));
          Bmi = R.Sub(R.U32(84), R.U32(88));
          Bits = R.Sub(R.U32(92), R.U32(96));
          int SW = Type == 77 ? R.S32(100) : R.S32(32), SH = Type == 77 ? R.S32(104) : R.S32(36);
          Src[0] = R.S32(44); Src[1] = R.S32(48); Src[2] = SW; Src[3] = SH;
          if (R.U32(88) == 0) {  // no source: a pattern fill
            Apply();
            if (Outline(Dest, true)) FP->fillRect(Dest, FS.Brush);
            break;
          }
        }
        Dib(Bmi, Bits, Dest, Src[0], Src[1], Src[2], Src[3]);
        break;
      }
      default: break;  // records we do not draw
    }
  }
}

void TPlayer::PlayWmf(const TBytes& D, std::size_t Start) {
  std::size_t Pos = Start + D.U16(Start + 2) * 2;
  while (Pos + 6 <= D.N) {
    std::uint64_t Size = std::uint64_t(D.U32(Pos)) * 2;
    std::uint32_t Func = D.U16(Pos + 4);
    if (Size < 6 || Size > D.N - Pos) break;
    TBytes R = D.Sub(Pos, std::size_t(Size));
    Pos += std::size_t(Size);
    ChargeRecord();
    auto W = [&](int I) { return R.S16(6 + 2 * I); };  // the I-th 16-bit parameter
    switch (Func) {
      case 0x0000: return;
      case 0x020B: FS.WinOrg = QPointF(W(1), W(0)); break;
      case 0x020C: FS.WinExt = QPointF(W(1), W(0)); break;
      case 0x020D: FS.VpOrg = QPointF(W(1), W(0)); break;
      case 0x020E: FS.VpExt = QPointF(W(1), W(0)); break;
      case 0x0103: FS.MapMode = W(0); break;
      case 0x0102: FS.Opaque = W(0) == 2; break;
      case 0x0106: FS.Fill = W(0) == 2 ? Qt::WindingFill : Qt::OddEvenFill; break;
      case 0x012E: FS.TextAlign = std::uint16_t(W(0)); break;
      case 0x0209: FS.TextColor = RefColor(R.U32(6)); break;
      case 0x0201: FS.BkColor = RefColor(R.U32(6)); break;
      case 0x0214: FS.Pos = QPointF(W(1), W(0)); break;
      case 0x0213: {
        Apply();
        QPointF To(W(1), W(0));
        if (Outline(QPolygonF({FS.Pos, To}), false, false)) FP->drawLine(FS.Pos, To);
        FS.Pos = To;
        break;
      }
      case 0x041B: case 0x0418: case 0x061C: {
        int O = Func == 0x061C ? 2 : 0;
        QRectF Rc(QPointF(W(O + 3), W(O + 2)), QPointF(W(O + 1), W(O + 0)));
        Apply();
        if (!Outline(Rc)) break;
        if (Func == 0x041B) FP->drawRect(Rc);
        else if (Func == 0x0418) FP->drawEllipse(Rc);
        else FP->drawRoundedRect(Rc, W(1) / 2.0, W(0) / 2.0);
        break;
      }
      case 0x0324: case 0x0325: {
        QPolygonF Poly = Points16(R, 8, std::uint16_t(W(0)));
        if (Poly.isEmpty() || 8 + Poly.size() * 4 > qsizetype(R.N)) break;
        Apply();
        if (!Outline(Poly, Func == 0x0324, Func == 0x0324)) break;
        if (Func == 0x0324) FP->drawPolygon(Poly, FS.Fill);
        else FP->drawPolyline(Poly);
        break;
      }
      case 0x0538: {  // poly-polygon: count, counts, points
        std::uint32_t N = std::uint16_t(W(0)), Total = 0;
        for (std::uint32_t I = 0; I < N; ++I) Total += R.U16(8 + 2 * I);
        std::size_t PtsOff = 8 + 2 * std::size_t(N);
        if (PtsOff + std::uint64_t(Total) * 4 > R.N) break;
        Apply();
        QPainterPath Path;
        Path.setFillRule(FS.Fill);
        std::size_t Used = 0;
        for (std::uint32_t I = 0; I < N; ++I) {
          std::uint32_t C = R.U16(8 + 2 * I);
          const QPolygonF Poly = Points16(R, PtsOff + Used * 4, C);
          Used += C;
          if (!Outline(Poly, true, true)) continue;
          Path.addPolygon(Poly);
          Path.closeSubpath();
        }
        if (FP) FP->drawPath(Path);
        break;
      }
      case 0x02FA: {
        TGdiObject O;
        O.Kind = TGdiObject::okPen;
        O.Pen = MakePen(R.U16(6), W(1), R.U32(12));
        StoreNext(O);
        break;
      }
      case 0x02FC: {
        TGdiObject O;
        O.Kind = TGdiObject::okBrush;
        O.Brush = MakeBrush(R.U16(6), R.U32(8), R.U16(12));
        StoreNext(O);
        break;
      }
      case 0x02FB: {
        QString Face;
        for (int I = 0; I < 32; ++I) {
          std::uint32_t C = R.U8(24 + I);
          if (!C) break;
          Face += QChar(char16_t(C));
        }
        StoreNext(MakeFont(W(0), W(2), W(4), R.U8(16), R.U8(17), R.U8(18), Face));
        break;
      }
      case 0x00F7: case 0x01F9: case 0x0142: case 0x06FF: {  // palette, pattern brushes, region
        TGdiObject O;
        O.Kind = TGdiObject::okOther;
        StoreNext(O);
        break;
      }
      case 0x012D: Select(std::uint16_t(W(0))); break;
      case 0x01F0: {
        std::uint32_t I = std::uint16_t(W(0));
        if (I < FObjects.size()) FObjects[I] = TGdiObject{};
        break;
      }
      case 0x001E:
        ChargeRecord(SavedStateCost);
        if (FSaved.size() < 1000) FSaved.push_back(FS);
        break;
      case 0x0127: {
        ChargeRecord(SavedStateCost);
        int N = W(0);
        std::size_t Drop = N < 0 ? std::size_t(-N) : 1;
        if (Drop <= FSaved.size()) {
          FSaved.resize(FSaved.size() - Drop + 1);
          FS = FSaved.back();
          FSaved.pop_back();
        }
        break;
      }
      case 0x0521: {  // text out: count, string, y, x
        std::uint32_t N = std::uint16_t(W(0));
        std::size_t After = 8 + ((N + 1) & ~1u);
        if (After + 4 > R.N) break;
        QString S;
        for (std::uint32_t I = 0; I < N; ++I) S += QChar(char16_t(R.U8(8 + I)));
        Text(R.S16(After + 2), R.S16(After), S, FS.TextAlign & 1);
        break;
      }
      case 0x0A32: {  // extended text out: y, x, count, options, [rect], string
        std::uint32_t N = std::uint16_t(W(2)), Opt = std::uint16_t(W(3));
        std::size_t Off = 14 + ((Opt & 6) ? 8 : 0);
        if (Off + N > R.N) break;
        QString S;
        for (std::uint32_t I = 0; I < N; ++I) S += QChar(char16_t(R.U8(Off + I)));
        Text(W(1), W(0), S, FS.TextAlign & 1);
        break;
      }
      case 0x0F43: case 0x0B41: {  // stretch DIB, DIB stretch blt
        int O = Func == 0x0F43 ? 1 : 0;  // the first has a usage word
        QRectF Dest(W(O + 9), W(O + 8), W(O + 7), W(O + 6));
        std::size_t DibOff = 6 + 2 * std::size_t(O + 10);
        TBytes Dib = R.Sub(DibOff, R.N - std::min(R.N, DibOff));
        if (Dib.N < 40) break;
        std::uint32_t HS = Dib.U32(0);
        if (HS < 12 || HS > Dib.N) break;
        // The table and pixels follow the header in one block.
        this->Dib(Dib, TBytes{}, Dest, W(O + 5), W(O + 4), W(O + 3), W(O + 2));
        break;
      }
      default: break;
    }
  }
}

// Records that put something on the page: lines, curves, shapes, fills,
// text and pictures (the rest set up state: pens, brushes, mapping).
bool DrawsEmf(std::uint32_t Type) {
  switch (Type) {
    case 2: case 3: case 4: case 5: case 6: case 7: case 8:  // poly-béziers, polygons, polylines
    case 15:                                                  // a pixel
    case 42: case 43: case 44: case 45: case 46: case 47:     // ellipse, rectangle, round rect, arc, chord, pie
    case 53: case 54: case 55: case 56:                       // flood fill, line to, arc to, poly-draw
    case 62: case 63: case 64:                                // fill and stroke paths
    case 71: case 72: case 73: case 74:                       // regions
    case 76: case 77: case 78: case 79: case 80: case 81:     // pictures
    case 83: case 84:                                         // text
    case 85: case 86: case 87: case 88: case 89: case 90: case 91: case 92:  // 16-bit poly records
    case 96: case 97: case 108:                               // more text
    case 114: case 116: case 118:                             // blends, transparent pictures, gradients
      return true;
    default: return false;
  }
}

bool DrawsWmf(std::uint32_t Func) {
  switch (Func) {
    case 0x0213: case 0x0325: case 0x0324: case 0x0538:  // line to, polyline, polygon, poly-polygon
    case 0x041B: case 0x061C: case 0x0418:               // rectangle, round rect, ellipse
    case 0x0817: case 0x081A: case 0x0830:               // arc, pie, chord
    case 0x0419: case 0x0548: case 0x041F:               // flood fills, a pixel
    case 0x0521: case 0x0A32:                            // text
    case 0x0228: case 0x0429: case 0x012A: case 0x012B:  // regions
    case 0x061D: case 0x0922: case 0x0B23: case 0x0940: case 0x0B41: case 0x0F43: case 0x0D33:  // pictures
      return true;
    default: return false;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// TMetafile

bool TMetafile::HasDrawing() const {
  const TBytes D{FData.data(), FData.size()};
  if (FEnhanced) {
    for (std::size_t Pos = 0; Pos + 8 <= D.N && D.U32(Pos + 4) >= 8; Pos += D.U32(Pos + 4))
      if (DrawsEmf(D.U32(Pos))) return true;
    return false;
  }
  const std::size_t Head = D.N >= 22 && D.U32(0) == PlaceableKey ? 22 : 0;
  for (std::size_t Pos = Head + 18; Pos + 6 <= D.N && D.U32(Pos) >= 3; Pos += std::size_t(D.U32(Pos)) * 2)
    if (DrawsWmf(D.U16(Pos + 4))) return true;
  return false;
}

TMetafile::TMetafile() = default;
TMetafile::~TMetafile() = default;

void TMetafile::Clear() {
  FData.clear();
  FMMWidth = FMMHeight = 0;
  FFrameDevice = TRect{};
  Changed(this);
}

void TMetafile::Assign(TPersistent* Source) {
  if (!Source) {
    Clear();
    return;
  }
  if (auto* M = dynamic_cast<TMetafile*>(Source)) {
    FData = M->FData;
    FEnhanced = M->FEnhanced;
    FMMWidth = M->FMMWidth;
    FMMHeight = M->FMMHeight;
    FFrameDevice = M->FFrameDevice;
    Changed(this);
    return;
  }
  TGraphic::Assign(Source);
}

int TMetafile::MMWidth() { return FMMWidth; }
int TMetafile::MMHeight() { return FMMHeight; }
void TMetafile::SetMMWidth(int Value) { if (Value != FMMWidth) { FMMWidth = Value; Changed(this); } }
void TMetafile::SetMMHeight(int Value) { if (Value != FMMHeight) { FMMHeight = Value; Changed(this); } }
int TMetafile::Width() { return int(std::lround(FMMWidth * 96.0 / 2540.0)); }
int TMetafile::Height() { return int(std::lround(FMMHeight * 96.0 / 2540.0)); }
void TMetafile::SetWidth(int Value) { SetMMWidth(int(std::lround(Value * 2540.0 / 96.0))); }
void TMetafile::SetHeight(int Value) { SetMMHeight(int(std::lround(Value * 2540.0 / 96.0))); }

void TMetafile::LoadFromStream(TStream* Stream) {
  std::int64_t Start = Stream->Position();
  std::int64_t N = std::max<std::int64_t>(0, Stream->Remaining());
  if (!WithinMemoryCap(std::uint64_t(N))) throw EOutOfResources("Metafile too large");
  std::vector<Byte> Data(static_cast<std::size_t>(N));
  if (N) Stream->ReadBuffer(Data.data(), N);
  TBytes D{Data.data(), Data.size()};
  std::size_t Length = 0;
  if (D.N >= 88 && D.U32(0) == 1 && D.U32(40) == EmfSignature) {
    std::uint32_t HeadSize = D.U32(4), Bytes = D.U32(48);
    if (HeadSize < 88 || HeadSize > D.N) BadMetafile("bad header");
    Length = Bytes >= HeadSize && Bytes <= D.N ? Bytes : D.N;
    // Every record must lie inside the data.
    std::size_t Pos = 0;
    bool Eof = false;
    while (Pos + 8 <= Length && !Eof) {
      std::uint32_t Size = D.U32(Pos + 4);
      if (Size < 8 || (Size & 3) || Size > Length - Pos) BadMetafile("bad record size");
      Eof = D.U32(Pos) == 14;
      Pos += Size;
    }
    Length = Pos;
    FEnhanced = true;
    TRect Frame{D.S32(24), D.S32(28), D.S32(32), D.S32(36)};
    std::int64_t DevW = D.S32(72), DevH = D.S32(76), MMW = D.S32(80), MMH = D.S32(84);
    if (DevW <= 0 || DevH <= 0 || MMW <= 0 || MMH <= 0) BadMetafile("bad reference device");
    FMMWidth = int(std::min<std::int64_t>(INT32_MAX, std::int64_t(Frame.Right) - Frame.Left));
    FMMHeight = int(std::min<std::int64_t>(INT32_MAX, std::int64_t(Frame.Bottom) - Frame.Top));
    if (FMMWidth <= 0 || FMMHeight <= 0) {
      // No frame: the bounds in device pixels.
      auto Span = [](double Pixels, double MM, double Dev) {
        return int(std::clamp(Pixels * MM * 100.0 / Dev, 0.0, double(INT32_MAX)));
      };
      FMMWidth = Span(double(D.S32(16)) - D.S32(8) + 1, double(MMW), double(DevW));
      FMMHeight = Span(double(D.S32(20)) - D.S32(12) + 1, double(MMH), double(DevH));
    }
    FFrameDevice = Frame;
  } else {
    std::size_t Head = 0;
    TRect Box;
    int Inch = 0;
    if (D.N >= 22 && D.U32(0) == PlaceableKey) {
      Head = 22;
      Box = TRect{D.S16(6), D.S16(8), D.S16(10), D.S16(12)};
      Inch = int(D.U16(14));
    }
    if (D.N < Head + 18 || (D.U16(Head) != 1 && D.U16(Head) != 2) || D.U16(Head + 2) != 9)
      throw EInvalidGraphic("Metafile is not valid");
    std::size_t Pos = Head + 18;
    bool Eof = false;
    TRect Window;
    while (Pos + 6 <= D.N && !Eof) {
      std::uint64_t Size = std::uint64_t(D.U32(Pos)) * 2;
      if (Size < 6 || Size > D.N - Pos) BadMetafile("bad record size");
      std::uint32_t Func = D.U16(Pos + 4);
      if (Func == 0x020C && Window.IsEmpty()) Window = TRect{0, 0, D.S16(Pos + 8), D.S16(Pos + 6)};
      Eof = Func == 0;
      Pos += std::size_t(Size);
    }
    Length = Pos;
    FEnhanced = false;
    if (Head) {
      if (Inch <= 0) BadMetafile("bad units per inch");
      FFrameDevice = Box;
      FMMWidth = int(std::lround(std::abs(double(Box.Right) - Box.Left) * 2540.0 / Inch));
      FMMHeight = int(std::lround(std::abs(double(Box.Bottom) - Box.Top) * 2540.0 / Inch));
    } else {
      FFrameDevice = TRect{};
      FWmfExtent = TSize{Window.Right, Window.Bottom};
      FMMWidth = int(std::lround(std::abs(double(Window.Right)) * 2540.0 / 96.0));
      FMMHeight = int(std::lround(std::abs(double(Window.Bottom)) * 2540.0 / 96.0));
    }
  }
  Data.resize(Length);
  FData.swap(Data);
  // Shown at its own size, the picture must be drawable within the work
  // budget, and its size one a window can show: otherwise it is refused
  // here rather than at every paint.
  try {
    const std::int64_t W = Width(), H = Height();
    if (W > MetafileLargestSide || H > MetafileLargestSide)
      throw EInvalidGraphic("Metafile is too large: " + std::to_string(W) + " x " + std::to_string(H) +
                            " pixels");
    if (W > 0 && H > 0) Play(nullptr, TRect{0, 0, int(W), int(H)});
  } catch (...) {
    FData.clear();
    FMMWidth = FMMHeight = 0;
    FFrameDevice = TRect{};
    FWmfExtent = TSize{};
    throw;
  }
  Stream->SetPosition(Start + std::int64_t(Length));
  Changed(this);
}

void TMetafile::SaveToStream(TStream* Stream) {
  if (!FData.empty()) Stream->WriteBuffer(FData.data(), std::int64_t(FData.size()));
}

void TMetafile::Play(QPainter* P, const TRect& Rect) const {
  TBytes D{FData.data(), FData.size()};
  QTransform Base;
  double UnitsPerMM = 1;
  if (FEnhanced) {
    // Reference-device pixels of the frame onto the target.
    double DevW = D.S32(72), DevH = D.S32(76), MMW = D.S32(80), MMH = D.S32(84);
    double PxX = DevW / (MMW * 100.0), PxY = DevH / (MMH * 100.0);  // pixels per 0.01 mm
    QRectF Frame(FFrameDevice.Left * PxX, FFrameDevice.Top * PxY, (double(FFrameDevice.Right) - FFrameDevice.Left) * PxX,
                 (double(FFrameDevice.Bottom) - FFrameDevice.Top) * PxY);
    if (Frame.width() <= 0 || Frame.height() <= 0)
      Frame = QRectF(D.S32(8), D.S32(12), double(D.S32(16)) - D.S32(8) + 1, double(D.S32(20)) - D.S32(12) + 1);
    if (Frame.width() <= 0 || Frame.height() <= 0) return;
    Base = QTransform::fromTranslate(-Frame.left(), -Frame.top()) *
           QTransform::fromScale(Rect.Width() / Frame.width(), Rect.Height() / Frame.height()) *
           QTransform::fromTranslate(Rect.Left, Rect.Top);
    UnitsPerMM = DevW / MMW;
  }
  TRect Box = FFrameDevice;
  if (!FEnhanced && Box.IsEmpty()) Box = TRect{0, 0, FWmfExtent.cx, FWmfExtent.cy};
  if (!FEnhanced && (Box.Width() == 0 || Box.Height() == 0)) return;
  // The painter's own mapping (a canvas that shows part of a control)
  // follows the metafile's; what drawing can reach is the target within the
  // painter's clip and device.
  const QTransform Own = P ? P->transform() : QTransform();
  QRectF Reach = Own.mapRect(QRectF(Rect.Left, Rect.Top, Rect.Width(), Rect.Height()));
  if (P && P->device()) Reach &= QRectF(0, 0, P->device()->width(), P->device()->height());
  if (P && P->hasClipping()) Reach &= Own.mapRect(P->clipBoundingRect());
  TPlayer Player(P, Base * Own, UnitsPerMM, Reach);
  if (FEnhanced) {
    Player.PlayEmf(D);
  } else {
    Player.SetWmfTarget(QRectF(Rect.Left, Rect.Top, Rect.Width(), Rect.Height()), QPointF(Box.Left, Box.Top),
                        QPointF(Box.Width(), Box.Height()));
    Player.PlayWmf(D, D.U32(0) == PlaceableKey ? 22 : 0);
  }
}

void TMetafile::Draw(TCanvas* ACanvas, const TRect& Rect) {
  if (Empty() || !ACanvas || Rect.IsEmpty()) return;
  ACanvas->Changing();
  QPainter* P = ACanvas->AcquirePainter();
  if (P) {
    struct TRelease {
      TCanvas* C;
      QPainter* P;
      ~TRelease() {
        P->restore();
        C->ReleasePainter(P);
      }
    } Release{ACanvas, P};
    P->save();
    P->setRenderHint(QPainter::Antialiasing, false);
    P->setClipRect(ToQRect(Rect), Qt::IntersectClip);
    // Over its work budget, the play stops: what was drawn stays.
    Play(P, Rect);
  }
  ACanvas->Changed();
}

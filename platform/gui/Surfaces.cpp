// The retained surface of custom-painted controls: the canvas that draws on
// it, the widget that shows it, and how a control brings it up to date and
// shows it (over its parent's background, from bitmaps of its own, inside a
// non-client frame).
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <vector>

#include "platform/gui/GuiPrivate.h"

// ---------------------------------------------------------------------------
// Surface, canvas and widget

QImage* TGuiCanvas::GetSurface() {
  return FSurface->Control && this == FSurface->NCCanvas.get() ? FSurface->WindowImage()
                                                               : FSurface->ClientImage();
}

TPoint TGuiCanvas::SurfaceOrigin() {
  if (this == FSurface->NCCanvas.get()) return TPoint{};
  return TPoint{FSurface->Area.Left, FSurface->Area.Top};
}

void TGuiCanvas::Changed() {
  TCanvas::Changed();
  // Drawing outside Paint shows at once (as on the screen of the original).
  if (!FSurface->Painting) FSurface->Control->SurfaceChanged();
}

TGuiSurface::TGuiSurface(TControl* C) : Control(C) {
  Canvas = std::make_unique<TGuiCanvas>(this);
}

TGuiSurface::~TGuiSurface() = default;

// Img made W x H (at least 1 x 1), what it held kept where it still lies
// (Shift: where its old first pixel goes). Counted against the picture
// budget before it is made, as every surface a picture needs is.
static void FitImage(QImage& Img, int W, int H, TControl* C, QPoint Shift = QPoint()) {
  W = std::max(W, 1);
  H = std::max(H, 1);
  if (Img.width() == W && Img.height() == H && Shift.isNull()) return;
  if (!WithinPictureBudget(W, H, 0))
    throw EOutOfResources("A surface of " + std::to_string(W) + " x " + std::to_string(H) +
                          " pixels is too large");
  QImage NewImg(W, H, QImage::Format_RGB32);
  if (NewImg.isNull()) throw EOutOfResources("Out of memory for a control's surface");
  NewImg.fill(ToQColor(C->Color()));
  if (!Img.isNull()) {
    QPainter P(&NewImg);
    P.drawImage(Shift, Img);
  }
  Img = NewImg;
}

// The part of C's client area (in its client coordinates) inside the
// client areas of all its parents: what can show of it.
static TRect ShownPart(TControl* C) {
  TRect R = C->ClientRect();
  // Where C's client area lies in the client area of the control looked at.
  int X = 0, Y = 0;
  for (TControl* Child = C; TWinControl* P = Child->Parent(); Child = P) {
    if (Child->Widget() && Child->Widget()->isWindow()) break;
    const TPoint O = Child->ClientOrigin();
    X += Child->Left() + O.X;
    Y += Child->Top() + O.Y;
    const TRect In = P->ClientRect();
    R = TRect{std::max(R.Left, In.Left - X), std::max(R.Top, In.Top - Y), std::min(R.Right, In.Right - X),
              std::min(R.Bottom, In.Bottom - Y)};
    if (R.Right <= R.Left || R.Bottom <= R.Top) return TRect{};
  }
  return R;
}

QImage* TGuiSurface::ClientImage() {
  const TRect R = ShownPart(Control);
  const int W = std::max(R.Width(), 1), H = std::max(R.Height(), 1);
  if (Image.width() != W || Image.height() != H || R.Left != Area.Left || R.Top != Area.Top) {
    NeedsPaint = true;
    FitImage(Image, W, H, Control, QPoint(Area.Left - R.Left, Area.Top - R.Top));
  }
  Area = TRect{R.Left, R.Top, R.Left + W, R.Top + H};
  return &Image;
}

QImage* TGuiSurface::WindowImage() {
  FitImage(NCImage, Control->Width(), Control->Height(), Control);
  return &NCImage;
}

TGuiControlWidget::TGuiControlWidget(TControl* C) : Control(C) {
  // Not an opaque widget: Qt would move an opaque widget's old pixels along
  // when it (or a parent) moves, and a bar that changed its dock or a window
  // that showed its menu again kept them until the next expose. Painted from
  // its surface at every move, the control is drawn whole at once.
  setAttribute(Qt::WA_NoSystemBackground);
  setMouseTracking(true);
}

void TGuiControlWidget::paintEvent(QPaintEvent* E) {
  if (!Control) return;
  QPainter P(this);
  TControl* C = Control;
  if (TGuiSurface* S = C->Surface()) S->Exposed = E->rect();
  PaintGuard(C, [&] { C->PaintWidget(P); });
}

// Keys reach the control through the event filter; a custom control keeps
// them (they do not travel on to the parent as Qt would send them).
void TGuiControlWidget::keyPressEvent(QKeyEvent* E) { E->accept(); }
void TGuiControlWidget::keyReleaseEvent(QKeyEvent* E) { E->accept(); }

// ---------------------------------------------------------------------------
// Painting a control on its surface, and showing it

void TControl::CreateSurface() {
  if (!FSurface) FSurface = std::make_unique<TGuiSurface>(this);
}

TCanvas* TControl::SurfaceCanvas() const { return FSurface ? FSurface->Canvas.get() : nullptr; }

namespace {

bool Overlaps(const TControl* A, const TControl* B) {
  return A->Left() < B->Left() + B->Width() && B->Left() < A->Left() + A->Width() &&
         A->Top() < B->Top() + B->Height() && B->Top() < A->Top() + A->Height();
}

}  // namespace

bool TControl::IsTransparentGraphic(const TControl* C) {
  return C->FSurface && !(C->FControlStyle & csOpaque) && !dynamic_cast<const TWinControl*>(C);
}

void TControl::UpdateSurface() {
  if (!FSurface || FSurface->Painting) return;
  std::vector<TShownBitmap> Layers;
  if (ShownBitmaps(Layers)) {
    // Shown from its own bitmaps: a surface made while it had none to show
    // goes, rather than grow to the control's size.
    FSurface->Image = QImage();
    FSurface->NeedsPaint = true;
    return;
  }
  FSurface->ClientImage();
  if (!FSurface->NeedsPaint) return;
  FSurface->NeedsPaint = false;
  FSurface->Painting = true;
  struct Reset {
    TGuiSurface* S;
    ~Reset() { S->Painting = false; }
  } R{FSurface.get()};
  PaintControl();
  // What shows through the children that do not paint all of themselves
  // has changed: they paint again with it.
  if (auto* W = dynamic_cast<TWinControl*>(this))
    for (TControl* C : W->FControls)
      if (C->FSurface && !(C->FControlStyle & csOpaque)) C->FSurface->NeedsPaint = true;
  // So has what shows through the graphic controls above this one.
  if (FParent && !dynamic_cast<TWinControl*>(this)) {
    auto& Siblings = FParent->FControls;
    auto It = std::find(Siblings.begin(), Siblings.end(), this);
    for (; It != Siblings.end(); ++It)
      if (*It != this && IsTransparentGraphic(*It) && Overlaps(*It, this)) (*It)->Invalidate();
  }
}

void TControl::PaintWidget(QPainter& Painter) {
  if (!FSurface) return;
  std::vector<TShownBitmap> Layers;
  if (ShownBitmaps(Layers)) {
    PaintShownBitmaps(Painter, Layers);
    return;
  }
  UpdateSurface();
  TPoint O = ClientOrigin();
  Painter.drawImage(O.X + FSurface->Area.Left, O.Y + FSurface->Area.Top, FSurface->Image);
}

void TControl::PaintShownBitmaps(QPainter& Painter, const std::vector<TShownBitmap>& Layers) {
  const TPoint O = ClientOrigin();
  const QRect Client = ToQRect(ClientRect());
  QRect Area = FSurface->Exposed.isEmpty() ? Client : FSurface->Exposed.translated(-O.X, -O.Y) & Client;
  if (Area.isEmpty()) return;
  Painter.fillRect(Area.translated(O.X, O.Y), ToQColor(Color()));
  // In bands, so that painting the whole of a large control needs no copy
  // of its size.
  constexpr int Band = 256;
  for (const TShownBitmap& L : Layers) {
    if (!L.Bitmap || L.Bitmap->Empty()) continue;
    const QRect Place = QRect(L.At.X, L.At.Y, L.Bitmap->Width(), L.Bitmap->Height()) & Area;
    for (int Y = Place.top(); Y <= Place.bottom(); Y += Band) {
      const int H = std::min(Band, Place.bottom() + 1 - Y);
      const QImage Part = L.Bitmap->PartImage(
          Rect(Place.left() - L.At.X, Y - L.At.Y, Place.right() + 1 - L.At.X, Y + H - L.At.Y));
      Painter.drawImage(O.X + Place.left(), O.Y + Y, Part);
    }
  }
}

void TControl::FillWithParentBackground() {
  if (!FSurface || !FParent) return;
  QImage* Img = FSurface->ClientImage();
  const TRect A = FSurface->Area;
  FParent->UpdateSurface();
  QPainter P(Img);
  if (TGuiSurface* PS = FParent->Surface()) {
    P.drawImage(QPoint(0, 0), PS->Image,
                QRect(FLeft + A.Left - PS->Area.Left, FTop + A.Top - PS->Area.Top, Img->width(), Img->height()));
  } else {
    QWidget* Host = FParent->ChildHost();
    P.fillRect(Img->rect(), Host->palette().color(Host->backgroundRole()));
  }
  // Graphic controls paint on their parent in turn, so the ones beneath this
  // control (a picture under a transparent label) show through it too.
  if (dynamic_cast<TWinControl*>(this)) return;
  for (TControl* C : FParent->FControls) {
    if (C == this) break;
    if (dynamic_cast<TWinControl*>(C) || !C->FSurface || !C->Visible() || !Overlaps(C, this)) continue;
    C->UpdateSurface();
    const TRect CA = C->FSurface->Area;
    P.drawImage(QPoint(C->FLeft + CA.Left - FLeft - A.Left, C->FTop + CA.Top - FTop - A.Top),
                C->FSurface->Image);
  }
}

void TWinControl::PaintWidget(QPainter& Painter) {
  TRect M = NonClientMargins();
  if (Surface() && (M.Left || M.Top || M.Right || M.Bottom)) {
    TGuiSurface* S = Surface();
    if (!S->NCCanvas) S->NCCanvas = std::make_unique<TGuiCanvas>(S);
    bool Was = S->Painting;
    S->Painting = true;
    S->NCCanvas->GetSurface();
    GuiGuard(this, [&] { NCPaint(S->NCCanvas.get()); });
    S->Painting = Was;
    Painter.drawImage(0, 0, S->NCImage);
  }
  TControl::PaintWidget(Painter);
}

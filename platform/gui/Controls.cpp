#include "platform/gui/Controls.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QEventLoop>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>

#include <algorithm>
#include <cctype>
#include <deque>

#include "platform/gui/Forms.h"
#include "platform/gui/GuiPrivate.h"
#include "platform/gui/Menus.h"

// ---------------------------------------------------------------------------
// Conversions

TShiftState GuiShift(Qt::KeyboardModifiers Mods, Qt::MouseButtons Buttons) {
  TShiftState S = 0;
  if (Mods & Qt::ShiftModifier) S |= ssShift;
  if (Mods & Qt::ControlModifier) S |= ssCtrl;
  if (Mods & Qt::AltModifier) S |= ssAlt;
  if (Buttons & Qt::LeftButton) S |= ssLeft;
  if (Buttons & Qt::RightButton) S |= ssRight;
  if (Buttons & Qt::MiddleButton) S |= ssMiddle;
  return S;
}

Word GuiVirtualKey(const QKeyEvent* E) {
  int K = E->key();
  if (K >= Qt::Key_A && K <= Qt::Key_Z) return Word('A' + (K - Qt::Key_A));
  if (K >= Qt::Key_0 && K <= Qt::Key_9) {
    if (E->modifiers() & Qt::KeypadModifier) return Word(VK_NUMPAD0 + (K - Qt::Key_0));
    return Word('0' + (K - Qt::Key_0));
  }
  if (K >= Qt::Key_F1 && K <= Qt::Key_F12) return Word(VK_F1 + (K - Qt::Key_F1));
  switch (K) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab: case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return: case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Pause: return VK_PAUSE;
    case Qt::Key_CapsLock: return VK_CAPITAL;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Print: return VK_SNAPSHOT;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Help: return VK_HELP;
    case Qt::Key_Asterisk: return VK_MULTIPLY;
    case Qt::Key_Plus: return (E->modifiers() & Qt::KeypadModifier) ? Word(VK_ADD) : Word(0xBB);
    case Qt::Key_Minus: return (E->modifiers() & Qt::KeypadModifier) ? Word(VK_SUBTRACT) : Word(0xBD);
    case Qt::Key_Slash: return (E->modifiers() & Qt::KeypadModifier) ? Word(VK_DIVIDE) : Word(0xBF);
    case Qt::Key_Period: return (E->modifiers() & Qt::KeypadModifier) ? Word(VK_DECIMAL) : Word(0xBE);
    case Qt::Key_Comma: return 0xBC;
    case Qt::Key_NumLock: return VK_NUMLOCK;
    case Qt::Key_ScrollLock: return VK_SCROLL;
    default: return 0;
  }
}

QString GuiMnemonicText(const std::string& Caption, bool ShowAccelChar) {
  QString S = QStr(Caption);
  if (!ShowAccelChar) S.replace("&", "&&");
  return S;
}

// The headless platform has no pointer or keyboard to grab.
static bool CanGrab() { return QGuiApplication::platformName() != "offscreen"; }

void GuiGrab(QWidget* W, bool Keyboard) {
  if (!W || !W->isVisible() || !CanGrab()) return;
  W->grabMouse();
  if (Keyboard) W->grabKeyboard();
}

void GuiRelease(QWidget* W) {
  if (!W || !CanGrab()) return;
  W->releaseKeyboard();
  W->releaseMouse();
}

// ---------------------------------------------------------------------------
// Surface, canvas and widget

QImage* TGuiCanvas::GetSurface() {
  return FSurface->Control && this == FSurface->NCCanvas.get() ? FSurface->WindowImage()
                                                               : FSurface->ClientImage();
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

static void FitImage(QImage& Img, int W, int H, TControl* C) {
  W = std::max(W, 1);
  H = std::max(H, 1);
  if (Img.width() == W && Img.height() == H) return;
  QImage NewImg(W, H, QImage::Format_RGB32);
  NewImg.fill(ToQColor(C->Color()));
  if (!Img.isNull()) {
    QPainter P(&NewImg);
    P.drawImage(0, 0, Img);
  }
  Img = NewImg;
}

QImage* TGuiSurface::ClientImage() {
  TRect R = Control->ClientRect();
  int W = std::max(R.Width(), 1), H = std::max(R.Height(), 1);
  if (Image.width() != W || Image.height() != H) NeedsPaint = true;
  FitImage(Image, R.Width(), R.Height(), Control);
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
// TControl

static const char* const ControlProperty = "pixmiraControl";
int GuiHandlerDepth = 0;

TControl::TControl(TComponent* AOwner) : TControl(AOwner, nullptr) {}

TControl::TControl(TComponent* AOwner, QWidget* AWidget) : TComponent(AOwner) {
  FFont = std::make_unique<TFont>();
  FFont->OnChange = [this](TObject*) { FontChangedHandler(); };
  SetWidget(AWidget ? AWidget : new TGuiControlWidget(this));
  if (!AWidget) CreateSurface();
}

TControl::~TControl() {
  Destroying();
  if (Dragging()) EndDrag(false);
  if (FParent) FParent->RemoveControl(this);
  if (FPopupMenu) FPopupMenu->RemoveFreeNotification(this);
  if (FWidget) {
    if (auto* G = dynamic_cast<TGuiControlWidget*>(FWidget)) G->Control = nullptr;
    FWidget->setProperty(ControlProperty, QVariant());
    for (QWidget* Child : FWidget->findChildren<QWidget*>())
      if (Child->property(ControlProperty).isValid()) Child->setProperty(ControlProperty, QVariant());
    // Nothing the widget says while it goes may reach the half-destroyed control.
    FWidget->blockSignals(true);
    for (QObject* Child : FWidget->findChildren<QObject*>()) Child->blockSignals(true);
    QWidget* W = FWidget;
    FWidget = nullptr;
    if (GuiHandlerDepth > 0) {
      W->hide();
      W->deleteLater();
    } else {
      delete W;
    }
  }
}

bool GuiControlAlive(const QPointer<QWidget>& W) { return W && W->property(ControlProperty).isValid(); }

void TControl::SetWidget(QWidget* W) {
  FWidget = W;
  W->hide();
  W->setProperty(ControlProperty, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(this)));
  TGuiEvents::Attach(W, this);
}

void TControl::CreateSurface() {
  if (!FSurface) FSurface = std::make_unique<TGuiSurface>(this);
}

TCanvas* TControl::SurfaceCanvas() const { return FSurface ? FSurface->Canvas.get() : nullptr; }

TControl* TControl::FromWidget(QWidget* W) {
  for (; W; W = W->parentWidget()) {
    QVariant V = W->property(ControlProperty);
    if (V.isValid()) return reinterpret_cast<TControl*>(V.value<quintptr>());
  }
  return nullptr;
}

void TControl::SetParent(TWinControl* AParent) {
  if (AParent == FParent) return;
  if (AParent == this) throw EInvalidOperation("A control cannot have itself as its parent");
  if (FParent) FParent->RemoveControl(this);
  if (AParent) AParent->InsertControl(this);
}

// A tool window placed wholly outside every screen (a floating tool bar
// waiting while its form is inactive) is withdrawn instead: window managers
// keep a part of a window on the screen.
static bool WithdrawnOffScreen(QWidget* W) {
  if (!W->isWindow() || W->windowType() != Qt::Tool) return false;
  const QList<QScreen*> Screens = QGuiApplication::screens();
  for (QScreen* S : Screens)
    if (S->geometry().intersects(W->geometry())) return false;
  return !Screens.isEmpty();
}

void TControl::ShowWidget(bool Show) {
  if (FWidget) FWidget->setVisible(Show && !WithdrawnOffScreen(FWidget));
}

void TControl::UpdateWidgetGeometry() {
  if (!FWidget) return;
  int W = std::max(FWidth, 0), H = std::max(FHeight, 0);
  if (FWidget->isWindow()) {
    // A window of fixed size keeps being fixed, at the new size.
    if (FWidget->minimumSize() == FWidget->maximumSize()) FWidget->setFixedSize(W, H);
    FWidget->setGeometry(FLeft, FTop, W, H);
    if (FWidget->windowType() == Qt::Tool) ShowWidget(FVisible && FParent);
  } else if (FParent) {
    TPoint O = FParent->ClientOrigin();
    FWidget->setGeometry(FLeft + O.X, FTop + O.Y, W, H);
  } else {
    FWidget->resize(W, H);
  }
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight) return;
  bool Sized = AWidth != FWidth || AHeight != FHeight;
  FLeft = ALeft;
  FTop = ATop;
  FWidth = AWidth;
  FHeight = AHeight;
  UpdateWidgetGeometry();
  if (Sized) {
    if (FSurface) FSurface->NeedsPaint = true;
    Resize();
  }
  RequestAlign();
}

void TControl::RequestAlign() {
  if (FParent && !(ComponentState() & csDestroying)) FParent->AlignControl(this);
}

TRect TControl::ClientRect() { return Rect(0, 0, FWidth, FHeight); }

TPoint TControl::ClientOrigin() { return TPoint{}; }

void TControl::SetClientWidth(int Value) { SetWidth(FWidth - ClientWidth() + Value); }
void TControl::SetClientHeight(int Value) { SetHeight(FHeight - ClientHeight() + Value); }

void TControl::SetAlign(TAlign Value) {
  if (Value == FAlign) return;
  FAlign = Value;
  RequestAlign();
}

bool TControl::Showing() const {
  if (!FVisible) return false;
  if (FWidget && FWidget->isWindow()) return FWidget->isVisible();
  return FParent && FParent->Showing();
}

void TControl::SetVisible(bool Value) {
  if (Value == FVisible) return;
  FVisible = Value;
  if (FWidget && (FParent || FWidget->isWindow())) ShowWidget(Value);
  // A hidden control cannot hold the focus: it passes it on.
  if (auto* W = dynamic_cast<TWinControl*>(this); W && !Value && !(ComponentState() & csDestroying))
    if (TCustomForm* F = GetParentForm(W)) GuiGuard(F, [&] { F->DefocusControl(W); });
  GuiGuard(this, [&] { VisibleChanged(); });
  RequestAlign();
}

void TControl::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  FEnabled = Value;
  EnabledChanged();
}

void TControl::EnabledChanged() {
  if (FWidget) FWidget->setEnabled(FEnabled);
  Invalidate();
}

void TControl::SetText(const std::string& Value) {
  if (Value == GetText()) return;
  SetTextValue(Value);
  TextChanged();
}

void TControl::TextChanged() { Invalidate(); }

void TControl::SetColor(TColor Value) {
  if (Value == FColor && !FParentColor) return;
  FColor = Value;
  FParentColor = false;
  ColorChanged();
}

void TControl::SetParentColor(bool Value) {
  if (Value == FParentColor) return;
  FParentColor = Value;
  if (Value) ParentColorChanged();
}

void TControl::ParentColorChanged() {
  if (!FParentColor || !FParent) return;
  FColor = FParent->Color();
  ColorChanged();
}

void TControl::ColorChanged() {
  ApplyWidgetColor();
  if (FSurface) FSurface->NeedsPaint = true;
  Invalidate();
  if (auto* W = dynamic_cast<TWinControl*>(this))
    for (int I = 0; I < W->ControlCount(); ++I) W->Controls(I)->ParentColorChanged();
}

void TControl::ApplyWidgetColor() { ApplyWidgetPalette(); }

// Standard widgets take the colour as their base (edits, lists) or window
// (panels, buttons) role; a window-coloured control keeps the theme. The
// font colour is the text of an enabled control; a disabled one shows its
// text in the greyed-text colour (the theme's own may be the button face's).
void TControl::ApplyWidgetPalette() {
  if (!FWidget || FSurface) return;
  QPalette Pal;
  if (FColor != clWindow && FColor != clBtnFace) {
    Pal.setColor(QPalette::Base, ToQColor(FColor));
    Pal.setColor(QPalette::Window, ToQColor(FColor));
  }
  const QColor Text = ToQColor(FFont->Color()), Grayed = ToQColor(clGrayText);
  for (QPalette::ColorRole R : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText}) {
    for (QPalette::ColorGroup G : {QPalette::Active, QPalette::Inactive}) Pal.setColor(G, R, Text);
    Pal.setColor(QPalette::Disabled, R, Grayed);
  }
  FWidget->setPalette(Pal);
}

void TControl::SetParentFont(bool Value) {
  if (Value == FParentFont) return;
  FParentFont = Value;
  if (Value) ParentFontChanged();
}

void TControl::ParentFontChanged() {
  if (!FParentFont || !FParent) return;
  FSettingParentFont = true;
  FFont->Assign(FParent->Font());
  FSettingParentFont = false;
  FontChanged();
}

void TControl::FontChangedHandler() {
  if (!FSettingParentFont) FParentFont = false;
  if (!FSettingParentFont) FontChanged();
}

void TControl::FontChanged() {
  ApplyWidgetFont();
  Invalidate();
  if (auto* W = dynamic_cast<TWinControl*>(this))
    for (int I = 0; I < W->ControlCount(); ++I) W->Controls(I)->ParentFontChanged();
}

void TControl::ApplyWidgetFont() {
  if (!FWidget || FSurface) return;
  FWidget->setFont(ToQFont(FFont.get()));
  ApplyWidgetPalette();
}

void TControl::SetCursor(TCursor Value) {
  FCursor = Value;
  if (!FWidget) return;
  if (Value == crDefault)
    FWidget->unsetCursor();
  else
    FWidget->setCursor(GuiCursor(Value));
}

void TControl::SetHint(const std::string& Value) {
  FHint = Value;
  UpdateToolTip();
}

void TControl::SetShowHint(bool Value) {
  FShowHint = Value;
  FParentShowHint = false;
  UpdateToolTip();
}

void TControl::SetParentShowHint(bool Value) {
  FParentShowHint = Value;
  UpdateToolTip();
}

void TControl::UpdateToolTip() {
  if (!FWidget) return;
  bool Show = FShowHint;
  if (FParentShowHint) {
    Show = false;
    for (TControl* P = FParent; P; P = P->FParent)
      if (!P->FParentShowHint) {
        Show = P->FShowHint;
        break;
      }
  }
  FWidget->setToolTip(Show ? QStr(GetShortHint(FHint)) : QString());
  if (auto* W = dynamic_cast<TWinControl*>(this))
    for (int I = 0; I < W->ControlCount(); ++I) W->Controls(I)->UpdateToolTip();
}

void TControl::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FPopupMenu) FPopupMenu = nullptr;
}

void TControl::SetPopupMenu(TPopupMenu* Value) {
  if (FPopupMenu) FPopupMenu->RemoveFreeNotification(this);
  FPopupMenu = Value;
  if (Value) Value->FreeNotification(this);
}

bool TControl::MouseCapture() const { return FWidget && QWidget::mouseGrabber() == FWidget; }

void TControl::SetMouseCapture(bool Value) {
  if (!FWidget) return;
  if (Value)
    GuiGrab(FWidget, false);
  else if (QWidget::mouseGrabber() == FWidget)
    GuiRelease(FWidget);
}

void TControl::Invalidate() {
  if (FSurface) FSurface->NeedsPaint = true;
  if (FWidget) FWidget->update();
}

void TControl::Repaint() {
  Invalidate();
  // Paint runs now, also where the window system has nothing to show yet.
  UpdateSurface();
  if (FWidget && FWidget->isVisible()) FWidget->repaint();
}

void TControl::Update() {
  if (FWidget && FWidget->isVisible()) FWidget->repaint();
}

void TControl::SurfaceChanged() {
  if (FWidget) FWidget->update();
}

void TControl::BringToFront() {
  if (!FWidget) return;
  FWidget->raise();
  if (FParent) {
    auto& L = FParent->FControls;
    L.erase(std::remove(L.begin(), L.end(), this), L.end());
    L.push_back(this);
    if (FAlign != alNone) FParent->Realign();
  }
}

void TControl::SendToBack() {
  if (!FWidget) return;
  FWidget->lower();
  if (FParent) {
    auto& L = FParent->FControls;
    L.erase(std::remove(L.begin(), L.end(), this), L.end());
    L.insert(L.begin(), this);
    if (FAlign != alNone) FParent->Realign();
  }
}

// Through the top-level window: a child that was once a window of its own
// (a docked tool bar) may keep a native window whose screen position the
// window system reports late.
static QPoint WidgetToGlobal(QWidget* W, QPoint P) {
  QWidget* Win = W->window();
  return Win->mapToGlobal(W == Win ? P : W->mapTo(Win, P));
}

static QPoint GlobalToWidget(QWidget* W, QPoint P) {
  QWidget* Win = W->window();
  QPoint InWin = Win->mapFromGlobal(P);
  return W == Win ? InWin : W->mapFrom(Win, InWin);
}

TPoint TControl::ClientToScreen(const TPoint& P) {
  TPoint O = ClientOrigin();
  QPoint G = WidgetToGlobal(FWidget, QPoint(P.X + O.X, P.Y + O.Y));
  return TPoint{G.x(), G.y()};
}

TPoint TControl::ScreenToClient(const TPoint& P) {
  TPoint O = ClientOrigin();
  QPoint L = GlobalToWidget(FWidget, QPoint(P.X, P.Y));
  return TPoint{L.x() - O.X, L.y() - O.Y};
}

void TControl::Click() {
  if (OnClick) OnClick(this);
}

void TControl::DblClick() {
  if (OnDblClick) OnDblClick(this);
}

void TControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
}

void TControl::MouseMove(TShiftState Shift, int X, int Y) {
  if (OnMouseMove) OnMouseMove(this, Shift, X, Y);
}

void TControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (OnMouseUp) OnMouseUp(this, Button, Shift, X, Y);
}

void TControl::DragOver(TObject* Source, int X, int Y, TDragState State, bool& Accept) {
  Accept = false;
  if (OnDragOver) {
    Accept = true;
    OnDragOver(this, Source, X, Y, State, Accept);
  }
}

void TControl::DragDrop(TObject* Source, int X, int Y) {
  if (OnDragDrop) OnDragDrop(this, Source, X, Y);
}

void TControl::DoStartDrag() {
  if (OnStartDrag) OnStartDrag(this);
}

void TControl::DoEndDrag(TObject* Target, int X, int Y) {
  if (OnEndDrag) OnEndDrag(this, Target, X, Y);
}

int TControl::NCHitTest(int X, int Y) { return HTCLIENT; }

bool TControl::DoContextPopup(const TPoint& ScreenPos) {
  if (FPopupMenu && FPopupMenu->AutoPopup()) {
    FPopupMenu->SetPopupComponent(this);
    FPopupMenu->Popup(ScreenPos.X, ScreenPos.Y);
    return true;
  }
  return false;
}

void TControl::Changed() { Invalidate(); }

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
  Painter.drawImage(O.X, O.Y, FSurface->Image);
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
  FParent->UpdateSurface();
  QPainter P(Img);
  if (TGuiSurface* PS = FParent->Surface()) {
    P.drawImage(QPoint(0, 0), PS->Image, QRect(FLeft, FTop, Img->width(), Img->height()));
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
    P.drawImage(QPoint(C->FLeft - FLeft, C->FTop - FTop), C->FSurface->Image);
  }
}

// ---------------------------------------------------------------------------
// TWinControl

// A floating tool window: no frame of the window manager (the control draws
// its own), never activated by a click (its form stays active).
static constexpr Qt::WindowFlags ToolWindowFlags =
    Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus;

TWinControl::TWinControl(TComponent* AOwner) : TWinControl(AOwner, nullptr) {}

TWinControl::TWinControl(TComponent* AOwner, QWidget* AWidget) : TControl(AOwner, AWidget) {
  FControlStyle |= csAcceptsControls;
}

TWinControl::~TWinControl() {
  Destroying();
  // The children go with their parent (also those owned elsewhere).
  while (!FControls.empty()) {
    TControl* C = FControls.back();
    RemoveControl(C);
    delete C;
  }
}

TControl* TWinControl::Controls(int Index) const {
  if (Index < 0 || Index >= ControlCount())
    throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
  return FControls[size_t(Index)];
}

QWidget* TWinControl::ChildHost() const { return Widget(); }

void TWinControl::InsertControl(TControl* AControl) {
  if (!AControl || AControl->FParent == this) return;
  if (AControl->FParent) AControl->FParent->RemoveControl(AControl);
  GuiGuard(this, [&] { ControlListChange(AControl, true); });
  FControls.push_back(AControl);
  if (auto* W = dynamic_cast<TWinControl*>(AControl)) FTabList.push_back(W);
  AControl->FParent = this;
  QWidget* CW = AControl->FWidget;
  if (CW) {
    auto* WC = dynamic_cast<TWinControl*>(AControl);
    if (WC && WC->IsToolWindow()) {
      CW->setParent(Widget()->window(), ToolWindowFlags);
      CW->setAttribute(Qt::WA_ShowWithoutActivating);
      WC->FWasToolWindow = true;
    } else {
      CW->setParent(ChildHost());
      // Graphic controls lie below the windowed ones, as on the original.
      if (!WC)
        for (TControl* C : FControls)
          if (dynamic_cast<TWinControl*>(C) && C->FWidget && C != AControl) {
            CW->stackUnder(C->FWidget);
            break;
          }
    }
    AControl->UpdateWidgetGeometry();
    AControl->ShowWidget(AControl->FVisible);
  }
  AControl->ParentFontChanged();
  AControl->ParentColorChanged();
  AControl->UpdateToolTip();
  AControl->ParentChanged();
  AlignControl(AControl);
}

void TWinControl::RemoveControl(TControl* AControl) {
  if (!AControl || AControl->FParent != this) return;
  if (!(ComponentState() & csDestroying)) GuiGuard(this, [&] { ControlListChange(AControl, false); });
  if (TCustomForm* F = GetParentForm(this)) F->ControlRemoved(AControl);
  FControls.erase(std::remove(FControls.begin(), FControls.end(), AControl), FControls.end());
  FTabList.erase(std::remove(FTabList.begin(), FTabList.end(), AControl), FTabList.end());
  AControl->FParent = nullptr;
  if (AControl->FWidget && !(AControl->ComponentState() & csDestroying)) {
    AControl->FWidget->hide();
    AControl->FWidget->setParent(nullptr);
  }
  if (!(AControl->ComponentState() & csDestroying)) AControl->ParentChanged();
  if (!(ComponentState() & csDestroying)) Realign();
}

bool TWinControl::ContainsControl(TControl* Control) const {
  for (; Control; Control = Control->Parent())
    if (Control == this) return true;
  return false;
}

std::uintptr_t TWinControl::Handle() const { return reinterpret_cast<std::uintptr_t>(Widget()); }

void TWinControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  // A frame may depend on the size (a border that a too thin control does
  // not have): the children move with the client area.
  const TRect Frame = NonClientMargins();
  TControl::SetBounds(ALeft, ATop, AWidth, AHeight);
  if (!(NonClientMargins() == Frame)) FrameChanged();
}

TRect TWinControl::ClientRect() {
  TRect M = NonClientMargins();
  return Rect(0, 0, std::max(0, Width() - M.Left - M.Right), std::max(0, Height() - M.Top - M.Bottom));
}

TPoint TWinControl::ClientOrigin() {
  TRect M = NonClientMargins();
  return TPoint{M.Left, M.Top};
}

void TWinControl::FrameChanged() {
  if (Surface()) Surface()->NeedsPaint = true;
  for (TControl* C : FControls) C->UpdateWidgetGeometry();
  Realign();
  if (Widget()) Widget()->update();
}

void TWinControl::RecreateWnd() {
  bool Tool = IsToolWindow();
  if (Tool == FWasToolWindow || !Widget()) return;
  FWasToolWindow = Tool;
  QWidget* W = Widget();
  if (Tool) {
    QWidget* Owner = Parent() ? Parent()->Widget()->window() : nullptr;
    W->setParent(Owner, ToolWindowFlags);
    W->setAttribute(Qt::WA_ShowWithoutActivating);
  } else {
    W->setParent(Parent() ? Parent()->ChildHost() : nullptr, Qt::Widget);
  }
  UpdateWidgetGeometry();
  ShowWidget(Visible() && (Tool || Parent()));
}

void TWinControl::Resize() { Realign(); }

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

void TWinControl::PaintControl() {
  TCanvas* C = SurfaceCanvas();
  if (!C) return;
  C->Brush()->SetColor(FColor);
  C->Brush()->SetStyle(bsSolid);
  C->FillRect(ClientRect());
}

int TWinControl::NCHitTest(int X, int Y) {
  TPoint O = ClientOrigin();
  TRect C = ClientRect();
  if (X >= O.X && Y >= O.Y && X < O.X + C.Width() && Y < O.Y + C.Height()) return HTCLIENT;
  return HTBORDER;
}

void TWinControl::EnableAlign() {
  if (FAlignLevel > 0) --FAlignLevel;
  if (FAlignLevel == 0 && FAlignNeeded) Realign();
}

void TWinControl::Realign() { AlignControl(nullptr); }

void TWinControl::AlignControl(TControl* AControl) {
  if (ComponentState() & (csDestroying | csLoading)) return;
  if (FAlignLevel != 0) {
    FAlignNeeded = true;
    return;
  }
  DisableAlign();
  try {
    TRect R = ClientRect();
    AlignControls(AControl, R);
  } catch (...) {
    FAlignNeeded = false;
    EnableAlign();
    throw;
  }
  FAlignNeeded = false;
  EnableAlign();
}

void TWinControl::AlignControls(TControl* AControl, TRect& Rect) {
  bool Work = false;
  for (TControl* C : FControls)
    if (C->Align() != alNone && C->Visible()) Work = true;
  if (!Work) return;
  AdjustClientRect(Rect);
  for (TAlign A : {alTop, alBottom, alLeft, alRight, alClient}) DoAlign(AControl, A, Rect);
}

// The order within one alignment: the control that asked goes first, then
// the others by their position towards that edge.
static bool InsertBefore(TControl* C1, TControl* C2, TAlign A) {
  switch (A) {
    case alTop: return C1->Top() < C2->Top();
    case alBottom: return C1->Top() + C1->Height() >= C2->Top() + C2->Height();
    case alLeft: return C1->Left() < C2->Left();
    case alRight: return C1->Left() + C1->Width() >= C2->Left() + C2->Width();
    default: return false;
  }
}

void TWinControl::DoAlign(TControl* AControl, TAlign AAlign, TRect& Rect) {
  std::vector<TControl*> List;
  if (AControl && AControl->Parent() == this && AControl->Align() == AAlign && AControl->Visible())
    List.push_back(AControl);
  for (TControl* C : FControls) {
    if (C->Align() != AAlign || !C->Visible() || C == AControl) continue;
    size_t J = 0;
    while (J < List.size() && !InsertBefore(C, List[J], AAlign)) ++J;
    List.insert(List.begin() + long(J), C);
  }
  for (TControl* C : List) {
    int NewWidth = Rect.Right - Rect.Left;
    if (NewWidth < 0 || AAlign == alLeft || AAlign == alRight) NewWidth = C->Width();
    int NewHeight = Rect.Bottom - Rect.Top;
    if (NewHeight < 0 || AAlign == alTop || AAlign == alBottom) NewHeight = C->Height();
    int NewLeft = Rect.Left, NewTop = Rect.Top;
    switch (AAlign) {
      case alTop: Rect.Top += NewHeight; break;
      case alBottom: Rect.Bottom -= NewHeight; NewTop = Rect.Bottom; break;
      case alLeft: Rect.Left += NewWidth; break;
      case alRight: Rect.Right -= NewWidth; NewLeft = Rect.Right; break;
      default: break;
    }
    C->SetBounds(NewLeft, NewTop, NewWidth, NewHeight);
  }
}

void TWinControl::SetFocus() {
  if (!CanFocus()) throw EInvalidOperation("Cannot focus a disabled or invisible window");
  TCustomForm* F = GetParentForm(this);
  if (F && F != this) {
    F->FocusControl(this);
  } else if (Widget()) {
    Widget()->setFocus(Qt::OtherFocusReason);
  }
}

bool TWinControl::Focused() const {
  TCustomForm* F = GetParentForm(const_cast<TWinControl*>(this));
  if (!F || F == this) return Widget() && Widget()->hasFocus();
  if (F->ActiveControl() != this) return false;
  QWidget* Active = QApplication::activeWindow();
  return !Active || Active == F->Widget();
}

bool TWinControl::CanFocus() const {
  TCustomForm* F = GetParentForm(const_cast<TWinControl*>(this));
  if (!F) return false;
  for (const TControl* C = this; C && C != F; C = C->Parent())
    if (!C->Visible() || !C->Enabled()) return false;
  return true;
}

void TWinControl::SetTabStop(bool Value) {
  FTabStop = Value;
  // Custom controls take the focus only when they ask for it (or by Tab).
  if (Widget()) Widget()->setFocusPolicy(Value ? Qt::StrongFocus : Surface() ? Qt::NoFocus : Qt::ClickFocus);
}

int TWinControl::TabOrder() const {
  if (!Parent()) return -1;
  auto& L = Parent()->FTabList;
  auto It = std::find(L.begin(), L.end(), this);
  return It == L.end() ? -1 : int(It - L.begin());
}

void TWinControl::SetTabOrder(int Value) {
  if (!Parent()) return;
  auto& L = Parent()->FTabList;
  L.erase(std::remove(L.begin(), L.end(), this), L.end());
  Value = std::clamp(Value, 0, int(L.size()));
  L.insert(L.begin() + Value, this);
}

void TWinControl::DoEnter() {
  Enter();
  if (OnEnter) OnEnter(this);
}

void TWinControl::DoExit() {
  Exit();
  if (OnExit) OnExit(this);
}

void TWinControl::KeyDown(Word& Key, TShiftState Shift) {
  if (OnKeyDown) OnKeyDown(this, Key, Shift);
}

void TWinControl::KeyPress(char& Key) {
  if (OnKeyPress) OnKeyPress(this, Key);
}

void TWinControl::KeyUp(Word& Key, TShiftState Shift) {
  if (OnKeyUp) OnKeyUp(this, Key, Shift);
}

// The form sees the key first when its KeyPreview is on.
bool TWinControl::DoKeyDown(Word& Key, TShiftState Shift) {
  TCustomForm* F = GetParentForm(this);
  if (F && F != this && F->KeyPreview()) {
    F->KeyDown(Key, Shift);
    if (Key == 0) return true;
  }
  KeyDown(Key, Shift);
  return Key == 0;
}

bool TWinControl::DoKeyPress(char& Key) {
  TCustomForm* F = GetParentForm(this);
  if (F && F != this && F->KeyPreview()) {
    F->KeyPress(Key);
    if (Key == 0) return true;
  }
  KeyPress(Key);
  return Key == 0;
}

bool TWinControl::DoKeyUp(Word& Key, TShiftState Shift) {
  TCustomForm* F = GetParentForm(this);
  if (F && F != this && F->KeyPreview()) {
    F->KeyUp(Key, Shift);
    if (Key == 0) return true;
  }
  KeyUp(Key, Shift);
  return Key == 0;
}

// ---------------------------------------------------------------------------
// TGraphicControl, TCustomControl

TGraphicControl::TGraphicControl(TComponent* AOwner) : TControl(AOwner) {
  FControlStyle &= ~unsigned(csOpaque);
}

TGraphicControl::~TGraphicControl() = default;

void TGraphicControl::PaintControl() {
  TCanvas* C = Canvas();
  if (!(FControlStyle & csOpaque)) {
    FillWithParentBackground();
  } else {
    C->Brush()->SetColor(FColor);
    C->Brush()->SetStyle(bsSolid);
    C->FillRect(ClientRect());
  }
  C->Font()->Assign(Font());
  C->Brush()->SetColor(FColor);
  Paint();
}

TCustomControl::TCustomControl(TComponent* AOwner) : TWinControl(AOwner) {}

TCustomControl::~TCustomControl() = default;

void TCustomControl::Paint() {}

void TCustomControl::PaintControl() {
  TWinControl::PaintControl();
  Canvas()->Font()->Assign(Font());
  Paint();
}

// ---------------------------------------------------------------------------
// Helpers

TCustomForm* GetParentForm(TControl* Control) {
  while (Control && Control->Parent()) Control = Control->Parent();
  return dynamic_cast<TCustomForm*>(Control);
}

std::string GetShortHint(const std::string& Hint) {
  auto P = Hint.find('|');
  return P == std::string::npos ? Hint : Hint.substr(0, P);
}

std::string GetLongHint(const std::string& Hint) {
  auto P = Hint.find('|');
  return P == std::string::npos ? Hint : Hint.substr(P + 1);
}

bool IsAccel(char Key, const std::string& Caption) {
  for (size_t I = 0; I + 1 < Caption.size(); ++I) {
    if (Caption[I] != '&') continue;
    if (Caption[I + 1] == '&') {
      ++I;
      continue;
    }
    return std::toupper((unsigned char)Caption[I + 1]) == std::toupper((unsigned char)Key);
  }
  return false;
}

TControl* FindDragTarget(const TPoint& Pos, bool AllowDisabled) {
  QWidget* W = QApplication::widgetAt(QPoint(Pos.X, Pos.Y));
  TControl* C = TControl::FromWidget(W);
  while (C && !AllowDisabled && !C->Enabled()) C = C->Parent();
  return C;
}

TPoint GetCursorPos() {
  QPoint P = QCursor::pos();
  return TPoint{P.x(), P.y()};
}

TShiftState CurrentShiftState() {
  return GuiShift(QGuiApplication::queryKeyboardModifiers(), QGuiApplication::mouseButtons());
}

bool GetKeyState(Word VirtKey) {
  TShiftState S = CurrentShiftState();
  switch (VirtKey) {
    case VK_SHIFT: return S & ssShift;
    case VK_CONTROL: return S & ssCtrl;
    case VK_MENU: return S & ssAlt;
    case VK_LBUTTON: return S & ssLeft;
    case VK_RBUTTON: return S & ssRight;
    case VK_MBUTTON: return S & ssMiddle;
    default: return false;
  }
}

// ---------------------------------------------------------------------------
// Drag and drop between controls of this program

namespace {
struct TDragInfo {
  TControl* Source = nullptr;
  bool Started = false;
  QPoint StartPos;
  TControl* Target = nullptr;
  bool Accepted = false;
  bool CursorSet = false;
  TCursor Cursor = crDefault;
};
TDragInfo Drag;

void SetDragCursor(TCursor C) {
  Drag.Cursor = C;
  Drag.CursorSet = true;
  GuiApplyOverrideCursor();
}

void DragMoveTo(const QPoint& Global) {
  TPoint P{Global.x(), Global.y()};
  TControl* T = FindDragTarget(P, false);
  if (T != Drag.Target) {
    if (Drag.Target) {
      TControl* Old = Drag.Target;
      TPoint L = Old->ScreenToClient(P);
      bool Dummy = false;
      GuiGuard(Old, [&] { Old->OnDragOver ? Old->OnDragOver(Old, Drag.Source, L.X, L.Y, dsDragLeave, Dummy)
                                          : void(); });
    }
    Drag.Target = T;
    Drag.Accepted = false;
    if (T) {
      TPoint L = T->ScreenToClient(P);
      bool Accept = false;
      if (T->OnDragOver) {
        Accept = true;
        GuiGuard(T, [&] { T->OnDragOver(T, Drag.Source, L.X, L.Y, dsDragEnter, Accept); });
      }
      Drag.Accepted = Accept;
    }
  } else if (T) {
    TPoint L = T->ScreenToClient(P);
    bool Accept = false;
    if (T->OnDragOver) {
      Accept = true;
      GuiGuard(T, [&] { T->OnDragOver(T, Drag.Source, L.X, L.Y, dsDragMove, Accept); });
    }
    Drag.Accepted = Accept;
  }
  SetDragCursor(Drag.Accepted ? Drag.Source->DragCursor() : crNoDrop);
}

void StartDrag() {
  Drag.Started = true;
  TControl* S = Drag.Source;
  GuiGuard(S, [&] { S->OnStartDrag ? S->OnStartDrag(S) : void(); });
  GuiGrab(S->Widget(), false);
}

void FinishDrag(bool Drop, const QPoint& Global) {
  TDragInfo D = Drag;
  Drag = TDragInfo{};
  if (D.CursorSet) GuiApplyOverrideCursor();
  if (!D.Source) return;
  if (D.Started && D.Source->Widget() && QWidget::mouseGrabber() == D.Source->Widget())
    GuiRelease(D.Source->Widget());
  if (!D.Started) return;
  TPoint P{Global.x(), Global.y()};
  TControl* Target = (Drop && D.Target && D.Accepted) ? D.Target : nullptr;
  if (Target) {
    TPoint L = Target->ScreenToClient(P);
    GuiGuard(Target, [&] { Target->OnDragDrop ? Target->OnDragDrop(Target, D.Source, L.X, L.Y) : void(); });
  }
  TControl* S = D.Source;
  TPoint L = Target ? Target->ScreenToClient(P) : TPoint{};
  GuiGuard(S, [&] { S->OnEndDrag ? S->OnEndDrag(S, Target, L.X, L.Y) : void(); });
}
}  // namespace

void GuiApplyOverrideCursor() {
  TCursor C = Drag.CursorSet ? Drag.Cursor : Screen ? Screen->Cursor() : crDefault;
  if (C == crDefault) {
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  } else if (QApplication::overrideCursor()) {
    QApplication::changeOverrideCursor(GuiCursor(C));
  } else {
    QApplication::setOverrideCursor(GuiCursor(C));
  }
}

void TControl::BeginDrag(bool Immediate) {
  if (Drag.Source) return;
  Drag.Source = this;
  Drag.StartPos = QCursor::pos();
  if (Immediate) {
    StartDrag();
    DragMoveTo(QCursor::pos());
  }
}

void TControl::EndDrag(bool Drop) {
  if (Drag.Source == this) FinishDrag(Drop, QCursor::pos());
}

bool TControl::Dragging() const { return Drag.Source == this && Drag.Started; }

bool GuiDragMouseEvent(QWidget* W, QEvent* E) {
  if (!Drag.Source) return false;
  auto* M = static_cast<QMouseEvent*>(E);
  QPoint G = M->globalPosition().toPoint();
  if (E->type() == QEvent::MouseMove) {
    if (!Drag.Started) {
      if (!(M->buttons() & Qt::LeftButton)) {
        Drag = TDragInfo{};
        return false;
      }
      if ((G - Drag.StartPos).manhattanLength() < 5 && std::abs(G.x() - Drag.StartPos.x()) < 5 &&
          std::abs(G.y() - Drag.StartPos.y()) < 5)
        return false;
      StartDrag();
    }
    DragMoveTo(G);
    return true;
  }
  if (E->type() == QEvent::MouseButtonRelease) {
    if (!Drag.Started) {
      Drag = TDragInfo{};
      return false;
    }
    FinishDrag(M->button() == Qt::LeftButton, G);
    return true;
  }
  if (E->type() == QEvent::MouseButtonPress && Drag.Started) {
    FinishDrag(false, G);
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// The event filter

TGuiEvents* TGuiEvents::Instance() {
  static TGuiEvents* I = new TGuiEvents;
  return I;
}

void TGuiEvents::Attach(QWidget* W, TControl* C) {
  GuiTrackWindowPositions();
  // OnMouseMove fires without a button held, as on the original.
  W->setMouseTracking(true);
  W->installEventFilter(Instance());
  for (QWidget* Child : W->findChildren<QWidget*>()) {
    Child->setMouseTracking(true);
    Child->setProperty(ControlProperty, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(C)));
    Child->installEventFilter(Instance());
  }
}

static TMouseButton ButtonOf(Qt::MouseButton B) {
  return B == Qt::RightButton ? mbRight : B == Qt::MiddleButton ? mbMiddle : mbLeft;
}

bool TGuiEvents::MouseEvent(TControl* C, QWidget* W, QEvent* E) {
  auto* M = static_cast<QMouseEvent*>(E);
  if (GuiDragMouseEvent(W, E)) return true;
  QWidget* CW = C->Widget();
  if (!CW) return false;
  QPoint WinPos = GlobalToWidget(CW, M->globalPosition().toPoint());
  TPoint O = C->ClientOrigin();
  int X = WinPos.x() - O.X, Y = WinPos.y() - O.Y;
  bool Custom = C->Surface() != nullptr;
  TShiftState Shift = GuiShift(M->modifiers(), M->buttons());
  QPointer<QWidget> Guard(CW);
  switch (E->type()) {
    case QEvent::MouseButtonPress: {
      // The second press of a double click comes as the double click alone,
      // as on the original (the event that follows this one).
      if (Custom && (M->flags() & Qt::MouseEventCreatedDoubleClick) && (C->ControlStyle() & csDoubleClicks))
        return true;
      if (Custom) {
        int Hit = C->NCHitTest(WinPos.x(), WinPos.y());
        if (Hit != HTCLIENT) {
          GuiGuard(C, [&] { C->NCMouseDown(ButtonOf(M->button()), Hit, WinPos.x(), WinPos.y()); });
          return true;
        }
      }
      if (M->button() == Qt::LeftButton && C->DragMode() == dmAutomatic && !Drag.Source) {
        C->BeginDrag(false);
        Drag.StartPos = M->globalPosition().toPoint();
      }
      if (M->button() == Qt::LeftButton && (C->ControlStyle() & csClickEvents)) C->FClicked = true;
      GuiGuard(C, [&] { C->MouseDown(ButtonOf(M->button()), Shift, X, Y); });
      return Custom || !GuiControlAlive(Guard);
    }
    case QEvent::MouseButtonDblClick: {
      if (Custom && C->NCHitTest(WinPos.x(), WinPos.y()) != HTCLIENT) {
        int Hit = C->NCHitTest(WinPos.x(), WinPos.y());
        GuiGuard(C, [&] { C->NCMouseDown(ButtonOf(M->button()), Hit, WinPos.x(), WinPos.y()); });
        return true;
      }
      if (M->button() == Qt::LeftButton && (C->ControlStyle() & csDoubleClicks))
        GuiGuard(C, [&] { C->DblClick(); });
      if (GuiControlAlive(Guard)) GuiGuard(C, [&] { C->MouseDown(ButtonOf(M->button()), Shift | ssDouble, X, Y); });
      return Custom || !GuiControlAlive(Guard);
    }
    case QEvent::MouseButtonRelease: {
      bool WasClicked = C->FClicked && M->button() == Qt::LeftButton;
      if (M->button() == Qt::LeftButton) C->FClicked = false;
      if (WasClicked && Custom && C->ClientRect().Contains(TPoint{X, Y})) GuiGuard(C, [&] { C->Click(); });
      if (GuiControlAlive(Guard)) GuiGuard(C, [&] { C->MouseUp(ButtonOf(M->button()), Shift, X, Y); });
      return Custom || !GuiControlAlive(Guard);
    }
    case QEvent::MouseMove:
      GuiGuard(C, [&] { C->MouseMove(Shift, X, Y); });
      return Custom || !GuiControlAlive(Guard);
    default:
      return false;
  }
}

// Each key is routed once, from the first control widget that receives it.
// Qt offers a key the widget did not take to its parents, and those must not
// route it again. The event itself carries the proof: its timestamp (the one
// field Qt lets us write) gets a stamp of ours. An address would not do: the
// next key is often built at the same address, and a nested loop may route
// other keys before Qt passes this one on.
namespace {
constexpr quint64 RoutedMark = quint64(1) << 63;
struct TRoutedKey {
  quint64 Stamp;
  QPointer<QWidget> First;
};
std::deque<TRoutedKey> RoutedKeys;  // the latest few, newest last
quint64 RoutedSerial = 0;

// True when E was routed at a descendant of W already.
bool PassedOnFromChild(QWidget* W, const QKeyEvent* E) {
  const quint64 Stamp = E->timestamp();
  if (!(Stamp & RoutedMark)) return false;
  for (auto R = RoutedKeys.rbegin(); R != RoutedKeys.rend(); ++R)
    if (R->Stamp == Stamp) return R->First && W != R->First && W->isAncestorOf(R->First);
  return false;
}

void MarkRouted(QWidget* W, QKeyEvent* E) {
  // The low half of the original timestamp stays readable.
  const quint64 Stamp = RoutedMark | ((++RoutedSerial & 0x7FFFFFFF) << 32) | (E->timestamp() & 0xFFFFFFFF);
  E->setTimestamp(Stamp);
  RoutedKeys.push_back({Stamp, W});
  if (RoutedKeys.size() > 64) RoutedKeys.pop_front();
}
}  // namespace

bool TGuiEvents::KeyEvent(TControl* C, QWidget* W, QKeyEvent* E, bool Down) {
  if (PassedOnFromChild(W, E)) return true;
  MarkRouted(W, E);
  auto* WC = dynamic_cast<TWinControl*>(C);
  if (!WC) return false;
  // A hidden or disabled control of a form on show takes no keys, even one
  // the window system still sends it as the last focused widget: the form
  // has the focus then.
  TCustomForm* Form = GetParentForm(WC);
  const bool Refused = Form && Form != WC && Form->Showing() && (!WC->Showing() || !WC->Enabled());
  if (Refused) WC = Form;
  Word Key = GuiVirtualKey(E);
  TShiftState Shift = GuiShift(E->modifiers());
  bool Used = false;
  QPointer<QWidget> Guard(WC->Widget());
  GuiGuard(WC, [&] {
    if (Down) {
      if (Key && GuiIsMenuKey(WC, Key, Shift)) {
        Used = true;
        return;
      }
      // A handler that freed the control has used the key.
      if (Key && (WC->DoKeyDown(Key, Shift) || !GuiControlAlive(Guard))) {
        Used = true;
        return;
      }
      if (Key && !WC->WantsKey(Key, Shift) && GuiDialogKey(WC, Key, Shift)) {
        Used = true;
        return;
      }
      if ((Shift & ssAlt) && !(Shift & ssCtrl) && ((Key >= 'A' && Key <= 'Z') || (Key >= '0' && Key <= '9')) &&
          GuiDialogChar(WC, char(Key))) {
        Used = true;
        return;
      }
      QString T = E->text();
      if (T.size() == 1 && T[0].unicode() < 256 && !(Shift & ssCtrl && T[0].unicode() >= 32)) {
        char Ch = char(T[0].unicode());
        if (WC->DoKeyPress(Ch)) Used = true;
      }
    } else if (Key) {
      if (WC->DoKeyUp(Key, Shift)) Used = true;
    }
  });
  return Used || Refused || !GuiControlAlive(Guard);
}

// How far one notch of the wheel scrolls: as many lines of text as the
// desktop's setting says, at least the bar's own step (a row of a sheet of
// pictures), at most a page.
static int WheelNotch(TScrollingWinControl* S, TControlScrollBar* B) {
  const int Lines = std::max(1, QApplication::wheelScrollLines());
  const int Line = QFontMetrics(S->Widget()->font()).lineSpacing();
  const int Page = B->Kind() == sbVertical ? S->ClientHeight() : S->ClientWidth();
  const int Step = std::max(1, B->Increment());
  return std::clamp(Lines * Line, Step, std::max(Step, Page));
}

bool TGuiEvents::eventFilter(QObject* O, QEvent* E) {
  auto* W = qobject_cast<QWidget*>(O);
  if (!W) return false;
  QVariant V = W->property(ControlProperty);
  if (!V.isValid()) return false;
  auto* C = reinterpret_cast<TControl*>(V.value<quintptr>());
  if (W == C->Widget() && W->isWindow())
    if (auto* F = dynamic_cast<TCustomForm*>(C))
      if (F->WindowEvent(E)) return true;
  switch (E->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
      if (!C->Enabled()) return false;
      return MouseEvent(C, W, E);
    case QEvent::KeyPress:
      return KeyEvent(C, W, static_cast<QKeyEvent*>(E), true);
    case QEvent::KeyRelease:
      return KeyEvent(C, W, static_cast<QKeyEvent*>(E), false);
    case QEvent::FocusIn:
      if (auto* WC = dynamic_cast<TWinControl*>(C)) GuiGuard(C, [&] { GuiFocusIn(WC); });
      return false;
    case QEvent::Move:
    case QEvent::Resize:
      // A window that became a child (a floating tool bar docked again) may
      // still be given its old window geometry by the window system; the
      // control's bounds decide where a child lies.
      if (W == C->Widget() && !W->isWindow() && C->Surface() && C->Parent()) {
        TPoint O = C->Parent()->ClientOrigin();
        QRect Want(C->Left() + O.X, C->Top() + O.Y, std::max(C->Width(), 0), std::max(C->Height(), 0));
        if (W->geometry() != Want) C->UpdateWidgetGeometry();
      }
      return false;
    case QEvent::Enter:
      if (W == C->Widget()) {
        GuiGuard(C, [&] { C->MouseEnter(); });
        GuiShowHint(C);
      }
      return false;
    case QEvent::Leave:
      if (W == C->Widget()) GuiGuard(C, [&] { C->MouseLeave(); });
      return false;
    case QEvent::Wheel:
      // The wheel scrolls the nearest scrolling control.
      for (TControl* T = C; T; T = T->Parent())
        if (auto* S = dynamic_cast<TScrollingWinControl*>(T)) {
          TControlScrollBar* B = S->VertScrollBar();
          if (!B->IsScrollBarVisible()) B = S->HorzScrollBar();
          if (!B->IsScrollBarVisible()) continue;
          int Steps = static_cast<QWheelEvent*>(E)->angleDelta().y() / 120;
          GuiGuard(S, [&] { B->SetPosition(B->Position() - Steps * WheelNotch(S, B)); });
          return true;
        }
      return false;
    case QEvent::ContextMenu: {
      auto* CE = static_cast<QContextMenuEvent*>(E);
      TPoint P{CE->globalPos().x(), CE->globalPos().y()};
      bool Done = false;
      // The nearest control with a pop-up menu shows it.
      for (TControl* T = C; T && !Done; T = T->Parent()) {
        GuiGuard(T, [&] { Done = T->DoContextPopup(P); });
        if (dynamic_cast<TCustomForm*>(T)) break;
      }
      return Done;
    }
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------
// Modal mouse loops

namespace {
class TMouseLoopFilter : public QObject {
 public:
  std::function<bool(const TMouseLoopEvent&)> Handler;
  QEventLoop* Loop = nullptr;
  bool Lost = false;

  void Finish(bool CaptureLost) {
    Lost = CaptureLost;
    if (Loop) Loop->quit();
  }

  std::exception_ptr Error;

  bool eventFilter(QObject* O, QEvent* E) override {
    if (!Loop) return false;
    // Terminate ends a running loop as it ends the application's own.
    if (Application && Application->Terminated()) {
      TMouseLoopEvent Ev{mlCaptureLost, GetCursorPos()};
      Call(Ev);
      Finish(true);
      return false;
    }
    if (!O->isWidgetType()) return false;
    TMouseLoopEvent Ev{mlMouseMove, GetCursorPos()};
    switch (E->type()) {
      case QEvent::MouseMove:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick: {
        auto* M = static_cast<QMouseEvent*>(E);
        QPoint G = M->globalPosition().toPoint();
        Ev.ScreenPos = TPoint{G.x(), G.y()};
        Ev.Shift = GuiShift(M->modifiers(), M->buttons());
        bool L = M->button() == Qt::LeftButton, R = M->button() == Qt::RightButton;
        if (E->type() == QEvent::MouseMove) Ev.Msg = mlMouseMove;
        else if (E->type() == QEvent::MouseButtonPress) Ev.Msg = L ? mlLButtonDown : R ? mlRButtonDown : mlMButtonDown;
        else if (E->type() == QEvent::MouseButtonDblClick) Ev.Msg = L ? mlLButtonDblClk : R ? mlRButtonDown : mlMButtonDown;
        else Ev.Msg = L ? mlLButtonUp : R ? mlRButtonUp : mlMButtonUp;
        break;
      }
      case QEvent::KeyPress:
      case QEvent::KeyRelease: {
        auto* K = static_cast<QKeyEvent*>(E);
        if (K->isAutoRepeat() && E->type() == QEvent::KeyRelease) return true;
        Ev.Msg = E->type() == QEvent::KeyPress ? mlKeyDown : mlKeyUp;
        Ev.Key = GuiVirtualKey(K);
        Ev.Shift = GuiShift(K->modifiers());
        break;
      }
      case QEvent::ShortcutOverride:
      case QEvent::Wheel:
      case QEvent::ContextMenu:
        return true;
      case QEvent::WindowDeactivate:
        if (static_cast<QWidget*>(O)->isWindow() && !QApplication::activeWindow()) {
          Ev.Msg = mlCaptureLost;
          break;
        }
        return false;
      default:
        return false;
    }
    bool Go = Call(Ev);
    if (Ev.Msg == mlCaptureLost || Error) Finish(true);
    else if (!Go) Finish(false);
    return true;
  }

  // A handler that raises ends the loop; the error is shown once the grab
  // is released and the filter gone, so that its message box can be used.
  bool Call(const TMouseLoopEvent& Ev) {
    if (Error) return false;
    try {
      struct TDepth {
        TDepth() { ++GuiHandlerDepth; }
        ~TDepth() { --GuiHandlerDepth; }
      } Depth;
      return Handler(Ev);
    } catch (...) {
      Error = std::current_exception();
      return false;
    }
  }
};
}  // namespace

void ProcessPaintMessages() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
}

bool RunMouseLoop(TControl* Capture, const std::function<bool(const TMouseLoopEvent&)>& Handler) {
  if (!Capture || !Capture->Widget()) return false;
  TMouseLoopFilter Filter;
  Filter.Handler = Handler;
  QEventLoop Loop;
  Filter.Loop = &Loop;
  qApp->installEventFilter(&Filter);
  QPointer<QWidget> W = Capture->Widget();
  GuiGrab(W, true);
  // Another program taking the focus ends the loop, as a lost capture does.
  GuiOnFocusTaken([&Filter] {
    if (!Filter.Loop) return;
    Filter.Call(TMouseLoopEvent{mlCaptureLost, GetCursorPos()});
    Filter.Finish(true);
  });
  if (!Application || !Application->Terminated()) Loop.exec();
  GuiOnFocusTaken(nullptr);
  Filter.Loop = nullptr;
  qApp->removeEventFilter(&Filter);
  GuiRelease(W);
  if (Filter.Error) std::rethrow_exception(Filter.Error);
  return !Filter.Lost && !(Application && Application->Terminated());
}

namespace {
// The outline of a mouse loop: a window without input above all others,
// shaped to the frame itself, so that what lies inside and around the frame
// shows with or without a compositor. The frame is a halftone of black and
// white, which shows on any background as the exclusive-or pattern does.
class TFrameOverlay : public QWidget {
 public:
  TFrameOverlay()
      : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                             Qt::WindowTransparentForInput | Qt::X11BypassWindowManagerHint) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_NoSystemBackground);
  }
  int Thickness = 1;

  void Shape() {
    int T = Thickness, W = width(), H = height();
    QRegion Outer(0, 0, W, H);
    QRegion Inner = (W > 2 * T && H > 2 * T) ? QRegion(T, T, W - 2 * T, H - 2 * T) : QRegion();
    setMask(Outer.subtracted(Inner));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter P(this);
    P.fillRect(rect(), Qt::white);
    P.fillRect(rect(), QBrush(Qt::black, Qt::Dense4Pattern));
  }
};
}  // namespace

void DrawDesktopFrame(const TRect& NewRect, int NewThickness) {
  static QPointer<TFrameOverlay> Overlay;
  if (NewRect.IsEmpty()) {
    if (Overlay) Overlay->hide();
    return;
  }
  if (!Overlay) Overlay = new TFrameOverlay;
  Overlay->Thickness = std::max(1, NewThickness);
  Overlay->setGeometry(NewRect.Left, NewRect.Top, NewRect.Width(), NewRect.Height());
  Overlay->Shape();
  Overlay->show();
  Overlay->raise();
  Overlay->update();
}

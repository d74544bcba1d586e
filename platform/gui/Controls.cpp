// The control tree: TControl, TWinControl, TGraphicControl and
// TCustomControl, their places, alignment, colours, fonts, hints, focus and
// keys, and the helpers of Controls.h. Retained surfaces, the event filter,
// drag and drop and mouse loops have files of their own.
#include "platform/gui/Controls.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

#include <algorithm>
#include <cctype>

#include "platform/gui/Forms.h"
#include "platform/gui/GuiPrivate.h"
#include "platform/gui/Menus.h"

// ---------------------------------------------------------------------------
// Conversions

QString GuiMnemonicText(const std::string& Caption, bool ShowAccelChar) {
  // When ShowAccelChar is false every "&" is doubled, so Qt shows it literally instead of taking
  // it as a mnemonic marker: "Save & Exit" becomes "Save && Exit" and is displayed as "Save &
  // Exit". When it is true, "&File" passes through and F is underlined.
  QString S = QStr(Caption);
  if (!ShowAccelChar) S.replace("&", "&&");
  return S;
}

// ---------------------------------------------------------------------------
// TControl

int GuiHandlerDepth = 0;

// Passing nullptr makes this a custom control: the two-argument constructor then creates a
// TGuiControlWidget and a surface for it.
TControl::TControl(TComponent* AOwner) : TControl(AOwner, nullptr) {}

TControl::TControl(TComponent* AOwner, QWidget* AWidget) : TComponent(AOwner) {
  FFont = std::make_unique<TFont>();
  // Every later change of FFont reaches FontChangedHandler, which tells a copy of the parent's
  // font from a change made on this control.
  FFont->OnChange = [this](TObject*) { FontChangedHandler(); };
  SetWidget(AWidget ? AWidget : new TGuiControlWidget(this));
  // Only a control on its own TGuiControlWidget gets a surface. ApplyWidgetFont and
  // ApplyWidgetPalette test FSurface, so they leave such self-painted controls alone and apply
  // only to wrapped standard widgets.
  if (!AWidget) CreateSurface();
}

TControl::~TControl() {
  // Runs before the control leaves its parent. RemoveControl does not hide or reparent the widget
  // of a control whose state has csDestroying, and does not call its ParentChanged.
  Destroying();
  if (Dragging()) EndDrag(false);
  // Leaving the parent first takes this pointer out of the parent's FControls and FTabList before
  // anything is freed.
  if (FParent) FParent->RemoveControl(this);
  // Without this the popup menu would still hold this control for its free notification after it
  // is gone.
  if (FPopupMenu) FPopupMenu->RemoveFreeNotification(this);
  if (FWidget) {
    // Clearing the back pointer and GuiControlProperty, on the widget and on every inner widget
    // that carries one, stops FromWidget from mapping these widgets to this control, and makes
    // GuiControlAlive false for any QPointer still held.
    if (auto* G = dynamic_cast<TGuiControlWidget*>(FWidget)) G->Control = nullptr;
    FWidget->setProperty(GuiControlProperty, QVariant());
    for (QWidget* Child : FWidget->findChildren<QWidget*>())
      if (Child->property(GuiControlProperty).isValid()) Child->setProperty(GuiControlProperty, QVariant());
    // Nothing the widget says while it goes may reach the half-destroyed control.
    FWidget->blockSignals(true);
    for (QObject* Child : FWidget->findChildren<QObject*>()) Child->blockSignals(true);
    QWidget* W = FWidget;
    FWidget = nullptr;
    // While GuiHandlerDepth is above zero the widget is only hidden and handed to deleteLater, so
    // the event loop frees it later rather than under a handler that is still running. At zero it
    // is deleted at once.
    if (GuiHandlerDepth > 0) {
      W->hide();
      W->deleteLater();
    } else {
      delete W;
    }
  }
}

// True only while the widget exists (the QPointer turns null on deletion) and still carries the
// property that the control's destructor clears.
bool GuiControlAlive(const QPointer<QWidget>& W) { return W && W->property(GuiControlProperty).isValid(); }

void TControl::SetWidget(QWidget* W) {
  FWidget = W;
  // New widgets start hidden; ShowWidget shows them once they have a parent or are a window. The
  // property stores this pointer as an integer, and FromWidget reads it back.
  W->hide();
  W->setProperty(GuiControlProperty, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(this)));
  TGuiEvents::Attach(W, this);
}

// Climbs from W to the first widget that carries the property, so an inner child widget of a
// wrapped standard control maps to that control. Returns nullptr for a null W or a widget outside
// every control.
TControl* TControl::FromWidget(QWidget* W) {
  for (; W; W = W->parentWidget()) {
    QVariant V = W->property(GuiControlProperty);
    if (V.isValid()) return reinterpret_cast<TControl*>(V.value<quintptr>());
  }
  return nullptr;
}

void TControl::SetParent(TWinControl* AParent) {
  if (AParent == FParent) return;
  // Leaving the old parent before joining the new one keeps the control in at most one child list.
  if (AParent == this) throw EInvalidOperation("A control cannot have itself as its parent");
  if (FParent) FParent->RemoveControl(this);
  if (AParent) AParent->InsertControl(this);
}

// A control shown in a tool window of its own (a floating tool bar), owned by
// its form's window.
bool TControl::IsFloatingWindow() const {
  // All four conditions are needed: a parentless window is a form or similar, not a floating tool
  // window.
  return FWidget && FParent && FWidget->isWindow() && FWidget->windowType() == Qt::Tool;
}

static bool OutsideEveryScreen(const QRect& R) {
  const QList<QScreen*> Screens = QGuiApplication::screens();
  for (QScreen* S : Screens)
    if (S->geometry().intersects(R)) return false;
  // With no screen known this returns false, so the window is not withdrawn. Example: one screen
  // at (0,0,1920,1080) and R at (-500,-500,100,30); nothing intersects, so the result is true.
  return !Screens.isEmpty();
}

void TControl::ShowWidget(bool Show) {
  if (!FWidget) return;
  // A child widget or an ordinary window just follows Show; only floating tool windows get the
  // placement rules below.
  if (!IsFloatingWindow()) {
    FWidget->setVisible(Show);
    return;
  }
  // For a floating window FLeft and FTop are screen coordinates; negative sizes are clamped to
  // zero.
  const QRect Place(FLeft, FTop, std::max(FWidth, 0), std::max(FHeight, 0));
  // A tool window placed wholly outside every screen (a floating tool bar
  // waiting while its form is inactive or minimised) is withdrawn instead,
  // since window managers keep a part of a window on the screen; and it is
  // withdrawn where it is: moving a window that the window manager has
  // minimised together with its owner maps it again, and its owner with it.
  if (!Show || OutsideEveryScreen(Place)) {
    FWidget->hide();
    return;
  }
  // Minimised with its owner and withdrawn since, it comes back as a normal
  // window, not as a minimised one.
  if (FWidget->windowState() & Qt::WindowMinimized)
    FWidget->setWindowState(FWidget->windowState() & ~Qt::WindowMinimized);
  // The geometry is set before show, so the window appears at its place.
  if (FWidget->geometry() != Place) FWidget->setGeometry(Place);
  FWidget->show();
}

void TControl::UpdateWidgetGeometry() {
  if (!FWidget) return;
  // Negative sizes become zero for Qt, while FWidth and FHeight keep the values that were set.
  int W = std::max(FWidth, 0), H = std::max(FHeight, 0);
  if (IsFloatingWindow()) {
    // Placed as it is shown (or not at all while it is withdrawn).
    ShowWidget(FVisible);
  } else if (FWidget->isWindow()) {
    // A window of fixed size keeps being fixed, at the new size.
    if (FWidget->minimumSize() == FWidget->maximumSize()) FWidget->setFixedSize(W, H);
    // A parentless or floating window is placed in screen coordinates.
    FWidget->setGeometry(FLeft, FTop, W, H);
  } else if (FParent) {
    TPoint O = FParent->ClientOrigin();
    // The child widget lies in ChildHost, whose coordinates include the parent's frame. With
    // parent margins left 2 and top 20, a control at (10,5) gets its widget at (12,25).
    FWidget->setGeometry(FLeft + O.X, FTop + O.Y, W, H);
  } else {
    // With no parent and no window the position has no meaning; only the size is kept.
    FWidget->resize(W, H);
  }
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  // Setting equal bounds does nothing, not even a realign.
  if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight) return;
  // Only a change of size marks the surface stale and runs Resize; a move alone does neither.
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
  // Any change lets the parent realign. This may call SetBounds again; during alignment such
  // requests stop at FAlignLevel.
  RequestAlign();
}

void TControl::RequestAlign() {
  // Skipped while the control is being destroyed, since the parent is about to lose it anyway.
  if (FParent && !(ComponentState() & csDestroying)) FParent->AlignControl(this);
}

TRect TControl::ClientRect() { return Rect(0, 0, FWidth, FHeight); }

TPoint TControl::ClientOrigin() { return TPoint{}; }

// Keeps the frame as it is. With Width 100 and ClientWidth 96, asking for 200 sets Width to 204.
void TControl::SetClientWidth(int Value) { SetWidth(FWidth - ClientWidth() + Value); }
void TControl::SetClientHeight(int Value) { SetHeight(FHeight - ClientHeight() + Value); }

void TControl::SetAlign(TAlign Value) {
  if (Value == FAlign) return;
  FAlign = Value;
  RequestAlign();
}

bool TControl::Showing() const {
  if (!FVisible) return false;
  // A window counts as showing by its widget's real visibility. Any other control shows only if
  // its whole parent chain shows, so a parentless child never shows.
  if (FWidget && FWidget->isWindow()) return FWidget->isVisible();
  return FParent && FParent->Showing();
}

void TControl::SetVisible(bool Value) {
  if (Value == FVisible) return;
  FVisible = Value;
  // Without a parent or a window of its own the widget stays hidden; InsertControl shows it later
  // through ShowWidget.
  if (FWidget && (FParent || FWidget->isWindow())) ShowWidget(Value);
  // A hidden control cannot hold the focus: it passes it on.
  if (auto* W = dynamic_cast<TWinControl*>(this); W && !Value && !(ComponentState() & csDestroying))
    if (TCustomForm* F = GetParentForm(W)) GuiGuard(F, [&] { F->DefocusControl(W); });
  GuiGuard(this, [&] { VisibleChanged(); });
  // Alignment counts only visible children, so the layout is redone.
  RequestAlign();
}

void TControl::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  FEnabled = Value;
  EnabledChanged();
}

void TControl::EnabledChanged() {
  // Qt disables the widget's child widgets along with it.
  if (FWidget) FWidget->setEnabled(FEnabled);
  Invalidate();
}

void TControl::SetText(const std::string& Value) {
  // GetText may read a standard widget's own text. TextChanged runs only on a real change.
  if (Value == GetText()) return;
  SetTextValue(Value);
  TextChanged();
}

void TControl::TextChanged() { Invalidate(); }

void TControl::SetColor(TColor Value) {
  // Assigning the same colour still goes on while ParentColor is true, so that an explicit colour
  // always ends the inheritance.
  if (Value == FColor && !FParentColor) return;
  FColor = Value;
  FParentColor = false;
  ColorChanged();
}

void TControl::SetParentColor(bool Value) {
  if (Value == FParentColor) return;
  FParentColor = Value;
  // Turning inheritance on copies the parent's colour at once; turning it off keeps the current
  // colour.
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
  // Each child with ParentColor takes the new colour and passes it on in turn, so one SetColor on
  // a form reaches every descendant that inherits.
  if (auto* W = dynamic_cast<TWinControl*>(this))
    for (int I = 0; I < W->ControlCount(); ++I) W->Controls(I)->ParentColorChanged();
}

void TControl::ApplyWidgetColor() { ApplyWidgetPalette(); }

// Standard widgets take the colour as their base (edits, lists) or window
// (panels, buttons) role; a window-coloured control keeps the theme. The
// font colour is the text of an enabled control; a disabled one shows its
// text in the greyed-text colour (the theme's own may be the button face's).
void TControl::ApplyWidgetPalette() {
  // Surface-painted controls draw their own colours.
  if (!FWidget || FSurface) return;
  QPalette Pal;
  // clWindow and clBtnFace leave Base and Window unset, so the theme's own colours remain.
  if (FColor != clWindow && FColor != clBtnFace) {
    Pal.setColor(QPalette::Base, ToQColor(FColor));
    Pal.setColor(QPalette::Window, ToQColor(FColor));
  }
  const QColor Text = ToQColor(FFont->Color()), Grayed = ToQColor(clGrayText);
  for (QPalette::ColorRole R : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText}) {
    // Text roles take the font colour in active and inactive windows; disabled ones use
    // clGrayText.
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
  // The flag is set around Assign. Assign fires OnChange, and without the flag FontChangedHandler
  // would clear FParentFont just while the font is being inherited. FontChanged runs once
  // afterwards instead.
  FSettingParentFont = true;
  FFont->Assign(FParent->Font());
  FSettingParentFont = false;
  FontChanged();
}

void TControl::FontChangedHandler() {
  // Any other change of the font (for example setting its size directly) ends the inheritance of
  // the parent's font.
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
  // The palette is applied again because the text colour comes from the font.
  ApplyWidgetPalette();
}

void TControl::SetCursor(TCursor Value) {
  FCursor = Value;
  if (!FWidget) return;
  // unsetCursor makes the widget use its parent widget's cursor again.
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
  // An explicit ShowHint ends inheritance, like SetColor.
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
  // With ParentShowHint on, the value comes from the nearest ancestor whose ParentShowHint is off.
  // If the whole chain inherits, no hint is shown. Example: button and panel inherit, form has
  // ParentShowHint false and ShowHint true, so the button shows its hint.
  if (FParentShowHint) {
    Show = false;
    for (TControl* P = FParent; P; P = P->FParent)
      if (!P->FParentShowHint) {
        Show = P->FShowHint;
        break;
      }
  }
  // Only the short part of the hint, before "|", becomes the tooltip.
  FWidget->setToolTip(Show ? QStr(GetShortHint(FHint)) : QString());
  if (auto* W = dynamic_cast<TWinControl*>(this))
    for (int I = 0; I < W->ControlCount(); ++I) W->Controls(I)->UpdateToolTip();
}

void TControl::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  // Called when the menu is freed, so FPopupMenu never points to a deleted menu.
  if (Operation == opRemove && AComponent == FPopupMenu) FPopupMenu = nullptr;
}

void TControl::SetPopupMenu(TPopupMenu* Value) {
  if (FPopupMenu) FPopupMenu->RemoveFreeNotification(this);
  FPopupMenu = Value;
  if (Value) Value->FreeNotification(this);
}

bool TControl::MouseCapture() const { return FWidget && QWidget::mouseGrabber() == FWidget; }

// The capture is Qt's mouse grab. Releasing happens only when this widget holds the grab, so
// another widget's grab is left alone.
void TControl::SetMouseCapture(bool Value) {
  if (!FWidget) return;
  if (Value)
    GuiGrab(FWidget, false);
  else if (QWidget::mouseGrabber() == FWidget)
    GuiRelease(FWidget);
}

void TControl::Invalidate() {
  // Marks the surface stale and schedules a paint; nothing is drawn now.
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
  // Unlike Repaint, this does not mark the surface stale: it only shows at once what is already
  // pending.
  if (FWidget && FWidget->isVisible()) FWidget->repaint();
}

void TControl::SurfaceChanged() {
  // The drawing is already on the surface, so it only needs to be shown, not painted again.
  if (FWidget) FWidget->update();
}

void TControl::BringToFront() {
  if (!FWidget) return;
  FWidget->raise();
  if (FParent) {
    // The order of FControls also sets the stacking of the widgets and the order of ties in
    // DoAlign, so a realign follows when the control is aligned. FTabList is left unchanged.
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
    // Mirrors BringToFront: the control moves to the start of the list and the bottom of the
    // stack.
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
  // A window itself is mapped directly; a child is first mapped into its window's coordinates.
  return Win->mapToGlobal(W == Win ? P : W->mapTo(Win, P));
}

QPoint GuiGlobalToWidget(QWidget* W, QPoint P) {
  QWidget* Win = W->window();
  QPoint InWin = Win->mapFromGlobal(P);
  // The inverse of WidgetToGlobal, through the same top-level window.
  return W == Win ? InWin : W->mapFrom(Win, InWin);
}

TPoint TControl::ClientToScreen(const TPoint& P) {
  TPoint O = ClientOrigin();
  // Client coordinates are shifted by the frame: with ClientOrigin (2,20), client point (0,0) is
  // widget point (2,20) before it goes to the screen.
  QPoint G = WidgetToGlobal(FWidget, QPoint(P.X + O.X, P.Y + O.Y));
  return TPoint{G.x(), G.y()};
}

TPoint TControl::ScreenToClient(const TPoint& P) {
  TPoint O = ClientOrigin();
  QPoint L = GuiGlobalToWidget(FWidget, QPoint(P.X, P.Y));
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

// The base class has no frame: every point counts as client area.
int TControl::NCHitTest(int X, int Y) { return HTCLIENT; }

bool TControl::DoContextPopup(const TPoint& ScreenPos) {
  if (FPopupMenu && FPopupMenu->AutoPopup()) {
    // The menu learns which control opened it before it is shown. A false return (no menu, or
    // AutoPopup off) lets the caller handle the request otherwise.
    FPopupMenu->SetPopupComponent(this);
    FPopupMenu->Popup(ScreenPos.X, ScreenPos.Y);
    return true;
  }
  return false;
}

void TControl::Changed() { Invalidate(); }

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

// Destroying first makes RemoveControl skip ControlListChange and Realign for each child. Children
// are removed and then deleted from the last one back. A removed child has no parent any more, so
// its destructor does not call RemoveControl on this parent again.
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
  // Inserting a control into its own parent again does nothing.
  if (!AControl || AControl->FParent == this) return;
  if (AControl->FParent) AControl->FParent->RemoveControl(AControl);
  // ControlListChange sees the control before it enters the list.
  GuiGuard(this, [&] { ControlListChange(AControl, true); });
  FControls.push_back(AControl);
  if (auto* W = dynamic_cast<TWinControl*>(AControl)) FTabList.push_back(W);
  // FParent must be set before UpdateWidgetGeometry and ShowWidget, which read it for the client
  // origin and for IsFloatingWindow.
  AControl->FParent = this;
  QWidget* CW = AControl->FWidget;
  if (CW) {
    auto* WC = dynamic_cast<TWinControl*>(AControl);
    if (WC && WC->IsToolWindow()) {
      // A tool window becomes a top-level Qt::Tool window owned by the parent's window, not a
      // child widget. Qt hides a widget whose parent changes, so ShowWidget below shows it again.
      CW->setParent(Widget()->window(), ToolWindowFlags);
      CW->setAttribute(Qt::WA_ShowWithoutActivating);
      WC->FWasToolWindow = true;
    } else {
      CW->setParent(ChildHost());
      // Graphic controls lie below the windowed ones, as on the original.
      if (!WC)
        for (TControl* C : FControls)
          if (dynamic_cast<TWinControl*>(C) && C->FWidget && C != AControl) {
            // Only the first windowed sibling found in FControls is used.
            CW->stackUnder(C->FWidget);
            break;
          }
    }
    AControl->UpdateWidgetGeometry();
    AControl->ShowWidget(AControl->FVisible);
  }
  // Font, colour and hint inheritance are applied from the new parent, then alignment runs with
  // the new control first among those of its alignment.
  AControl->ParentFontChanged();
  AControl->ParentColorChanged();
  AControl->UpdateToolTip();
  AControl->ParentChanged();
  AlignControl(AControl);
}

void TWinControl::RemoveControl(TControl* AControl) {
  if (!AControl || AControl->FParent != this) return;
  if (!(ComponentState() & csDestroying)) GuiGuard(this, [&] { ControlListChange(AControl, false); });
  // The form hears of the removal before the control leaves the lists.
  if (TCustomForm* F = GetParentForm(this)) F->ControlRemoved(AControl);
  FControls.erase(std::remove(FControls.begin(), FControls.end(), AControl), FControls.end());
  FTabList.erase(std::remove(FTabList.begin(), FTabList.end(), AControl), FTabList.end());
  AControl->FParent = nullptr;
  // The widget of a control being destroyed is left to that control's destructor, which deletes
  // it.
  if (AControl->FWidget && !(AControl->ComponentState() & csDestroying)) {
    AControl->FWidget->hide();
    AControl->FWidget->setParent(nullptr);
  }
  if (!(AControl->ComponentState() & csDestroying)) AControl->ParentChanged();
  // The remaining aligned children close the gap, unless this parent is itself being destroyed.
  if (!(ComponentState() & csDestroying)) Realign();
}

bool TWinControl::ContainsControl(TControl* Control) const {
  // Walks the Parent chain, so a control counts as containing itself and every descendant.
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
  // Width and height minus the margins, never below zero. A 100x50 control with margins 2,20,2,2
  // has client rect (0,0,96,28).
  return Rect(0, 0, std::max(0, Width() - M.Left - M.Right), std::max(0, Height() - M.Top - M.Bottom));
}

TPoint TWinControl::ClientOrigin() {
  TRect M = NonClientMargins();
  return TPoint{M.Left, M.Top};
}

void TWinControl::FrameChanged() {
  if (Surface()) Surface()->NeedsPaint = true;
  // The children's widget positions include ClientOrigin, so each one is placed again.
  for (TControl* C : FControls) C->UpdateWidgetGeometry();
  Realign();
  if (Widget()) Widget()->update();
}

void TWinControl::RecreateWnd() {
  bool Tool = IsToolWindow();
  // Does nothing unless IsToolWindow changed since the last placement.
  if (Tool == FWasToolWindow || !Widget()) return;
  FWasToolWindow = Tool;
  QWidget* W = Widget();
  if (Tool) {
    // A parentless control becomes a tool window with no owner window.
    QWidget* Owner = Parent() ? Parent()->Widget()->window() : nullptr;
    W->setParent(Owner, ToolWindowFlags);
    W->setAttribute(Qt::WA_ShowWithoutActivating);
  } else {
    W->setParent(Parent() ? Parent()->ChildHost() : nullptr, Qt::Widget);
  }
  UpdateWidgetGeometry();
  // A docked control shows only with a parent; a floating one shows whenever it is visible.
  ShowWidget(Visible() && (Tool || Parent()));
}

// A new size means a new client area for the aligned children.
void TWinControl::Resize() { Realign(); }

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
  // X and Y are window coordinates. With origin (2,20) and a 96x28 client area, (50,30) is
  // HTCLIENT and (1,10) is HTBORDER.
  if (X >= O.X && Y >= O.Y && X < O.X + C.Width() && Y < O.Y + C.Height()) return HTCLIENT;
  return HTBORDER;
}

void TWinControl::EnableAlign() {
  // The level never drops below zero. The deferred Realign runs only when the last disable ends
  // and a request came in meanwhile.
  if (FAlignLevel > 0) --FAlignLevel;
  if (FAlignLevel == 0 && FAlignNeeded) Realign();
}

void TWinControl::Realign() { AlignControl(nullptr); }

void TWinControl::AlignControl(TControl* AControl) {
  // Nothing is aligned while the control is destroyed or loaded.
  if (ComponentState() & (csDestroying | csLoading)) return;
  if (FAlignLevel != 0) {
    FAlignNeeded = true;
    return;
  }
  // The disable lasts through the layout. SetBounds on a child then calls AlignControl, which only
  // sets FAlignNeeded, and the flag is cleared before EnableAlign, so such nested requests are
  // dropped instead of looping. On an exception the level is restored before rethrowing.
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
  // With no visible aligned child even AdjustClientRect is skipped.
  if (!Work) return;
  AdjustClientRect(Rect);
  // Top and bottom controls take the full width first; left and right ones fill the height between
  // them; alClient takes what remains.
  for (TAlign A : {alTop, alBottom, alLeft, alRight, alClient}) DoAlign(AControl, A, Rect);
}

// The order within one alignment: the control that asked goes first, then
// the others by their position towards that edge.
static bool InsertBefore(TControl* C1, TControl* C2, TAlign A) {
  // alTop sorts by Top, so tops 30 and 10 give the one at 10 first. Equal alTop or alLeft
  // positions keep the order of FControls; the >= of alBottom and alRight puts the later one
  // first.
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
  // The requesting control keeps its place at the head of the list, whatever its position.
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
    // A negative remaining size keeps the control's own size. Left and right controls keep their
    // width, top and bottom ones their height.
    if (NewWidth < 0 || AAlign == alLeft || AAlign == alRight) NewWidth = C->Width();
    int NewHeight = Rect.Bottom - Rect.Top;
    if (NewHeight < 0 || AAlign == alTop || AAlign == alBottom) NewHeight = C->Height();
    int NewLeft = Rect.Left, NewTop = Rect.Top;
    switch (AAlign) {
      // Rect shrinks from the edge used. With Rect (0,0,200,100) and alTop heights 20 then 30:
      // bounds (0,0,200,20) and (0,20,200,30), Rect.Top 50. An alBottom of height 10 goes to top
      // 90; an alLeft of width 40 gets (0,50,40,40); alClient gets (40,50,160,40). Several
      // alClient controls all receive the same rectangle.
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
  // Throws when CanFocus is false, so GuiGiveFocus is reached only for the form itself: a control
  // without a form cannot focus.
  if (!CanFocus()) throw EInvalidOperation("Cannot focus a disabled or invisible window");
  TCustomForm* F = GetParentForm(this);
  if (F && F != this) {
    // Inside a form the focus goes through the form, which keeps ActiveControl and runs
    // OnEnter/OnExit.
    F->FocusControl(this);
  } else if (Widget()) {
    GuiGiveFocus(Widget());
  }
}

void GuiGiveFocus(QWidget* W) {
  QWidget* Top = W->window();
  if (!Top->testAttribute(Qt::WA_KeyboardFocusChange)) {
    // The window draws focus indicators as after a focus change by the keyboard, though the focus
    // is set in code.
    Top->setAttribute(Qt::WA_KeyboardFocusChange);
    // A control that holds the focus already shows it now.
    if (QWidget* F = Top->focusWidget()) F->update();
  }
  W->setFocus(Qt::OtherFocusReason);
}

bool TWinControl::Focused() const {
  TCustomForm* F = GetParentForm(const_cast<TWinControl*>(this));
  // A form, or a control on no form, asks Qt. A control on a form must be the form's ActiveControl
  // while that form's window, or no window, is active.
  if (!F || F == this) return Widget() && Widget()->hasFocus();
  if (F->ActiveControl() != this) return false;
  QWidget* Active = QApplication::activeWindow();
  return !Active || Active == F->Widget();
}

bool TWinControl::CanFocus() const {
  TCustomForm* F = GetParentForm(const_cast<TWinControl*>(this));
  if (!F) return false;
  // Every control from this one up to the form, but not the form itself, must be visible and
  // enabled.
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
  // The position in the parent's FTabList, or -1 without a parent.
  return It == L.end() ? -1 : int(It - L.begin());
}

void TWinControl::SetTabOrder(int Value) {
  if (!Parent()) return;
  auto& L = Parent()->FTabList;
  L.erase(std::remove(L.begin(), L.end(), this), L.end());
  // The value is clamped to the list without this control: with two other siblings, 10 puts it
  // last and -5 first.
  Value = std::clamp(Value, 0, int(L.size()));
  L.insert(L.begin() + Value, this);
}

void TWinControl::DoEnter() {
  // The virtual Enter runs before the OnEnter event.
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
  // With KeyPreview the form sees the key first; setting Key to 0 consumes it before the control
  // sees it. A form skips this, so it does not see its own keys twice. The result is true when Key
  // ends as 0.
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
  // Graphic controls start non-opaque: their surface is filled with the parent's background, not
  // their own colour.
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
  // Paint starts with the control's font and with its colour in the brush, whichever fill ran.
  C->Font()->Assign(Font());
  C->Brush()->SetColor(FColor);
  Paint();
}

TCustomControl::TCustomControl(TComponent* AOwner) : TWinControl(AOwner) {}

TCustomControl::~TCustomControl() = default;

void TCustomControl::Paint() {}

void TCustomControl::PaintControl() {
  // The control's colour is filled first, then the font is set, and Paint draws over it.
  TWinControl::PaintControl();
  Canvas()->Font()->Assign(Font());
  Paint();
}

// ---------------------------------------------------------------------------
// Helpers

TCustomForm* GetParentForm(TControl* Control) {
  while (Control && Control->Parent()) Control = Control->Parent();
  // Climbs to the root of the parent chain and returns it only if it is a form; a chain ending in
  // any other control gives nullptr.
  return dynamic_cast<TCustomForm*>(Control);
}

std::string GetShortHint(const std::string& Hint) {
  auto P = Hint.find('|');
  // "Save|Saves the file" gives "Save"; a hint without "|" is returned whole.
  return P == std::string::npos ? Hint : Hint.substr(0, P);
}

std::string GetLongHint(const std::string& Hint) {
  auto P = Hint.find('|');
  // "Save|Saves the file" gives "Saves the file"; without "|" the whole hint is both short and
  // long.
  return P == std::string::npos ? Hint : Hint.substr(P + 1);
}

bool IsAccel(char Key, const std::string& Caption) {
  // Only the first single "&" decides; "&&" is skipped as a literal, and a trailing "&" is
  // ignored. "Fish && &Chips" matches 'c'.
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
  // queryKeyboardModifiers reads the keys held now, not those of the last event.
  return GuiShift(QGuiApplication::queryKeyboardModifiers(), QGuiApplication::mouseButtons());
}

bool GetKeyState(Word VirtKey) {
  TShiftState S = CurrentShiftState();
  // Only these six codes are answered; every other key gives false.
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

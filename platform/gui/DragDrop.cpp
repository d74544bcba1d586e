// Drag and drop between controls of this program: the one drag at a time,
// its cursor (the application's one override cursor), and the controls'
// drag notifications.
#include <QApplication>
#include <QCursor>
#include <QMouseEvent>

#include <cstdlib>

#include "platform/gui/Forms.h"
#include "platform/gui/GuiPrivate.h"

namespace {
// Source is set as soon as a drag is requested and Started only once it really begins. Target and
// Accepted hold the control under the cursor at the last move and its answer. CursorSet tells
// GuiApplyOverrideCursor to prefer Cursor over the screen's cursor.
struct TDragInfo {
  TControl* Source = nullptr;
  bool Started = false;
  QPoint StartPos;
  TControl* Target = nullptr;
  bool Accepted = false;
  bool CursorSet = false;
  TCursor Cursor = crDefault;
};
// While Source is non-null, a drag is pending or running, so BeginDrag and GuiBeginAutoDrag ignore
// further requests until FinishDrag or an abandoned press clears it.
TDragInfo Drag;

void SetDragCursor(TCursor C) {
  Drag.Cursor = C;
  Drag.CursorSet = true;
  GuiApplyOverrideCursor();
}

// A change of control sends dsDragLeave to the old one (its answer is dropped) and dsDragEnter to
// the new one; the same control gets dsDragMove. Accept starts true only when the control has an
// OnDragOver, so a handler that leaves it alone accepts and a control without one refuses.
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
    // Accepted is reset first so that an empty spot under the cursor (T null) counts as refused
    // and shows crNoDrop.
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

// The mouse is grabbed for the source's widget once the drag has really begun; FinishDrag releases
// it.
void StartDrag() {
  Drag.Started = true;
  TControl* S = Drag.Source;
  GuiGuard(S, [&] { S->OnStartDrag ? S->OnStartDrag(S) : void(); });
  GuiGrab(S->Widget(), false);
}

// The state is copied and the global cleared before any handler runs, so the handlers see no drag
// in progress and may start another. Only an accepted Drop reaches OnDragDrop; OnEndDrag always
// runs, with a null target and (0,0) when cancelled or refused.
void FinishDrag(bool Drop, const QPoint& Global) {
  TDragInfo D = Drag;
  Drag = TDragInfo{};
  if (D.CursorSet) GuiApplyOverrideCursor();
  if (!D.Source) return;
  // The grab is released only while the source's widget still holds it.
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

// The drag's cursor wins, then the screen's, then crDefault. crDefault pops every stacked
// override; any other cursor replaces the top one or pushes one, so the stack holds at most one
// entry set here.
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

// Without Immediate, only the source and start point are recorded; GuiDragMouseEvent starts the
// drag once the mouse moves far enough with the left button held.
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

void GuiBeginAutoDrag(TControl* C, const QPoint& Pos) {
  if (Drag.Source) return;
  C->BeginDrag(false);
  Drag.StartPos = Pos;
}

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
      // Both checks keep the drag pending below 5 pixels: a move of (3,1) has length 4 and waits,
      // while (3,2) reaches 5 and starts it.
      if ((G - Drag.StartPos).manhattanLength() < 5 && std::abs(G.x() - Drag.StartPos.x()) < 5 &&
          std::abs(G.y() - Drag.StartPos.y()) < 5)
        return false;
      StartDrag();
    }
    DragMoveTo(G);
    return true;
  }
  if (E->type() == QEvent::MouseButtonRelease) {
    // A release before the drag began clears the pending drag and passes the event on, so a plain
    // click still works.
    if (!Drag.Started) {
      Drag = TDragInfo{};
      return false;
    }
    // Only a left-button release drops; any other button's release ends the drag without a drop.
    FinishDrag(M->button() == Qt::LeftButton, G);
    return true;
  }
  if (E->type() == QEvent::MouseButtonPress && Drag.Started) {
    FinishDrag(false, G);
    return true;
  }
  return false;
}

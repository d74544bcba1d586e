// The floating tool window of a tool bar (its frame, caption and close
// square, drawn by us) and the three mouse loops: dragging a bar between the
// docks and the floating state, resizing a floating bar, and pressing its
// close square.
#include <algorithm>
#include <climits>

#include "components/DockBars.h"
#include "components/ToolbarButton.h"
#include "platform/gui/Forms.h"

namespace {

// Right and bottom edges are exclusive, so two rectangles that only share an edge do not
// intersect.
bool Intersects(const TRect& A, const TRect& B) {
  return A.Left < B.Right && B.Left < A.Right && A.Top < B.Bottom && B.Top < A.Bottom;
}

// Puts the hints back and the outline away however a loop ends.
struct TLoopState {
  bool Hints;
  // The hint setting is read before hints are turned off, so the destructor puts back what was
  // set. With no Application both steps are skipped and Hints is false.
  explicit TLoopState() : Hints(Application ? Application->ShowHint() : false) {
    FlushPaintMessages();
    if (Application) Application->SetShowHint(false);
  }
  ~TLoopState() {
    // This runs whenever the loop's scope ends, whether the loop finished, was cancelled or threw.
    DrawDragFrame(TRect{}, TRect{}, 0, 0);
    if (Application) Application->SetShowHint(Hints);
  }
};

}  // namespace

// ---------------------------------------------------------------------------
// Frame, caption and close square

TRect TDockToolbar::NonClientMargins() {
  // A docked bar has no margins. A floating one adds the caption to the top only: with F = 3 and H
  // = 12 the result is {3, 15, 3, 3}.
  if (!IsToolWindow()) return TRect{};
  const int F = FrameWidth(), H = CaptionHeight();
  return TRect{F, F + H, F, F};
}

// A square of side H - 1 at the right end of the caption, inside the frame: with Width 100, F 3
// and H 12 it is (86, 3, 97, 14). NCHitTest, DrawCloseSquare and TrackCloseButton all use this
// same rectangle.
TRect TDockToolbar::CloseSquare() {
  const int F = FrameWidth(), H = CaptionHeight();
  const int Right = Width() - F;
  return Rect(Right - (H - 1), F, Right, F + H - 1);
}

void TDockToolbar::DrawCaption(TCanvas* C) {
  const int F = FrameWidth(), H = CaptionHeight();
  // The bottom row of the caption strip is not filled; the line at the end of this method paints
  // it in the button face colour.
  TRect R = Rect(F, F, Width() - F, F + H - 1);
  if (FCloseButton) R.Right -= H - 1;
  // A bar too narrow for any caption beside the close square draws none.
  if (R.Right <= R.Left) return;
  C->Brush()->SetStyle(bsSolid);
  C->Brush()->SetColor(clActiveCaption);
  C->FillRect(R);
  C->Font()->SetName("MS Sans Serif");
  C->Font()->SetHeight(-11);
  C->Font()->SetStyle({});
  C->Font()->SetColor(clCaptionText);
  // A caption too long for the bar loses characters before a "...".
  std::string Text = Caption();
  // One pixel of padding on each side, matching the text rectangle T below.
  const int Room = R.Width() - 2;
  if (C->TextWidth(Text) > Room) {
    std::string Base = Text;
    // Each pass drops one more character. For "Format" with room only for "Fo..." it tries
    // "Format...", "Forma..." and so on until "Fo..." fits. It also stops once a single character
    // and the dots are left.
    while (Base.size() >= 1) {
      Text = Base + "...";
      if (C->TextWidth(Text) <= Room || Text.size() < 5) break;
      Base.pop_back();
    }
  }
  TRect T = Rect(R.Left + 1, R.Top, R.Right - 1, R.Bottom);
  C->Brush()->SetStyle(bsClear);
  DrawText(C, Text, T, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_LEFT);
  C->Brush()->SetStyle(bsSolid);
  C->Pen()->SetColor(clBtnFace);
  C->MoveTo(R.Left, R.Bottom);
  C->LineTo(R.Right, R.Bottom);
}

void TDockToolbar::DrawCloseSquare(TCanvas* C, bool Pressed) {
  TRect Sq = CloseSquare();
  // The frame in the caption colour around the square.
  C->Brush()->SetStyle(bsSolid);
  C->Brush()->SetColor(clActiveCaption);
  // The frame rectangle reaches one row below Sq.Bottom, so the square's bottom row is framed too.
  C->FrameRect(Rect(Sq.Left, Sq.Top, Sq.Right, Sq.Bottom + 1));
  TRect B = Rect(Sq.Left + 1, Sq.Top + 1, Sq.Right - 1, Sq.Bottom);
  C->Brush()->SetColor(clBtnFace);
  C->FillRect(B);
  TRect E = B;
  // DrawEdge gets the copy E so that B keeps the inner bounds the cross is measured from.
  DrawEdge(C, E, Pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
  // The cross, two pixels thick, one pixel lower and to the right while pressed.
  const int S = B.Width();
  const int Off = Pressed ? 1 : 0;
  // The cross is inset by a quarter of the inner width on each side. With S = 9 the inset is 2 and
  // N = 4, so each diagonal has four steps, and D adds the second column of each step.
  const int X0 = B.Left + S / 4 + Off, Y0 = B.Top + S / 4 + Off, N = S - 2 * (S / 4) - 1;
  for (int I = 0; I < N; ++I)
    for (int D = 0; D < 2; ++D) {
      C->SetPixels(X0 + I + D, Y0 + I, clBlack);
      C->SetPixels(X0 + N - 1 - I + D, Y0 + I, clBlack);
    }
}

void TDockToolbar::NCPaint(TCanvas* C) {
  if (!IsToolWindow()) return;
  const int F = FrameWidth();
  TRect R = Rect(0, 0, Width(), Height());
  // BF_ADJUST shrinks R inside the two-pixel raised edge. The loop then fills the remaining F - 2
  // frame rings in the face colour, for example two rings for F = 4.
  DrawEdge(C, R, EDGE_RAISED, BF_RECT | BF_ADJUST);
  C->Brush()->SetStyle(bsSolid);
  C->Brush()->SetColor(clBtnFace);
  for (int I = 2; I < F; ++I) {
    C->FrameRect(R);
    R = Rect(R.Left + 1, R.Top + 1, R.Right - 1, R.Bottom - 1);
  }
  DrawCaption(C);
  if (FCloseButton) DrawCloseSquare(C, FCloseDown);
}

int TDockToolbar::NCHitTest(int X, int Y) {
  int Hit = TCustomControl::NCHitTest(X, Y);
  // Only the non-client answers of a floating tool window are reworked.
  if (Hit == HTCLIENT || !IsToolWindow()) return Hit;
  const int F = FrameWidth(), H = CaptionHeight();
  const int W = Width(), Ht = Height();
  // The caption strip counts as client area, except over the close square.
  if (Y >= F && Y < F + H && X >= F && X < W - F) {
    if (FCloseButton && CloseSquare().Contains(TPoint{X, Y})) return HTCLOSE;
    return HTCLIENT;
  }
  // Top and bottom are tested before left and right, so a corner pixel resizes vertically.
  if (Y < F) return HTTOP;
  if (Y >= Ht - F) return HTBOTTOM;
  if (X < F) return HTLEFT;
  if (X >= W - F) return HTRIGHT;
  return HTCLIENT;
}

void TDockToolbar::NCMouseDown(TMouseButton Button, int HitTest, int X, int Y) {
  if (Button != mbLeft || !IsToolWindow()) return;
  switch (HitTest) {
    case HTLEFT:
    case HTRIGHT:
    case HTTOP:
    case HTBOTTOM: SizeFloater(HitTest); break;
    case HTCLOSE: TrackCloseButton(); break;
    default: break;
  }
}

// ---------------------------------------------------------------------------
// Dragging

TBarDock* TDockToolbar::DockAtCursor(const TPoint& Cursor, const TPoint& Grab, const TPoint& G,
                                     const std::vector<std::pair<TBarDock*, TSize>>& Shapes, bool NoDock,
                                     TRect& Outline, const TSize& FloatShape) {
  // Place puts a rectangle of size S so that the grab point keeps its share of the bar. Grabbing X
  // = 50 of a bar 101 wide (G.X = 100) and switching to a shape 41 wide gives an offset of 40 * 50
  // / 100 = 20, so L = cursor - 20.
  auto Place = [&](const TPoint& P, const TSize& S) {
    int L = P.X - SafeMulDiv(S.cx - 1, Grab.X, G.X);
    int T = P.Y - SafeMulDiv(S.cy - 1, Grab.Y, G.Y);
    return Bounds(L, T, S.cx, S.cy);
  };
  // A dock accepts when the cursor is near its client rectangle and the placed shape overlaps it.
  // A dock with zero thickness is widened to one pixel, so an empty dock can still be hit.
  auto Accepts = [&](TBarDock* D, const TSize& S) {
    TPoint O = D->ClientToScreen(TPoint{0, 0});
    TRect R = Bounds(O.X, O.Y, D->ClientWidth(), D->ClientHeight());
    const bool Vert = D->Position() == dpLeft || D->Position() == dpRight;
    if (Vert && R.Width() == 0) R.Right += 1;
    if (!Vert && R.Height() == 0) R.Bottom += 1;
    // The 32-pixel horizontal and 20-pixel vertical reach is split between the two sides in the
    // grab's proportion: grabbing the middle gives 16 and 10 pixels on each side. A vertical dock
    // also needs the cursor within its own height.
    const int MX = SafeMulDiv(32, Grab.X, G.X), MY = SafeMulDiv(20, Grab.Y, G.Y);
    if (Cursor.X < R.Left - (32 - MX) || Cursor.X > R.Right - 1 + MX) return false;
    if (Vert && (Cursor.Y < R.Top || Cursor.Y > R.Bottom - 1)) return false;
    if (Cursor.Y < R.Top - (20 - MY) || Cursor.Y > R.Bottom - 1 + MY) return false;
    return Intersects(Place(Cursor, S), R);
  };
  TBarDock* Target = nullptr;
  TSize Shape = FloatShape;
  if (!NoDock) {
    // Top and bottom docks are tried first. Left and right docks are tried only when
    // FCanDockLeftRight allows it and no horizontal dock took the bar. The first accepting dock in
    // Shapes order wins.
    for (int Pass = 0; Pass < 2 && !Target; ++Pass) {
      if (Pass == 1 && !FCanDockLeftRight) break;
      for (const auto& [D, S] : Shapes) {
        const bool Vert = D->Position() == dpLeft || D->Position() == dpRight;
        if (Vert != (Pass == 1) || !D->AllowDrag() || !D->Showing()) continue;
        if (Accepts(D, S)) {
          Target = D;
          Shape = S;
          break;
        }
      }
    }
  }
  TPoint P = Cursor;
  TRect WA = GetWorkArea(Cursor);
  // Only a floating outline has the cursor clamped to the work area of the monitor under it.
  if (!Target) {
    P.X = std::clamp(P.X, WA.Left, WA.Right - 1);
    P.Y = std::clamp(P.Y, WA.Top, WA.Bottom - 1);
  }
  Outline = Place(P, Shape);
  if (!Target) {
    // A floating outline keeps touching the work area.
    const int In = FrameWidth() + 4;
    TRect Inner = Rect(WA.Left + In, WA.Top + In, WA.Right - In, WA.Bottom - In);
    int DX = 0, DY = 0;
    if (Outline.Bottom < Inner.Top) DY = Inner.Top - Outline.Bottom;
    if (Outline.Top > Inner.Bottom) DY = Inner.Bottom - Outline.Top;
    if (Outline.Right < Inner.Left) DX = Inner.Left - Outline.Right;
    if (Outline.Left > Inner.Right) DX = Inner.Right - Outline.Left;
    Outline = Rect(Outline.Left + DX, Outline.Top + DY, Outline.Right + DX, Outline.Bottom + DY);
  }
  return Target;
}

void TDockToolbar::DragBar(const TPoint& GrabPoint, bool Ctrl) {
  const TPoint G{Width() - 1, Height() - 1};
  // Holding Ctrl when the drag starts keeps the bar floating; pressing or releasing Ctrl during
  // the loop toggles this.
  bool NoDock = Ctrl;
  // Candidate shapes: floating, and each dock of the form.
  TSize FS = PlaceControls(false, false, nullptr, FWrapLimit);
  TRect FR = AddFloatFrame(Bounds(0, 0, FS.cx, FS.cy));
  const TSize FloatShape{FR.Width(), FR.Height()};
  std::vector<std::pair<TBarDock*, TSize>> Shapes;
  if (TComponent* Form = Owner())
    for (int I = 0; I < Form->ComponentCount(); ++I)
      if (auto* D = dynamic_cast<TBarDock*>(Form->Components(I)))
        Shapes.emplace_back(D, D == DockedTo() ? TSize{Width(), Height()} : PlaceControls(false, false, D, 0));

  TBarDock* Target = nullptr;
  TRect Outline, Drawn;
  int DrawnThick = 0;
  // Drawn and DrawnThick hold what is on screen (nothing at first, thickness 0). The frame is
  // redrawn, with the old outline passed along, only when the outline or its thickness changes.
  // Thickness is 1 over a dock and the frame width when floating.
  auto Evaluate = [&](const TPoint& Cursor) {
    Target = DockAtCursor(Cursor, GrabPoint, G, Shapes, NoDock, Outline, FloatShape);
    int Thick = Target ? 1 : FrameWidth();
    if (!(Outline == Drawn) || Thick != DrawnThick) {
      DrawDragFrame(Outline, Drawn, Thick, DrawnThick);
      Drawn = Outline;
      DrawnThick = Thick;
    }
  };
  bool Commit = false;
  {
    // TLoopState lives only inside this block, so the hints are restored and the closing outline
    // call is made before the bar moves.
    TLoopState State;
    Evaluate(GetCursorPos());
    RunMouseLoop(this, [&](const TMouseLoopEvent& E) {
      switch (E.Msg) {
        case mlKeyDown:
        case mlKeyUp:
          // Key repeats leave NoDock as it is, so only a real change of the Ctrl state
          // re-evaluates.
          if (E.Key == VK_CONTROL) {
            bool On = E.Msg == mlKeyDown;
            if (On != NoDock) {
              NoDock = On;
              Evaluate(E.ScreenPos);
            }
          }
          return true;
        case mlMouseMove: Evaluate(E.ScreenPos); return true;
        case mlLButtonUp:
          // The release position, not the last move, decides the final target.
          Evaluate(E.ScreenPos);
          Commit = true;
          return false;
        case mlLButtonDown:
        case mlLButtonDblClk:
        // Another press, a double click or losing the capture ends the loop without Commit, and
        // the bar stays where it was.
        case mlCaptureLost: return false;
        default: return true;
      }
    });
  }
  if (!Commit) return;
  if (Target) {
    TPoint O = Target->ClientToScreen(TPoint{0, 0});
    // The outline in the dock's client coordinates.
    TRect R = Rect(Outline.Left - O.X, Outline.Top - O.Y, Outline.Right - O.X, Outline.Bottom - O.Y);
    const bool Vert = Target->Position() == dpLeft || Target->Position() == dpRight;
    bool NewRow = false;
    // The row is found from the outline's centre across the rows: its X centre in a vertical dock,
    // its Y centre in a horizontal one. When RowAtPoint reports a new row, that row is opened
    // first.
    int Row = Target->RowAtPoint(Vert ? (R.Left + R.Right) / 2 : (R.Top + R.Bottom) / 2, NewRow);
    if (NewRow) Target->OpenRow(Row);
    FDockRow = Row;
    FDockPos = Vert ? R.Top : R.Left;
    // Moving within the same dock only lays its bars out again.
    if (DockedTo() == Target)
      Target->LayOutBars();
    else
      SetDockedTo(Target);
  } else {
    FFloatBounds = Outline;
    SetDockedTo(nullptr);
  }
  KeepOnScreen(true);
}

// ---------------------------------------------------------------------------
// Resizing a floating bar

void TDockToolbar::SizeFloater(int HitTest) {
  if (!IsToolWindow()) return;
  const int F = FrameWidth(), H = CaptionHeight();
  struct TShape {
    int W, Ht;
    bool operator==(const TShape&) const = default;
  };
  std::vector<TShape> Shapes;
  // The widths tried run down from one less than this shape's width.
  TSize S0 = PlaceControls(false, false, nullptr, 0);
  Shapes.push_back(TShape{S0.cx, S0.cy});
  // No width below the widest control plus 8 is tried.
  const int MinW = FMeasured.MaxWidth + 8;
  // A width whose layout comes out exactly that wide is a shape. One with the same height as the
  // last kept shape replaces it, so each height keeps its narrowest width. A layout narrower than
  // asked makes the loop jump there: asking 99 and getting 80 tries 80 next.
  for (int W = S0.cx - 1; W >= MinW;) {
    TSize S = PlaceControls(false, false, nullptr, W);
    if (S.cx == W) {
      if (!Shapes.empty() && Shapes.back().Ht == S.cy) Shapes.pop_back();
      TShape N{S.cx, S.cy};
      if (std::find(Shapes.begin(), Shapes.end(), N) == Shapes.end()) Shapes.push_back(N);
      --W;
    } else {
      W = std::min(W - 1, S.cx);
    }
  }
  // Client shapes become window shapes: the frame on both sides plus the caption on top.
  for (TShape& Sh : Shapes) Sh = TShape{Sh.W + 2 * F, Sh.Ht + 2 * F + H};
  const bool Horz = HitTest == HTLEFT || HitTest == HTRIGHT;
  // Sorted largest first along the dragged axis, so front() is the largest and back() the
  // smallest; stable sorting keeps ties in build order.
  std::stable_sort(Shapes.begin(), Shapes.end(),
                   [Horz](const TShape& A, const TShape& B) { return Horz ? A.W > B.W : A.Ht > B.Ht; });

  const TRect Start = Bounds(FSavedLeft, Top(), Width(), Height());
  const int Current = Horz ? Start.Width() : Start.Height();
  // The snap zone: 12 pixels, less near the neighbouring shapes.
  int Threshold = 12;
  for (const TShape& Sh : Shapes) {
    int V = Horz ? Sh.W : Sh.Ht;
    // The zone shrinks to one less than the distance to the nearest other shape: with Current 100
    // and shapes of 95 and 130 it is min(12, 4, 29) = 4.
    if (V != Current) Threshold = std::min(Threshold, std::abs(V - Current) - 1);
  }
  Threshold = std::max(Threshold, 0);

  TRect Outline = Start;
  int NewWrap = FWrapLimit;
  int LastProposal = Current, Direction = 0;
  bool Snapping = true;
  bool Commit = false;
  {
    TLoopState State;
    DrawDragFrame(Outline, TRect{}, F, 0);
    RunMouseLoop(this, [&](const TMouseLoopEvent& E) {
      switch (E.Msg) {
        case mlMouseMove: {
          int Proposal;
          switch (HitTest) {
            case HTLEFT: Proposal = Start.Right - E.ScreenPos.X; break;
            case HTRIGHT: Proposal = E.ScreenPos.X - Start.Left; break;
            case HTTOP: Proposal = Start.Bottom - E.ScreenPos.Y; break;
            default: Proposal = E.ScreenPos.Y - Start.Top; break;
          }
          // Direction holds the last non-zero movement; a reversal turns snapping on again.
          int Dir = Proposal > LastProposal ? 1 : Proposal < LastProposal ? -1 : Direction;
          if (Dir != Direction) Snapping = true;
          Direction = Dir;
          LastProposal = Proposal;
          // While the outline still matches Start, a proposal within the zone is pulled back to
          // Current, so small moves leave the size unchanged. Once the outline has moved, snapping
          // stays off until the direction reverses.
          if (Snapping && Proposal >= Current - Threshold && Proposal < Current + Threshold) {
            if (Outline == Start) Proposal = Current;
          }
          if (!(Outline == Start)) Snapping = false;
          const TShape* Pick = nullptr;
          auto Val = [Horz](const TShape& Sh) { return Horz ? Sh.W : Sh.Ht; };
          if (Proposal > Current || (Proposal == Current && Direction > 0)) {
            // The smallest shape larger than the proposal (the largest when none is).
            for (const TShape& Sh : Shapes)
              if (Val(Sh) > Proposal && (!Pick || Val(Sh) < Val(*Pick))) Pick = &Sh;
            if (!Pick) Pick = &Shapes.front();
            // An unchanged size picks no shape, and the outline returns to Start.
            if (Proposal == Current) Pick = nullptr;
          } else {
            // The largest shape not larger than it (the smallest when none is).
            for (const TShape& Sh : Shapes)
              if (Val(Sh) <= Proposal && (!Pick || Val(Sh) > Val(*Pick))) Pick = &Sh;
            if (!Pick) Pick = &Shapes.back();
            if (Proposal == Current) Pick = nullptr;
          }
          TRect N = Start;
          if (Pick) {
            switch (HitTest) {
              // Dragging the left or top edge keeps the opposite edge fixed; dragging the right or
              // bottom edge keeps the top left corner fixed.
              case HTLEFT: N = Rect(Start.Right - Pick->W, Start.Top, Start.Right, Start.Top + Pick->Ht); break;
              case HTRIGHT: N = Bounds(Start.Left, Start.Top, Pick->W, Pick->Ht); break;
              case HTTOP: N = Rect(Start.Left, Start.Bottom - Pick->Ht, Start.Left + Pick->W, Start.Bottom); break;
              default: N = Bounds(Start.Left, Start.Top, Pick->W, Pick->Ht); break;
            }
            // The wrap limit stored on commit: the picked window width less one frame width.
            NewWrap = Pick->W - F;
          }
          if (!(N == Outline)) {
            DrawDragFrame(N, Outline, F, F);
            Outline = N;
          }
          return true;
        }
        case mlLButtonUp: Commit = true; return false;
        case mlLButtonDown:
        case mlLButtonDblClk:
        case mlCaptureLost: return false;
        default: return true;
      }
    });
  }
  if (!Commit) return;
  // Nothing of the new shape is applied unless the button went up inside the loop.
  FWrapLimit = NewWrap;
  FFloatBounds = Outline;
  SetBoundsRect(Outline);
  ArrangeControls();
  KeepOnScreen(true);
}

// ---------------------------------------------------------------------------
// The close square

void TDockToolbar::TrackCloseButton() {
  // The square shows pressed at once, before any mouse movement.
  FCloseDown = true;
  Invalidate();
  bool Clicked = false;
  {
    // TUp clears the pressed look however the loop ends, including by an exception.
    struct TUp {
      TDockToolbar* B;
      ~TUp() {
        B->FCloseDown = false;
        B->Invalidate();
      }
    } Up{this};
    RunMouseLoop(this, [&](const TMouseLoopEvent& E) {
      TPoint P = E.ScreenPos;
      TPoint O = ClientToScreen(TPoint{0, 0});
      TPoint CO = ClientOrigin();
      // The screen position moved into the coordinates that CloseSquare is tested in.
      TPoint W{P.X - O.X + CO.X, P.Y - O.Y + CO.Y};
      switch (E.Msg) {
        case mlMouseMove: {
          // The pressed look follows the cursor in and out of the square.
          bool In = CloseSquare().Contains(W);
          if (In != FCloseDown) {
            FCloseDown = In;
            Invalidate();
          }
          return true;
        }
        case mlLButtonUp:
          // Only a release over the square counts as a click.
          Clicked = CloseSquare().Contains(W);
          return false;
        case mlLButtonDown:
        case mlLButtonDblClk:
        case mlCaptureLost: return false;
        default: return true;
      }
    });
  }
  if (!Clicked) return;
  // The bar is hidden before OnClose runs.
  Hide();
  if (OnClose) OnClose(this);
}

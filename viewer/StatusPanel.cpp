#include "viewer/StatusPanel.h"

#include <algorithm>

namespace {
// Between the text and the panel's edge or a control.
constexpr int Gap = 4;
}  // namespace

TStatusPanel::TStatusPanel(TComponent* AOwner) : TPanel(AOwner) {
  SetAlignment(taLeftJustify);
  SetShowHint(true);
}

TRect TStatusPanel::TextRect() {
  TRect R = ClientRect();
  R.Left += BevelWidth() + Gap;
  R.Right -= BevelWidth() + Gap;
  const int Middle = ClientWidth() / 2;
  for (int I = 0; I < ControlCount(); ++I) {
    TControl* C = Controls(I);
    if (!C->Visible()) continue;
    if (C->Left() + C->Width() / 2 < Middle)
      R.Left = std::max(R.Left, C->Left() + C->Width() + Gap);
    else
      R.Right = std::min(R.Right, C->Left() - Gap);
  }
  return R;
}

void TStatusPanel::PaintCaption(TCanvas* C, TRect R) {
  const TRect Room = TextRect();
  R.Left = Room.Left;
  R.Right = std::max(Room.Left, Room.Right);
  const int H = C->TextHeight("W");
  R.Top = (R.Bottom + R.Top - H) / 2;
  R.Bottom = R.Top + H;
  // A status text is no caption: "&" in a file name is shown as it is.
  DrawText(C, Caption(), R, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_END_ELLIPSIS | DT_NOPREFIX);
}

void TStatusPanel::TextChanged() {
  TPanel::TextChanged();
  SetHint(Caption());
}

void TStatusPanel::AlignControls(TControl* AControl, TRect& Rect) {
  TPanel::AlignControls(AControl, Rect);
  Invalidate();
}

// Retained surfaces of custom-painted controls hold the part of the control
// that can show, not the whole control: a picture far larger than the
// window is drawn, scrolled and read back through its canvas in the
// control's own coordinates, with a surface no larger than the window.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Forms.h"
#include "tests/support/WmfBytes.h"

namespace {

constexpr int Side = 12000;

// A placeable WMF of Side x Side: red all over, a blue square at its far
// corner.
std::vector<Byte> TwoColourMetafile() {
  using namespace wmfbytes;
  Bytes R;
  WmfRecord(R, 0x02FA, {5, 0, 0, 0, 0});         // no pen
  WmfRecord(R, 0x012D, {0});
  WmfRecord(R, 0x02FC, {0, 0x00FF, 0x0000, 0});  // red brush
  WmfRecord(R, 0x012D, {1});
  WmfRecord(R, 0x041B, {Side, Side, 0, 0});
  WmfRecord(R, 0x01F0, {1});
  WmfRecord(R, 0x02FC, {0, 0x0000, 0x00FF, 0});  // blue brush
  WmfRecord(R, 0x012D, {1});
  WmfRecord(R, 0x041B, {Side, Side, Side - 100, Side - 100});
  WmfRecord(R, 0x0000, {});
  return PlaceableWMF(R, Side, Side, 5);
}

struct TPictureControl {
  const char* Name;
  // Makes the control (owned by the form) and gives it its picture.
  std::function<TGraphicControl*(TForm*)> Make;
};

const TPictureControl Controls[] = {
    {"paint box",
     [](TForm* F) -> TGraphicControl* {
       auto* B = new TPaintBox(F);
       B->OnPaint = [B](TObject*) {
         TCanvas* C = B->Canvas();
         C->Brush()->SetColor(clRed);
         C->FillRect(Rect(0, 0, Side, Side));
         C->Brush()->SetColor(clBlue);
         C->FillRect(Rect(Side - 100, Side - 100, Side, Side));
       };
       B->SetBounds(0, 0, Side, Side);
       return B;
     }},
    {"image control showing a metafile",
     [](TForm* F) -> TGraphicControl* {
       auto* I = new TImage(F);
       const std::vector<Byte> Bytes = TwoColourMetafile();
       TReadOnlyMemoryStream S(Bytes.data(), std::int64_t(Bytes.size()));
       auto M = std::make_unique<TMetafile>();
       M->LoadFromStream(&S);
       I->Picture()->TakeGraphic(M.release());
       I->SetAutoSize(true);
       return I;
     }},
};

class PictureControls : public ::testing::TestWithParam<TPictureControl> {};

TEST_P(PictureControls, HoldOnlyWhatTheWindowShows) {
  TForm F(nullptr);
  F.SetBounds(0, 0, 320, 240);
  auto* Box = new TScrollBox(&F);
  Box->SetParent(&F);
  Box->SetAlign(alClient);
  TGraphicControl* C = GetParam().Make(&F);
  C->SetParent(Box);
  ASSERT_EQ(C->Width(), Side);
  Box->HorzScrollBar()->SetRange(Side);
  Box->VertScrollBar()->SetRange(Side);
  const TRect Client = Box->ClientRect();
  struct {
    int X, Y;
    TColor Seen;
  } Views[] = {{0, 0, clRed}, {Side / 2, Side / 3, clRed}, {Side, Side, clBlue}};
  for (const auto& V : Views) {
    SCOPED_TRACE(std::to_string(V.X) + ", " + std::to_string(V.Y));
    Box->HorzScrollBar()->SetPosition(V.X);
    Box->VertScrollBar()->SetPosition(V.Y);
    const int Left = Box->HorzScrollBar()->Position(), Top = Box->VertScrollBar()->Position();
    ASSERT_EQ(C->Left(), -Left);
    C->Repaint();
    TCanvas* Canvas = C->Canvas();
    const TSize S = Canvas->SurfaceSize();
    EXPECT_LE(S.cx, Client.Width());
    EXPECT_LE(S.cy, Client.Height());
    // Read back in the control's own coordinates, at the far corner of
    // what shows.
    const int X = Left + Client.Width() - 3, Y = Top + Client.Height() - 3;
    EXPECT_EQ(Canvas->Pixels(X, Y), V.Seen);
    EXPECT_EQ(Canvas->ClipRect(), Rect(Left, Top, Left + S.cx, Top + S.cy));
    // What does not show is not held.
    EXPECT_EQ(Canvas->Pixels(Left + Client.Width() + 10, Y), TColor(-1));
  }
}

std::string CaseName(const ::testing::TestParamInfo<TPictureControl>& Info) {
  std::string N = Info.param.Name;
  for (char& Ch : N)
    if (!std::isalnum(static_cast<unsigned char>(Ch))) Ch = '_';
  return N;
}

INSTANTIATE_TEST_SUITE_P(Surfaces, PictureControls, ::testing::ValuesIn(Controls), CaseName);

}  // namespace

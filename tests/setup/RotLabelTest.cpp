#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <vector>

#include "setup/RotLabel.h"

namespace {

TEST(RotatedText, GeometryAtTheQuarters) {
  struct TCase {
    int Angle;
    TRotatedText Want;
  };
  // Text 100 pixels wide and 20 high.
  const TCase Cases[] = {
      {0, {0, 0, 100, 20}},     {45, {0, 70, 84, 84}},   {90, {0, 100, 20, 100}},
      {135, {70, 84, 84, 84}},  {180, {100, 20, 100, 20}}, {225, {84, 14, 84, 84}},
      {270, {20, 0, 20, 100}},  {315, {14, 0, 84, 84}},  {360, {0, 0, 100, 20}},
  };
  for (const auto& C : Cases) {
    const TRotatedText G = RotatedTextGeometry(C.Angle, 100, 20);
    EXPECT_EQ(G.DX, C.Want.DX) << C.Angle;
    EXPECT_EQ(G.DY, C.Want.DY) << C.Angle;
    EXPECT_EQ(G.Width, C.Want.Width) << C.Angle;
    EXPECT_EQ(G.Height, C.Want.Height) << C.Angle;
  }
}

// For every whole angle, the turned text cell (start point, run along the
// base line, drop to the bottom of the cell) stays inside the box the
// geometry gives, but for the pixels that truncating its two terms may take off.
TEST(RotatedText, TurnedCellStaysInItsBox) {
  const double Deg = 3.14159265358979323846 / 180;
  for (const auto& [W, H] : {std::pair{100, 20}, std::pair{37, 13}, std::pair{5, 40}}) {
    for (int A = 0; A <= 360; ++A) {
      const TRotatedText G = RotatedTextGeometry(A, W, H);
      const double C = std::cos(A * Deg), S = std::sin(A * Deg);
      // Counter-clockwise on a screen whose y runs down.
      const double Xs[] = {0, W * C, H * S, W * C + H * S};
      const double Ys[] = {0, -W * S, H * C, -W * S + H * C};
      for (int K = 0; K < 4; ++K) {
        EXPECT_GE(G.DX + Xs[K], -2.0) << A;
        EXPECT_LE(G.DX + Xs[K], G.Width + 2.0) << A;
        EXPECT_GE(G.DY + Ys[K], -2.0) << A;
        EXPECT_LE(G.DY + Ys[K], G.Height + 2.0) << A;
      }
      EXPECT_NEAR(G.Width, std::abs(W * C) + std::abs(H * S), 2.0) << A;
      EXPECT_NEAR(G.Height, std::abs(W * S) + std::abs(H * C), 2.0) << A;
    }
  }
}

}  // namespace

namespace {

class TTestRotateLabel : public TRotateLabel {
 public:
  using TRotateLabel::TRotateLabel;
  // Paints the label onto its surface, as its widget's paint event does.
  void Render() { PaintControl(); }
};

// The label's pixels as ink (true) where they differ from the background.
struct TInk {
  int Width = 0, Height = 0;
  std::vector<bool> Bits;
  bool At(int X, int Y) const { return X >= 0 && Y >= 0 && X < Width && Y < Height && Bits[Y * Width + X]; }
  int Count() const { return static_cast<int>(std::count(Bits.begin(), Bits.end(), true)); }
};

TInk InkOf(TTestRotateLabel& L, TColor Background) {
  L.Render();
  TInk I{L.Width(), L.Height(), {}};
  for (int Y = 0; Y < I.Height; ++Y)
    for (int X = 0; X < I.Width; ++X) I.Bits.push_back(L.Canvas()->Pixels(X, Y) != Background);
  return I;
}

std::unique_ptr<TTestRotateLabel> MakeLabel(int Escapement) {
  auto L = std::make_unique<TTestRotateLabel>(nullptr);
  L->SetTextStyle(tsNone);
  L->SetColor(clWhite);
  L->Font()->SetColor(clBlack);
  L->Font()->SetSize(16);
  L->Font()->SetStyle({fsBold});
  L->SetEscapement(Escapement);
  L->SetCaption("Setup 42");
  return L;
}

TEST(RotateLabel, EscapementIsKeptWithinATurn) {
  TRotateLabel L(nullptr);
  EXPECT_EQ(L.Escapement(), 45);
  EXPECT_EQ(L.TextStyle(), tsRaised);
  EXPECT_EQ(L.Font()->Name(), "Arial");
  for (const auto& [In, Out] : {std::pair{-90, 270}, {-45, 315}, {720, 360}, {360, 360}, {361, 1}, {0, 0}}) {
    L.SetEscapement(In);
    EXPECT_EQ(L.Escapement(), Out) << In;
  }
}

TEST(RotateLabel, AutoSizeTakesTheTurnedBox) {
  auto L = MakeLabel(0);
  const int W = L->Width(), H = L->Height();
  ASSERT_GT(W, H);
  L->SetEscapement(90);
  EXPECT_NEAR(L->Width(), H, 1);
  EXPECT_NEAR(L->Height(), W, 1);
  L->SetEscapement(180);
  EXPECT_NEAR(L->Width(), W, 1);
  EXPECT_NEAR(L->Height(), H, 1);
  // Painting leaves the size alone.
  L->SetAutoSize(false);
  L->SetBounds(0, 0, 30, 30);
  L->SetEscapement(90);
  L->Render();
  EXPECT_EQ(L->Width(), 30);
  EXPECT_EQ(L->Height(), 30);
}

// Turned by 90 degrees, the caption is the flat caption turned a quarter
// counter-clockwise: it starts at the lower left and runs upwards.
TEST(RotateLabel, QuarterTurnMatchesTheFlatTextTurned) {
  auto Flat = MakeLabel(0);
  auto Up = MakeLabel(90);
  const TInk A = InkOf(*Flat, clWhite), B = InkOf(*Up, clWhite);
  ASSERT_GT(A.Count(), 50);
  // (X, Y) of the flat text lands at (Y, Width - 1 - X); allow the pixel or
  // two that truncation and glyph placement may shift the whole.
  int Best = 0;
  for (int DX = -2; DX <= 2; ++DX)
    for (int DY = -2; DY <= 2; ++DY) {
      int Same = 0;
      for (int Y = 0; Y < A.Height; ++Y)
        for (int X = 0; X < A.Width; ++X)
          if (A.At(X, Y) && B.At(Y + DX, A.Width - 1 - X + DY)) ++Same;
      Best = std::max(Best, Same);
    }
  EXPECT_GE(Best, A.Count() * 9 / 10) << "of " << A.Count() << " ink pixels";
  EXPECT_NEAR(B.Count(), A.Count(), A.Count() / 10);
}

// Upside down at 180 degrees: the flat text turned half a turn.
TEST(RotateLabel, HalfTurnIsUpsideDown) {
  auto Flat = MakeLabel(0);
  auto Down = MakeLabel(180);
  const TInk A = InkOf(*Flat, clWhite), B = InkOf(*Down, clWhite);
  int Best = 0;
  for (int DX = -2; DX <= 2; ++DX)
    for (int DY = -2; DY <= 2; ++DY) {
      int Same = 0;
      for (int Y = 0; Y < A.Height; ++Y)
        for (int X = 0; X < A.Width; ++X)
          if (A.At(X, Y) && B.At(B.Width - 1 - X + DX, B.Height - 1 - Y + DY)) ++Same;
      Best = std::max(Best, Same);
    }
  EXPECT_GE(Best, A.Count() * 9 / 10) << "of " << A.Count() << " ink pixels";
}

class TTestLabel : public TLabel {
 public:
  using TLabel::TLabel;
  void Render() { PaintControl(); }
};

// At 0 degrees the label draws as a plain label does, word breaks and
// alignment included.
TEST(RotateLabel, FlatDrawsLikeAPlainLabel) {
  for (TAlignment A : {taLeftJustify, taCenter, taRightJustify}) {
    auto R = MakeLabel(0);
    TTestLabel P(nullptr);
    for (TCustomLabel* L : {static_cast<TCustomLabel*>(R.get()), static_cast<TCustomLabel*>(&P)}) {
      L->SetColor(clWhite);
      L->Font()->Assign(R->Font());
      L->SetAutoSize(false);
      L->SetWordWrap(true);
      L->SetAlignment(A);
      L->SetBounds(0, 0, 90, 80);
      L->SetCaption("Setup 42 &Next line of text");
    }
    R->Render();
    P.Render();
    int Differ = 0;
    for (int Y = 0; Y < 80; ++Y)
      for (int X = 0; X < 90; ++X) Differ += R->Canvas()->Pixels(X, Y) != P.Canvas()->Pixels(X, Y);
    EXPECT_EQ(Differ, 0) << A;
  }
}

TEST(RotateLabel, ReliefPassesAndDisabledText) {
  struct TCase {
    TTextStyle Style;
    bool Enabled;
    std::vector<TColor> Present, Absent;
  };
  const TCase Cases[] = {
      {tsNone, true, {clBlack}, {clBtnShadow, clBtnHighlight, clGrayText}},
      {tsRaised, true, {clBlack, clBtnShadow, clBtnHighlight}, {}},
      {tsRaised, false, {clGrayText, clBtnShadow, clBtnHighlight}, {clBlack}},
      {tsRecessed, true, {clBlack, clBtnShadow, clBtnHighlight}, {}},
  };
  for (int Escapement : {0, 90}) {
    for (const auto& C : Cases) {
      SCOPED_TRACE(testing::Message() << Escapement << " " << C.Style << " " << C.Enabled);
      auto L = MakeLabel(Escapement);
      L->SetColor(clYellow);
      L->SetTextStyle(C.Style);
      L->SetEnabled(C.Enabled);
      L->Render();
      std::set<TColor> Seen;
      for (int Y = 0; Y < L->Height(); ++Y)
        for (int X = 0; X < L->Width(); ++X) Seen.insert(L->Canvas()->Pixels(X, Y));
      for (TColor P : C.Present) EXPECT_TRUE(Seen.count(ColorToRGB(P))) << std::hex << P;
      for (TColor A : C.Absent) EXPECT_FALSE(Seen.count(ColorToRGB(A))) << std::hex << A;
    }
  }
}

// Without automatic size, centred and right alignment move the turned text
// across the label.
TEST(RotateLabel, AlignmentPlacesTheTurnedText) {
  auto Columns = [](TAlignment A) {
    auto L = MakeLabel(90);
    L->SetAutoSize(false);
    L->SetBounds(0, 0, 120, 160);
    L->SetAlignment(A);
    const TInk I = InkOf(*L, clWhite);
    int First = I.Width, Last = -1;
    for (int Y = 0; Y < I.Height; ++Y)
      for (int X = 0; X < I.Width; ++X)
        if (I.At(X, Y)) First = std::min(First, X), Last = std::max(Last, X);
    return std::pair{First, Last};
  };
  const auto [L0, L1] = Columns(taLeftJustify);
  const auto [C0, C1] = Columns(taCenter);
  const auto [R0, R1] = Columns(taRightJustify);
  EXPECT_LT(L0, 10);
  EXPECT_GT(R1, 100);
  EXPECT_NEAR(C0 - L0, (R0 - L0) / 2, 1);
  EXPECT_EQ(C1 - C0, L1 - L0);
}

}  // namespace

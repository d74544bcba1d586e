#include <gtest/gtest.h>

#include <cmath>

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

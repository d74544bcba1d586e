#include "setup/RotLabel.h"

#include <cmath>
#include <cstdlib>

TRotatedText RotatedTextGeometry(int Angle, int W, int H) {
  constexpr double Deg = 3.14159265358979323846 / 180;
  const double R = Angle * Deg;
  auto T = [](double V) { return static_cast<int>(V); };  // toward zero
  TRotatedText G;
  if (Angle <= 90) {
    G.DY = T(std::sin(R) * W);
  } else if (Angle <= 180) {
    G.DX = T(-std::cos(R) * W);
    G.DY = T(std::cos((180 - Angle) * Deg) * H + std::sin(R) * W);
  } else if (Angle <= 270) {
    G.DX = T(std::sin((Angle - 180) * Deg) * H - std::cos(R) * W);
    G.DY = T(std::sin((270 - Angle) * Deg) * H);
  } else {
    G.DX = T(std::sin((360 - Angle) * Deg) * H);
  }
  G.Width = std::abs(T(std::cos(R) * W)) + std::abs(T(std::sin(R) * H));
  G.Height = std::abs(T(std::sin(R) * W)) + std::abs(T(std::cos(R) * H));
  return G;
}

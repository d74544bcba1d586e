// Shared helpers of the format tests: fixtures made at test time with the
// Debian tools, an independent netpbm parser for the oracles' output, and
// pixel-by-pixel comparison.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging/FormatSupport.h"

// A picture as plain R, G, B bytes, top row first.
struct TRGB {
  int W = 0;
  int H = 0;
  std::vector<Byte> Pixels;
  Byte* At(int X, int Y) { return Pixels.data() + (size_t(Y) * W + X) * 3; }
  const Byte* At(int X, int Y) const { return Pixels.data() + (size_t(Y) * W + X) * 3; }
};

// A fresh folder for this test program's files.
std::string FmtDir();
// Runs a shell command; returns its exit status.
int Sh(const std::string& Command);
// Runs a shell command and returns its standard output (empty on failure).
std::string ShOut(const std::string& Command);
std::string ReadFileBytes(const std::string& Path);
void WriteFileBytes(const std::string& Path, const std::string& Bytes);

// Parses P1..P6 (any maxval, scaled to 8 bits as netpbm does: v * 255 / maxval rounded).
TRGB ParsePNM(const std::string& Bytes);
// Writes P6 (maxval 255).
std::string MakePPM(const TRGB& Image);
std::string MakePGM(const TRGB& Image);  // the red channel as gray

// Deterministic pictures: smooth colours with some noise; Colors > 0 limits
// the picture to that many distinct colours; Gray makes R = G = B.
TRGB Pattern(int W, int H, int Seed, int Colors = 0, bool Gray = false);

// The image's pixels as R, G, B.
TRGB FromGraphic(TPixelGraphic& Image);
// An image holding Picture at 24 bits.
std::unique_ptr<TPixelGraphic> ToGraphic(const TRGB& Picture);

using TReadFn = std::function<void(TStream*, TPixelGraphic*, int, TObject*)>;
std::unique_ptr<TPixelGraphic> ReadFileWith(const TReadFn& Read, const std::string& Path, int Index = 0);

// Pixel-by-pixel equality within Tolerance per channel.
::testing::AssertionResult SamePixels(const TRGB& Expected, const TRGB& Actual, int Tolerance = 0);
// Mean absolute difference per channel.
double MeanDifference(const TRGB& A, const TRGB& B);

// The message of what Body raises ("" when nothing).
std::string MessageOf(const std::function<void()>& Body);

// Answers every message box with Answer and counts the boxes while alive.
class TBoxAnswer {
 public:
  explicit TBoxAnswer(int Answer);
  ~TBoxAnswer();
  int Count = 0;
  std::string LastText, LastCaption;
};

// Basic types of the class library: fixed-width integers under the names the
// design uses, points, rectangles and sizes.
#pragma once

#include <cstdint>

using Byte = std::uint8_t;
using Word = std::uint16_t;
using LongWord = std::uint32_t;
using Cardinal = std::uint32_t;
using SmallInt = std::int16_t;
using ShortInt = std::int8_t;
using Integer = std::int32_t;
using LongInt = std::int32_t;
using Int64 = std::int64_t;

// Plain value types; the defaulted == compares every field.
struct TPoint {
  int X = 0;
  int Y = 0;
  friend bool operator==(const TPoint&, const TPoint&) = default;
};

struct TSize {
  int cx = 0;
  int cy = 0;
  friend bool operator==(const TSize&, const TSize&) = default;
};

// Right and Bottom lie just outside: Contains takes X from Left to Right - 1, so Rect(0, 0, 2, 2)
// holds four points and has Width 2.
struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  // A reversed rectangle (Right < Left) counts as empty too; nothing here swaps its sides.
  bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  bool Contains(const TPoint& P) const {
    return P.X >= Left && P.X < Right && P.Y >= Top && P.Y < Bottom;
  }
  friend bool operator==(const TRect&, const TRect&) = default;
};

inline TPoint Point(int X, int Y) { return TPoint{X, Y}; }
inline TRect Rect(int Left, int Top, int Right, int Bottom) { return TRect{Left, Top, Right, Bottom}; }
// Width and Height are added to the corner: Bounds(10, 20, 5, 3) equals Rect(10, 20, 15, 23).
inline TRect Bounds(int Left, int Top, int Width, int Height) {
  return TRect{Left, Top, Left + Width, Top + Height};
}

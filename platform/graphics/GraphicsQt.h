// Qt-typed helpers of the graphics unit, for the platform layer only (the
// code above the platform layer never includes this header).
#pragma once

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>

#include "platform/graphics/Graphics.h"

// TColor (system colours resolved) as an opaque QColor.
QColor ToQColor(TColor Color);
// 0xFFRRGGBB pixel value of a colour.
inline std::uint32_t ToPixel(TColor Color) {
  TColor C = ColorToRGB(Color);
  return 0xFF000000u | (std::uint32_t(GetRValue(C)) << 16) | (std::uint32_t(GetGValue(C)) << 8) | GetBValue(C);
}
inline TColor FromPixel(std::uint32_t Pixel) {
  return RGB((Pixel >> 16) & 0xFF, (Pixel >> 8) & 0xFF, Pixel & 0xFF);
}
// Fonts need the application object; without one (command-line tools,
// fuzzers) text is measured as empty and not drawn.
bool FontsAvailable();
// The QFont a TFont stands for (no antialiasing; Height in device pixels).
QFont ToQFont(const TFont* Font);
inline QRect ToQRect(const TRect& R) { return QRect(R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top); }
inline TRect FromQRect(const QRect& R) { return TRect{R.left(), R.top(), R.left() + R.width(), R.top() + R.height()}; }

// The width and height a packed DIB declares (false when its header is not
// a DIB's).
bool DibExtent(const void* Data, std::size_t Size, int& Width, int& Height);
// A new image (contents undefined; null when out of memory). A large 32-bit
// one lives in memory mapped for huge pages: first touching 48 MB of small
// pages costs the kernel about as long as decoding a photo does.
QImage NewPixelImage(int Width, int Height, QImage::Format Format);
// A bitmap's pixels as an image (RGB32), and a 24-bit bitmap made from an
// image (alpha is dropped).
QImage ToQImage(TBitmap* Bitmap);
void FromQImage(TBitmap* Bitmap, const QImage& Image);
// The bitmap as a BMP file, written from its pixel memory into one buffer.
QByteArray BitmapFileBytes(TBitmap* Bitmap);

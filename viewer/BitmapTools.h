// The two routines through which the viewer uses the pixel image library on
// a platform bitmap: scaling in place by a factor, and reducing in place to
// 256 colours. Both hand the bitmap over as a BMP in memory and back.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/graphics/Graphics.h"

// Scales Bitmap in place by Factor (nothing for 1.0): Round(Factor x width)
// by Round(Factor x height), halves to even, never below 1 x 1. On failure
// (a road past the picture budget, see ScaleBitmapBytes; a bitmap the
// library cannot take) the bitmap stays as it was, False is returned and
// Error says why. The screen
// cursor is the hourglass meanwhile and comes back as it was.
bool ScaleBitmap(TBitmap* Bitmap, double Factor, std::string* Error = nullptr);
// The most memory scaling Bitmap to Width x Height and then writing the
// result to a file hold at once: the bitmap and the library's copy of it,
// and the scaled pixels (at 24 bits) three times. Past the picture budget,
// ScaleBitmap refuses before making anything.
std::uint64_t ScaleBitmapBytes(TBitmap* Bitmap, int Width, int Height);

// Reduces Bitmap in place to 256 colours on the library's 9 x 9 x 9 colour
// grid palette. Errors of the library raise; the bitmap then stays as it
// was. The cursor is the hourglass meanwhile.
void ReduceBitmapColors(TBitmap* Bitmap, bool Dithering, bool RGBWeighting);

// The scaled side: Round(Factor x Side), halves to even, at least 1 for a
// side of at least 1.
int ScaledSide(double Factor, int Side);

// Copies the rectangle Source of Src into Dest with its top-left at (X, Y),
// pixel for pixel, in the bitmaps' own memory: no image view of either is
// made. Both have the same format, of 24 or 32 bits a pixel; the copy is
// clipped to both.
void CopyBitmapBits(TBitmap* Dest, int X, int Y, TBitmap* Src, const TRect& Source);
// A new bitmap of Src's format holding its rectangle Part (clipped to it).
std::unique_ptr<TBitmap> BitmapPart(TBitmap* Src, const TRect& Part);

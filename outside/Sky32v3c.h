// Our stand-in for the outside imaging library Sky32v3c: the functions the
// viewer calls, with their results (16-bit, 1 for success), built over the
// pixel image library's readers and writers.
//
// Handles. A bitmap handle is a TBitmap* (the platform bitmap). A read hands
// a new bitmap to the caller, who owns it from then on (a platform bitmap
// "takes it over": Picture->SetGraphic or Assign, then delete). The palette
// handle that comes with it is always 0: the bitmap carries its palette
// itself, as the platform's palettes have no effect on a 24-bit display.
// Writes take a bitmap handle and ignore the palette handle; the caller keeps
// its bitmap.
//
// File names are UTF-8 paths. Every write goes through a temporary file in
// the target's folder renamed over the target, so a failed write leaves the
// old file as it was. There is no scanner interface: selectsource and
// aquireimage report failure.
#pragma once

#include <cstdint>

#include "platform/graphics/Graphics.h"

using TSkyBitmap = TBitmap*;
using TSkyResult = int16_t;

// Makes sure the pixel image library is started; the window is not used.
TSkyResult InitDll(void* MainWindow);

// Width, height and colour count (2, 16, 256; 0 for true colour) of an image
// file of any type the viewer shows: bmp, ico, emf, wmf, gif, jpg, jpeg, jpe,
// pcx, png, tif. Format receives the format's name and Details its sub-format
// (64-byte buffers, zero-terminated); Bits the bits per pixel and Images the
// number of images in the file. 1 on success, 0 when the file cannot be read.
TSkyResult fileinfo(const char* File, char* Format, int16_t* Width, int16_t* Height, int16_t* Bits,
                    int16_t* Images, int16_t* Colors, char* Details, int Reserved);

// Reads the file into a new bitmap (see Handles). Depth is the display depth:
// at 8 or less a true-colour picture is reduced to 256 colours.
TSkyResult readpcxfile(const char* File, int16_t Depth, int Reserved1, TSkyBitmap* Bitmap, HPALETTE* Palette,
                       int Reserved2, int Reserved3);
TSkyResult readpngfile(const char* File, int16_t Depth, int Reserved1, TSkyBitmap* Bitmap, HPALETTE* Palette,
                       int Reserved2, int Reserved3);
TSkyResult readtiffile(const char* File, int16_t Depth, int Reserved1, TSkyBitmap* Bitmap, HPALETTE* Palette,
                       int Reserved2, int Reserved3, int Reserved4);

// Writes the bitmap in its own colour resolution where the format holds it,
// else in the nearest one the format takes (no question is asked).
TSkyResult writebmpfile(const char* File, int16_t Depth, TSkyBitmap Bitmap, HPALETTE Palette, int Reserved1,
                        int Reserved2);
// Bits is the colour resolution the picture is brought to first (JPEG keeps
// no palette): 1 black and white, written as a grayscale JPEG; 4 and 8 the
// picture reduced to 16 or 256 colours, written as a colour JPEG; any other
// value the picture as it stands, in colour. Quality 0..100; Smoothness
// 0..100 is the encoder's input smoothing (0: none).
TSkyResult writejpgfile(const char* File, int16_t Quality, int16_t Smoothness, int16_t Bits, TSkyBitmap Bitmap,
                        HPALETTE Palette, int Reserved1, int Reserved2);
// PCX of 1, 4, 8 or 24 bits by the bitmap's own depth (see SkyPCXWriter).
TSkyResult writepcxfile(const char* File, int16_t Depth, TSkyBitmap Bitmap, HPALETTE Palette, int Reserved1,
                        int Reserved2);
TSkyResult writepngfile(const char* File, int16_t Depth, int Reserved1, TSkyBitmap Bitmap, HPALETTE Palette,
                        int Reserved2, int Reserved3);
// Compression 1 (none; the viewer's value) or 32773 (PackBits).
TSkyResult writetiffile(const char* File, int16_t Compression, int Reserved1, int16_t Depth, TSkyBitmap Bitmap,
                        HPALETTE Palette, int Reserved2, int Reserved3, int Reserved4);

// Scanners: none here.
TSkyResult selectsource(void* MainWindow, int16_t Flags);
TSkyResult aquireimage(void* MainWindow, int16_t Depth, int Reserved1, int Value, TSkyBitmap* Bitmap,
                       HPALETTE* Palette, int Reserved2, int Reserved3);

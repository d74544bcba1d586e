// Reading an image file of the viewer into a picture, by the file's type, the
// way the viewer reads each type. The main window, the thumbnail sheet,
// saving and printing all load through here.
#pragma once

#include <string>

#include "platform/core/Types.h"
#include "platform/graphics/Graphics.h"

class TGIFImage;
class TJPEGImage;

// The image type index of a file name, from its lower-cased extension (the
// last "." on): 1 bmp, 2 ico, 3 emf, 4 wmf, 5 gif, 6 jpg, 7 jpeg, 8 jpe,
// 9 pcx, 10 png, 11 tif; 0 for anything else.
int GetImageTypeIndex(const std::string& FileName);

enum class TImageLoadResult {
  Loaded,         // the picture holds the file's image
  LibraryFailed,  // types 9-11: the imaging library could not read the file;
                  // the picture holds the "IMAGEERROR" bitmap
};

// Loads FileName, of image type Type (GetImageTypeIndex), into Picture,
// which the caller owns:
//   1-4   the platform picture classes: a TBitmap, TIcon or TMetafile;
//   5     frame 1 of the GIF (TGIFImage::GetFrameInfo), as a TBitmap;
//   6-8   decoded by the JPEG control, as a TBitmap;
//   9-11  read by the imaging library (readpcxfile, readpngfile,
//         readtiffile) at display depth Depth, as a TBitmap.
// Gif and Jpeg are the caller's controls to read with (their options
// apply); nullptr: a private one is used (JPEG in full colour).
//
// Any other failure raises an Exception whose message says why (a missing
// or unreadable file, a GIF the control refuses, a JPEG error of either
// kind, a file with no picture in it, type 0); Picture then keeps what it
// held. Nothing leaks on any path.
TImageLoadResult LoadImageFile(const std::string& FileName, int Type, TPicture* Picture, Word Depth,
                               TGIFImage* Gif = nullptr, TJPEGImage* Jpeg = nullptr);

// Draws the program's "IMAGEERROR" bitmap (shown for a file the imaging
// library cannot read) into Bitmap.
void LoadImageErrorBitmap(TBitmap* Bitmap);

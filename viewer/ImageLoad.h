// Reading an image file of the viewer into a picture, by the file's type, the
// way the viewer reads each type. The main window, the thumbnail sheet,
// saving and printing all load through here.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "graphics/GIFDecoder.h"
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
//   5     frame 1 of the GIF as TGIFImage::GetFrameInfo hands it out, a
//         TBitmap (without the caller's control: decoded row by row into
//         it, nothing else held);
//   6-8   decoded by the JPEG control, as a TBitmap;
//   9-11  read by the imaging library (readpcxfile, readpngfile,
//         readtiffile) at display depth Depth, as a TBitmap.
// Gif and Jpeg are the caller's controls to read with (their options
// apply, and the GIF control keeps every frame); nullptr: a GIF's first
// frame alone is decoded, a JPEG by a private control in full colour.
//
// Any other failure raises an Exception whose message says why (a missing
// or unreadable file, a GIF the control refuses, a JPEG error of either
// kind, a file with no picture in it, type 0); Picture then keeps what it
// held. Nothing leaks on any path.
TImageLoadResult LoadImageFile(const std::string& FileName, int Type, TPicture* Picture, Word Depth,
                               TGIFImage* Gif = nullptr, TJPEGImage* Jpeg = nullptr);

// The whole file, bounded by the memory cap (EInOutError past it).
std::vector<unsigned char> ReadWholeFile(const std::string& Path);

// Frame 1 of a GIF file, decoded one row at a time without the frame or the
// screen it is composed on ever being held: the reading of a picture that
// is only copied (a thumbnail, a picture to print or save).
class TGIFFirstFrame {
 public:
  // Reads the file and finds frame 1; EInvalidGraphic when the GIF control
  // would refuse the file or it holds no frame of any size, the file's
  // errors as they come.
  explicit TGIFFirstFrame(const std::string& Path);
  int Width() const { return FFrame.Width; }
  int Height() const { return FFrame.Height; }
  const TFrame& Frame() const { return FFrame; }
  // Decodes the frame (once): Row gets each row's colour indices with its
  // picture row, in the order the file stores them.
  void DecodeRows(const std::function<void(int Y, const Byte* Indices)>& Row);

 private:
  std::vector<unsigned char> FBytes;
  TGIFReader FReader;
  TFrame FFrame;
};

// Draws the program's "IMAGEERROR" bitmap (shown for a file the imaging
// library cannot read) into Bitmap.
void LoadImageErrorBitmap(TBitmap* Bitmap);

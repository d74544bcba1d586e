// Reading the pictures of the thumbnail sheet: one picture of any type the
// viewer shows, as a graphic to draw and its natural size. JPEG files are
// decoded at a reduced size when the cell is much smaller than the photo
// (libjpeg's DCT scaling), which is most of the time of a sheet of photos.
#pragma once

#include <memory>
#include <string>

#include "platform/core/SysUtils.h"
#include "platform/graphics/Graphics.h"

struct TCellPicture {
  std::unique_ptr<TPicture> Picture;  // holds what Graphic points to (bmp, ico, emf, wmf)
  std::unique_ptr<TBitmap> Bitmap;    // or this (gif, jpeg, pcx, png, tif, the error picture)
  TGraphic* Graphic = nullptr;        // nullptr: nothing to draw (unknown type)
  int Width = 0;                      // the picture's natural size, for the fit factor
  int Height = 0;
  bool Error = false;      // the file could not be read; Graphic is the error picture
  bool TIFFError = false;  // the TIFF reader refused it ("Error loading TIF")
};

// Reads Path for a cell of TnWidth x TnHeight: JPEG photos and GIF frames by
// the reduced decodes below, every other type by the viewer's shared loader
// (LoadImageFile). Never throws: a file that cannot be read gives the error
// picture.
TCellPicture ReadCellPicture(const std::string& Path, int TnWidth, int TnHeight);

// Path at its full size through the shared loader, as a new bitmap owned by
// the caller (icons and metafiles drawn onto a bitmap of their size; a GIF's
// first frame); nullptr for an unknown type, a file the imaging library
// refuses or a JPEG error. Other failures raise.
TBitmap* ReadPictureBitmap(const std::string& Path);

// The picture shown for a file that cannot be read (the viewer's
// "IMAGEERROR" bitmap).
std::unique_ptr<TBitmap> MakeImageErrorBitmap();

// The most bytes of coefficients a JPEG file of several scans may make the
// thumbnail reader hold (libjpeg keeps them at full size, whatever the
// scale): those of a progressive photo of some 80 megapixels, a quarter of
// the budget of a picture.
inline constexpr std::uint64_t ThumbCoefficientAllowance = PictureBudget / 4;

// Frame 1 of a GIF file (what GetFrameInfo hands out) as a 24-bit bitmap of
// its place in a BoxWidth x BoxHeight thumbnail box, each pixel the average
// of the area it covers, reduced row by row as the frame is decoded: the
// frame is never held whole. A file the GIF control would refuse is refused.
// FullWidth/FullHeight get the frame's size.
// Throws EInOutError or EInvalidGraphic when it cannot.
std::unique_ptr<TBitmap> ReadGIFThumbnail(const std::string& Path, int BoxWidth, int BoxHeight, int& FullWidth,
                                          int& FullHeight);

// Decodes a JPEG file into a 24-bit bitmap, reduced by libjpeg's scaling
// (1/2, 1/4, 1/8) as far as the result stays at least as large as the
// picture's place in a BoxWidth x BoxHeight thumbnail box (0, 0: full size);
// a file of several scans whose coefficients pass ThumbCoefficientAllowance is
// refused.
// FullWidth/FullHeight get the size the file declares.
// Throws EInOutError or EInvalidGraphic when it cannot.
std::unique_ptr<TBitmap> DecodeJPEGFile(const std::string& Path, int BoxWidth, int BoxHeight,
                                        int& FullWidth, int& FullHeight);

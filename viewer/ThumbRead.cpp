#include "viewer/ThumbRead.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

#include "graphics/JPEGImage.h"
#include "imaging/JPEGLimits.h"
#include "platform/core/Classes.h"
#include "platform/core/SysUtils.h"
#include "platform/graphics/AreaReducer.h"
#include "platform/graphics/GraphicsServices.h"
#include "viewer/ImageLoad.h"
#include "viewer/Thumbnail.h"

namespace {

struct TJPEGError {
  jpeg_error_mgr Mgr;
  std::jmp_buf Jump;
  char Text[JMSG_LENGTH_MAX];
};

void JPEGErrorExit(j_common_ptr Info) {
  auto* E = reinterpret_cast<TJPEGError*>(Info->err);
  (*Info->err->format_message)(Info, E->Text);
  std::longjmp(E->Jump, 1);
}

void JPEGQuiet(j_common_ptr, int) {}

// Everything the decoder touches across the jump lives here, outside the
// frame that calls setjmp, so that the jump skips no destructor.
struct TJPEGJob {
  jpeg_decompress_struct Info;
  TJPEGError Err;
  const unsigned char* Data = nullptr;
  unsigned long Size = 0;
  int BoxWidth = 0, BoxHeight = 0;
  int FullWidth = 0, FullHeight = 0;
  TBitmap* Out = nullptr;
  std::vector<unsigned char> Row;
  bool CMYK = false;
};

// The decode itself; false with Job.Err.Text set when libjpeg gave up.
bool RunJPEG(TJPEGJob& Job) {
  if (setjmp(Job.Err.Jump)) {
    jpeg_destroy_decompress(&Job.Info);
    return false;
  }
  jpeg_create_decompress(&Job.Info);
  LimitJPEGDecompress(&Job.Info);
  jpeg_mem_src(&Job.Info, Job.Data, Job.Size);
  jpeg_read_header(&Job.Info, TRUE);
  Job.FullWidth = int(Job.Info.image_width);
  Job.FullHeight = int(Job.Info.image_height);
  Job.CMYK = Job.Info.jpeg_color_space == JCS_CMYK || Job.Info.jpeg_color_space == JCS_YCCK;
  Job.Info.out_color_space = Job.CMYK ? JCS_CMYK : JCS_EXT_BGR;
  unsigned Denom = 1;
  if (Job.BoxWidth > 0 && Job.BoxHeight > 0) {
    // The picture's place in the box; the decode stays at least that large.
    const TRect Place = ThumbPictureRect(Job.FullWidth, Job.FullHeight, Job.BoxWidth, Job.BoxHeight);
    while (Denom < 8 && Job.FullWidth / int(Denom * 2) >= Place.Width() &&
           Job.FullHeight / int(Denom * 2) >= Place.Height())
      Denom *= 2;
  }
  Job.Info.scale_num = 1;
  Job.Info.scale_denom = Denom;
  jpeg_calc_output_dimensions(&Job.Info);
  const std::uint64_t W = Job.Info.output_width, H = Job.Info.output_height;
  // The scaled picture and what libjpeg holds at full size (a progressive
  // file's coefficients) must fit before libjpeg starts.
  const std::uint64_t Working = JPEGWorkingBytes(&Job.Info);
  const std::uint64_t Pixels = PictureBytes(std::int64_t(W), std::int64_t(H), 24);
  if (W == 0 || H == 0 || BytesSum({Pixels, Working}) > PictureBudget) {
    std::snprintf(Job.Err.Text, sizeof Job.Err.Text, "Image too large (%llu x %llu)",
                  static_cast<unsigned long long>(W), static_cast<unsigned long long>(H));
    jpeg_destroy_decompress(&Job.Info);
    return false;
  }
  // Scaling shrinks the output only: a file of several scans keeps the
  // coefficients of the whole picture while it is read, which a thumbnail
  // may not spend the whole budget on.
  if (Working > ThumbCoefficientAllowance) {
    std::snprintf(Job.Err.Text, sizeof Job.Err.Text, "Too many coefficients for a thumbnail (%llu MB)",
                  static_cast<unsigned long long>(Working >> 20));
    jpeg_destroy_decompress(&Job.Info);
    return false;
  }
  jpeg_start_decompress(&Job.Info);
  Job.Out->SetPixelFormat(pf24bit);
  Job.Out->SetSize(int(W), int(H));
  Job.Row.resize(size_t(W) * 4);
  while (Job.Info.output_scanline < Job.Info.output_height) {
    const int Y = int(Job.Info.output_scanline);
    auto* Dest = static_cast<unsigned char*>(Job.Out->ScanLine(Y));
    if (!Job.CMYK) {
      JSAMPROW P = Dest;
      jpeg_read_scanlines(&Job.Info, &P, 1);
    } else {
      JSAMPROW P = Job.Row.data();
      jpeg_read_scanlines(&Job.Info, &P, 1);
      // Adobe's CMYK is stored inverted: each channel times K gives RGB.
      for (std::uint64_t X = 0; X < W; ++X) {
        const unsigned char* S = &Job.Row[X * 4];
        Dest[X * 3 + 0] = static_cast<unsigned char>(S[2] * S[3] / 255);
        Dest[X * 3 + 1] = static_cast<unsigned char>(S[1] * S[3] / 255);
        Dest[X * 3 + 2] = static_cast<unsigned char>(S[0] * S[3] / 255);
      }
    }
  }
  jpeg_finish_decompress(&Job.Info);
  jpeg_destroy_decompress(&Job.Info);
  return true;
}

// A graphic drawn onto a white bitmap of its own size.
std::unique_ptr<TBitmap> GraphicAsBitmap(TGraphic* G) {
  auto B = std::make_unique<TBitmap>();
  if (auto* Source = dynamic_cast<TBitmap*>(G)) {
    B->Assign(Source);
    return B;
  }
  B->SetPixelFormat(pf24bit);
  B->SetSize(std::max(G->Width(), 1), std::max(G->Height(), 1));
  B->Fill(clWhite);
  B->Canvas()->StretchDraw(Rect(0, 0, B->Width(), B->Height()), G);
  return B;
}

// A picture larger than its place in the cell is kept only at the size it is
// drawn, each pixel the average of the area it covers (sampling single
// pixels draws stairs on every edge), read from the picture's own pixels:
// drawing it whole would convert it whole, holding a large picture twice.
void KeepAtCellSize(TCellPicture& P, int TnWidth, int TnHeight) {
  auto* B = dynamic_cast<TBitmap*>(P.Graphic);
  if (!B || B->Empty()) return;
  const TRect Place = ThumbPictureRect(P.Width, P.Height, TnWidth, TnHeight);
  const int W = std::min(Place.Width(), B->Width()), H = std::min(Place.Height(), B->Height());
  if (W <= 0 || H <= 0 || (W == B->Width() && H == B->Height())) return;
  auto Small = std::make_unique<TBitmap>();
  Small->AssignReduced(B, W, H);
  P.Graphic = Small.get();
  P.Bitmap = std::move(Small);
  P.Picture.reset();
}

Word Depth() {
  const int D = DisplayDepth();
  return Word(D > 8 ? 24 : D);
}

}  // namespace

std::unique_ptr<TBitmap> MakeImageErrorBitmap() {
  auto B = std::make_unique<TBitmap>();
  LoadImageErrorBitmap(B.get());
  return B;
}

std::unique_ptr<TBitmap> DecodeJPEGFile(const std::string& Path, int BoxWidth, int BoxHeight,
                                        int& FullWidth, int& FullHeight) {
  const std::vector<unsigned char> Bytes = ReadWholeFile(Path);
  auto Out = std::make_unique<TBitmap>();
  auto Job = std::make_unique<TJPEGJob>();
  Job->Info.err = jpeg_std_error(&Job->Err.Mgr);
  Job->Err.Mgr.error_exit = JPEGErrorExit;
  Job->Err.Mgr.emit_message = JPEGQuiet;
  Job->Data = Bytes.data();
  Job->Size = static_cast<unsigned long>(Bytes.size());
  Job->BoxWidth = BoxWidth;
  Job->BoxHeight = BoxHeight;
  Job->Out = Out.get();
  if (!RunJPEG(*Job)) throw EInvalidGraphic("JPEG: " + std::string(Job->Err.Text));
  FullWidth = Job->FullWidth;
  FullHeight = Job->FullHeight;
  return Out;
}

std::unique_ptr<TBitmap> ReadGIFThumbnail(const std::string& Path, int BoxWidth, int BoxHeight, int& FullWidth,
                                          int& FullHeight) {
  TGIFFirstFrame First(Path);
  const TRect Place = ThumbPictureRect(First.Width(), First.Height(), BoxWidth, BoxHeight);
  TAreaReducer Reducer(First.Width(), First.Height(), Place.Width(), Place.Height());
  // Every pixel in its table colour, the transparent ones too, as the
  // frame's bitmap holds them.
  std::uint32_t Colors[256];
  for (int I = 0; I < 256; ++I) Colors[I] = First.Frame().Color(Byte(I));
  First.DecodeRows([&](int Y, const Byte* Indices) { Reducer.AddIndexedRow(Y, Indices, Colors); });
  auto Out = std::make_unique<TBitmap>();
  Reducer.Store(Out.get());
  FullWidth = First.Width();
  FullHeight = First.Height();
  return Out;
}

TCellPicture ReadCellPicture(const std::string& Path, int TnWidth, int TnHeight) {
  TCellPicture P;
  // The type from the lower-cased name; the file itself by its real path.
  const int Type = GetImageTypeIndex(LowerCase(ExtractFileName(Path)));
  if (Type == 0) return P;  // no picture: frame and caption only
  try {
    if (Type >= 5 && Type <= 8) {
      // A photo needs to be decoded only as large as its place in the
      // cell: libjpeg's scaling does most of the shrinking while decoding.
      // A GIF's frame is reduced row by row as it is decoded.
      int FW = 0, FH = 0;
      P.Bitmap = Type == 5 ? ReadGIFThumbnail(Path, TnWidth, TnHeight, FW, FH)
                           : DecodeJPEGFile(Path, TnWidth, TnHeight, FW, FH);
      P.Graphic = P.Bitmap.get();
      P.Width = FW;
      P.Height = FH;
    } else {
      P.Picture = std::make_unique<TPicture>();
      if (LoadImageFile(Path, Type, P.Picture.get(), Depth()) == TImageLoadResult::LibraryFailed) {
        P.Error = true;
        P.TIFFError = Type == 11;
      }
      P.Graphic = P.Picture->Graphic();
      if (P.Graphic) {
        P.Width = P.Graphic->Width();
        P.Height = P.Graphic->Height();
      }
    }
    if (P.Graphic && !P.Graphic->Empty()) {
      KeepAtCellSize(P, TnWidth, TnHeight);
      return P;
    }
  } catch (const std::exception&) {
    // Any file that cannot be read gets the error picture below.
  }
  TCellPicture E;
  E.Bitmap = MakeImageErrorBitmap();
  E.Graphic = E.Bitmap.get();
  E.Width = E.Bitmap->Width();
  E.Height = E.Bitmap->Height();
  E.Error = true;
  E.TIFFError = Type == 11;
  return E;
}

TBitmap* ReadPictureBitmap(const std::string& Path) {
  const int Type = GetImageTypeIndex(LowerCase(ExtractFileName(Path)));
  if (Type == 0) return nullptr;
  TPicture P;
  try {
    if (LoadImageFile(Path, Type, &P, Depth()) != TImageLoadResult::Loaded) return nullptr;
  } catch (const EJPEGError&) {
    // As the JPEG control's errors do: no picture.
    return nullptr;
  }
  return P.Graphic() && !P.Graphic()->Empty() ? GraphicAsBitmap(P.Graphic()).release() : nullptr;
}

#include "imaging/JPGFormat.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>

#include "imaging/JPEGLimits.h"

namespace {

[[noreturn]] void Fail(const std::string& Text) { throw EPGJPGFileFormatReaderWriter("JPG: " + Text); }

// Everything the C callbacks reach. The error manager comes first so that
// the library's error pointer is also a pointer to this record.
struct TJPGContext {
  jpeg_error_mgr Err;
  sigjmp_buf Jump;
  std::string Error;  // the text to raise after the jump
  int Policy = 3;     // warning policy
  TStream* Stream = nullptr;
  JOCTET Buffer[65536];
};

TJPGContext* ContextOf(j_common_ptr Info) { return reinterpret_cast<TJPGContext*>(Info->err); }

// Jumps back to the wrapper; Ctx->Error holds the text to raise. Callers
// must hold no objects with destructors when they call it: the jump skips
// their frames.
[[noreturn]] void Leave(TJPGContext* Ctx) { siglongjmp(Ctx->Jump, 1); }

std::string LibraryText(j_common_ptr Info) {
  char Text[JMSG_LENGTH_MAX];
  (*Info->err->format_message)(Info, Text);
  return Text;
}

void SetError(j_common_ptr Info) {
  const int Code = Info->err->msg_code;
  // A file past the limits of the budget is a subformat this reader refuses.
  ContextOf(Info)->Error = "JPG: " + (Code == JERR_BAD_LIB_VERSION ? std::string("Invalid library version")
                                      : IsJPEGLimitMessage(Code) ? GetPGString(30)
                                                                 : LibraryText(Info));
}

void ErrorExit(j_common_ptr Info) {
  SetError(Info);
  Leave(ContextOf(Info));
}

// The warning under the image's policy; false when the operation must stop
// (Ctx->Error then holds why).
bool Warn(j_common_ptr Info) {
  TJPGContext* Ctx = ContextOf(Info);
  try {
    LibraryWarning(Ctx->Policy, LibraryText(Info), "JPG " + GetPGString(28),
                   [&](const std::string& M) { throw EPGJPGFileFormatReaderWriter("JPG: " + M); });
    return true;
  } catch (const std::exception& E) {
    Ctx->Error = E.what();
    return false;
  }
}

void OutputMessage(j_common_ptr Info) {
  if (!Warn(Info)) Leave(ContextOf(Info));
}

void SetupErrors(TJPGContext& Ctx, int Policy) {
  jpeg_std_error(&Ctx.Err);
  Ctx.Err.error_exit = ErrorExit;
  // Above 3 libjpeg's own output routine stays: it reports and goes on.
  if (Policy <= 3) Ctx.Err.output_message = OutputMessage;
  Ctx.Policy = Policy;
}

// --- the stream as data source ---
void SourceInit(j_decompress_ptr) {}
// Reads from the stream; -1 when it raised (Ctx->Error then holds why).
int64_t StreamRead(TJPGContext* Ctx) {
  try {
    return Ctx->Stream->Read(Ctx->Buffer, sizeof(Ctx->Buffer));
  } catch (const std::exception& E) {
    Ctx->Error = std::string("JPG: ") + E.what();
    return -1;
  }
}

boolean SourceFill(j_decompress_ptr Info) {
  TJPGContext* Ctx = ContextOf(reinterpret_cast<j_common_ptr>(Info));
  int64_t Got = StreamRead(Ctx);
  if (Got < 0) Leave(Ctx);
  if (Got <= 0) {
    // As the standard source does: warn and insert an end marker.
    WARNMS(Info, JWRN_JPEG_EOF);
    Ctx->Buffer[0] = 0xFF;
    Ctx->Buffer[1] = JPEG_EOI;
    Got = 2;
  }
  Info->src->next_input_byte = Ctx->Buffer;
  Info->src->bytes_in_buffer = size_t(Got);
  return TRUE;
}
void SourceSkip(j_decompress_ptr Info, long Count) {
  while (Count > long(Info->src->bytes_in_buffer)) {
    Count -= long(Info->src->bytes_in_buffer);
    SourceFill(Info);
  }
  if (Count > 0) {
    Info->src->next_input_byte += Count;
    Info->src->bytes_in_buffer -= size_t(Count);
  }
}
void SourceTerm(j_decompress_ptr) {}

// --- the stream as destination ---
bool StreamWrite(TJPGContext* Ctx, size_t Count) {
  try {
    Ctx->Stream->WriteBuffer(Ctx->Buffer, int64_t(Count));
    return true;
  } catch (const std::exception& E) {
    Ctx->Error = std::string("JPG: ") + E.what();
    return false;
  }
}

void Put(TJPGContext* Ctx, size_t Count) {
  if (!StreamWrite(Ctx, Count)) Leave(Ctx);
}
void DestInit(j_compress_ptr Info) {
  TJPGContext* Ctx = ContextOf(reinterpret_cast<j_common_ptr>(Info));
  Info->dest->next_output_byte = Ctx->Buffer;
  Info->dest->free_in_buffer = sizeof(Ctx->Buffer);
}
boolean DestEmpty(j_compress_ptr Info) {
  TJPGContext* Ctx = ContextOf(reinterpret_cast<j_common_ptr>(Info));
  Put(Ctx, sizeof(Ctx->Buffer));
  DestInit(Info);
  return TRUE;
}
void DestTerm(j_compress_ptr Info) {
  TJPGContext* Ctx = ContextOf(reinterpret_cast<j_common_ptr>(Info));
  Put(Ctx, sizeof(Ctx->Buffer) - Info->dest->free_in_buffer);
}

// Runs Body with the jump target set; false when the library jumped out.
// Body must hold no objects with destructors: the jump skips its frame.
template <class F>
bool Protected(TJPGContext& Ctx, F&& Body) {
  if (sigsetjmp(Ctx.Jump, 0)) return false;
  Body();
  return true;
}

struct TDecompressor {
  jpeg_decompress_struct Info;
  jpeg_source_mgr Source;
  TJPGContext Ctx;
  bool Created = false;
  ~TDecompressor() {
    if (Created) jpeg_destroy_decompress(&Info);
  }
  void Check(bool Ok) {
    if (!Ok) throw EPGJPGFileFormatReaderWriter(Ctx.Error);
  }
  void Open(TStream* Stream, int Policy) {
    SetupErrors(Ctx, Policy);
    Ctx.Stream = Stream;
    std::memset(&Info, 0, sizeof(Info));
    Info.err = &Ctx.Err;
    Check(Protected(Ctx, [&] {
      jpeg_CreateDecompress(&Info, JPEG_LIB_VERSION, sizeof(Info));
      Created = true;
      // The scans a file may hold, the work they make and libjpeg's memory
      // are bounded as on every road that decodes a JPEG.
      LimitJPEGDecompress(&Info);
      Source.init_source = SourceInit;
      Source.fill_input_buffer = SourceFill;
      Source.skip_input_data = SourceSkip;
      Source.resync_to_restart = jpeg_resync_to_restart;
      Source.term_source = SourceTerm;
      Source.bytes_in_buffer = 0;
      Source.next_input_byte = nullptr;
      Info.src = &Source;
      jpeg_read_header(&Info, TRUE);
    }));
  }
};

}  // namespace

bool JPGCheckHeader(const Byte* Header) { return Header[0] == 0xFF && Header[1] == 0xD8; }

void JPGRead(TStream* Stream, TPixelGraphic* Image, int Index, TObject* Sender) {
  if (Index != 0) Fail(GetPGString1(7, "Index"));
  Image->SetImageGamma(PGDisplayGamma);
  auto D = std::make_unique<TDecompressor>();
  D->Open(Stream, Image->WarningPolicy());
  jpeg_decompress_struct& Info = D->Info;
  Info.scale_num = Info.scale_denom = 1;
  Info.dct_method = PGJPGReadDCTMethod == 1 ? JDCT_IFAST : PGJPGReadDCTMethod == 2 ? JDCT_FLOAT : JDCT_ISLOW;
  Info.quantize_colors = FALSE;
  Info.dither_mode = JDITHER_NONE;
  Info.two_pass_quantize = FALSE;
  // Rows come as blue, green, red: the image's own byte order.
  if (Info.out_color_space == JCS_RGB) Info.out_color_space = JCS_EXT_BGR;
  D->Check(Protected(D->Ctx, [&] { jpeg_calc_output_dimensions(&Info); }));
  if (Info.output_components != 1 && Info.output_components != 3) Fail(GetPGString(30));
  const bool Gray = Info.output_components == 1;
  // The size is known before anything is decoded: refuse what cannot be held,
  // the coefficients a file of several scans keeps at full size included.
  CheckImageSize(Info.output_width, Info.output_height, Gray ? 8 : 24, Fail);
  const std::uint64_t Pixels = PictureBytes(Info.output_width, Info.output_height, Gray ? 8 : 24);
  if (BytesSum({Pixels, JPEGWorkingBytes(&Info)}) > PictureBudget) Fail(GetPGString1(27, "Image"));
  D->Check(Protected(D->Ctx, [&] { jpeg_start_decompress(&Info); }));
  if (Gray) Image->SetPaletteKind(pkGray256);
  Image->SetFormatAndSize(int(Info.output_width), int(Info.output_height), Gray ? pgf8Bit : pgf24Bit);

  const int Height = int(Info.output_height);
  bool Aborted = false;
  {
    TProgressScope Progress(Image, Sender);
    D->Check(Protected(D->Ctx, [&] {
      while (int(Info.output_scanline) < Height) {
        JSAMPROW Row = Image->GetScanLine(int(Info.output_scanline));
        jpeg_read_scanlines(&Info, &Row, 1);
        if (Progress.Step(int(Info.output_scanline), Height)) {
          Aborted = true;
          break;
        }
      }
    }));
  }
  if (!Aborted) D->Check(Protected(D->Ctx, [&] { jpeg_finish_decompress(&Info); }));
}

void JPGGetInfo(TStream* Stream, int Index, TPGImageInfo& Info) {
  if (Index != 0) Fail(GetPGString1(20, "Index"));
  auto D = std::make_unique<TDecompressor>();
  D->Open(Stream, 3);
  const jpeg_decompress_struct& J = D->Info;
  static const char* const Spaces[6] = {"unknown", "GrayScale", "RGB", "YCbCr", "CMYK", "YCbCrK"};
  const int Space = int(J.jpeg_color_space);
  Info.Details = Space >= 0 && Space < 6 ? Spaces[Space] : "";
  if (J.progressive_mode) Info.Details += ", Progressive";
  if (J.saw_Adobe_marker) Info.Details = "Adope, " + Info.Details;
  if (J.saw_JFIF_marker) Info.Details = "JFIF, " + Info.Details;
  Info.Remark.clear();
  Info.Width = int(J.image_width);
  Info.Height = int(J.image_height);
  Info.BitsPerPixel = 8 * J.num_components;
  switch (J.num_components) {
    case 1: Info.Colors = "256"; break;
    case 2: Info.Colors = "64K"; break;
    case 3: Info.Colors = "16.7M"; break;
    case 4: Info.Colors = "4294.9M"; break;
    default: Info.Colors = "?";
  }
  Info.ImageCount = 1;
}

namespace {

struct TCompressor {
  jpeg_compress_struct Info;
  jpeg_destination_mgr Dest;
  TJPGContext Ctx;
  bool Created = false;
  ~TCompressor() {
    if (Created) jpeg_destroy_compress(&Info);
  }
  void Check(bool Ok) {
    if (!Ok) throw EPGJPGFileFormatReaderWriter(Ctx.Error);
  }
};

}  // namespace

void JPGWrite(TStream* Stream, TPixelGraphic* Image, TObject* Sender, int Smoothing) {
  auto C = std::make_unique<TCompressor>();
  SetupErrors(C->Ctx, Image->WarningPolicy());
  C->Ctx.Stream = Stream;
  jpeg_compress_struct& Info = C->Info;
  std::memset(&Info, 0, sizeof(Info));
  Info.err = &C->Ctx.Err;
  C->Check(Protected(C->Ctx, [&] {
    jpeg_CreateCompress(&Info, JPEG_LIB_VERSION, sizeof(Info));
    C->Created = true;
  }));
  C->Dest.init_destination = DestInit;
  C->Dest.empty_output_buffer = DestEmpty;
  C->Dest.term_destination = DestTerm;
  Info.dest = &C->Dest;
  Info.image_width = JDIMENSION(Image->Width());
  Info.image_height = JDIMENSION(Image->Height());
  Image->DetectPaletteKind();
  const bool Gray = Image->PixelFormat() == pgf8Bit && Image->PaletteKind() == pkGray256;
  if (!Gray && Image->PixelFormat() != pgf24Bit) Fail(GetPGString1(20, "BitCount"));
  Info.input_components = Gray ? 1 : 3;
  Info.in_color_space = Gray ? JCS_GRAYSCALE : JCS_EXT_BGR;
  const int Height = Image->Height();
  C->Check(Protected(C->Ctx, [&] {
    jpeg_set_defaults(&Info);
    if (PGJPGProgressive) jpeg_simple_progression(&Info);
    jpeg_set_quality(&Info, PGJPGQuality > 100 ? 100 : PGJPGQuality, TRUE);
    Info.dct_method = PGJPGWriteDCTMethod == 1 ? JDCT_IFAST : PGJPGWriteDCTMethod == 2 ? JDCT_FLOAT : JDCT_ISLOW;
    Info.smoothing_factor = std::clamp(Smoothing, 0, 100);
    jpeg_start_compress(&Info, TRUE);
  }));
  {
    TProgressScope Progress(Image, Sender);
    C->Check(Protected(C->Ctx, [&] {
      for (int Y = 0; Y < Height; ++Y) {
        JSAMPROW Row = Image->GetScanLine(Y);
        jpeg_write_scanlines(&Info, &Row, 1);
        Progress.Step(Y + 1, Height);
      }
    }));
  }
  C->Check(Protected(C->Ctx, [&] { jpeg_finish_compress(&Info); }));
}

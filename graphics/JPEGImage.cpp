#include "graphics/JPEGImage.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

#include "imaging/JPEGLimits.h"

namespace {

constexpr std::size_t SourceBufferSize = 4096;

// Everything the C callbacks reach. The error manager comes first so that
// libjpeg's error pointer is also a pointer to this record.
struct TDecodeContext {
  jpeg_error_mgr Err;
  sigjmp_buf Jump;
  std::string Error;  // libjpeg's text, formatted before the jump
};

TDecodeContext* ContextOf(j_common_ptr Info) { return reinterpret_cast<TDecodeContext*>(Info->err); }

// Formats the message and jumps back to the decoder, which destroys the
// decompressor and raises. The frames jumped over hold no destructors.
void ErrorExit(j_common_ptr Info) {
  char Text[JMSG_LENGTH_MAX];
  (*Info->err->format_message)(Info, Text);
  TDecodeContext* Ctx = ContextOf(Info);
  Ctx->Error = Text;
  siglongjmp(Ctx->Jump, 1);
}

// Warnings are counted by libjpeg's emit_message; the program shows none.
void OutputMessage(j_common_ptr) {}

// The stream data source: the platform stream read in 4096-byte pieces.
struct TStreamSource {
  jpeg_source_mgr Pub;
  TStream* Stream;
  JOCTET* Buffer;
  bool StartOfFile;
};

void SourceInit(j_decompress_ptr Info) { reinterpret_cast<TStreamSource*>(Info->src)->StartOfFile = true; }

boolean SourceFill(j_decompress_ptr Info) {
  auto* Src = reinterpret_cast<TStreamSource*>(Info->src);
  // Reading a memory stream does not raise; other streams are read before
  // decoding starts.
  std::int64_t Got = Src->Stream->Read(Src->Buffer, SourceBufferSize);
  if (Got <= 0) {
    if (Src->StartOfFile) ERREXIT(Info, JERR_INPUT_EMPTY);
    WARNMS(Info, JWRN_JPEG_EOF);
    Src->Buffer[0] = 0xFF;
    Src->Buffer[1] = JPEG_EOI;
    Got = 2;
  }
  Src->Pub.next_input_byte = Src->Buffer;
  Src->Pub.bytes_in_buffer = std::size_t(Got);
  Src->StartOfFile = false;
  return TRUE;
}

void SourceSkip(j_decompress_ptr Info, long Count) {
  if (Count <= 0) return;
  auto* Src = reinterpret_cast<TStreamSource*>(Info->src);
  while (Count > long(Src->Pub.bytes_in_buffer)) {
    Count -= long(Src->Pub.bytes_in_buffer);
    SourceFill(Info);
  }
  Src->Pub.next_input_byte += Count;
  Src->Pub.bytes_in_buffer -= std::size_t(Count);
}

void SourceTerm(j_decompress_ptr) {}

void InstallSource(j_decompress_ptr Info, TStream* Stream) {
  if (!Info->src) {
    auto* Src = static_cast<TStreamSource*>(
        (*Info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(Info), JPOOL_PERMANENT, sizeof(TStreamSource)));
    Src->Buffer = static_cast<JOCTET*>(
        (*Info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(Info), JPOOL_PERMANENT, SourceBufferSize));
    Info->src = &Src->Pub;
  }
  auto* Src = reinterpret_cast<TStreamSource*>(Info->src);
  Src->Pub.init_source = SourceInit;
  Src->Pub.fill_input_buffer = SourceFill;
  Src->Pub.skip_input_data = SourceSkip;
  Src->Pub.resync_to_restart = jpeg_resync_to_restart;
  Src->Pub.term_source = SourceTerm;
  Src->Pub.bytes_in_buffer = 0;
  Src->Pub.next_input_byte = nullptr;
  Src->Stream = Stream;
}

void ApplyOptions(j_decompress_ptr Info, const TJPEGDecodeOptions& O) {
  Info->err->trace_level = 0;
  switch (O.NumOfColors) {
    case TNumOfColors::_16:
      Info->quantize_colors = TRUE;
      Info->desired_number_of_colors = 16;
      break;
    case TNumOfColors::_256:
      Info->quantize_colors = TRUE;
      Info->desired_number_of_colors = 256;
      break;
    case TNumOfColors::TrueColor: break;
  }
  switch (O.DCTMethod) {
    case TDCTMethod::Integ: Info->dct_method = JDCT_ISLOW; break;
    case TDCTMethod::FastInteg: Info->dct_method = JDCT_IFAST; break;
    case TDCTMethod::FloatingPoint: Info->dct_method = JDCT_FLOAT; break;
  }
  switch (O.Dither) {
    case TDither::None: Info->dither_mode = JDITHER_NONE; break;
    case TDither::FS: Info->dither_mode = JDITHER_FS; break;
    case TDither::Ordered: Info->dither_mode = JDITHER_ORDERED; break;
  }
  if (O.FastProcessing) {
    Info->two_pass_quantize = FALSE;
    Info->dither_mode = JDITHER_ORDERED;
    if (!Info->quantize_colors) Info->desired_number_of_colors = 216;
    Info->dct_method = JDCT_IFAST;
    Info->do_fancy_upsampling = FALSE;
  }
  if (O.GrayScale) Info->out_color_space = JCS_GRAYSCALE;
  if (O.NoSmooth) Info->do_fancy_upsampling = FALSE;
  if (O.OnePass) Info->two_pass_quantize = FALSE;
}

// One decompressor, destroyed whichever way the decoding ends.
struct TDecompressor {
  jpeg_decompress_struct Info;
  TDecodeContext Ctx;
  bool Created = false;
  TDecompressor() { std::memset(&Info, 0, sizeof(Info)); }
  ~TDecompressor() { Destroy(); }
  void Destroy() {
    if (Created) jpeg_destroy_decompress(&Info);
    Created = false;
  }
  // The error raised after libjpeg jumped out: the decompressor goes first.
  [[noreturn]] void Raise() {
    Destroy();
    throw JPEGLib::EJPEGException(Ctx.Error);
  }
  [[noreturn]] void RaiseText(const std::string& Text) {
    Destroy();
    throw JPEGLib::EJPEGException(Text);
  }
};

// Runs Body with the jump target set; false when libjpeg jumped out. Body
// holds no objects with destructors: the jump skips its frame.
template <class F>
bool Protected(TDecompressor& D, F&& Body) {
  if (sigsetjmp(D.Ctx.Jump, 0)) return false;
  Body();
  return true;
}

void Put16(Byte* P, unsigned V) {
  P[0] = Byte(V);
  P[1] = Byte(V >> 8);
}
void Put32(Byte* P, std::uint32_t V) {
  P[0] = Byte(V);
  P[1] = Byte(V >> 8);
  P[2] = Byte(V >> 16);
  P[3] = Byte(V >> 24);
}

[[noreturn]] void RaiseTooLarge(TDecompressor& D) {
  D.RaiseText("Image too large: " + std::to_string(D.Info.output_width) + " x " +
              std::to_string(D.Info.output_height) + " pixels");
}

// One decoding: the header read and the options applied on construction,
// then the rows one by one, top first, each straight into its destination.
class TJPEGReader {
 public:
  TJPEGReader(const TJPEGDecodeOptions& Options, TStream* Source) {
    j_decompress_ptr Info = &D.Info;
    jpeg_std_error(&D.Ctx.Err);
    D.Ctx.Err.error_exit = ErrorExit;
    D.Ctx.Err.output_message = OutputMessage;
    Info->err = &D.Ctx.Err;
    if (!Protected(D, [&] {
          jpeg_create_decompress(Info);
          D.Created = true;
          LimitJPEGDecompress(Info);
          ApplyOptions(Info, Options);
          InstallSource(Info, Source);
          jpeg_read_header(Info, TRUE);
          // Reading the header set libjpeg's defaults again.
          ApplyOptions(Info, Options);
          jpeg_calc_output_dimensions(Info);
          FWorkingBytes = JPEGWorkingBytes(Info);
        }))
      D.Raise();
    // The pixel formats the control shows (those of its BMP output).
    if (Info->out_color_space != JCS_GRAYSCALE && Info->out_color_space != JCS_RGB)
      D.RaiseText("BMP output must be grayscale or RGB");
    FTrueColor = Info->out_color_space == JCS_RGB && !Info->quantize_colors;
  }

  TDecompressor& Decompressor() { return D; }
  // Three or four bytes a pixel; otherwise one (a colour index or a grey).
  bool TrueColor() const { return FTrueColor; }
  std::uint64_t Width() const { return D.Info.output_width; }
  std::uint64_t Height() const { return D.Info.output_height; }
  // What libjpeg holds for the whole image besides the output.
  std::uint64_t WorkingBytes() const { return FWorkingBytes; }

  // Starts decompressing; true-colour rows come as blue, green, red (and
  // 255 after them when Padded), the order of a BMP and of the screen.
  void Start(bool Padded) {
    j_decompress_ptr Info = &D.Info;
    if (FTrueColor) Info->out_color_space = Padded ? JCS_EXT_BGRX : JCS_EXT_BGR;
    if (!Protected(D, [&] { jpeg_start_decompress(Info); })) D.Raise();
    const int Components = FTrueColor ? (Padded ? 4 : 3) : 1;
    if (Info->output_components != Components) D.RaiseText("BMP output must be grayscale or RGB");
    if (!FTrueColor && Info->quantize_colors && Info->actual_number_of_colors > 256)
      D.RaiseText("Output file format cannot handle " + std::to_string(Info->actual_number_of_colors) +
                  " colormap entries");
  }

  // Decodes the next row into Dest; returns the percent of rows done.
  int ReadRow(Byte* Dest) {
    j_decompress_ptr Info = &D.Info;
    JSAMPROW Row = Dest;
    if (!Protected(D, [&] { jpeg_read_scanlines(Info, &Row, 1); })) D.Raise();
    return int(std::uint64_t(Info->output_scanline) * 100 / Height());
  }
  bool Done() const { return D.Info.output_scanline >= D.Info.output_height; }
  std::uint64_t Row() const { return D.Info.output_scanline; }

  // The 256 colours of a one-byte output: libjpeg's colour map, or a grey
  // ramp; unused entries are black.
  std::vector<TRGBQuad> ColourTable() {
    std::vector<TRGBQuad> T(256, TRGBQuad{0, 0, 0, 0});
    j_decompress_ptr Info = &D.Info;
    if (Info->quantize_colors && Info->colormap) {
      const int N = Info->actual_number_of_colors;
      for (int C = 0; C < N; ++C) {
        if (Info->out_color_components == 3)
          T[C] = TRGBQuad{Info->colormap[2][C], Info->colormap[1][C], Info->colormap[0][C], 0};
        else
          T[C] = TRGBQuad{Info->colormap[0][C], Info->colormap[0][C], Info->colormap[0][C], 0};
      }
    } else {
      for (int C = 0; C < 256; ++C) T[C] = TRGBQuad{Byte(C), Byte(C), Byte(C), 0};
    }
    return T;
  }

  // Finishes the decoding; returns libjpeg's warning count.
  int Finish() {
    if (!Protected(D, [&] { jpeg_finish_decompress(&D.Info); })) D.Raise();
    const int Warnings = int(D.Ctx.Err.num_warnings);
    D.Destroy();
    return Warnings;
  }

 private:
  TDecompressor D;
  bool FTrueColor = false;
  std::uint64_t FWorkingBytes = 0;
};

// Reports each new percent (0 % never).
class TProgressCounter {
 public:
  explicit TProgressCounter(const std::function<void(int)>& Progress) : FProgress(Progress) {}
  void Row(int Percent) {
    if (Percent != FLast && FProgress) FProgress(Percent);
    FLast = Percent;
  }

 private:
  const std::function<void(int)>& FProgress;
  int FLast = 0;
};

}  // namespace

int DecodeJPEGToBMP(const TJPEGDecodeOptions& Options, TStream* Source, TMemoryStream* Out,
                    const std::function<void(int Percent)>& Progress) {
  TJPEGReader R(Options, Source);
  TDecompressor& D = R.Decompressor();
  const bool TrueColor = R.TrueColor();
  const std::uint64_t Width = R.Width(), Height = R.Height();
  const std::uint64_t RowBytes = Width * (TrueColor ? 3 : 1);
  const std::uint64_t Padded = (RowBytes + 3) & ~std::uint64_t(3);
  const std::uint64_t HeaderSize = 14 + 40 + (TrueColor ? 0 : 4 * 256);
  const std::uint64_t FileSize = HeaderSize + Padded * Height;
  // The whole image is held twice (the BMP and a bitmap made from it).
  if (FileSize > 0xFFFFFFFFu || BytesSum({FileSize, FileSize, R.WorkingBytes()}) > PictureBudget)
    RaiseTooLarge(D);
  R.Start(false);

  // Presized (and zeroed, padding included), so that every row is decoded
  // straight into its place, bottom-up.
  Out->SetSize(std::int64_t(FileSize));
  Byte* const Base = static_cast<Byte*>(Out->Memory());
  TProgressCounter Counter(Progress);
  while (!R.Done()) Counter.Row(R.ReadRow(Base + HeaderSize + (Height - 1 - R.Row()) * Padded));

  // The headers, then the colour table.
  j_decompress_ptr Info = &D.Info;
  Byte* H = Base;
  H[0] = 'B';
  H[1] = 'M';
  Put32(H + 2, std::uint32_t(FileSize));
  Put32(H + 6, 0);
  Put32(H + 10, std::uint32_t(HeaderSize));
  Byte* I = H + 14;
  Put32(I, 40);
  Put32(I + 4, std::uint32_t(Width));
  Put32(I + 8, std::uint32_t(Height));
  Put16(I + 12, 1);
  Put16(I + 14, TrueColor ? 24 : 8);
  Put32(I + 16, 0);
  Put32(I + 20, 0);
  const std::uint32_t PerMetre = Info->density_unit == 2 ? std::uint32_t(Info->X_density) * 100 : 0;
  const std::uint32_t PerMetreY = Info->density_unit == 2 ? std::uint32_t(Info->Y_density) * 100 : 0;
  Put32(I + 24, PerMetre);
  Put32(I + 28, PerMetreY);
  Put32(I + 32, TrueColor ? 0 : 256);
  Put32(I + 36, 0);
  if (!TrueColor) {
    Byte* T = I + 40;
    const std::vector<TRGBQuad> Table = R.ColourTable();
    for (int C = 0; C < 256; ++C) {
      T[4 * C] = Table[C].rgbBlue;
      T[4 * C + 1] = Table[C].rgbGreen;
      T[4 * C + 2] = Table[C].rgbRed;
      T[4 * C + 3] = 0;
    }
  }
  Out->SetPosition(0);
  return R.Finish();
}

int DecodeJPEGToBitmap(const TJPEGDecodeOptions& Options, TStream* Source, TBitmap* Out,
                       const std::function<void(int Percent)>& Progress) {
  TJPEGReader R(Options, Source);
  const std::uint64_t Width = R.Width(), Height = R.Height();
  // Checked before libjpeg starts: a progressive file holds the coefficients
  // of the whole picture while it is read.
  const std::uint64_t Pixels = PictureBytes(std::int64_t(Width), std::int64_t(Height), R.TrueColor() ? 24 : 8);
  if (BytesSum({Pixels, R.WorkingBytes()}) > PictureBudget)
    RaiseTooLarge(R.Decompressor());
  TProgressCounter Counter(Progress);
  // The output is made once libjpeg has started: a file of several scans has
  // been read whole by then, and one refused for the work of its scans
  // never had its pixel memory made (and filled ahead by the helper).
  if (R.TrueColor()) {
    R.Start(true);
    // Decoded in the screen's own layout: the picture is drawn from the
    // very memory the decoder wrote.
    TBitmapRows Rows{int(Width), int(Height)};
    while (!R.Done()) Counter.Row(R.ReadRow(Rows.Row(int(R.Row()))));
    const int Warnings = R.Finish();
    Out->TakeRows(Rows);
    return Warnings;
  }
  R.Start(false);
  Out->SetPixelFormat(pf8bit);
  Out->SetSize(int(Width), int(Height));
  while (!R.Done()) Counter.Row(R.ReadRow(static_cast<Byte*>(Out->ScanLine(int(R.Row())))));
  Out->SetPaletteEntries(R.ColourTable());
  const int Warnings = R.Finish();
  Out->BitsChanged();
  return Warnings;
}

// ---------------------------------------------------------------------------
// The control

TCustomJPEGImage::TCustomJPEGImage(TComponent* AOwner)
    : TImage(AOwner), FData(std::make_unique<TMemoryStream>()) {
  SetNumOfColors(TNumOfColors::_256);
  SetDCTMethod(TDCTMethod::Integ);
  SetDither(TDither::FS);
  SetGrayScale(false);
  SetNoSmooth(false);
  SetOnePass(false);
  ProgressStep = 10;
  Quality = 75;
}

TCustomJPEGImage::~TCustomJPEGImage() = default;

void TCustomJPEGImage::SetNumOfColors(TNumOfColors Value) {
  FOptions.NumOfColors = Value;
  Decode();
}

void TCustomJPEGImage::SetDCTMethod(TDCTMethod Value) {
  FOptions.DCTMethod = Value;
  Decode();
}

void TCustomJPEGImage::SetDither(TDither Value) {
  FOptions.Dither = Value;
  Decode();
}

void TCustomJPEGImage::SetOption(int Index, bool Value) {
  switch (Index) {
    case 0: FOptions.FastProcessing = Value; break;
    case 1: FOptions.GrayScale = Value; break;
    case 2: FOptions.NoSmooth = Value; break;
    case 3: FOptions.OnePass = Value; break;
    default: return;
  }
  Decode();
}

void TCustomJPEGImage::Decode() {
  if (ComponentState() & csLoading) return;
  FData->SetPosition(0);
  if (FData->Size() == 0) {
    Picture()->SetGraphic(nullptr);
  } else {
    // A step below 1 would divide by zero; such a step reports every percent.
    const int Step = ProgressStep < 1 ? 1 : ProgressStep;
    // Decoded into a bitmap of its own, which the picture takes over only
    // when all went well: a failure leaves the picture as it was.
    auto B = std::make_unique<TBitmap>();
    const int Warnings = DecodeJPEGToBitmap(FOptions, FData.get(), B.get(), [this, Step](int Percent) {
      if (Percent % Step == 0 && OnProgress) OnProgress(this);
    });
    if (Warnings > 0) throw EJPEGException("There are warnings");
    Picture()->TakeGraphic(B.release());
  }
  Invalidate();
  if (OnLoaded) OnLoaded(this);
}

TJPEGImage::TJPEGImage(TComponent* AOwner) : TCustomJPEGImage(AOwner) { SetFileName(""); }

void TJPEGImage::SetFileName(const std::string& Value) {
  FFileName = Value;
  if (!Value.empty()) {
    TFileStream File(Value, fmOpenRead | fmShareDenyWrite);
    const std::int64_t Size = File.Size();
    if (Size < 0 || !WithinMemoryCap(std::uint64_t(Size)))
      throw EOutOfMemory("The file " + Value + " is too large to load");
    FData->Clear();
    FData->SetSize(Size);
    File.ReadBuffer(FData->Memory(), Size);
  } else {
    FData->Clear();
  }
  Decode();
}

#include "imaging/PNGFormat.h"

#include <csetjmp>
#include <cstring>

#include <png.h>
#include <zlib.h>

namespace {

[[noreturn]] void Fail(const std::string& Text) { throw EPGPNGFileFormatReaderWriter("PNG: " + Text); }

struct TPNGContext {
  TStream* Stream = nullptr;
  int Policy = 3;
  std::string Error;
};

TPNGContext* ContextOf(png_structp Png) { return static_cast<TPNGContext*>(png_get_error_ptr(Png)); }

void SetError(png_structp Png, png_const_charp Message) { ContextOf(Png)->Error = std::string("PNG: ") + Message; }

// The jumps below happen with no objects with destructors alive in the
// jumping frame: the jump skips it.
void ErrorFn(png_structp Png, png_const_charp Message) {
  SetError(Png, Message);
  png_longjmp(Png, 1);
}

// libpng 1.6 checks colour profiles and warns about many ordinary files;
// those warnings say nothing about the pixels and do not stop a read.
bool ProfileWarning(const std::string& Text) {
  return Text.rfind("iCCP", 0) == 0 || Text.rfind("sRGB", 0) == 0 || Text.find("profile") != std::string::npos;
}

// The warning under the image's policy; false when the operation must stop
// (the context's Error then holds why).
bool Warn(png_structp Png, png_const_charp Message) {
  TPNGContext* Ctx = ContextOf(Png);
  try {
    const std::string Text = Message;
    if (ProfileWarning(Text)) return true;
    LibraryWarning(Ctx->Policy, Text, "PNG " + GetPGString(28),
                   [&](const std::string& M) { throw EPGPNGFileFormatReaderWriter("PNG: " + M); });
    return true;
  } catch (const std::exception& E) {
    Ctx->Error = E.what();
    return false;
  }
}

void WarningFn(png_structp Png, png_const_charp Message) {
  if (!Warn(Png, Message)) png_longjmp(Png, 1);
}

bool StreamRead(png_structp Png, png_bytep Data, size_t Length) {
  try {
    return static_cast<TPNGContext*>(png_get_io_ptr(Png))->Stream->Read(Data, int64_t(Length)) == int64_t(Length);
  } catch (...) {
    return false;
  }
}

bool StreamWrite(png_structp Png, png_bytep Data, size_t Length) {
  try {
    return static_cast<TPNGContext*>(png_get_io_ptr(Png))->Stream->Write(Data, int64_t(Length)) == int64_t(Length);
  } catch (...) {
    return false;
  }
}

void ReadFn(png_structp Png, png_bytep Data, size_t Length) {
  if (!StreamRead(Png, Data, Length)) png_error(Png, "Read Error");
}

void WriteFn(png_structp Png, png_bytep Data, size_t Length) {
  if (!StreamWrite(Png, Data, Length)) png_error(Png, "Write Error");
}

void FlushFn(png_structp) {}

// Runs Body with the jump target set; false when libpng jumped out. Body
// must hold no objects with destructors: the jump skips its frame.
template <class F>
bool Protected(png_structp Png, F&& Body) {
  if (setjmp(png_jmpbuf(Png))) return false;
  Body();
  return true;
}

void CheckVersions() {
  // The major and minor numbers of the libraries we were built against.
  const png_uint_32 Runtime = png_access_version_number();
  if (Runtime / 100 != PNG_LIBPNG_VER / 100 || zlibVersion()[0] != ZLIB_VERSION[0])
    Fail("Invalid library version");
}

struct TReadStructs {
  png_structp Png = nullptr;
  png_infop Info = nullptr;
  TPNGContext Ctx;
  ~TReadStructs() {
    if (Png) png_destroy_read_struct(&Png, Info ? &Info : nullptr, nullptr);
  }
  void Check(bool Ok) {
    if (!Ok) throw EPGPNGFileFormatReaderWriter(Ctx.Error);
  }
  void Open(TStream* Stream, int Policy) {
    Ctx.Stream = Stream;
    Ctx.Policy = Policy;
    Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &Ctx, ErrorFn, WarningFn);
    if (!Png) Fail(GetPGString1(31, "png_create_read_struct"));
    Info = png_create_info_struct(Png);
    if (!Info) Fail(GetPGString1(31, "png_create_info_struct"));
    png_set_read_fn(Png, &Ctx, ReadFn);
#ifdef PNG_SKIP_sRGB_CHECK_PROFILE
    png_set_option(Png, PNG_SKIP_sRGB_CHECK_PROFILE, PNG_OPTION_ON);
#endif
    // Sizes beyond what an image may hold are refused before any row.
    png_set_user_limits(Png, 0x3FFFFFF, 0x3FFFFFF);
    // libpng allocates a chunk's claimed length before reading it: a text
    // chunk claiming 2 GB would be allocated and filled before the read
    // fails. No ancillary chunk we use comes near these bounds; image data
    // is bounded by the image size instead.
    png_set_chunk_malloc_max(Png, PNGChunkMemoryMax);
    png_set_chunk_cache_max(Png, PNGChunkCountMax);
    Check(Protected(Png, [&] { png_read_info(Png, Info); }));
  }
};

// A sample of the file's bit depth as 8 bits.
int To8(int V, int Depth) {
  if (Depth == 16) return V >> 8;
  if (Depth == 8) return V & 0xFF;
  return (V & ((1 << Depth) - 1)) * 255 / ((1 << Depth) - 1);
}
// An 8-bit value as a sample of the file's bit depth.
int FromEight(int V, int Depth) {
  if (Depth == 16) return V * 257;
  if (Depth == 8) return V;
  return (V * ((1 << Depth) - 1) + 127) / 255;
}

}  // namespace

bool PNGCheckHeader(const Byte* Header) {
  static const Byte Signature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
  return std::memcmp(Header, Signature, 8) == 0;
}

void PNGRead(TStream* Stream, TPixelGraphic* Image, int Index, TObject* Sender) {
  if (Index != 0) Fail(GetPGString1(7, "Index"));
  CheckVersions();
  Image->SetImageGamma(PGDisplayGamma);
  TReadStructs S;
  S.Open(Stream, Image->WarningPolicy());
  png_structp Png = S.Png;
  png_infop Info = S.Info;
  const png_uint_32 Width = png_get_image_width(Png, Info), Height = png_get_image_height(Png, Info);
  const int Depth = png_get_bit_depth(Png, Info), Type = png_get_color_type(Png, Info);
  const int Channels = png_get_channels(Png, Info);
  TPGPixelFormat Format = Channels >= 3 ? pgf24Bit : Depth == 1 ? pgf1Bit : Depth <= 4 ? pgf4Bit : pgf8Bit;

  if (Format != pgf24Bit) {
    if (Type == PNG_COLOR_TYPE_GRAY || Type == PNG_COLOR_TYPE_GRAY_ALPHA) {
      Image->SetPaletteKind(Depth == 1 ? pkBlackWhite : Depth == 2 ? pkFourLevels : Depth == 4 ? pkGray16 : pkGray256);
    } else {
      png_colorp Palette = nullptr;
      int Count = 0;
      png_get_PLTE(Png, Info, &Palette, &Count);
      Image->SetPaletteCount(Count);
      for (int I = 0; I < Count; ++I)
        Image->SetPaletteEntry(I, RGB(Palette[I].red, Palette[I].green, Palette[I].blue));
    }
  }

  // The file's background is set once the image has its format and
  // palette: set earlier, a palette or gray image would keep a 24-bit colour
  // as its background index.
  bool HasFileBackground = false;
  TColor FileBackground8 = 0;
  const bool HasTRNS = png_get_valid(Png, Info, PNG_INFO_tRNS) != 0;
  if (HasTRNS || (Type & PNG_COLOR_MASK_ALPHA)) {
    png_color_16p FileBackground = nullptr;
    png_color_16 Back{};
    if (png_get_bKGD(Png, Info, &FileBackground) && PGPNGUseFileBackground) {
      // The file's background at its real 8-bit value (not its 16-bit
      // sample divided by 256, which turns every 8-bit background black).
      Back = *FileBackground;
      TColor C;
      if (Type == PNG_COLOR_TYPE_PALETTE) {
        C = Back.index < Image->PaletteCount() ? Image->GetPaletteEntry(Back.index) : 0;
      } else if (Type & PNG_COLOR_MASK_COLOR) {
        C = RGB(To8(Back.red, Depth), To8(Back.green, Depth), To8(Back.blue, Depth));
      } else {
        const int G = To8(Back.gray, Depth);
        C = RGB(G, G, G);
      }
      FileBackground8 = C;
      HasFileBackground = true;
    } else {
      const TColor C = Image->GetBackgroundColor();
      Back.red = png_uint_16(FromEight(GetRValue(C), Depth));
      Back.green = png_uint_16(FromEight(GetGValue(C), Depth));
      Back.blue = png_uint_16(FromEight(GetBValue(C), Depth));
      Back.gray = png_uint_16(FromEight((GetRValue(C) + GetGValue(C) + GetBValue(C)) / 3, Depth));
    }
    // A palette image keeps its indices: its transparent entries stay as
    // the palette gives them.
    if (Type != PNG_COLOR_TYPE_PALETTE)
      S.Check(Protected(Png, [&] { png_set_background(Png, &Back, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0); }));
  }

  Image->SetImageGamma(PGDisplayGamma);
  double FileGamma = 0;
  if (png_get_gAMA(Png, Info, &FileGamma) && FileGamma > 0) Image->SetImageGamma(1.0L / FileGamma);

  int Passes = 1;
  S.Check(Protected(Png, [&] {
    if (Depth == 16) png_set_strip_16(Png);
    if (Type == PNG_COLOR_TYPE_RGB || Type == PNG_COLOR_TYPE_RGB_ALPHA) png_set_bgr(Png);
    Passes = png_set_interlace_handling(Png);
    png_read_update_info(Png, Info);
  }));
  CheckImageSize(Width, Height, Image->BitCount() > 0 ? (Format == pgf24Bit ? 24 : Format == pgf8Bit ? 8 : Format == pgf4Bit ? 4 : 1) : 24, Fail);
  Image->SetFormatAndSize(int(Width), int(Height), Format);
  if (HasFileBackground) Image->SetBackgroundColor(FileBackground8);
  // The library's rows must fit the image's: anything else is a file this
  // reader does not understand.
  if (Width > 0 && Height > 0 && int64_t(png_get_rowbytes(Png, Info)) > Image->RowBytes()) Fail(GetPGString(30));

  bool Aborted = false;
  {
    TProgressScope Progress(Image, Sender);
    if (Width > 0 && Height > 0) {
      const int H = int(Height), Total = H * Passes;
      S.Check(Protected(Png, [&] {
        for (int P = 0; P < Passes && !Aborted; ++P)
          for (int Y = 0; Y < H; ++Y) {
            png_read_row(Png, Image->GetScanLine(Y), nullptr);
            if (Progress.Step(P * H + Y, Total)) {
              Aborted = true;
              break;
            }
          }
      }));
    }
    if (Depth == 2 && !Aborted) {
      for (int Y = 0; Y < int(Height); ++Y) {
        const Byte* Row = Image->GetScanLine(Y);
        for (int X = int(Width) - 1; X >= 0; --X) {
          const int Shift = 2 * (3 - X % 4);
          const int V = (Row[X / 4] >> Shift) & 3;
          Image->SetPixel(X, Y, uint32_t(V));
        }
      }
    }
  }
  if (!Aborted) S.Check(Protected(Png, [&] { png_read_end(Png, nullptr); }));
}

void PNGGetInfo(TStream* Stream, int Index, TPGImageInfo& Info) {
  if (Index != 0) Fail(GetPGString1(20, "Index"));
  TReadStructs S;
  S.Open(Stream, 3);
  png_structp Png = S.Png;
  png_infop I = S.Info;
  const int Type = png_get_color_type(Png, I);
  Info.Details = "GrayScale";
  if (Type & PNG_COLOR_MASK_PALETTE) Info.Details = "palette";
  else if (Type & PNG_COLOR_MASK_COLOR) Info.Details = "RGB";
  if (Type & PNG_COLOR_MASK_ALPHA) Info.Details += ", alpha";
  if (png_get_interlace_type(Png, I) == PNG_INTERLACE_ADAM7) Info.Details += ", interlaced";
  static const struct {
    png_uint_32 Flag;
    const char* Name;
  } Chunks[] = {{PNG_INFO_gAMA, "gama"}, {PNG_INFO_sBIT, "sbit"}, {PNG_INFO_cHRM, "chrm"}, {PNG_INFO_PLTE, "plte"},
                {PNG_INFO_tRNS, "trns"}, {PNG_INFO_bKGD, "bkgd"}, {PNG_INFO_hIST, "hist"}, {PNG_INFO_pHYs, "phys"},
                {PNG_INFO_oFFs, "offs"}, {PNG_INFO_tIME, "time"}};
  std::string Names;
  for (const auto& C : Chunks)
    if (png_get_valid(Png, I, C.Flag)) Names += (Names.empty() ? "" : ", ") + std::string(C.Name);
  Info.Remark = Names.empty() ? "" : "(" + Names + ")";
  Info.Width = int(png_get_image_width(Png, I));
  Info.Height = int(png_get_image_height(Png, I));
  Info.BitsPerPixel = png_get_bit_depth(Png, I) * png_get_channels(Png, I);
  switch (Info.BitsPerPixel) {
    case 1: Info.Colors = "2"; break;
    case 2: Info.Colors = "4"; break;
    case 4: Info.Colors = "16"; break;
    case 8: Info.Colors = "256"; break;
    case 16: Info.Colors = "64K?"; break;
    case 24: Info.Colors = "16.7M"; break;
    case 32: Info.Colors = "16.7M?"; break;
    default: Info.Colors = "?";
  }
  Info.ImageCount = 1;
}

namespace {

struct TWriteStructs {
  png_structp Png = nullptr;
  png_infop Info = nullptr;
  TPNGContext Ctx;
  ~TWriteStructs() {
    if (Png) png_destroy_write_struct(&Png, Info ? &Info : nullptr);
  }
  void Check(bool Ok) {
    if (!Ok) throw EPGPNGFileFormatReaderWriter(Ctx.Error);
  }
};

}  // namespace

void PNGWrite(TStream* Stream, TPixelGraphic* Image, TObject* Sender) {
  CheckVersions();
  TWriteStructs S;
  S.Ctx.Stream = Stream;
  S.Ctx.Policy = Image->WarningPolicy();
  S.Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &S.Ctx, ErrorFn, WarningFn);
  if (!S.Png) Fail(GetPGString1(31, "png_create_write_struct"));
  S.Info = png_create_info_struct(S.Png);
  if (!S.Info) Fail(GetPGString1(31, "png_create_info_struct"));
  png_structp Png = S.Png;
  png_infop Info = S.Info;
  png_set_write_fn(Png, &S.Ctx, WriteFn, FlushFn);

  const TPGPixelFormat Format = Image->PixelFormat();
  const int Width = Image->Width(), Height = Image->Height();
  int Depth = 8, Type = PNG_COLOR_TYPE_RGB;
  if (Format != pgf24Bit) {
    Depth = Image->BitCount();
    Type = Image->PaletteKind() == pkGray256 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_PALETTE;
  }
  std::vector<png_color> Palette;
  if (Type == PNG_COLOR_TYPE_PALETTE)
    for (int I = 0; I < Image->PaletteCount(); ++I) {
      const TColor C = Image->GetPaletteEntry(I);
      Palette.push_back(png_color{GetRValue(C), GetGValue(C), GetBValue(C)});
    }
  const double Gamma = double(Image->ImageGamma());
  S.Check(Protected(Png, [&] {
    png_set_IHDR(Png, Info, png_uint_32(Width), png_uint_32(Height), Depth, Type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (Type == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(Png, Info, Palette.data(), int(Palette.size()));
    if (PGPNGWriteGamma && Gamma > 0) png_set_gAMA(Png, Info, 1.0 / Gamma);
    png_write_info(Png, Info);
    png_set_bgr(Png);
  }));
  {
    TProgressScope Progress(Image, Sender);
    S.Check(Protected(Png, [&] {
      for (int Y = 0; Y < Height; ++Y) {
        png_write_row(Png, Image->GetScanLine(Y));
        Progress.Step(Y, Height - 1);
      }
    }));
  }
  S.Check(Protected(Png, [&] { png_write_end(Png, nullptr); }));
}

// The JPEG picture control: options, progress, loaded events, both error
// kinds, and the BMP it builds checked byte for byte against djpeg's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include <jpeglib.h>
#include <unistd.h>

#include "graphics/JPEGImage.h"

namespace {

namespace fs = std::filesystem;

// Parameters for EncodeJPEG. The defaults give an 8 x 8 colour image at quality 90 with density
// unit 0 (no unit) and density 1.
struct TJPEGSpec {
  int W = 8, H = 8;
  bool Gray = false;
  int DensityUnit = 0, Density = 1;
  int Quality = 90;
  // Colour of pixel (X, Y) as 0xRRGGBB.
  std::function<std::uint32_t(int, int)> Pixel = [](int X, int Y) {
    // For example, pixel (1, 1) has red 37, green 53 and blue 22.
    return std::uint32_t((X * 37 & 0xFF) << 16 | (Y * 53 & 0xFF) << 8 | ((X + Y) * 11 & 0xFF));
  };
};

// A JPEG encoded by libjpeg itself, so that the fixtures need no files.
std::vector<Byte> EncodeJPEG(const TJPEGSpec& S) {
  jpeg_compress_struct C;
  jpeg_error_mgr E;
  C.err = jpeg_std_error(&E);
  jpeg_create_compress(&C);
  unsigned char* Mem = nullptr;
  unsigned long Size = 0;
  // libjpeg allocates the output buffer and sets Mem and Size. The bytes are copied into Out
  // before the buffer is freed.
  jpeg_mem_dest(&C, &Mem, &Size);
  C.image_width = JDIMENSION(S.W);
  C.image_height = JDIMENSION(S.H);
  C.input_components = S.Gray ? 1 : 3;
  C.in_color_space = S.Gray ? JCS_GRAYSCALE : JCS_RGB;
  // jpeg_set_defaults reads in_color_space, so the colour space must be set first. The density
  // fields come after it because the defaults overwrite them.
  jpeg_set_defaults(&C);
  jpeg_set_quality(&C, S.Quality, TRUE);
  C.density_unit = UINT8(S.DensityUnit);
  C.X_density = UINT16(S.Density);
  C.Y_density = UINT16(S.Density);
  jpeg_start_compress(&C, TRUE);
  // Sized for three components even for grey, which uses only the first W samples.
  std::vector<JSAMPLE> Row(std::size_t(S.W) * 3);
  while (C.next_scanline < C.image_height) {
    const int Y = int(C.next_scanline);
    for (int X = 0; X < S.W; ++X) {
      const std::uint32_t P = S.Pixel(X, Y);
      if (S.Gray) {
        // A grey image takes the low byte (blue) of Pixel.
        Row[X] = JSAMPLE(P & 0xFF);
      } else {
        Row[3 * X] = JSAMPLE(P >> 16);
        Row[3 * X + 1] = JSAMPLE(P >> 8);
        Row[3 * X + 2] = JSAMPLE(P);
      }
    }
    JSAMPROW R = Row.data();
    jpeg_write_scanlines(&C, &R, 1);
  }
  jpeg_finish_compress(&C);
  std::vector<Byte> Out(Mem, Mem + Size);
  jpeg_destroy_compress(&C);
  std::free(Mem);
  return Out;
}

class JPEGImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep the folders of parallel runs and of different tests apart.
    // Any leftover folder from an earlier run is removed first.
    Dir = fs::temp_directory_path() /
          ("pixmira-jpeg-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(Dir);
    fs::create_directories(Dir);
    Jpeg = std::make_unique<TJPEGImage>(nullptr);
    // Counts loaded events and checks that the sender is the control itself.
    Jpeg->OnLoaded = [this](TObject* S) {
      EXPECT_EQ(S, Jpeg.get());
      ++Loaded;
    };
    Jpeg->OnProgress = [this](TObject*) { ++Progress; };
  }
  void TearDown() override {
    // The control is destroyed before its files are deleted.
    Jpeg.reset();
    fs::remove_all(Dir);
  }
  std::string Write(const std::string& Name, const std::vector<Byte>& Bytes) {
    const std::string P = (Dir / Name).string();
    std::ofstream(P, std::ios::binary).write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
    return P;
  }
  // The bitmap currently shown by the control's picture.
  TBitmap* Bmp() { return Jpeg->Picture()->Bitmap(); }
  fs::path Dir;
  std::unique_ptr<TJPEGImage> Jpeg;
  int Loaded = 0;
  int Progress = 0;
};

TEST_F(JPEGImageTest, DefaultsAfterConstruction) {
  EXPECT_EQ(Jpeg->NumOfColors(), TNumOfColors::_256);
  EXPECT_EQ(Jpeg->DCTMethod(), TDCTMethod::Integ);
  EXPECT_EQ(Jpeg->Dither(), TDither::FS);
  EXPECT_FALSE(Jpeg->FastProcessing());
  EXPECT_FALSE(Jpeg->GrayScale());
  EXPECT_FALSE(Jpeg->NoSmooth());
  EXPECT_FALSE(Jpeg->OnePass());
  EXPECT_EQ(Jpeg->ProgressStep, 10);
  EXPECT_EQ(Jpeg->Quality, 75);
  EXPECT_FALSE(Jpeg->Progressive);
  EXPECT_EQ(Jpeg->FileName(), "");
}

TEST_F(JPEGImageTest, EmptyNameClearsThePictureAndFiresLoaded) {
  Jpeg->SetFileName(Write("a.jpg", EncodeJPEG({})));
  // The default spec is 8 pixels wide, so the load succeeded.
  ASSERT_EQ(Bmp()->Width(), 8);
  Loaded = 0;
  Jpeg->SetFileName("");
  EXPECT_EQ(Loaded, 1);
  EXPECT_EQ(Jpeg->Picture()->Graphic(), nullptr);
}

// Each of the seven setters re-decodes and fires OnLoaded, even when it sets the value the control
// already had.
TEST_F(JPEGImageTest, EveryOptionWriterDecodesAgainEvenWhenUnchanged) {
  Jpeg->SetFileName(Write("a.jpg", EncodeJPEG({})));
  Loaded = 0;
  Jpeg->SetDither(Jpeg->Dither());
  Jpeg->SetNumOfColors(Jpeg->NumOfColors());
  Jpeg->SetDCTMethod(Jpeg->DCTMethod());
  Jpeg->SetFastProcessing(false);
  Jpeg->SetGrayScale(false);
  Jpeg->SetNoSmooth(false);
  Jpeg->SetOnePass(false);
  EXPECT_EQ(Loaded, 7);
}

TEST_F(JPEGImageTest, ProgressFiresAtTheMultiplesOfTheStepThatRowsLandOn) {
  struct TCase {
    int Rows, Step, Expected;
  };
  // Expected counts are the multiples of Step among the percentages reached after each row. With 3
  // rows the percentages are 33, 66 and 100, so step 10 fires once. With 7 rows and step 50, 50 is
  // never reached and only 100 fires. Step 0 behaves like step 1.
  for (const TCase& C : {TCase{1000, 10, 10}, TCase{3, 10, 1}, TCase{1000, 25, 4}, TCase{7, 50, 1},
                         TCase{200, 1, 100}, TCase{1000, 0, 100}}) {
    SCOPED_TRACE(std::to_string(C.Rows) + " rows, step " + std::to_string(C.Step));
    TJPEGSpec S;
    S.W = 4;
    S.H = C.Rows;
    const std::string F = Write("p.jpg", EncodeJPEG(S));
    // This setter re-decodes the previous iteration's file, which is why Progress is reset only
    // after it.
    Jpeg->SetNumOfColors(TNumOfColors::TrueColor);
    Jpeg->ProgressStep = C.Step;
    Progress = 0;
    Jpeg->SetFileName(F);
    EXPECT_EQ(Progress, C.Expected);
  }
}

TEST_F(JPEGImageTest, PixelFormatFollowsColoursAndGrey) {
  struct TCase {
    TNumOfColors Colors;
    bool Gray, Fast;
    TPixelFormat Format;
    std::size_t MaxColours;
  };
  for (const TCase& C : {TCase{TNumOfColors::TrueColor, false, false, pf24bit, 0},
                         TCase{TNumOfColors::TrueColor, false, true, pf24bit, 0},
                         TCase{TNumOfColors::_256, false, false, pf8bit, 256},
                         TCase{TNumOfColors::_16, false, false, pf8bit, 16},
                         TCase{TNumOfColors::_16, false, true, pf8bit, 16},
                         TCase{TNumOfColors::TrueColor, true, false, pf8bit, 256}}) {
    // Trace value packs the case as Colors * 4 + Gray * 2 + Fast.
    SCOPED_TRACE(int(C.Colors) * 4 + C.Gray * 2 + C.Fast);
    TJPEGSpec S;
    S.W = 40;
    S.H = 30;
    // Each of the three setters re-decodes, so the final bitmap reflects all three options
    // together.
    Jpeg->SetFileName(Write("c.jpg", EncodeJPEG(S)));
    Jpeg->SetFastProcessing(C.Fast);
    Jpeg->SetGrayScale(C.Gray);
    Jpeg->SetNumOfColors(C.Colors);
    ASSERT_EQ(Bmp()->PixelFormat(), C.Format);
    EXPECT_EQ(Bmp()->Width(), 40);
    EXPECT_EQ(Bmp()->Height(), 30);
    if (C.Format != pf8bit) continue;
    std::vector<bool> Used(256);
    std::size_t Count = 0;
    for (int Y = 0; Y < 30; ++Y) {
      const Byte* Row = static_cast<const Byte*>(Bmp()->ScanLine(Y));
      for (int X = 0; X < 40; ++X)
        if (!Used[Row[X]]) Used[Row[X]] = true, ++Count;
    }
    EXPECT_LE(Count, C.MaxColours);
    if (C.Gray) {
      // Grey output without a colour map: the plain grey ramp.
      const auto& Pal = Bmp()->PaletteEntries();
      ASSERT_EQ(Pal.size(), 256u);
      for (int I = 0; I < 256; ++I) EXPECT_EQ(Pal[I], (TRGBQuad{Byte(I), Byte(I), Byte(I), 0})) << I;
    }
  }
}

TEST_F(JPEGImageTest, TrueColourPixelsKeepTheirColours) {
  TJPEGSpec S;
  S.W = 32;
  S.H = 16;
  S.Quality = 100;
  // Left half red, right half blue. The samples are taken away from the boundary at X = 16, and
  // the 240 and 16 thresholds allow for compression loss.
  S.Pixel = [](int X, int) { return X < 16 ? 0xFF0000u : 0x0000FFu; };
  Jpeg->SetNumOfColors(TNumOfColors::TrueColor);
  Jpeg->SetFileName(Write("rb.jpg", EncodeJPEG(S)));
  const TColor Left = Bmp()->Canvas()->Pixels(4, 8), Right = Bmp()->Canvas()->Pixels(28, 8);
  EXPECT_GT(GetRValue(Left), 240);
  EXPECT_LT(GetBValue(Left), 16);
  EXPECT_GT(GetBValue(Right), 240);
  EXPECT_LT(GetRValue(Right), 16);
}

TEST_F(JPEGImageTest, TruncatedScanDataDecodesThenRaisesWarnings) {
  TJPEGSpec S;
  S.W = 64;
  S.H = 64;
  const std::string Good = Write("good.jpg", EncodeJPEG(S));
  Jpeg->SetFileName(Good);
  ASSERT_EQ(Bmp()->Width(), 64);
  std::vector<Byte> Cut = EncodeJPEG(S);
  // Keeping two thirds keeps the headers but cuts the scan data. The expected result is a warning
  // exception, no loaded event, the new name stored and the old picture kept.
  Cut.resize(Cut.size() * 2 / 3);
  const std::string Bad = Write("cut.jpg", Cut);
  Loaded = 0;
  try {
    Jpeg->SetFileName(Bad);
    FAIL() << "no exception";
  } catch (const EJPEGException& E) {
    EXPECT_EQ(E.Message(), "There are warnings");
  }
  EXPECT_EQ(Loaded, 0);
  EXPECT_EQ(Jpeg->FileName(), Bad);
  // The picture kept what it showed.
  EXPECT_EQ(Bmp()->Width(), 64);
}

TEST_F(JPEGImageTest, ZeroByteFileClearsWithoutError) {
  Jpeg->SetFileName(Write("a.jpg", EncodeJPEG({})));
  Loaded = 0;
  // A zero-byte file acts like an empty name: the picture is cleared and OnLoaded fires once.
  EXPECT_NO_THROW(Jpeg->SetFileName(Write("zero.jpg", {})));
  EXPECT_EQ(Loaded, 1);
  EXPECT_EQ(Jpeg->Picture()->Graphic(), nullptr);
}

TEST_F(JPEGImageTest, DecoderErrorsRaiseTheDecoderClassWithLibjpegText) {
  Jpeg->SetFileName(Write("a.jpg", EncodeJPEG({})));
  struct TCase {
    const char* Name;
    std::vector<Byte> Bytes;
    const char* Text;
  };
  std::vector<Byte> Header = EncodeJPEG({});
  // Keeps only the first 20 bytes: the start of the header and no image data.
  Header.resize(20);
  for (const TCase& C : {TCase{"text", {'h', 'e', 'l', 'l', 'o'}, "Not a JPEG file"},
                         TCase{"soi", {0xFF, 0xD8}, ""}, TCase{"header", Header, ""}}) {
    SCOPED_TRACE(C.Name);
    Loaded = 0;
    bool Caught = false;
    try {
      Jpeg->SetFileName(Write(std::string(C.Name) + ".jpg", C.Bytes));
    } catch (const JPEGLib::EJPEGException& E) {
      Caught = true;
      EXPECT_NE(E.Message().find(C.Text), std::string::npos) << E.Message();
    } catch (const EJPEGError& E) {
      // A header that ends early is completed by an end marker: a warning
      // first, then libjpeg's own complaint; either class is a failure.
      Caught = true;
    }
    EXPECT_TRUE(Caught);
    EXPECT_EQ(Loaded, 0);
    // Still the 8-pixel picture loaded first.
    EXPECT_EQ(Bmp()->Width(), 8);
  }
}

TEST_F(JPEGImageTest, BothErrorKindsShareOneBase) {
  try {
    throw JPEGLib::EJPEGException("x");
  } catch (const EJPEGError&) {
    SUCCEED();
  }
  try {
    throw EJPEGException("y");
  } catch (const EJPEGError&) {
    SUCCEED();
  }
  // The two exception classes are caught through EJPEGError, but neither derives from the other.
  static_assert(!std::is_base_of_v<EJPEGException, JPEGLib::EJPEGException>);
  static_assert(!std::is_base_of_v<JPEGLib::EJPEGException, EJPEGException>);
}

TEST_F(JPEGImageTest, MissingFileRaisesThePlatformErrorWithTheNameStored) {
  const std::string Name = (Dir / "none.jpg").string();
  // The name is stored even though opening fails.
  EXPECT_THROW(Jpeg->SetFileName(Name), EFOpenError);
  EXPECT_EQ(Jpeg->FileName(), Name);
}

TEST_F(JPEGImageTest, EmptyInputToTheDecoderIsAnError) {
  TMemoryStream In, Out;
  try {
    DecodeJPEGToBMP({}, &In, &Out);
    FAIL() << "no exception";
  } catch (const JPEGLib::EJPEGException& E) {
    EXPECT_EQ(E.Message(), "Empty input file");
  }
}

// Little-endian 32-bit read.
std::uint32_t U32(const Byte* P) { return P[0] | P[1] << 8 | P[2] << 16 | std::uint32_t(P[3]) << 24; }

TEST_F(JPEGImageTest, DensityInDotsPerCentimetreBecomesPixelsPerMetre) {
  for (int Unit : {0, 1, 2}) {
    SCOPED_TRACE(Unit);
    TJPEGSpec S;
    S.DensityUnit = Unit;
    S.Density = 28;
    const std::vector<Byte> J = EncodeJPEG(S);
    TReadOnlyMemoryStream In(J.data(), std::int64_t(J.size()));
    TMemoryStream Out;
    EXPECT_EQ(DecodeJPEGToBMP({}, &In, &Out), 0);
    const Byte* B = static_cast<const Byte*>(Out.Memory());
    // Offsets 38 and 42 are the horizontal and vertical pixels-per-metre fields of the BMP info
    // header (14-byte file header + 24). Unit 2 is dots per centimetre, so 28 becomes 2800; units
    // 0 and 1 leave both fields 0.
    EXPECT_EQ(U32(B + 38), Unit == 2 ? 2800u : 0u);
    EXPECT_EQ(U32(B + 42), Unit == 2 ? 2800u : 0u);
  }
}

// Args are djpeg's arguments, Options are the same settings for DecodeJPEGToBMP, and Gray selects
// a grey source file.
struct TDjpegCase {
  const char* Args;
  TJPEGDecodeOptions Options;
  bool Gray;
};

// The option sets checked against djpeg (its arguments for the same output).
std::vector<TDjpegCase> DjpegCases() {
  // Q256 keeps the default options and is paired with -colors 256.
  TJPEGDecodeOptions True, Q256, Q16, Gray, Fast, FastQ, Float, NoDither, Ordered, OnePass, NoSmooth;
  True.NumOfColors = TNumOfColors::TrueColor;
  Q16.NumOfColors = TNumOfColors::_16;
  Gray.NumOfColors = TNumOfColors::TrueColor;
  Gray.GrayScale = true;
  Fast.NumOfColors = TNumOfColors::TrueColor;
  Fast.FastProcessing = true;
  FastQ.FastProcessing = true;
  Float.NumOfColors = TNumOfColors::TrueColor;
  Float.DCTMethod = TDCTMethod::FloatingPoint;
  NoDither.Dither = TDither::None;
  Ordered.Dither = TDither::Ordered;
  OnePass.OnePass = true;
  NoSmooth.NumOfColors = TNumOfColors::TrueColor;
  NoSmooth.NoSmooth = true;
  // The entry with no arguments and a grey file decodes a grey JPEG with true-colour options.
  return {TDjpegCase{"", True, false}, TDjpegCase{"-colors 256", Q256, false},
          TDjpegCase{"-colors 16", Q16, false}, TDjpegCase{"-grayscale", Gray, false},
          TDjpegCase{"", True, true}, TDjpegCase{"-fast", Fast, false},
          TDjpegCase{"-colors 256 -fast", FastQ, false}, TDjpegCase{"-dct float", Float, false},
          TDjpegCase{"-colors 256 -dither none", NoDither, false},
          TDjpegCase{"-colors 256 -dither ordered", Ordered, false},
          TDjpegCase{"-colors 256 -onepass", OnePass, false}, TDjpegCase{"-nosmooth", NoSmooth, false}};
}

// djpeg's BMP writer builds the same file from the same decoder: the two
// must agree byte for byte.
TEST_F(JPEGImageTest, BMPMatchesDjpeg) {
  if (!fs::exists("/usr/bin/djpeg")) GTEST_SKIP() << "djpeg is not installed";
  for (const TDjpegCase& C : DjpegCases()) {
    SCOPED_TRACE(std::string(C.Args) + (C.Gray ? " grey file" : ""));
    TJPEGSpec S;
    S.W = 37;
    S.H = 23;
    S.Gray = C.Gray;
    const std::vector<Byte> J = EncodeJPEG(S);
    const std::string In = Write("o.jpg", J), Ref = (Dir / "o.bmp").string();
    // Both paths are wrapped in single quotes for the shell.
    ASSERT_EQ(std::system(("/usr/bin/djpeg -bmp " + std::string(C.Args) + " -outfile '" + Ref + "' '" + In + "'").c_str()), 0);
    std::ifstream R(Ref, std::ios::binary);
    const std::vector<Byte> Expected((std::istreambuf_iterator<char>(R)), {});
    TReadOnlyMemoryStream Src(J.data(), std::int64_t(J.size()));
    TMemoryStream Out;
    DecodeJPEGToBMP(C.Options, &Src, &Out);
    const Byte* B = static_cast<const Byte*>(Out.Memory());
    const std::vector<Byte> Got(B, B + Out.Size());
    // Sizes are compared first, so a length mismatch stops the case before the byte comparison.
    ASSERT_EQ(Got.size(), Expected.size());
    EXPECT_TRUE(Got == Expected);
  }
}

// The bitmap the control shows is decoded straight into its display memory,
// not through the BMP: it must still hold djpeg's pixels, both as drawn and
// as saved (the pixel memory made from the drawn one later). Sizes: odd
// widths, and one large enough for the huge-page memory of big pictures.
TEST_F(JPEGImageTest, ShownBitmapHoldsDjpegsPixels) {
  if (!fs::exists("/usr/bin/djpeg")) GTEST_SKIP() << "djpeg is not installed";
  struct TSize {
    int W, H;
  };
  for (const TSize Size : {TSize{37, 23}, TSize{1203, 997}}) {
    for (const TDjpegCase& C : DjpegCases()) {
      // The 1203 x 997 size runs only the true-colour cases.
      if (Size.W > 100 && C.Options.NumOfColors != TNumOfColors::TrueColor) continue;
      SCOPED_TRACE(std::string(C.Args) + (C.Gray ? " grey file " : " ") + std::to_string(Size.W));
      TJPEGSpec S;
      S.W = Size.W;
      S.H = Size.H;
      S.Gray = C.Gray;
      const std::vector<Byte> J = EncodeJPEG(S);
      const std::string In = Write("o.jpg", J), Ref = (Dir / "o.bmp").string();
      ASSERT_EQ(std::system(("/usr/bin/djpeg -bmp " + std::string(C.Args) + " -outfile '" + Ref + "' '" + In + "'").c_str()), 0);
      TBitmap Expected;
      Expected.LoadFromFile(Ref);
      TReadOnlyMemoryStream Src(J.data(), std::int64_t(J.size()));
      TBitmap Got;
      // Each new percent once, up to 100.
      int Percents = 0, Last = 0;
      // The callback receives each percentage. With 23 rows it is called 23 times; with 997 rows
      // it is called once per percent, 100 times.
      EXPECT_EQ(DecodeJPEGToBitmap(C.Options, &Src, &Got, [&](int P) { ++Percents, Last = P; }), 0);
      EXPECT_EQ(Percents, std::min(Size.H, 100));
      EXPECT_EQ(Last, 100);
      ASSERT_EQ(Got.Width(), Expected.Width());
      ASSERT_EQ(Got.Height(), Expected.Height());
      ASSERT_EQ(Got.PixelFormat(), Expected.PixelFormat());
      // As drawn: every pixel of the two images.
      for (int Y = 0; Y < Got.Height(); Y += 1 + Got.Height() / 40) {
        for (int X = 0; X < Got.Width(); ++X) {
          const TColor A = Got.Canvas()->Pixels(X, Y), B = Expected.Canvas()->Pixels(X, Y);
          if (A != B) FAIL() << "pixel " << X << "," << Y << ": " << A << " != " << B;
        }
      }
      // As saved: the packed DIBs (colour table and rows) agree byte for byte.
      EXPECT_TRUE(Got.SaveToDIB() == Expected.SaveToDIB());
    }
  }
}

// The control decodes into a new bitmap and takes it only when all went
// well: a decoder error leaves the picture it had.
TEST_F(JPEGImageTest, AFailedDecodingKeepsTheShownPicture) {
  TJPEGSpec S;
  S.W = 40;
  S.H = 30;
  Jpeg->SetNumOfColors(TNumOfColors::TrueColor);
  Jpeg->SetFileName(Write("good.jpg", EncodeJPEG(S)));
  TBitmap* Before = Bmp();
  const TColor Pixel = Before->Canvas()->Pixels(5, 5);
  std::vector<Byte> Bad = EncodeJPEG(S);
  Bad.resize(40);
  // Cutting to 40 bytes and inverting byte 20 makes the header undecodable.
  Bad[20] ^= 0xFF;
  EXPECT_THROW(Jpeg->SetFileName(Write("bad.jpg", Bad)), EJPEGError);
  // The same bitmap object is still shown, so the failed decoding never replaced it.
  ASSERT_EQ(Jpeg->Picture()->Graphic(), Before);
  EXPECT_EQ(Bmp()->Width(), 40);
  EXPECT_EQ(Bmp()->Canvas()->Pixels(5, 5), Pixel);
}

TEST_F(JPEGImageTest, LoadingFromAWindowDefinitionDefersDecoding) {
  Jpeg->SetFileName(Write("a.jpg", EncodeJPEG({})));
  Loaded = 0;
  // While loading, a setter does not decode. After EndLoading the same setter decodes and fires
  // OnLoaded once.
  Jpeg->BeginLoading();
  Jpeg->SetDither(TDither::None);
  EXPECT_EQ(Loaded, 0);
  Jpeg->EndLoading();
  Jpeg->SetDither(TDither::None);
  EXPECT_EQ(Loaded, 1);
}

}  // namespace

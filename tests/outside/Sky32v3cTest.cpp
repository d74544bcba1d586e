// The outside-library stand-in: fileinfo over the viewer's 11 types against
// identify, reads and writes against the Debian tools.
#include <gtest/gtest.h>

#include <memory>

#include "imaging/FmtTestUtil.h"
#include "outside/Sky32v3c.h"

namespace {

// Used only to build the icon through PIL, which the command-line tools here do not write.
const char* const Py = "/usr/bin/python3";

// InitDll runs once for the whole suite, returning 1 on success. Every later call relies on the
// image library it starts.
class Sky : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(InitDll(nullptr), 1); }
};

// The bitmap's pixels as R, G, B (through the image library, started by InitDll).
TRGB FromBitmap(TBitmap* Bitmap) {
  TPixelGraphic Image;
  // Loading through TPixelGraphic lets the bitmap's pixels be compared with the same helpers as
  // images.
  Image.LoadFromBitmap(Bitmap);
  return FromGraphic(Image);
}

std::unique_ptr<TBitmap> ToBitmap(TPixelGraphic& Image) {
  auto B = std::make_unique<TBitmap>();
  Image.SaveToBitmap(B.get());
  return B;
}

struct TInfoCase {
  const char* File;
  const char* Make;  // from $SRC (P6, 21 x 14) to $OUT; empty: made by hand below
  int Colors;        // 0: true colour
};

// The expected colour counts follow the file's depth rather than the colours used. A BMP quantised
// to 100 colours reports 256, a 16-level gray PNG reports 16, and true-colour files report 0.
const TInfoCase InfoCases[] = {
    {"a.bmp", "ppmtobmp $SRC > $OUT", 0},
    {"a8.bmp", "pnmquant 100 $SRC | ppmtobmp > $OUT", 256},
    {"a.gif", "pnmquant 16 $SRC | ppmtogif > $OUT", 16},
    {"a.jpg", "cjpeg $SRC > $OUT", 0},
    {"a.jpeg", "ppmtopgm $SRC | cjpeg > $OUT", 256},
    {"a.jpe", "cjpeg -progressive $SRC > $OUT", 0},
    {"a.pcx", "pnmquant 2 $SRC | ppmtopcx -planes 1 > $OUT", 2},
    {"a.png", "pnmtopng -force $SRC > $OUT", 0},
    {"a4.png", "ppmtopgm $SRC | pamdepth 15 | pnmtopng > $OUT", 16},
    {"a.tif", "pamtotiff -truecolor $SRC > $OUT", 0},
    {"a.ico", "PIL", 0},
};

TEST_F(Sky, FileinfoAgreesWithIdentify) {
  const std::string Dir = FmtDir();
  WriteFileBytes(Dir + "/sky_src.ppm", MakePPM(Pattern(21, 14, 3)));
  for (const auto& C : InfoCases) {
    SCOPED_TRACE(C.File);
    const std::string Out = Dir + "/sky_" + C.File;
    std::string Make = C.Make;
    // The PIL command writes an icon holding 8 x 8 and 14 x 14 images from the same source, so the
    // largest one is what fileinfo must report.
    if (Make == "PIL") {
      Make = std::string(Py) + " -c \"from PIL import Image; Image.open('" + Dir +
             "/sky_src.ppm').convert('RGBA').save('" + Out + "', sizes=[(8, 8), (14, 14)])\"";
    } else {
      // Each command holds $SRC and $OUT once, so replacing the first occurrence is enough.
      Make.replace(Make.find("$SRC"), 4, Dir + "/sky_src.ppm");
      Make.replace(Make.find("$OUT"), 4, Out);
    }
    ASSERT_EQ(Sh(Make + " 2>/dev/null"), 0);
    char Format[64], Details[64];
    int16_t W = -1, H = -1, Bits = -1, Images = -1, Colors = -1;
    // The eight-byte buffers must be large enough for the format name and details that fileinfo
    // copies out.
    EXPECT_EQ(fileinfo(Out.c_str(), Format, &W, &H, &Bits, &Images, &Colors, Details, 0), 1);
    // identify describes the largest image of an icon last.
    const std::string Id = ShOut("identify -format '%w %h\\n' '" + Out + "' | sort -n | tail -n 1");
    EXPECT_EQ(std::to_string(W) + " " + std::to_string(H) + "\n", Id);
    EXPECT_EQ(Colors, C.Colors);
  }
}

TEST_F(Sky, FileinfoOfMetafilesAndBadFiles) {
  const std::string Dir = FmtDir();
  // An enhanced metafile header with bounds (10, 20) - (109, 69).
  std::string EMF(88, '\0');
  // Writes V little-endian at byte At, as the metafile headers store their fields.
  auto Put32 = [](std::string& S, int At, uint32_t V) {
    for (int I = 0; I < 4; ++I) S[size_t(At + I)] = char((V >> (8 * I)) & 0xFF);
  };
  Put32(EMF, 0, 1);
  Put32(EMF, 4, 88);
  Put32(EMF, 8, 10);
  Put32(EMF, 12, 20);
  Put32(EMF, 16, 109);
  Put32(EMF, 20, 69);
  EMF.replace(40, 4, " EMF");
  WriteFileBytes(Dir + "/sky.emf", EMF);
  // A placeable metafile of 2 x 1 inches at 1440 units per inch.
  std::string WMF(40, '\0');
  // Only the key and the right, bottom and units-per-inch fields are set, leaving left and top at
  // 0. At 96 pixels per inch, 2880 / 1440 = 2 inches gives 192 pixels and 1 inch gives 96.
  Put32(WMF, 0, 0x9AC6CDD7u);
  WMF[10] = char(2880 & 0xFF);
  WMF[11] = char(2880 >> 8);
  WMF[12] = char(1440 & 0xFF);
  WMF[13] = char(1440 >> 8);
  WMF[14] = char(1440 & 0xFF);
  WMF[15] = char(1440 >> 8);
  WriteFileBytes(Dir + "/sky.wmf", WMF);
  int16_t W, H, Bits, Images, Colors;
  char Format[64], Details[64];
  EXPECT_EQ(fileinfo((Dir + "/sky.emf").c_str(), Format, &W, &H, &Bits, &Images, &Colors, Details, 0), 1);
  // The EMF bounds are inclusive: 109 - 10 + 1 = 100 wide and 69 - 20 + 1 = 50 high.
  EXPECT_EQ(W, 100);
  EXPECT_EQ(H, 50);
  EXPECT_EQ(Colors, 0);
  EXPECT_EQ(fileinfo((Dir + "/sky.wmf").c_str(), Format, &W, &H, &Bits, &Images, &Colors, Details, 0), 1);
  EXPECT_EQ(W, 192);
  EXPECT_EQ(H, 96);
  EXPECT_STREQ(Format, "WMF");
  WriteFileBytes(Dir + "/sky_bad.png", "not a png at all");
  // An unreadable file returns 0 and resets the width to 0 instead of keeping the metafile's 192.
  EXPECT_EQ(fileinfo((Dir + "/sky_bad.png").c_str(), Format, &W, &H, &Bits, &Images, &Colors, Details, 0), 0);
  EXPECT_EQ(W, 0);
  EXPECT_EQ(fileinfo((Dir + "/missing.gif").c_str(), Format, &W, &H, &Bits, &Images, &Colors, Details, 0), 0);
}

// A top-down BMP stores its height negative; the viewer's status line shows
// the real height, and a file of an unknown type leaves nothing stale.
TEST_F(Sky, FileinfoOfATopDownBMPAndAnUnknownType) {
  const std::string Dir = FmtDir();
  // 54 header bytes plus 3 rows of one 24-bit pixel, each row padded from 3 to 4 bytes.
  std::string BMP(54 + 4 * 3, '\0');
  auto Put32 = [](std::string& S, int At, uint32_t V) {
    for (int I = 0; I < 4; ++I) S[size_t(At + I)] = char((V >> (8 * I)) & 0xFF);
  };
  BMP[0] = 'B';
  BMP[1] = 'M';
  Put32(BMP, 2, uint32_t(BMP.size()));
  Put32(BMP, 10, 54);
  Put32(BMP, 14, 40);
  Put32(BMP, 18, 1);
  // Height -3 marks rows stored top-down; fileinfo must report 3.
  Put32(BMP, 22, uint32_t(-3));
  BMP[26] = 1;
  BMP[28] = 24;
  WriteFileBytes(Dir + "/topdown.bmp", BMP);
  int16_t W = -1, H = -1, Bits = -1, Images = -1, Colors = -1;
  char Format[64], Details[64];
  EXPECT_EQ(fileinfo((Dir + "/topdown.bmp").c_str(), Format, &W, &H, &Bits, &Images, &Colors, Details, 0), 1);
  EXPECT_EQ(W, 1);
  EXPECT_EQ(H, 3);
  EXPECT_EQ(Colors, 0);
  WriteFileBytes(Dir + "/notes.txt", "text");
  // The outputs were just filled from the BMP. An unknown type must return 0 and reset width,
  // height, colours and the format name rather than leave the BMP's values.
  EXPECT_EQ(fileinfo((Dir + "/notes.txt").c_str(), Format, &W, &H, &Bits, &Images, &Colors, Details, 0), 0);
  EXPECT_EQ(W, 0);
  EXPECT_EQ(H, 0);
  EXPECT_EQ(Colors, 0);
  EXPECT_STREQ(Format, "");
}

// A BMP file with a bitmap header of HeaderSize bytes (12 core, 40 info,
// 108 V4, 124 V5) and Bits per pixel; 32-bit pictures in a V4 or V5 header
// carry their colour masks there, as editors write them.
std::string MakeBMP(int HeaderSize, int Bits, int W, int H, bool TopDown) {
  std::string B;
  auto Put = [&B](uint32_t V, int Bytes) {
    for (int I = 0; I < Bytes; ++I) B += char((V >> (8 * I)) & 0xFF);
  };
  // Rows are padded to four bytes: 21 pixels at 24 bits take 63 bytes, stored as 64.
  const int Stride = (W * Bits / 8 + 3) / 4 * 4;
  // Masks are written only for 32-bit pictures in V4 or V5 headers. Every other header uses
  // compression 0 and zero masks.
  const bool Masks = Bits == 32 && HeaderSize >= 108;
  B += "BM";
  Put(uint32_t(14 + HeaderSize + Stride * H), 4);
  Put(0, 4);
  Put(uint32_t(14 + HeaderSize), 4);
  Put(uint32_t(HeaderSize), 4);
  // The 12-byte core header holds 16-bit width, height, planes and depth, and TopDown is not used
  // there.
  if (HeaderSize == 12) {
    Put(uint32_t(W), 2);
    Put(uint32_t(H), 2);
    Put(1, 2);
    Put(uint32_t(Bits), 2);
  } else {
    Put(uint32_t(W), 4);
    Put(uint32_t(TopDown ? -H : H), 4);
    Put(1, 2);
    Put(uint32_t(Bits), 2);
    Put(Masks ? 3 : 0, 4);  // BI_BITFIELDS
    Put(uint32_t(Stride * H), 4);
    Put(2835, 4);
    Put(2835, 4);
    Put(0, 4);
    Put(0, 4);
    // The V4 and V5 headers add four 32-bit masks and a colour-space tag after the 40 info bytes,
    // ending at 60. The rest of the header, 48 bytes for V4 and 64 for V5, is filled with zeros.
    if (HeaderSize > 40) {
      for (uint32_t M : {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u}) Put(Masks ? M : 0, 4);
      Put(0x73524742, 4);  // 'sRGB'
      B.append(size_t(HeaderSize - 60), '\0');
    }
  }
  // The pixel bytes are a plain pattern that fills every stride byte, padding included.
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < Stride; ++X) B += char((X * 7 + Y * 13) & 0xFF);
  return B;
}

// Every bitmap header the display shows gives its real size and depth, as
// identify reads them and as the platform's bitmap loads them.
TEST_F(Sky, FileinfoReadsEveryBMPHeaderTheDisplayShows) {
  const std::string Dir = FmtDir();
  struct TCase {
    int HeaderSize, Bits, W, H;
    bool TopDown;
  };
  // The 640 x 480 case checks that real-sized pictures, not only small ones, report their full
  // dimensions.
  const TCase Cases[] = {{12, 24, 21, 14, false},  {40, 24, 22, 15, false},  {40, 32, 23, 16, false},
                         {108, 24, 24, 17, false}, {108, 32, 25, 18, false}, {124, 24, 26, 19, false},
                         {124, 32, 27, 20, false}, {124, 32, 28, 21, true},  {124, 24, 640, 480, false}};
  for (const TCase& C : Cases) {
    const std::string File = Dir + "/hdr" + std::to_string(C.HeaderSize) + "_" + std::to_string(C.Bits) +
                             (C.TopDown ? "_td" : "") + "_" + std::to_string(C.W) + ".bmp";
    SCOPED_TRACE(File);
    WriteFileBytes(File, MakeBMP(C.HeaderSize, C.Bits, C.W, C.H, C.TopDown));
    // identify and the platform bitmap loader are consulted first, so a failure points at the
    // file, not at fileinfo.
    ASSERT_EQ(ShOut("identify -format '%w %h' '" + File + "' 2>/dev/null"),
              std::to_string(C.W) + " " + std::to_string(C.H));
    TBitmap Shown;
    Shown.LoadFromFile(File);
    ASSERT_EQ(Shown.Width(), C.W);
    ASSERT_EQ(Shown.Height(), C.H);
    char Format[64], Details[64];
    int16_t W = -1, H = -1, Bits = -1, Images = -1, Colors = -1;
    EXPECT_EQ(fileinfo(File.c_str(), Format, &W, &H, &Bits, &Images, &Colors, Details, 0), 1);
    EXPECT_EQ(W, C.W);
    EXPECT_EQ(H, C.H);
    EXPECT_EQ(Bits, C.Bits);
    EXPECT_EQ(Colors, 0);
    EXPECT_STREQ(Format, "BMP");
  }
  // ImageMagick's own default header (V5), with and without alpha.
  WriteFileBytes(Dir + "/sky_src.ppm", MakePPM(Pattern(21, 14, 3)));
  // Files written by convert, with and without an alpha channel, must report the source's 21 x 14
  // as well.
  for (const char* Options : {"", "-alpha set"}) {
    SCOPED_TRACE(Options);
    const std::string File = Dir + "/im_v5.bmp";
    ASSERT_EQ(Sh("/usr/bin/convert '" + Dir + "/sky_src.ppm' " + Options + " '" + File + "'"), 0);
    char Format[64], Details[64];
    int16_t W = -1, H = -1, Bits = -1, Images = -1, Colors = -1;
    EXPECT_EQ(fileinfo(File.c_str(), Format, &W, &H, &Bits, &Images, &Colors, Details, 0), 1);
    EXPECT_EQ(W, 21);
    EXPECT_EQ(H, 14);
  }
}

TEST_F(Sky, ReadsAsTheDebianToolsDo) {
  const std::string Dir = FmtDir();
  const TRGB Source = Pattern(19, 11, 5);
  WriteFileBytes(Dir + "/skyr.ppm", MakePPM(Source));
  ASSERT_EQ(Sh("ppmtopcx -24bit " + Dir + "/skyr.ppm > " + Dir + "/skyr.pcx 2>/dev/null"), 0);
  ASSERT_EQ(Sh("pnmtopng " + Dir + "/skyr.ppm > " + Dir + "/skyr.png"), 0);
  ASSERT_EQ(Sh("pamtotiff -truecolor " + Dir + "/skyr.ppm > " + Dir + "/skyr.tif 2>/dev/null"), 0);
  const struct {
    const char* File;
    TSkyResult (*Read)(const char*, int16_t, int, TSkyBitmap*, HPALETTE*, int, int);
    std::string Oracle;
  } Cases[] = {
      {"skyr.pcx", readpcxfile, "pcxtoppm " + Dir + "/skyr.pcx"},
      {"skyr.png", readpngfile, "pngtopam " + Dir + "/skyr.png"},
  };
  for (const auto& C : Cases) {
    TSkyBitmap Bitmap = nullptr;
    // The palette starts at a non-zero value, so returning 0 shows that a true-colour read clears
    // it rather than leaving it untouched.
    HPALETTE Palette = 99;
    ASSERT_EQ(C.Read((Dir + "/" + C.File).c_str(), 24, 0, &Bitmap, &Palette, 0, 0), 1);
    // The read hands the bitmap to the caller, which must delete it.
    std::unique_ptr<TBitmap> Owned(Bitmap);
    EXPECT_EQ(Palette, HPALETTE(0));
    EXPECT_TRUE(SamePixels(ParsePNM(ShOut(C.Oracle)), FromBitmap(Bitmap)));
  }
  TSkyBitmap Bitmap = nullptr;
  HPALETTE Palette = 0;
  ASSERT_EQ(readtiffile((Dir + "/skyr.tif").c_str(), 24, 0, &Bitmap, &Palette, 0, 0, 0), 1);
  std::unique_ptr<TBitmap> Owned(Bitmap);
  // tiff2rgba followed by tifftopnm decodes the file independently of the library. The second
  // check also requires the TIFF to match the source exactly.
  Sh("tiff2rgba -n " + Dir + "/skyr.tif " + Dir + "/skyr.rgba.tif");
  EXPECT_TRUE(SamePixels(ParsePNM(ShOut("tifftopnm -byrow " + Dir + "/skyr.rgba.tif 2>/dev/null")), FromBitmap(Bitmap)));
  EXPECT_TRUE(SamePixels(Source, FromBitmap(Bitmap)));
  // Depth 8 reduces to 256 colours.
  TSkyBitmap Reduced = nullptr;
  ASSERT_EQ(readpngfile((Dir + "/skyr.png").c_str(), 8, 0, &Reduced, &Palette, 0, 0), 1);
  std::unique_ptr<TBitmap> OwnedReduced(Reduced);
  // Asking for depth 8 gives an 8-bit bitmap, so the 24-bit source is reduced on reading.
  EXPECT_EQ(Reduced->BitCount(), 8);
  // Failures hand nothing over.
  TSkyBitmap None = reinterpret_cast<TSkyBitmap>(1);
  EXPECT_EQ(readpngfile((Dir + "/skyr.pcx").c_str(), 24, 0, &None, &Palette, 0, 0), 0);
  EXPECT_EQ(None, nullptr);
}

TEST_F(Sky, WritesWhatTheDebianToolsRead) {
  const std::string Dir = FmtDir();
  auto Color = ToGraphic(Pattern(23, 9, 6));
  auto Bitmap = ToBitmap(*Color);
  const TRGB Expected = FromGraphic(*Color);
  // Expected is taken from the graphic rather than the pattern, so any conversion into the graphic
  // is shared by every comparison.
  ASSERT_EQ(writebmpfile((Dir + "/skyw.bmp").c_str(), 24, Bitmap.get(), 0, 0, 0), 1);
  EXPECT_TRUE(SamePixels(Expected, ParsePNM(ShOut("bmptopnm " + Dir + "/skyw.bmp 2>/dev/null"))));
  ASSERT_EQ(writepngfile((Dir + "/skyw.png").c_str(), 24, 0, Bitmap.get(), 0, 0, 0), 1);
  EXPECT_NE(ShOut("pngcheck " + Dir + "/skyw.png").find("OK"), std::string::npos);
  EXPECT_TRUE(SamePixels(Expected, ParsePNM(ShOut("pngtopam " + Dir + "/skyw.png"))));
  ASSERT_EQ(writetiffile((Dir + "/skyw.tif").c_str(), 1, 0, 24, Bitmap.get(), 0, 0, 0, 0), 1);
  // 2>&1 >/dev/null passes only tiffinfo's warnings and errors to the pipe. The output is exactly
  // "end\n" only when there are none.
  EXPECT_EQ(ShOut("tiffinfo -D " + Dir + "/skyw.tif 2>&1 >/dev/null; echo end"), "end\n");
  Sh("tiff2rgba -n " + Dir + "/skyw.tif " + Dir + "/skyw.rgba.tif");
  EXPECT_TRUE(SamePixels(Expected, ParsePNM(ShOut("tifftopnm -byrow " + Dir + "/skyw.rgba.tif 2>/dev/null"))));
  ASSERT_EQ(writejpgfile((Dir + "/skyw.jpg").c_str(), 95, 0, 24, Bitmap.get(), 0, 0, 0), 1);
  // JPEG is lossy, so quality 95 is checked only for a mean difference below 16.
  EXPECT_LT(MeanDifference(Expected, ParsePNM(ShOut("djpeg -pnm " + Dir + "/skyw.jpg"))), 16.0);
  // A failed write leaves the file that was there.
  WriteFileBytes(Dir + "/skyw_keep.png", "old");
  // A null bitmap makes the write fail before the old file is replaced, so its contents stay
  // "old".
  EXPECT_EQ(writepngfile((Dir + "/skyw_keep.png").c_str(), 24, 0, nullptr, 0, 0, 0), 0);
  EXPECT_EQ(ReadFileBytes(Dir + "/skyw_keep.png"), "old");
  EXPECT_EQ(writepngfile((Dir + "/no/such/folder.png").c_str(), 24, 0, Bitmap.get(), 0, 0, 0), 0);
}

// JPEG keeps no palette: the bits bring the picture to that resolution
// first. 1 is black and white in a grayscale file; 4 and 8 are the picture
// reduced to 16 and 256 colours in a colour file; 24 the picture itself.
TEST_F(Sky, JPEGBitsChooseTheResolutionWritten) {
  const std::string Dir = FmtDir();
  // The channels run in different directions: red rises 4 per column, green 8 per row and blue
  // falls 2 per column. The ramp holds far more than 16 colours, so a reduction must show.
  TRGB Ramp;
  Ramp.W = 64;
  Ramp.H = 32;
  Ramp.Pixels.resize(size_t(Ramp.W) * Ramp.H * 3);
  for (int Y = 0; Y < Ramp.H; ++Y)
    for (int X = 0; X < Ramp.W; ++X) {
      Byte* P = Ramp.At(X, Y);
      P[0] = Byte(X * 4);
      P[1] = Byte(Y * 8);
      P[2] = Byte(255 - X * 2);
    }
  auto Source = ToGraphic(Ramp);
  auto Bitmap = ToBitmap(*Source);
  // The picture reduced as the writer reduces it, for comparison.
  auto ReducedTo = [&](int Colors) {
    // The reduction into R uses the same colour count with dithering off. CopyPixelsFrom then maps
    // each source pixel to R's palette, giving the picture the writer is compared with.
    TPixelGraphic R;
    R.SetFormatAndSize(Ramp.W, Ramp.H, Colors == 16 ? pgf4Bit : pgf8Bit);
    R.ReduceColors(Source.get(), Colors, false);
    R.SetDithering(false);
    R.CopyPixelsFrom(Source.get());
    return FromGraphic(R);
  };
  struct Case {
    int Bits;
    const char* Kind;
  };
  // Bits 1 must produce a grayscale P5 file and all others a colour P6. Bits 0 takes the 24-bit
  // checks in the else branch below.
  for (const Case C : {Case{1, "P5"}, Case{4, "P6"}, Case{8, "P6"}, Case{24, "P6"}, Case{0, "P6"}}) {
    SCOPED_TRACE(C.Bits);
    const std::string Path = Dir + "/bits" + std::to_string(C.Bits) + ".jpg";
    ASSERT_EQ(writejpgfile(Path.c_str(), 100, 0, int16_t(C.Bits), Bitmap.get(), 0, 0, 0), 1);
    const std::string Pnm = ShOut("djpeg -pnm " + Path);
    ASSERT_EQ(Pnm.substr(0, 2), C.Kind);
    const TRGB Got = ParsePNM(Pnm);
    ASSERT_EQ(Got.W, Ramp.W);
    ASSERT_EQ(Got.H, Ramp.H);
    if (C.Bits == 1) {
      size_t Extreme = 0;
      // Got.Pixels holds three bytes per pixel, so Extreme * 3 * 100 / size is the percentage of
      // pixels darker than 40 or lighter than 215.
      for (size_t I = 0; I < Got.Pixels.size(); I += 3) Extreme += Got.Pixels[I] < 40 || Got.Pixels[I] > 215;
      EXPECT_GT(Extreme * 3 * 100 / Got.Pixels.size(), 95u);
    } else if (C.Bits == 4) {
      const TRGB Reduced = ReducedTo(16);
      EXPECT_LT(MeanDifference(Got, Reduced), 4.0);
      // Requiring the file to sit at least 2 further from the ramp than from the 16-colour picture
      // shows that the reduction happened, not just JPEG loss.
      EXPECT_GT(MeanDifference(Got, Ramp), MeanDifference(Got, Reduced) + 2.0);
    } else if (C.Bits == 8) {
      EXPECT_LT(MeanDifference(Got, ReducedTo(256)), 4.0);
    } else {
      EXPECT_LT(MeanDifference(Got, Ramp), 2.0);
    }
  }
}

// Smoothness is the encoder's input smoothing: a fine checkerboard, in
// colour and in gray, loses contrast step by step as it rises.
TEST_F(Sky, JPEGSmoothnessSmoothsTheInput) {
  const std::string Dir = FmtDir();
  TRGB Checker;
  Checker.W = Checker.H = 32;
  Checker.Pixels.resize(size_t(Checker.W) * Checker.H * 3);
  for (int Y = 0; Y < Checker.H; ++Y)
    for (int X = 0; X < Checker.W; ++X) std::fill_n(Checker.At(X, Y), 3, Byte((X + Y) % 2 ? 230 : 25));
  auto Bitmap = ToBitmap(*ToGraphic(Checker));
  // The mean difference between horizontal neighbours.
  auto Contrast = [](const TRGB& P) {
    double Sum = 0;
    for (int Y = 0; Y < P.H; ++Y)
      for (int X = 1; X < P.W; ++X) Sum += std::abs(int(P.At(X, Y)[0]) - int(P.At(X - 1, Y)[0]));
    return Sum / (P.H * (P.W - 1));
  };
  for (int Bits : {24, 1}) {
    // Last starts high so the first smoothness always passes. Each later step must lower the
    // contrast by more than 5.
    double Last = 1e9;
    for (int Smoothness : {0, 50, 100}) {
      SCOPED_TRACE(std::to_string(Bits) + " bits, smoothness " + std::to_string(Smoothness));
      const std::string Path = Dir + "/smooth" + std::to_string(Smoothness) + ".jpg";
      ASSERT_EQ(writejpgfile(Path.c_str(), 100, int16_t(Smoothness), int16_t(Bits), Bitmap.get(), 0, 0, 0), 1);
      const double Now = Contrast(ParsePNM(ShOut("djpeg -pnm " + Path)));
      EXPECT_LT(Now, Last - 5);
      Last = Now;
    }
  }
}

TEST_F(Sky, PCXOfEveryDepthReadByPcxtoppm) {
  const std::string Dir = FmtDir();
  const TRGB P = Pattern(29, 7, 4);
  // Each depth gets a palette it can hold, and CopyPixelsFrom maps the pattern into it. Expected
  // is read back from that image, so pcxtoppm and the library's own reader are both compared
  // against the converted pixels.
  for (TPGPixelFormat F : {pgf1Bit, pgf4Bit, pgf8Bit, pgf24Bit}) {
    SCOPED_TRACE(int(F));
    TPixelGraphic Image;
    Image.SetFormatAndSize(P.W, P.H, F);
    if (F == pgf1Bit) Image.SetPaletteKind(pkBlackWhite);
    if (F == pgf4Bit) Image.SetPaletteKind(pkSystem16);
    if (F == pgf8Bit) Image.SetPaletteKind(pkCube6);
    auto Source = ToGraphic(P);
    Image.CopyPixelsFrom(Source.get());
    auto Bitmap = ToBitmap(Image);
    const std::string Path = Dir + "/skyw" + std::to_string(int(F)) + ".pcx";
    ASSERT_EQ(writepcxfile(Path.c_str(), 24, Bitmap.get(), 0, 0, 0), 1);
    const TRGB Expected = FromGraphic(Image);
    EXPECT_TRUE(SamePixels(Expected, ParsePNM(ShOut("pcxtoppm " + Path + " 2>/dev/null"))));
    TSkyBitmap Back = nullptr;
    HPALETTE Palette = 0;
    ASSERT_EQ(readpcxfile(Path.c_str(), 24, 0, &Back, &Palette, 0, 0), 1);
    std::unique_ptr<TBitmap> Owned(Back);
    EXPECT_TRUE(SamePixels(Expected, FromBitmap(Back)));
  }
}

// PCX keeps sizes and bytes per line in 16 bits: larger images are refused
// and the file that was there stays.
TEST_F(Sky, PCXRefusesWhatItsHeaderCannotHold) {
  const std::string Path = FmtDir() + "/skyw_big.pcx";
  // The header keeps the width minus 1, so width 65535 itself fits. A 65535-wide image is refused
  // at 24 bits but accepted at 1 bit, and 65534 at 24 bits is accepted. So the limit comes from
  // bytes per line and not from the width field. Heights and widths of 70000 exceed the header
  // outright.
  const struct {
    int W, H;
    TPGPixelFormat F;
    int Result;
  } Cases[] = {{70000, 1, pgf8Bit, 0}, {1, 70000, pgf1Bit, 0}, {65535, 1, pgf24Bit, 0}, {65534, 1, pgf24Bit, 1},
               {65535, 1, pgf1Bit, 1}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::to_string(C.W) + "x" + std::to_string(C.H));
    WriteFileBytes(Path, "old");
    TPixelGraphic Image;
    Image.SetFormatAndSize(C.W, C.H, C.F);
    if (C.F != pgf24Bit) Image.SetPaletteKind(C.F == pgf1Bit ? pkBlackWhite : pkGray256);
    auto Bitmap = ToBitmap(Image);
    EXPECT_EQ(writepcxfile(Path.c_str(), 24, Bitmap.get(), 0, 0, 0), C.Result);
    if (C.Result == 0) {
      EXPECT_EQ(ReadFileBytes(Path), "old");
    } else {
      // pcxtoppm takes these fields as signed: the header is checked itself.
      const std::string Bytes = ReadFileBytes(Path);
      ASSERT_GE(Bytes.size(), 128u);
      // At16 reads the little-endian 16-bit fields at bytes 8 and 10, which hold the width and
      // height minus 1.
      auto At16 = [&](int At) { return Byte(Bytes[size_t(At)]) | (Byte(Bytes[size_t(At) + 1]) << 8); };
      EXPECT_EQ(At16(8) + 1, C.W);
      EXPECT_EQ(At16(10) + 1, C.H);
    }
  }
}

TEST_F(Sky, NoScanner) {
  // With no scanner source, selection returns 0. An acquire returns 0 and clears both outputs,
  // which start non-zero so the clearing can be seen.
  EXPECT_EQ(selectsource(nullptr, 1), 0);
  TSkyBitmap Bitmap = reinterpret_cast<TSkyBitmap>(1);
  HPALETTE Palette = 5;
  EXPECT_EQ(aquireimage(nullptr, 24, 0, 0, &Bitmap, &Palette, 0, 1), 0);
  EXPECT_EQ(Bitmap, nullptr);
  EXPECT_EQ(Palette, HPALETTE(0));
}

}  // namespace

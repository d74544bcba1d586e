// PNG reader against pnmtopng/Pillow files read by pngtopam; the writer read
// back by pngcheck and pngtopam.
#include "FmtTestUtil.h"
#include "imaging/PNGFormat.h"

#include <zlib.h>
#include "platform/gui/Dialogs.h"

namespace {

// Interpreter used for the Pillow-made fixtures and scripts below.
const char* const Py = "/usr/bin/python3";

// Make is either a shell pipeline with $ placeholders or a "PIL:" kind handed to PillowScript.
// Tolerance is passed to SamePixels and is 1 only for the alpha cases, where pngtopam's mixing is
// compared.
struct TPNGCase {
  const char* Name;
  const char* Make;     // shell from $SRC (P6) and $GRAY (P5) to $OUT
  const char* Oracle;   // pngtopam options
  TPGPixelFormat Format;
  int Tolerance;
};

// The alpha mask for the alpha cases: $MASK.
const TPNGCase PNGCases[] = {
    {"gray1", "pamdepth 1 $GRAY | pnmtopng > $OUT", "", pgf1Bit, 0},
    {"gray2", "pamdepth 3 $GRAY | pnmtopng > $OUT", "", pgf4Bit, 0},
    {"gray4", "pamdepth 15 $GRAY | pnmtopng > $OUT", "", pgf4Bit, 0},
    {"gray8", "pnmtopng $GRAY > $OUT", "", pgf8Bit, 0},
    {"gray16", "pamdepth 65535 $GRAY | pnmtopng > $OUT", "", pgf8Bit, 0},
    {"gray2_interlaced", "pamdepth 3 $GRAY | pnmtopng -interlace > $OUT", "", pgf4Bit, 0},
    {"rgb8", "pnmtopng $SRC > $OUT", "", pgf24Bit, 0},
    {"rgb16", "pamdepth 65535 $SRC | pnmtopng > $OUT", "", pgf24Bit, 0},
    {"rgb8_interlaced", "pnmtopng -interlace $SRC > $OUT", "", pgf24Bit, 0},
    {"palette8", "pnmquant 200 $SRC 2>/dev/null | pnmtopng > $OUT", "", pgf8Bit, 0},
    {"palette4", "pnmquant 12 $SRC 2>/dev/null | pnmtopng > $OUT", "", pgf4Bit, 0},
    {"palette2_pillow", "PIL:P2", "", pgf4Bit, 0},
    {"palette1_pillow", "PIL:P1", "", pgf1Bit, 0},
    {"gray16_pillow", "PIL:I16", "", pgf8Bit, 0},
    {"palette_interlaced", "pnmquant 40 $SRC 2>/dev/null | pnmtopng -interlace > $OUT", "", pgf8Bit, 0},
    {"rgba", "pnmtopng -alpha=$MASK $SRC > $OUT", "-mix -background=rgb:00/00/00", pgf24Bit, 1},
    {"rgba16_interlaced", "pamdepth 65535 $SRC | pnmtopng -interlace -alpha=$MASK > $OUT",
     "-mix -background=rgb:00/00/00", pgf24Bit, 1},
    {"gray_alpha", "pnmtopng -alpha=$MASK $GRAY > $OUT", "-mix -background=rgb:00/00/00", pgf8Bit, 1},
    {"rgba_bkgd", "pnmtopng -alpha=$MASK -background=rgb:20/40/60 $SRC > $OUT", "-mix -background=rgb:20/40/60",
     pgf24Bit, 1},
    {"gray_alpha_bkgd", "pnmtopng -alpha=$MASK -background=rgb:90/90/90 $GRAY > $OUT",
     "-mix -background=rgb:90/90/90", pgf8Bit, 1},
};

// The two P kinds quantise to 4 or 2 colours and save with 2 or 1 bits per index. Any other kind
// writes 16-bit grey: point(v * 257) maps 0..255 onto 0..65535 (255 * 257 = 65535) before the I;16
// conversion.
std::string PillowScript(const std::string& Kind, const std::string& Src, const std::string& Out) {
  const std::string Open = "from PIL import Image; im = Image.open('" + Src + "'); ";
  if (Kind == "PIL:P2") return Open + "im.quantize(4).save('" + Out + "', bits=2)";
  if (Kind == "PIL:P1") return Open + "im.quantize(2).save('" + Out + "', bits=1)";
  return Open + "im.convert('I').point(lambda v: v * 257).convert('I;16').save('" + Out + "')";
}

class PNGFixture : public ::testing::TestWithParam<TPNGCase> {};

TEST_P(PNGFixture, ReadsAsPngtopamDoes) {
  const TPNGCase& C = GetParam();
  const std::string Base = FmtDir() + "/png_" + C.Name;
  const TRGB Source = Pattern(23, 13, 31);
  TRGB Mask = Pattern(23, 13, 77, 0, true);
  // Row 0 of the mask alternates 255 at even X and 0 at odd X, so every alpha case holds fully
  // opaque and fully transparent pixels.
  for (int X = 0; X < 23; ++X) Mask.At(X, 0)[0] = Mask.At(X, 0)[1] = Mask.At(X, 0)[2] = X % 2 ? 0 : 255;
  WriteFileBytes(Base + ".ppm", MakePPM(Source));
  WriteFileBytes(Base + ".pgm", MakePGM(Source));
  WriteFileBytes(Base + ".mask.pgm", MakePGM(Mask));
  std::string Make = C.Make;
  // rfind from position 0 is a prefix test. I16 is made from the grey .pgm, the palette kinds from
  // the .ppm.
  if (Make.rfind("PIL:", 0) == 0) {
    Make = std::string(Py) + " -c \"" + PillowScript(Make, Base + (Make == "PIL:I16" ? ".pgm" : ".ppm"), Base + ".png") + "\"";
  } else {
    for (auto [Key, Value] : {std::pair<std::string, std::string>{"$SRC", Base + ".ppm"}, {"$GRAY", Base + ".pgm"},
                              {"$MASK", Base + ".mask.pgm"}, {"$OUT", Base + ".png"}}) {
      // The search restarts after each replacement, so every occurrence of a placeholder is
      // filled, not only the first.
      for (size_t P; (P = Make.find(Key)) != std::string::npos;) Make.replace(P, Key.size(), Value);
    }
  }
  ASSERT_EQ(Sh(Make), 0) << Make;
  // pamdepth 255 brings 16-bit oracles down to 8 bits so they compare with our 8-bit channels.
  const TRGB Oracle = ParsePNM(ShOut(std::string("pngtopam ") + C.Oracle + " " + Base + ".png | pamdepth 255"));
  // Only the three RGB cases are lossless copies of Source; quantised, grey and alpha fixtures are
  // judged against the oracle alone.
  if (std::string(C.Name) == "rgb8" || std::string(C.Name) == "rgb16" || std::string(C.Name) == "rgb8_interlaced") {
    ASSERT_TRUE(SamePixels(Source, Oracle));
  }
  auto Image = ReadFileWith(PNGRead, Base + ".png");
  EXPECT_EQ(Image->PixelFormat(), C.Format);
  EXPECT_TRUE(SamePixels(Oracle, FromGraphic(*Image), C.Tolerance));
  if (std::string(C.Name) == "rgba_bkgd") {
    EXPECT_EQ(Image->GetBackgroundColor(), RGB(0x20, 0x40, 0x60));
  }
  if (std::string(C.Name) == "gray2") {
    // A 2-bit grey file is widened to 4 bits but keeps four grey levels, so no index may exceed 3.
    EXPECT_EQ(Image->PaletteKind(), pkFourLevels);
    EXPECT_LE(Image->GetPixel(5, 5), 3u);
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, PNGFixture, ::testing::ValuesIn(PNGCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(PNGReader, ColourKeyOfAnRGBFile) {
  // pngtopam ignores a tRNS colour key in RGB files: the expectation is made
  // from the pixels the file came from.
  const std::string Base = FmtDir() + "/png_key";
  TRGB Source = Pattern(9, 5, 2, 6);
  // The colour key is the colour of pixel (0, 0), written as rgb:rr/gg/bb in hex for pnmtopng.
  const Byte* Key = Source.At(0, 0);
  char Color[32];
  std::snprintf(Color, sizeof(Color), "rgb:%02x/%02x/%02x", Key[0], Key[1], Key[2]);
  WriteFileBytes(Base + ".ppm", MakePPM(Source));
  ASSERT_EQ(Sh(std::string("pnmtopng -force -transparent=") + Color + " " + Base + ".ppm > " + Base + ".png"), 0);
  TRGB Expected = Source;
  const std::array<Byte, 3> K = {Key[0], Key[1], Key[2]};
  // Every pixel equal to the key is expected in the image's background colour, 0x40 grey, which is
  // set before the read.
  for (int Y = 0; Y < Expected.H; ++Y)
    for (int X = 0; X < Expected.W; ++X)
      if (std::equal(K.begin(), K.end(), Expected.At(X, Y))) std::fill_n(Expected.At(X, Y), 3, Byte(0x40));
  TPixelGraphic Image;
  Image.SetBackgroundColor(RGB(0x40, 0x40, 0x40));
  TFileStream S(Base + ".png", fmOpenRead);
  PNGRead(&S, &Image, 0, nullptr);
  EXPECT_TRUE(SamePixels(Expected, FromGraphic(Image)));
}

TEST(PNGReader, GammaInfoAndProgress) {
  const std::string Path = FmtDir() + "/png_gamma.png";
  WriteFileBytes(FmtDir() + "/png_gamma.ppm", MakePPM(Pattern(6, 10, 3)));
  // -gamma writes a gAMA chunk and -size a pHYs chunk, which is what the Remark lists. -force
  // keeps the file RGB.
  ASSERT_EQ(Sh("pnmtopng -force -gamma 0.45455 -size '100 100 1' " + FmtDir() + "/png_gamma.ppm > " + Path), 0);
  TPGImageInfo Info;
  {
    TFileStream S(Path, fmOpenRead);
    PNGGetInfo(&S, 0, Info);
  }
  EXPECT_EQ(Info.Details, "RGB");
  EXPECT_EQ(Info.Remark, "(gama, phys)");
  EXPECT_EQ(Info.BitsPerPixel, 24);
  EXPECT_EQ(Info.Colors, "16.7M");
  auto Image = ReadFileWith(PNGRead, Path);
  // The stored gamma 0.45455 is answered as its inverse: 1 / 0.45455 is about 2.19998.
  EXPECT_NEAR(double(Image->ImageGamma()), 2.2, 0.001);

  // Adam7, height 10: positions 0..69 of 70.
  const std::string Inter = FmtDir() + "/png_inter.png";
  WriteFileBytes(FmtDir() + "/png_inter.pgm", MakePGM(Pattern(6, 10, 3)));
  // The grey pattern is used as the alpha channel, which makes the file 32 bits per pixel.
  ASSERT_EQ(Sh("pnmtopng -force -interlace -alpha=" + FmtDir() + "/png_inter.pgm " + FmtDir() + "/png_gamma.ppm > " + Inter), 0);
  {
    TFileStream S(Inter, fmOpenRead);
    PNGGetInfo(&S, 0, Info);
  }
  EXPECT_EQ(Info.Details, "RGB, alpha, interlaced");
  EXPECT_EQ(Info.BitsPerPixel, 32);
  EXPECT_EQ(Info.Colors, "16.7M?");
  TPixelGraphic Progress;
  std::vector<int> Positions;
  int Ends = 0;
  Progress.OnProgress = [&](TObject*, int Position, int Total, bool& Abort) {
    // 70 is the seven Adam7 passes times the 10 rows; every step must be reported, ending at 69,
    // with one end call.
    EXPECT_EQ(Total, 70);
    Positions.push_back(Position);
  };
  Progress.OnProgressEnd = [&](TObject*) { ++Ends; };
  TFileStream S(Inter, fmOpenRead);
  PNGRead(&S, &Progress, 0, nullptr);
  ASSERT_EQ(Positions.size(), 70u);
  EXPECT_EQ(Positions.back(), 69);
  EXPECT_EQ(Ends, 1);
}

std::string ReadMessage(const std::string& Bytes, int Policy) {
  return MessageOf([&] {
    TReadOnlyMemoryStream S(Bytes.data(), int64_t(Bytes.size()));
    TPixelGraphic Image;
    // The policy is set before the read, so it applies to warnings from the first chunk on.
    Image.SetWarningPolicy(Byte(Policy));
    PNGRead(&S, &Image, 0, nullptr);
  });
}

TEST(PNGReader, MalformedFilesAndWarnings) {
  const std::string Path = FmtDir() + "/png_bad.png";
  WriteFileBytes(FmtDir() + "/png_bad.ppm", MakePPM(Pattern(20, 20, 3)));
  ASSERT_EQ(Sh("pnmtopng -gamma 0.45455 " + FmtDir() + "/png_bad.ppm > " + Path), 0);
  const std::string Good = ReadFileBytes(Path);
  std::string BadGamma = Good;
  // find returns the type's offset; 4 more bytes are gAMA's 4 data bytes, so +8 is the first CRC
  // byte.
  BadGamma[BadGamma.find("gAMA") + 8] ^= 0x55;  // the chunk's CRC no longer fits
  std::string Huge = Good;
  // Bytes 16..23 are IHDR's width and height (8 signature + 4 length + 4 type). Both become 65536,
  // but the CRC is left as it was, so the CRC check fails before the size is judged.
  Huge.replace(16, 8, std::string("\x00\x01\x00\x00\x00\x01\x00\x00", 8));
  // Message boxes shown while Cancel lives are answered with Cancel; only the policy 2 case may
  // show one.
  TBoxAnswer Cancel(idCancel);
  const struct {
    const char* Name;
    std::string Bytes;
    int Policy;
    std::string Message;
  } Cases[] = {
      {"wrong signature", "GIF89a" + Good.substr(6), 0, "PNG: Not a PNG file"},
      {"empty", "", 0, "PNG: Read Error"},
      {"truncated", Good.substr(0, Good.size() - 40), 0, "PNG: Read Error"},
      {"huge dimensions", Huge, 0, "PNG: IHDR: CRC error"},
      {"ancillary CRC, policy 0", BadGamma, 0, ""},
      {"ancillary CRC, policy 3", BadGamma, 3, "PNG: gAMA: CRC error"},
      {"ancillary CRC, policy 2 cancelled", BadGamma, 2, "PNG: Operation aborted on user request"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(ReadMessage(C.Bytes, C.Policy), C.Message);
  }
  EXPECT_EQ(Cancel.Count, 1);
  EXPECT_EQ(Cancel.LastCaption, "PNG Warning");
  {
    // Above 3 the policy is kept and acts as 1: a box with OK, then on.
    TBoxAnswer Ok(idOK);
    EXPECT_EQ(ReadMessage(BadGamma, 4), "");
    EXPECT_EQ(Ok.Count, 1);
    // The box text carries the warning without the "PNG: " prefix, which only the exception
    // message adds.
    EXPECT_EQ(Ok.LastText, "gAMA: CRC error");
  }
  TReadOnlyMemoryStream S(Good.data(), int64_t(Good.size()));
  TPixelGraphic Image;
  EXPECT_EQ(MessageOf([&] { PNGRead(&S, &Image, 1, nullptr); }), "PNG: Index invalid");
  TPGImageInfo Info;
  EXPECT_EQ(MessageOf([&] { PNGGetInfo(&S, 1, Info); }), "PNG: Invalid value for Index");
}

// A chunk claiming 2^31-1 bytes is refused by its length, before libpng
// allocates it (the file holds a few bytes of it).
std::string HugeTextChunkFile() {
  // The length field is written from the argument, not from Data, so a chunk can claim more than
  // it holds. The CRC covers type and data, skipping the 4 length bytes.
  auto Chunk = [](const std::string& Type, const std::string& Data, uint32_t Length) {
    std::string C;
    for (int Shift = 24; Shift >= 0; Shift -= 8) C += char((Length >> Shift) & 0xFF);
    C += Type + Data;
    const uint32_t Crc = uint32_t(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(C.data() + 4), uInt(C.size() - 4)));
    for (int Shift = 24; Shift >= 0; Shift -= 8) C += char((Crc >> Shift) & 0xFF);
    return C;
  };
  // IHDR data: width 1, height 1, bit depth 8, colour type 0 (grey), then compression, filter and
  // interlace 0.
  const std::string Header("\x00\x00\x00\x01\x00\x00\x00\x01\x08\x00\x00\x00\x00", 13);
  return std::string("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", Header, 13) +
         Chunk("tEXt", "Comment\0" + std::string(64, 'x'), 0x7FFFFFFF);
}

TEST(PNGReader, HugeChunkFailsWithoutAllocatingIt) {
  const std::string Bytes = HugeTextChunkFile();
  // Whatever the policy, the read must fail with a real "PNG: " message, not an empty one. The OK
  // box answers any box shown.
  for (int Policy : {0, 2, 3}) {
    SCOPED_TRACE(Policy);
    TBoxAnswer Box(idOK);
    const std::string Message = ReadMessage(Bytes, Policy);
    EXPECT_EQ(Message.rfind("PNG: ", 0), 0u) << Message;
    EXPECT_NE(Message, "PNG: ") << Message;
  }
  TReadOnlyMemoryStream S(Bytes.data(), int64_t(Bytes.size()));
  TPGImageInfo Info;
  EXPECT_NE(MessageOf([&] { PNGGetInfo(&S, 0, Info); }), "");
}

// The file's background belongs to the image once it has its format: a
// palette or gray image answers its index and the colour of that index.
TEST(PNGReader, BackgroundOfPaletteAndGrayImages) {
  const std::string Base = FmtDir() + "/png_bkgd";
  TRGB Source = Pattern(8, 6, 5);
  // Row 0 is made grey 0x90, the value the grey file names as its background.
  for (int X = 0; X < 8; ++X) std::fill_n(Source.At(X, 0), 3, Byte(0x90));
  WriteFileBytes(Base + ".ppm", MakePPM(Source));
  WriteFileBytes(Base + ".pgm", MakePGM(Source));
  // The palette file names index 3 as background and index 1 as transparent; quantize(16) makes it
  // a 4-bit image.
  ASSERT_EQ(Sh(std::string(Py) + " -c \"from PIL import Image; from PIL.PngImagePlugin import PngInfo; " +
               "P = PngInfo(); P.add(b'bKGD', bytes([3])); Image.open('" + Base +
               ".ppm').quantize(16).save('" + Base + "_pal.png', transparency=1, pnginfo=P)\""),
            0);
  // The grey bKGD holds two bytes, 0x0090 big-endian, and grey 7 is made transparent.
  ASSERT_EQ(Sh(std::string(Py) + " -c \"from PIL import Image; from PIL.PngImagePlugin import PngInfo; " +
               "P = PngInfo(); P.add(b'bKGD', bytes([0, 0x90])); Image.open('" + Base +
               ".pgm').save('" + Base + "_gray.png', transparency=7, pnginfo=P)\""),
            0);
  {
    auto Image = ReadFileWith(PNGRead, Base + "_gray.png");
    ASSERT_EQ(Image->PixelFormat(), pgf8Bit);
    // In 8-bit grey the background index is the grey level itself, 0x90.
    EXPECT_EQ(Image->Background(), 0x90u);
    EXPECT_EQ(Image->GetBackgroundColor(), RGB(0x90, 0x90, 0x90));
  }
  {
    auto Image = ReadFileWith(PNGRead, Base + "_pal.png");
    ASSERT_EQ(Image->PixelFormat(), pgf4Bit);
    EXPECT_EQ(Image->Background(), 3u);
    EXPECT_EQ(Image->GetBackgroundColor(), Image->GetPaletteEntry(3));
  }
}

TEST(PNGReader, ProfileWarningsDoNotStopARead) {
  const std::string Path = FmtDir() + "/png_icc.png";
  WriteFileBytes(FmtDir() + "/png_icc.ppm", MakePPM(Pattern(8, 8, 3)));
  ASSERT_EQ(Sh(std::string(Py) + " -c \"from PIL import Image; Image.open('" + FmtDir() +
               "/png_icc.ppm').save('" + Path + "', icc_profile=b'not a real profile' * 8)\""),
            0);
  TBoxAnswer Cancel(idCancel);
  // A bogus ICC profile must not fail the read even under policy 3, and under policy 2 no box may
  // be shown.
  EXPECT_EQ(ReadMessage(ReadFileBytes(Path), 3), "");
  EXPECT_EQ(ReadMessage(ReadFileBytes(Path), 2), "");
  EXPECT_EQ(Cancel.Count, 0);
}

// Every pixel format and palette kind the writer meets.
std::vector<std::pair<std::string, std::unique_ptr<TPixelGraphic>>> WriterImages() {
  std::vector<std::pair<std::string, std::unique_ptr<TPixelGraphic>>> R;
  const TRGB P = Pattern(13, 6, 8);
  R.emplace_back("24", ToGraphic(P));
  struct {
    const char* Name;
    TPGPixelFormat Format;
    TPGPaletteKind Kind;
  } Kinds[] = {{"1bw", pgf1Bit, pkBlackWhite}, {"4gray", pgf4Bit, pkGray16}, {"4sys", pgf4Bit, pkSystem16},
               {"8gray", pgf8Bit, pkGray256},  {"8cube", pgf8Bit, pkCube6},  {"8custom", pgf8Bit, pkCustom}};
  for (const auto& K : Kinds) {
    auto G = std::make_unique<TPixelGraphic>();
    G->SetFormatAndSize(P.W, P.H, K.Format);
    if (K.Kind == pkCustom) {
      G->SetPaletteCount(20);
      for (int I = 0; I < 20; ++I) G->SetPaletteEntry(I, RGB(I * 10, 255 - I * 5, I));
    } else {
      G->SetPaletteKind(K.Kind);
    }
    // N is at least 1, so the modulo below never divides by zero. With the 20-entry custom
    // palette, pixel (12, 5) gets (84 + 15) % 20 = 19.
    const int N = std::max(1, G->PaletteCount());
    for (int Y = 0; Y < P.H; ++Y)
      for (int X = 0; X < P.W; ++X) G->SetPixel(X, Y, uint32_t((X * 7 + Y * 3) % N));
    R.emplace_back(K.Name, std::move(G));
  }
  return R;
}

TEST(PNGWriter, PngcheckAndPngtopamReadWhatWeWrite) {
  for (auto& [Name, Image] : WriterImages()) {
    SCOPED_TRACE(Name);
    const std::string Path = FmtDir() + "/pngw_" + Name + ".png";
    {
      // Commit runs inside the block and the stream closes at its end, before pngcheck and
      // pngtopam open the file.
      TSafeFileStream S(Path);
      PNGWrite(&S, Image.get(), nullptr);
      S.Commit();
    }
    const std::string Check = ShOut("pngcheck -v " + Path);
    EXPECT_NE(Check.find("No errors detected"), std::string::npos) << Check;
    // Every written file must carry a gAMA chunk. 8gray must come out as a greyscale PNG and
    // 8custom as a palette PNG.
    EXPECT_NE(Check.find("gAMA"), std::string::npos);
    if (Name == "8gray") {
      EXPECT_NE(Check.find("grayscale"), std::string::npos) << Check;
    }
    if (Name == "8custom") {
      EXPECT_NE(Check.find("palette"), std::string::npos) << Check;
    }
    EXPECT_TRUE(SamePixels(FromGraphic(*Image), ParsePNM(ShOut("pngtopam " + Path + " | pamdepth 255"))));
    EXPECT_TRUE(SamePixels(FromGraphic(*Image), FromGraphic(*ReadFileWith(PNGRead, Path))));
  }
}

}  // namespace

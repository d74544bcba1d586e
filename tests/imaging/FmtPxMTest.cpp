// PBM, PGM and PPM: netpbm's plain and raw files read, ours read back by
// netpbm.
#include "FmtTestUtil.h"
#include "imaging/PxMFormat.h"

namespace {

struct TPxMCase {
  const char* Name;
  // Each Make holds exactly one $SRC, which the test replaces once.
  const char* Make;  // shell pipeline from $SRC (a P6) to the fixture
  TPGPixelFormat Format;
};

// Thresholding gives PBM, pnmtoplainpnm the plain P1..P3 variants, and the maxval cases drive the
// scaling path.
const TPxMCase PxMCases[] = {
    {"p1", "ppmtopgm $SRC | pgmtopbm -threshold | pnmtoplainpnm", pgf1Bit},
    {"p4", "ppmtopgm $SRC | pgmtopbm -threshold", pgf1Bit},
    {"p2", "ppmtopgm $SRC | pnmtoplainpnm", pgf8Bit},
    {"p5", "ppmtopgm $SRC", pgf8Bit},
    {"p3", "pnmtoplainpnm $SRC", pgf24Bit},
    {"p6", "cat $SRC", pgf24Bit},
    {"p2_maxval15", "ppmtopgm $SRC | pamdepth 15 | pnmtoplainpnm", pgf8Bit},
    {"p3_maxval1000", "pamdepth 1000 $SRC | pnmtoplainpnm", pgf24Bit},
    {"p5_maxval100", "ppmtopgm $SRC | pamdepth 100", pgf8Bit},
};

class PxMFixture : public ::testing::TestWithParam<TPxMCase> {};

TEST_P(PxMFixture, ReadsAsNetpbmDoes) {
  const TPxMCase& C = GetParam();
  const std::string Base = FmtDir() + "/pxm_" + C.Name;
  WriteFileBytes(Base + ".src.ppm", MakePPM(Pattern(19, 7, 5)));
  std::string Make = C.Make;
  Make.replace(Make.find("$SRC"), 4, Base + ".src.ppm");
  ASSERT_EQ(Sh(Make + " > " + Base + ".pnm"), 0);
  // The oracle: netpbm's own reading of the file, as 8-bit raw samples.
  const std::string Raw = ShOut("pamdepth 255 " + Base + ".pnm | pamtopnm");
  const TRGB Oracle = ParsePNM(Raw);
  auto Image = ReadFileWith(PxMRead, Base + ".pnm");
  EXPECT_EQ(Image->PixelFormat(), C.Format);
  // Our scaling truncates (v * 255 div maxval); netpbm's rounds.
  EXPECT_TRUE(SamePixels(Oracle, FromGraphic(*Image), 1));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, PxMFixture, ::testing::ValuesIn(PxMCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

std::unique_ptr<TPixelGraphic> ReadBytes(const std::string& Bytes) {
  // The stream and image are built per call, so each case starts from a fresh image.
  TReadOnlyMemoryStream S(Bytes.data(), int64_t(Bytes.size()));
  auto Image = std::make_unique<TPixelGraphic>();
  PxMRead(&S, Image.get(), 0, nullptr);
  return Image;
}

std::string ReadMessage(const std::string& Bytes) {
  // The image is discarded; only the thrown message, or an empty one, is returned.
  return MessageOf([&] { ReadBytes(Bytes); });
}

TEST(PxMReader, HeaderEdges) {
  // The comment sits between the magic number and the width and runs to the line end.
  auto Comment = ReadBytes("P5 # made by hand\n4 2\n255\n\x01\x02\x03\x04\x05\x06\x07\x08");
  EXPECT_EQ(Comment->Width(), 4);
  EXPECT_EQ(Comment->GetPixel(0, 0), 1u);
  EXPECT_EQ(Comment->GetPixel(3, 1), 8u);
  // Plain PBM bits need no blanks between them (netpbm writes them so).
  auto Joined = ReadBytes("P1 3 2\n01\n1 # comment\n 0 1 0");
  // The file's 0 bits come out as 1. Row 0 reads 0 1 1 and gives 1 0 0, and row 1 reads 0 1 0 and
  // gives 1 0 1.
  EXPECT_EQ(Joined->GetPixel(0, 0), 1u);
  EXPECT_EQ(Joined->GetPixel(1, 0), 0u);
  EXPECT_EQ(Joined->GetPixel(2, 0), 0u);
  EXPECT_EQ(Joined->GetPixel(0, 1), 1u);
  EXPECT_EQ(Joined->GetPixel(2, 1), 1u);
  auto Scaled = ReadBytes("P2 2 1 15 15 7 ");
  EXPECT_EQ(Scaled->GetPixel(0, 0), 255u);
  // Maxval 15 scales as v * 255 / 15: 15 gives 255 and 7 gives 119.
  EXPECT_EQ(Scaled->GetPixel(1, 0), 119u);
  auto Wrap = ReadBytes("P2 1 1 255 300 ");
  // A plain sample above maxval is not refused: 300 is stored as 300 mod 256 = 44.
  EXPECT_EQ(Wrap->GetPixel(0, 0), 300u % 256);
  // Plain files accept maxval 65535, which scales to 255; binary files are refused above 255.
  EXPECT_EQ(ReadBytes("P2 1 1 65535 65535 ")->GetPixel(0, 0), 255u);
  // Binary PBM of width 10: 2 bytes a row, complemented.
  auto Bits = ReadBytes(std::string("P4 10 1\n\xC0\x40", 10));
  EXPECT_EQ(Bits->GetScanLine(0)[0], 0x3F);
  EXPECT_EQ(Bits->GetScanLine(0)[1], 0xBF);
}

TEST(PxMReader, MalformedFiles) {
  const struct {
    const char* Name;
    std::string Bytes;
    std::string Message;
  } Cases[] = {
      {"not P", "Q5 1 1 255 x", "PBM, PGM, PPM: Not a PBM, PGM, PPM file"},
      {"kind 7", "P7 1 1 255 x", "PBM, PGM, PPM: Unknown subformat"},
      {"width 0", "P5 0 1 255 x", "PBM, PGM, PPM: Not supported subformat"},
      {"maxval 0", "P2 1 1 0 0 ", "PBM, PGM, PPM: Not supported subformat"},
      {"binary maxval 256", "P5 1 1 256 xx", "PBM, PGM, PPM: Not supported subformat"},
      {"last sample at the end", "P2 1 1 255 7", "PBM, PGM, PPM: Unexpected end of file"},
      {"raster cut short", "P6 2 2 255 abcdef", "PBM, PGM, PPM: Unexpected end of file"},
      {"header cut short", "P6 2", "PBM, PGM, PPM: Unexpected end of file"},
      {"numbers that overflow", "P5 99999999999999999999999 1 255 x", "PBM, PGM, PPM: Invalid size of Image"},
      {"huge", "P6 60000 60000 255 x", "PBM, PGM, PPM: Invalid size of Image"},
      {"empty", "", "PBM, PGM, PPM: Unexpected end of file"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(ReadMessage(C.Bytes), C.Message);
  }
  TReadOnlyMemoryStream S("P5 1 1 255 x", 12);
  TPixelGraphic Image;
  // The reader and GetInfo prefix their index messages differently.
  EXPECT_EQ(MessageOf([&] { PxMRead(&S, &Image, 1, nullptr); }), "PxM: Index invalid");
  TPGImageInfo Info;
  EXPECT_EQ(MessageOf([&] { PxMGetInfo(&S, 1, Info); }), "PBM, PGM, PPM: Invalid value for Index");
  S.SetPosition(0);
  // The stream is rewound after the failed call before the header is read again.
  PxMGetInfo(&S, 0, Info);
  EXPECT_EQ(Info.Details, "Binary");
  EXPECT_EQ(Info.BitsPerPixel, 8);
  EXPECT_EQ(Info.Colors, "256");
}

std::unique_ptr<TPixelGraphic> GrayImage(int W, int H) {
  auto G = std::make_unique<TPixelGraphic>();
  G->SetPaletteKind(pkGray256);
  G->SetFormatAndSize(W, H, pgf8Bit);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) G->SetPixel(X, Y, uint32_t(X * 40 + Y * 7));
  return G;
}

std::unique_ptr<TPixelGraphic> BitImage(int W, int H) {
  auto G = std::make_unique<TPixelGraphic>();
  G->SetPaletteKind(pkBlackWhite);
  G->SetFormatAndSize(W, H, pgf1Bit);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) G->SetPixel(X, Y, uint32_t((X + Y) % 3 == 0));
  return G;
}

std::string WriteBytes(TPixelGraphic* Image, const std::string& Ext) {
  TMemoryStream S;
  // PxMWrite chooses PBM, PGM or PPM from the extension.
  PxMWrite(&S, Image, Ext);
  return std::string(static_cast<const char*>(S.Memory()), size_t(S.Size()));
}

TEST(PxMWriter, NetpbmReadsWhatWeWrite) {
  auto Gray = GrayImage(5, 3);
  auto Bits = BitImage(11, 4);
  auto Color = ToGraphic(Pattern(7, 5, 9));
  const struct {
    TPixelGraphic* Image;
    const char* Ext;
    const char* Kind;
  } Cases[] = {{Bits.get(), "pbm", "PBM"}, {Gray.get(), "pgm", "PGM"}, {Color.get(), "ppm", "PPM"}};
  for (bool Binary : {false, true}) {
    for (const auto& C : Cases) {
      SCOPED_TRACE(std::string(C.Ext) + (Binary ? " binary" : " text"));
      // PGPxMBinary is a global switch read by the writer. It is put back to false right after
      // each write, so other tests and reads see plain output.
      PGPxMBinary = Binary;
      const std::string Path = FmtDir() + "/pxmw." + C.Ext;
      WriteFileBytes(Path, WriteBytes(C.Image, C.Ext));
      PGPxMBinary = false;
      const std::string Info = ShOut("pnmfile " + Path);
      // pnmfile must name the kind and whether the file is raw or plain.
      EXPECT_NE(Info.find(std::string(C.Kind) + (Binary ? " raw" : " plain")), std::string::npos) << Info;
      EXPECT_TRUE(SamePixels(FromGraphic(*C.Image), ParsePNM(ShOut("pamtopnm " + Path))));
      EXPECT_TRUE(SamePixels(FromGraphic(*C.Image), FromGraphic(*ReadFileWith(PxMRead, Path))));
    }
  }
  auto Small = GrayImage(3, 2);
  EXPECT_EQ(WriteBytes(Small.get(), "pgm"), "P2\n3 2\n255\n0 40 80\n7 47 87\n");
  PGPxMBinary = true;
  // That is the 11-byte header "P5\n3 2\n255\n" plus 6 raw samples: 17 bytes in all.
  EXPECT_EQ(WriteBytes(Small.get(), "pgm"), std::string("P5\n3 2\n255\n\x00\x28\x50\x07\x2F\x57", 17));
  PGPxMBinary = false;
}

// Colour rows are swapped between the file's red-first order and ours in
// steps of a thousand-odd pixels: a wide row crosses several of them.
TEST(PxMFormat, WideColourRowsKeepEveryPixel) {
  const TRGB Wide = Pattern(2500, 3, 11);
  const std::string Base = FmtDir() + "/pxm_wide";
  WriteFileBytes(Base + ".ppm", MakePPM(Wide));
  // A maxval-100 copy takes the scaled path across the same wide rows.
  ASSERT_EQ(Sh("pamdepth 100 " + Base + ".ppm > " + Base + "100.ppm"), 0);
  auto Full = ReadFileWith(PxMRead, Base + ".ppm");
  EXPECT_TRUE(SamePixels(Wide, FromGraphic(*Full)));
  auto Scaled = ReadFileWith(PxMRead, Base + "100.ppm");
  EXPECT_TRUE(SamePixels(ParsePNM(ShOut("pamdepth 255 " + Base + "100.ppm | pamtopnm")), FromGraphic(*Scaled), 1));
  PGPxMBinary = true;
  // A full-range image written raw must give back exactly the bytes it was read from.
  EXPECT_EQ(WriteBytes(Full.get(), "ppm"), MakePPM(Wide));
  PGPxMBinary = false;
}

TEST(PxMWriter, RefusesWhatItCannotWrite) {
  auto Color = ToGraphic(Pattern(2, 2, 1));
  auto Gray = GrayImage(2, 2);
  TPixelGraphic Empty;
  const struct {
    TPixelGraphic* Image;
    const char* Ext;
    std::string Message;
  } Cases[] = {
      {Color.get(), "pnm", "PBM, PGM, PPM: Unknown file extension \"pnm\""},
      {&Empty, "ppm", "PBM, PGM, PPM: Width = 0 or Height = 0"},
      {Color.get(), "pbm", "PBM: Invalid color resolution"},
      {Color.get(), "pgm", "PGM: Invalid color resolution"},
      {Gray.get(), "ppm", "PPM: Invalid color resolution"},
  };
  for (const auto& C : Cases) {
    TMemoryStream S;
    EXPECT_EQ(MessageOf([&] { PxMWrite(&S, C.Image, C.Ext); }), C.Message);
    // Each refusal happens before anything is written, so the stream stays empty.
    EXPECT_EQ(S.Size(), 0);
  }
}

}  // namespace

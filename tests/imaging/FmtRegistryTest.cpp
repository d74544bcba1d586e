// The formats in the library's registry: found by their headers (TGA by the
// extension hint only), and every writer's file read back through the
// library's own loading.
#include "FmtTestUtil.h"
#include "imaging/FormatsRegistration.h"
#include "imaging/JPGFormat.h"
#include "platform/gui/Dialogs.h"
#include "tests/support/PeakHeap.h"

namespace {

class FmtRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    InitPGraphicUnit();
    const bool Registered = std::any_of(FileFormatReaders.begin(), FileFormatReaders.end(),
                                        [](const auto& R) { return R->Extension == "png"; });
    if (!Registered) RegisterFormatReadersWriters();
  }
};

TEST_F(FmtRegistry, ListsInTheirOrder) {
  SortFileFormatReaders();
  SortFileFormatWriters();
  std::string Readers, Writers;
  for (const auto& R : FileFormatReaders) Readers += R->Extension + " ";
  for (const auto& W : FileFormatWriters) Writers += W->Extension + " ";
  EXPECT_EQ(Readers, "bmp dib jif jpeg jpg pbm pcx pgm png ppm rle tga tif tiff ");
  EXPECT_EQ(Writers, "bmp dib jif jpeg jpg pbm pgm png ppm tga tif tiff ");
}

TEST_F(FmtRegistry, ReadersChosenByHeaderAndHint) {
  const std::string Tga = std::string("\0\0\2\0\0\0\0\0\0\0\0\0\1\0\1\0\x18\0\1\2\3", 21);
  const struct {
    std::string Bytes, Hint, Expected;
  } Cases[] = {
      {"\xFF\xD8\xFF\xE0", "tga", "jif"},  // the first of the JPEG readers, sorted
      {"\x89PNG\r\n\x1A\n", "", "png"},
      {"\x0A\x05\x01\x08", "", "pcx"},
      {"P1 ", "", "pbm"},
      {"P5 ", "", "pgm"},
      {"P6 ", "ppm", "ppm"},
      {std::string("II*\0", 4), "", "tif"},
      {std::string("MM\0*", 4), "", "tif"},
      {Tga, ".TGA", "tga"},
      {Tga, "", ""},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Expected);
    TReadOnlyMemoryStream S(C.Bytes.data(), int64_t(C.Bytes.size()));
    TFileFormatReader* R = FindReaderForStream(&S, C.Hint);
    EXPECT_EQ(R ? R->Extension : "", C.Expected);
  }
}

TEST_F(FmtRegistry, EveryWriterReadBackThroughTheLibrary) {
  DialogServices().MessageBox = [](const std::string&, const std::string&, TMsgDlgType, TMsgDlgButtons) {
    return int(idOK);
  };
  auto Image = ToGraphic(Pattern(17, 9, 2));
  PGGammaCorrection = false;
  for (const char* Ext : {"jpg", "jpeg", "jif", "png", "pbm", "pgm", "ppm", "tga", "tif", "tiff"}) {
    SCOPED_TRACE(Ext);
    const std::string Path = FmtDir() + "/reg." + Ext;
    Image->SaveToFile(Path);
    TPixelGraphic Back;
    Back.LoadFromFile(Path);
    EXPECT_EQ(Back.Width(), 17);
    EXPECT_EQ(Back.Height(), 9);
    const std::string E = Ext;
    const TRGB Read = FromGraphic(Back);
    if (E == "png" || E == "ppm" || E == "tga" || E == "tif" || E == "tiff") {
      EXPECT_TRUE(SamePixels(FromGraphic(*Image), Read));
    } else if (E == "pgm") {
      // Gray as netpbm makes it from the colour picture, within rounding;
      // and as netpbm reads our file, exactly.
      WriteFileBytes(FmtDir() + "/reg-source.ppm", MakePPM(FromGraphic(*Image)));
      EXPECT_TRUE(SamePixels(ParsePNM(ShOut("ppmtopgm " + FmtDir() + "/reg-source.ppm | ppmtoppm")), Read, 2));
      EXPECT_TRUE(SamePixels(ParsePNM(ShOut("ppmtoppm < " + Path)), Read));
    } else if (E == "pbm") {
      // Black and white as netpbm reads our file, and as light overall as
      // the source (error diffusion keeps the mean).
      EXPECT_TRUE(SamePixels(ParsePNM(ShOut("ppmtoppm < " + Path)), Read));
      TRGB Gray = FromGraphic(*Image);
      for (size_t I = 0; I < Gray.Pixels.size(); I += 3)
        Gray.Pixels[I] = Gray.Pixels[I + 1] = Gray.Pixels[I + 2] =
            Byte((Gray.Pixels[I] * 30 + Gray.Pixels[I + 1] * 59 + Gray.Pixels[I + 2] * 11) / 100);
      TRGB Black = Read;
      std::fill(Black.Pixels.begin(), Black.Pixels.end(), Byte(0));
      EXPECT_NEAR(MeanDifference(Black, Read), MeanDifference(Black, Gray), 24.0);
    } else {
      // JPEG: djpeg reads our file to the same pixels, and they are as near
      // the source's as cjpeg's at the same quality (this small checker
      // pattern loses much to chroma subsampling either way).
      EXPECT_TRUE(SamePixels(ParsePNM(ShOut("djpeg -pnm " + Path)), Read));
      WriteFileBytes(FmtDir() + "/reg-source.ppm", MakePPM(FromGraphic(*Image)));
      const TRGB Peer = ParsePNM(ShOut("cjpeg -quality 80 " + FmtDir() + "/reg-source.ppm | djpeg -pnm"));
      EXPECT_NEAR(MeanDifference(FromGraphic(*Image), Read), MeanDifference(FromGraphic(*Image), Peer), 1.0);
    }
  }
  PGGammaCorrection = true;
  ResetDialogServices();
}

TEST(JPGReaderLimits, ScansOfAProgressiveFileAreCounted) {
  // A progressive file whose last scan is repeated 1100 times.
  const std::string Base = FmtDir() + "/jpg_scans";
  WriteFileBytes(Base + ".ppm", MakePPM(Pattern(8, 8, 1)));
  ASSERT_EQ(Sh("cjpeg -progressive " + Base + ".ppm > " + Base + ".jpg"), 0);
  const std::string Good = ReadFileBytes(Base + ".jpg");
  const size_t LastScan = Good.rfind("\xFF\xDA");
  const size_t End = Good.rfind("\xFF\xD9");
  ASSERT_NE(LastScan, std::string::npos);
  std::string Many = Good.substr(0, End);
  for (int I = 0; I < 1100; ++I) Many += Good.substr(LastScan, End - LastScan);
  Many += "\xFF\xD9";
  TReadOnlyMemoryStream S(Many.data(), int64_t(Many.size()));
  TPixelGraphic Image;
  Image.SetWarningPolicy(0);
  EXPECT_EQ(MessageOf([&] { JPGRead(&S, &Image, 0, nullptr); }), "JPG: Not supported subformat");
}

// The bounds every road that decodes a JPEG keeps, in the library's reader:
// the blocks the scans of a file decode together (200 scans, fewer than the
// scan cap, over 4096 x 4096 blocks of grey), and the coefficients a file of
// several scans keeps beside its pixels (each within the budget alone, and
// the coefficients within libjpeg's own memory cap, but not together). Both
// are refused before the picture is made. Files of the crafted-file script.
TEST(JPGReaderLimits, TheWorkOfTheScansAndTheCoefficientsAreBounded) {
  const std::string Dir = FmtDir() + "/jpg_limits";
  const struct {
    const char* Name;
    std::string Message;
  } Cases[] = {
      {"scans200x4096.jpg", "JPG: Not supported subformat"},
      {"coefficients14000.jpg", "JPG: Invalid size of Image"},
  };
  for (const auto& C : Cases) {
    ASSERT_EQ(Sh("/usr/bin/python3 " + std::string(PIXMIRA_TEST_DATA) + "/budget/make_crafted.py " + Dir + " " +
                 C.Name),
              0);
    const std::string Bytes = ReadFileBytes(Dir + "/" + C.Name);
    TReadOnlyMemoryStream S(Bytes.data(), int64_t(Bytes.size()));
    TPixelGraphic Image;
    Image.SetWarningPolicy(0);
    std::string Message;
    const std::int64_t Peak = PeakResidentGrowthDuring([&] { Message = MessageOf([&] { JPGRead(&S, &Image, 0, nullptr); }); });
    EXPECT_EQ(Message, C.Message) << C.Name;
    if (Peak >= 0) {
      EXPECT_LT(Peak, std::int64_t(64) << 20) << C.Name << ": " << (Peak >> 20) << " MB";
    }
  }
}

}  // namespace

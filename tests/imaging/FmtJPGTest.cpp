// JPEG reader and writer against cjpeg/djpeg (the same libjpeg: identical
// pixels).
#include "FmtTestUtil.h"
#include "platform/gui/Dialogs.h"
#include "imaging/JPGFormat.h"

namespace {

// Each case is one fixture file: its size, whether it is grayscale, and the cjpeg options that
// make it.
struct TJPGCase {
  const char* Name;
  int W, H;
  bool Gray;
  const char* CjpegArgs;
};

// The cases cover baseline, grayscale, progressive, a restart interval of one row, 2x2 subsampling
// with sizes that are not multiples of the block size, and a one-pixel-wide gray image.
const TJPGCase JPGCases[] = {
    {"rgb", 64, 48, false, "-quality 90"},
    {"gray", 40, 30, true, "-grayscale -quality 90"},
    {"progressive", 33, 21, false, "-progressive -quality 85"},
    {"restart", 50, 40, false, "-restart 1 -quality 80"},
    {"odd", 17, 13, false, "-sample 2x2 -quality 95"},
    {"odd_gray", 1, 7, true, "-grayscale"},
};

class JPGFixture : public ::testing::TestWithParam<TJPGCase> {};

// Builds a pattern and writes it as PGM or PPM, then encodes it with cjpeg and decodes it with
// djpeg as the oracle. Our reader must then give exactly the oracle's pixels, because both sides
// run the same libjpeg.
TEST_P(JPGFixture, ReadsAsDjpegDoes) {
  const TJPGCase& C = GetParam();
  const std::string Base = FmtDir() + "/jpg_" + C.Name;
  const TRGB Source = Pattern(C.W, C.H, C.W * 7 + C.H, 0, C.Gray);
  WriteFileBytes(Base + ".ppm", C.Gray ? MakePGM(Source) : MakePPM(Source));
  // Sh returns the command's exit status, so a failed cjpeg stops the test here instead of leaving
  // a missing file for the reader.
  ASSERT_EQ(Sh(std::string("cjpeg ") + C.CjpegArgs + " " + Base + ".ppm > " + Base + ".jpg"), 0);
  const TRGB Oracle = ParsePNM(ShOut("djpeg -pnm " + Base + ".jpg"));
  // The oracle itself against the pixels the file was made from (lossy).
  EXPECT_LT(MeanDifference(Oracle, Source), 16.0);

  // Gray files must come back as 8-bit with the gray256 palette, and colour files as 24-bit.
  auto Image = ReadFileWith(JPGRead, Base + ".jpg");
  EXPECT_EQ(Image->PixelFormat(), C.Gray ? pgf8Bit : pgf24Bit);
  if (C.Gray) {
    EXPECT_EQ(Image->PaletteKind(), pkGray256);
  }
  EXPECT_TRUE(SamePixels(Oracle, FromGraphic(*Image)));
}

// The name generator uses each case's Name as the test name, so the names must be unique and valid
// as identifiers.
INSTANTIATE_TEST_SUITE_P(Fixtures, JPGFixture, ::testing::ValuesIn(JPGCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Runs a writer round trip for each mix of gray and progressive. The gray source is rebuilt as an
// 8-bit gray256 graphic by copying the first channel of each pixel into the scanline bytes.
TEST(JPGWriter, DjpegReadsWhatWeWrite) {
  for (bool Gray : {false, true}) {
    for (bool Progressive : {false, true}) {
      const std::string Path = FmtDir() + "/jpgw_" + std::to_string(Gray) + std::to_string(Progressive) + ".jpg";
      const TRGB Source = Pattern(45, 31, 3, 0, Gray);
      auto Image = ToGraphic(Source);
      if (Gray) {
        auto G = std::make_unique<TPixelGraphic>();
        G->SetPaletteKind(pkGray256);
        G->SetFormatAndSize(Source.W, Source.H, pgf8Bit);
        for (int Y = 0; Y < Source.H; ++Y)
          for (int X = 0; X < Source.W; ++X) G->GetScanLine(Y)[X] = Source.At(X, Y)[0];
        Image = std::move(G);
      }
      // PGJPGProgressive is a global switch read by JPGWrite, and it is set back to false once the
      // file is written so later writes are baseline.
      PGJPGProgressive = Progressive;
      {
        // The inner block closes the stream after Commit, before djpeg and the reader open the
        // same path.
        TSafeFileStream S(Path);
        JPGWrite(&S, Image.get(), nullptr);
        S.Commit();
      }
      PGJPGProgressive = false;
      const TRGB Oracle = ParsePNM(ShOut("djpeg -pnm " + Path));
      EXPECT_LT(MeanDifference(Oracle, Source), 14.0);
      EXPECT_TRUE(SamePixels(Oracle, FromGraphic(*ReadFileWith(JPGRead, Path))));
      TPGImageInfo Info;
      TFileStream S(Path, fmOpenRead);
      JPGGetInfo(&S, 0, Info);
      // Details must list the JFIF marker, then the colour space, then ", Progressive" only for
      // progressive files.
      EXPECT_EQ(Info.Details, std::string("JFIF, ") + (Gray ? "GrayScale" : "YCbCr") + (Progressive ? ", Progressive" : ""));
      EXPECT_EQ(Info.BitsPerPixel, Gray ? 8 : 24);
      EXPECT_EQ(Info.Colors, Gray ? "256" : "16.7M");
    }
  }
}

// A 4-bit image is refused outright. An 8-bit image with a 256-entry palette of grays in order is
// accepted even though its palette kind was never set.
TEST(JPGWriter, RefusesWhatItCannotHold) {
  TPixelGraphic Image;
  Image.SetFormatAndSize(4, 4, pgf4Bit);
  TMemoryStream S;
  EXPECT_EQ(MessageOf([&] { JPGWrite(&S, &Image, nullptr); }), "JPG: Invalid value for BitCount");
  // A custom palette that holds the 256 grays in order is classified first.
  Image.SetFormatAndSize(4, 4, pgf8Bit);
  Image.SetPaletteCount(256);
  for (int I = 0; I < 256; ++I) Image.SetPaletteEntry(I, RGB(I, I, I));
  JPGWrite(&S, &Image, nullptr);
  EXPECT_GT(S.Size(), 100);
}

// Uses EXPECT_EQ rather than ASSERT_EQ because gtest's ASSERT macros work only in functions that
// return void.
std::string MakeJPEG(const std::string& Name, int W, int H, const std::string& Args = "") {
  const std::string Base = FmtDir() + "/" + Name;
  WriteFileBytes(Base + ".ppm", MakePPM(Pattern(W, H, 11)));
  EXPECT_EQ(Sh("cjpeg " + Args + " " + Base + ".ppm > " + Base + ".jpg"), 0);
  return ReadFileBytes(Base + ".jpg");
}

// Returns the message of whatever JPGRead throws while reading the bytes under the given warning
// policy. Judging by the cases that expect "", it returns an empty string when nothing is thrown.
std::string ReadMessage(const std::string& Bytes, int Policy = 0) {
  return MessageOf([&] {
    TReadOnlyMemoryStream S(Bytes.data(), int64_t(Bytes.size()));
    TPixelGraphic Image;
    Image.SetWarningPolicy(Byte(Policy));
    JPGRead(&S, &Image, 0, nullptr);
  });
}

TEST(JPGReader, MalformedFiles) {
  const std::string Good = MakeJPEG("jpg_bad", 32, 32);
  std::string Huge = Good;
  const size_t Sof = Huge.find("\xFF\xC0");
  ASSERT_NE(Sof, std::string::npos);
  // These bytes overwrite the frame's height and width fields with 0xFFD0, so both become 65488.
  Huge[Sof + 5] = Huge[Sof + 7] = char(0xFF);  // 65k x 65k from a few bytes
  Huge[Sof + 6] = Huge[Sof + 8] = char(0xD0);
  const struct {
    const char* Name;
    std::string Bytes;
    int Policy;
    std::string Message;
  } Cases[] = {
      {"wrong magic", "GIF89a" + Good.substr(6), 0, "JPG: Not a JPEG file: starts with 0x47 0x49"},
      {"empty", "", 0, "JPG: Not a JPEG file: starts with 0xff 0xd9"},
      {"empty, policy 3", "", 3, "JPG: Premature end of JPEG file"},
      {"truncated, policy 3", Good.substr(0, Good.size() / 2), 3, "JPG: Premature end of JPEG file"},
      {"header only", Good.substr(0, 200), 0, "JPG: Invalid JPEG file structure: missing SOS marker"},
      {"huge dimensions", Huge, 0, "JPG: Invalid size of Image"},
  };
  // Any warning box raised during these reads is answered with Cancel.
  TBoxAnswer Box(idCancel);
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(ReadMessage(C.Bytes, C.Policy), C.Message);
  }
  TPixelGraphic Image;
  TReadOnlyMemoryStream S(Good.data(), int64_t(Good.size()));
  // A JPEG holds one image, so index 1 is refused. The reader and JPGGetInfo report this with
  // different messages.
  EXPECT_EQ(MessageOf([&] { JPGRead(&S, &Image, 1, nullptr); }), "JPG: Index invalid");
  TPGImageInfo Info;
  EXPECT_EQ(MessageOf([&] { JPGGetInfo(&S, 1, Info); }), "JPG: Invalid value for Index");
}

// Cutting 60 bytes makes libjpeg warn. Policies 1 and 2 show a box whose answer decides the
// outcome: Cancel aborts, while OK goes on. Policy 0 and policies above 3 read on without a box.
TEST(JPGReader, WarningPolicies) {
  const std::string Good = MakeJPEG("jpg_warn", 32, 32);
  const std::string Truncated = Good.substr(0, Good.size() - 60);
  {
    TBoxAnswer Box(idCancel);
    EXPECT_EQ(ReadMessage(Truncated, 2), "JPG: Operation aborted on user request");
    EXPECT_EQ(Box.Count, 1);
    EXPECT_EQ(Box.LastCaption, "JPG Warning");
    EXPECT_EQ(Box.LastText, "Premature end of JPEG file");
  }
  {
    TBoxAnswer Box(idOK);
    EXPECT_EQ(ReadMessage(Truncated, 2), "");
    EXPECT_EQ(ReadMessage(Truncated, 1), "");
    EXPECT_EQ(Box.Count, 2);
  }
  TBoxAnswer Box(idCancel);
  EXPECT_EQ(ReadMessage(Truncated, 0), "");
  // Above 3 the policy is kept, and libjpeg's own report goes on reading.
  EXPECT_EQ(ReadMessage(Truncated, 4), "");
  EXPECT_EQ(ReadMessage(Truncated, 200), "");
  EXPECT_EQ(Box.Count, 0);
  TPixelGraphic Kept;
  Kept.SetWarningPolicy(4);
  EXPECT_EQ(Kept.WarningPolicy(), 4);
}

// Pillow writes the CMYK file. Reading it is refused, but JPGGetInfo still describes it as 32
// bits, with 2^32 colours shown in millions with one truncated decimal.
TEST(JPGReader, CMYKIsDescribedButNotRead) {
  const std::string Path = FmtDir() + "/cmyk.jpg";
  ASSERT_EQ(Sh("/usr/bin/python3 -c \"from PIL import Image; Image.new('CMYK', (8, 8), (10, 20, 30, 40)).save('" +
               Path + "')\""),
            0);
  EXPECT_EQ(MessageOf([&] { ReadFileWith(JPGRead, Path); }), "JPG: Not supported subformat");
  TPGImageInfo Info;
  TFileStream S(Path, fmOpenRead);
  JPGGetInfo(&S, 0, Info);
  EXPECT_EQ(Info.Colors, "4294.9M");
  EXPECT_EQ(Info.BitsPerPixel, 32);
  EXPECT_NE(Info.Details.find("CMYK"), std::string::npos);
}

// A 30-row image reports Total 30 and positions starting at 1. Setting Abort at position 10 stops
// after ten calls without throwing, and the begin and end events still fire once each.
TEST(JPGReader, ProgressAndAbort) {
  const std::string Bytes = MakeJPEG("jpg_progress", 20, 30);
  TPixelGraphic Image;
  std::vector<int> Positions;
  int Begins = 0, Ends = 0;
  Image.OnProgressBegin = [&](TObject*) { ++Begins; };
  Image.OnProgressEnd = [&](TObject*) { ++Ends; };
  Image.OnProgress = [&](TObject*, int Position, int Total, bool& Abort) {
    EXPECT_EQ(Total, 30);
    Positions.push_back(Position);
    Abort = Position == 10;
  };
  TReadOnlyMemoryStream S(Bytes.data(), int64_t(Bytes.size()));
  JPGRead(&S, &Image, 0, nullptr);
  EXPECT_EQ(Positions.size(), 10u);
  EXPECT_EQ(Positions.front(), 1);
  EXPECT_EQ(Begins, 1);
  EXPECT_EQ(Ends, 1);
  // Rows after the abort stay as the sizing left them.
  EXPECT_EQ(Image.GetPixelColor(5, 25), TColor(0));
}

}  // namespace

// The shared loader: the type index of a name, every type read into a
// caller's picture with its known colours, and every kind of broken file
// followed by a good one.
#include "viewer/ImageLoad.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "graphics/GIFImage.h"
#include "graphics/JPEGImage.h"
#include "outside/Sky32v3c.h"
#include "support/ThreadLimit.h"
#include "tests/support/WmfBytes.h"

namespace {

namespace fs = std::filesystem;

// Fixture pictures are read from the folder named by PIXMIRA_TEST_DATA; the trailing slash lets
// each test append a bare file name.
const std::string Data = std::string(PIXMIRA_TEST_DATA) + "/viewer/";

TEST(ImageTypeIndex, FromTheLastExtensionIgnoringCase) {
  struct TCase {
    const char* Name;
    int Type;
  };
  // Only the last extension counts, in any case: "a.gif.txt" gives 0 because ".txt" is not a known
  // type, "/d.png/file" gives 0 because a folder's extension is ignored, and "a." and "" give 0;
  // jpg, jpeg and jpe each have an index of their own (6, 7, 8).
  for (const TCase& C : {TCase{"X.JPG", 6}, TCase{"a.b.gif", 5}, TCase{".gif", 5}, TCase{"a.tiff", 0},
                         TCase{"noext", 0}, TCase{"a.bmp", 1}, TCase{"a.Ico", 2}, TCase{"a.emf", 3},
                         TCase{"a.WMF", 4}, TCase{"a.jpeg", 7}, TCase{"a.jpe", 8}, TCase{"a.pcx", 9},
                         TCase{"a.png", 10}, TCase{"/x/y.tif", 11}, TCase{"a.gif.txt", 0},
                         TCase{"/d.png/file", 0}, TCase{"a.", 0}, TCase{"", 0}}) {
    EXPECT_EQ(GetImageTypeIndex(C.Name), C.Type) << C.Name;
  }
}

// The colour at (X, Y) of the picture drawn at its natural size.
TColor Sample(TPicture* P, int X, int Y) {
  TBitmap B;
  B.SetSize(P->Width(), P->Height());
  // The bitmap is filled with fuchsia first, so any part the graphic leaves undrawn reads as
  // fuchsia rather than as a colour that happens to match.
  B.Canvas()->Brush()->SetColor(clFuchsia);
  B.Canvas()->FillRect(TRect(0, 0, P->Width(), P->Height()));
  B.Canvas()->Draw(0, 0, P->Graphic());
  return B.Canvas()->Pixels(X, Y);
}

bool Near(TColor A, TColor B, int Tolerance) {
  // Each of the three channels must be within Tolerance; with 24, (235, 10, 0) counts as red
  // (differences of 20 and 10), but (230, 0, 0) does not.
  return std::abs(GetRValue(A) - GetRValue(B)) <= Tolerance && std::abs(GetGValue(A) - GetGValue(B)) <= Tolerance &&
         std::abs(GetBValue(A) - GetBValue(B)) <= Tolerance;
}

class ImageLoadTest : public ::testing::Test {
 protected:
  // The graphics library is set up once for the whole suite, before any test loads a file.
  static void SetUpTestSuite() { InitDll(nullptr); }
  void SetUp() override {
    // The folder name carries the process id and the test name, so parallel runs and separate
    // tests never share files; remove_all clears anything left by an earlier run.
    Dir = fs::temp_directory_path() /
          ("pixmira-load-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(Dir);
    fs::create_directories(Dir);
  }
  void TearDown() override { fs::remove_all(Dir); }
  std::string Write(const std::string& Name, const std::string& Bytes) {
    const std::string P = (Dir / Name).string();
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before its path is returned.
    std::ofstream(P, std::ios::binary) << Bytes;
    return P;
  }
  fs::path Dir;
};

struct TQuadCase {
  const char* File;
  int W, H, Tolerance;
};

// Each quad picture has red, lime, blue and white quarters; the three JPEG names get a tolerance
// of 24 because that format is lossy, and the icon is 32x32.
const TQuadCase QuadCases[] = {{"quad.bmp", 40, 30, 0}, {"quad.ico", 32, 32, 0},  {"quad.gif", 40, 30, 0},
                               {"quad.jpg", 40, 30, 24}, {"quad.jpeg", 40, 30, 24}, {"quad.jpe", 40, 30, 24},
                               {"quad.pcx", 40, 30, 0}, {"quad.png", 40, 30, 0},  {"quad.tif", 40, 30, 0}};

TEST_F(ImageLoadTest, EveryTypeLoadsWithItsColours) {
  for (const TQuadCase& C : QuadCases) {
    SCOPED_TRACE(C.File);
    TPicture P;
    const std::string Name = Data + C.File;
    ASSERT_EQ(LoadImageFile(Name, GetImageTypeIndex(Name), &P, 24), TImageLoadResult::Loaded);
    ASSERT_EQ(P.Width(), C.W);
    ASSERT_EQ(P.Height(), C.H);
    // For 40x30, QX=10 and QY=7, so the samples are (10,7), (30,7), (10,23) and (30,23), each well
    // inside one quarter.
    const int QX = C.W / 4, QY = C.H / 4;
    EXPECT_TRUE(Near(Sample(&P, QX, QY), clRed, C.Tolerance));
    EXPECT_TRUE(Near(Sample(&P, C.W - QX, QY), clLime, C.Tolerance));
    EXPECT_TRUE(Near(Sample(&P, QX, C.H - QY), clBlue, C.Tolerance));
    EXPECT_TRUE(Near(Sample(&P, C.W - QX, C.H - QY), clWhite, C.Tolerance));
  }
  for (const char* File : {"rich.emf", "rich.wmf"}) {
    SCOPED_TRACE(File);
    TPicture P;
    const std::string Name = Data + File;
    ASSERT_EQ(LoadImageFile(Name, GetImageTypeIndex(Name), &P, 24), TImageLoadResult::Loaded);
    // Metafiles stay vector graphics rather than becoming bitmaps.
    EXPECT_NE(dynamic_cast<TMetafile*>(P.Graphic()), nullptr);
    EXPECT_EQ(P.Width(), 100);
    EXPECT_EQ(Sample(&P, 10, 10), clLime);
  }
}

TEST_F(ImageLoadTest, GIFGivesItsFirstFrameAsABitmap) {
  TPicture P;
  ASSERT_EQ(LoadImageFile(Data + "anim.gif", 5, &P, 24), TImageLoadResult::Loaded);
  ASSERT_NE(dynamic_cast<TBitmap*>(P.Graphic()), nullptr);
  EXPECT_EQ(Sample(&P, 10, 10), clRed);
  // With the caller's control, which keeps every frame.
  TGIFImage Gif(nullptr);
  // The same picture is reloaded, this time with the caller's GIF control, which must hold all
  // three frames.
  ASSERT_EQ(LoadImageFile(Data + "anim.gif", 5, &P, 24, &Gif), TImageLoadResult::Loaded);
  EXPECT_EQ(Gif.FrameCount(), 3);
}

TEST_F(ImageLoadTest, TheCallersJPEGControlDecodesWithItsOptions) {
  TJPEGImage Jpeg(nullptr);
  Jpeg.SetNumOfColors(TNumOfColors::_16);
  TPicture P;
  ASSERT_EQ(LoadImageFile(Data + "quad.jpg", 6, &P, 24, nullptr, &Jpeg), TImageLoadResult::Loaded);
  // A 16-colour option yields an 8-bit bitmap; the next load, made without the control, gives 24
  // bits, so the option applies only when that control is passed.
  EXPECT_EQ(static_cast<TBitmap*>(P.Graphic())->PixelFormat(), pf8bit);
  LoadImageFile(Data + "quad.jpg", 6, &P, 24);
  EXPECT_EQ(static_cast<TBitmap*>(P.Graphic())->PixelFormat(), pf24bit);
}

// Each kind of broken file: the library's types give the error picture,
// every other raises with the picture as it was; a good file loads next.
TEST_F(ImageLoadTest, BrokenFilesThenAGoodOne) {
  const std::string Junk = "this is not a picture at all, only some text";
  std::string CutJpeg;
  {
    std::ifstream In(Data + "quad.jpg", std::ios::binary);
    CutJpeg.assign((std::istreambuf_iterator<char>(In)), {});
    // Halving the file cuts the JPEG stream partway through its data.
    CutJpeg.resize(CutJpeg.size() / 2);
  }
  struct TCase {
    const char* Name;
    std::string Bytes;
    bool LibraryFailed;
  };
  const auto HeaderOnly = [](bool Enhanced) {
    const wmfbytes::Bytes B = wmfbytes::HeaderOnlyMetafile(Enhanced);
    return std::string(B.begin(), B.end());
  };
  // LibraryFailed is true only for pcx, png and tif; those types return a result and show the
  // error picture, while every other type throws.
  const std::vector<TCase> Cases = {
      {"header.emf", HeaderOnly(true), false}, {"header.wmf", HeaderOnly(false), false},
      {"junk.bmp", Junk, false}, {"junk.ico", Junk, false}, {"junk.emf", Junk, false},
      {"junk.wmf", Junk, false}, {"junk.gif", Junk, false}, {"junk.jpg", Junk, false},
      {"zero.jpeg", "", false},  {"cut.jpe", CutJpeg, false}, {"junk.pcx", Junk, true},
      {"junk.png", Junk, true},  {"junk.tif", Junk, true},  {"zero.bmp", "", false},
      {"zero.gif", "", false},   {"zero.png", "", true}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::string Bad = Write(C.Name, C.Bytes);
    const int Type = GetImageTypeIndex(Bad);
    TPicture P;
    // The picture is first loaded with quad.bmp (40 wide, red at (5,5)), so a throwing load can be
    // shown to leave it untouched.
    ASSERT_EQ(LoadImageFile(Data + "quad.bmp", 1, &P, 24), TImageLoadResult::Loaded);
    if (C.LibraryFailed) {
      EXPECT_EQ(LoadImageFile(Bad, Type, &P, 24), TImageLoadResult::LibraryFailed);
      TBitmap Expected;
      LoadImageErrorBitmap(&Expected);
      EXPECT_EQ(P.Width(), Expected.Width());
      EXPECT_EQ(P.Height(), Expected.Height());
    } else {
      EXPECT_THROW(LoadImageFile(Bad, Type, &P, 24), Exception);
      EXPECT_EQ(P.Width(), 40);
      EXPECT_EQ(Sample(&P, 5, 5), clRed);
    }
    // The same type reads a good file right after.
    const std::string Good = Data + "quad" + fs::path(C.Name).extension().string();
    // There is no quad.emf or quad.wmf, so metafiles fall back to rich.emf for type 3 and to
    // rich.wmf otherwise.
    const std::string GoodName = fs::exists(Good) ? Good : Data + (Type == 3 ? "rich.emf" : "rich.wmf");
    EXPECT_EQ(LoadImageFile(GoodName, Type, &P, 24), TImageLoadResult::Loaded);
  }
}

TEST_F(ImageLoadTest, MissingFilesAndUnknownTypes) {
  for (int Type = 1; Type <= 11; ++Type) {
    SCOPED_TRACE(Type);
    TPicture P;
    const std::string Name = (Dir / "gone").string();
    // For a missing file, types 9 to 11 report LibraryFailed, and types 1 to 8 throw.
    if (Type >= 9)
      EXPECT_EQ(LoadImageFile(Name, Type, &P, 24), TImageLoadResult::LibraryFailed);
    else
      EXPECT_THROW(LoadImageFile(Name, Type, &P, 24), Exception);
  }
  TPicture P;
  // Type 0, the index of an unknown name, throws EInvalidGraphic even when the file is a valid
  // bitmap.
  EXPECT_THROW(LoadImageFile(Data + "quad.bmp", 0, &P, 24), EInvalidGraphic);
}

TEST_F(ImageLoadTest, TheErrorBitmapIsAPicture) {
  TBitmap B;
  LoadImageErrorBitmap(&B);
  // The error picture must be larger than 16x16 and red at its centre, so a failed load visibly
  // shows something.
  EXPECT_GT(B.Width(), 16);
  EXPECT_GT(B.Height(), 16);
  EXPECT_EQ(B.Canvas()->Pixels(B.Width() / 2, B.Height() / 2), clRed);
}

}  // namespace

namespace {

// A Width x Height picture, red on its left half and blue on its right, as
// a binary PPM.
std::string HalvesPPM(int Width, int Height) {
  // A P6 header gives width, height and a maximum of 255, followed by three RGB bytes per pixel;
  // for a width of 1800, columns 0 to 899 are red and 900 to 1799 are blue.
  std::string S = "P6\n" + std::to_string(Width) + " " + std::to_string(Height) + "\n255\n";
  for (int Y = 0; Y < Height; ++Y)
    for (int X = 0; X < Width; ++X)
      S += X < Width / 2 ? std::string("\xFF\x00\x00", 3) : std::string("\x00\x00\xFF", 3);
  return S;
}

}  // namespace

// Where no thread can be started, large photos load all the same (the
// helper that makes their pixel memory ahead is only a speed-up), and their
// pixels are there to be shown. Made by netpbm and libjpeg's own tools.
TEST_F(ImageLoadTest, LargePicturesLoadWhereNoThreadCanStart) {
  const std::string Ppm = Write("halves.ppm", HalvesPPM(1800, 1200));
  const std::string Jpg = (Dir / "halves.jpg").string(), Png = (Dir / "halves.png").string();
  // std::system returns 0 only when the shell command succeeds, so a missing cjpeg or pnmtopng
  // fails here rather than later.
  ASSERT_EQ(std::system(("cjpeg -quality 95 " + Ppm + " > " + Jpg).c_str()), 0);
  ASSERT_EQ(std::system(("pnmtopng " + Ppm + " > " + Png + " 2>/dev/null").c_str()), 0);
  ReadableByAll(Dir.string());
  // The loads run under a limit that stops new threads from starting; every problem is written
  // into Report, so an empty string means both files passed.
  const TThreadLimitRun Run = RunWithoutThreads([&]() -> std::string {
    std::string Report;
    for (const std::string& Name : {Jpg, Png}) {
      TPicture P;
      if (LoadImageFile(Name, GetImageTypeIndex(Name), &P, 24) != TImageLoadResult::Loaded) {
        Report += Name + ": not loaded; ";
        continue;
      }
      auto* B = dynamic_cast<TBitmap*>(P.Graphic());
      if (!B || B->Width() != 1800 || B->Height() != 1200) {
        Report += Name + ": not the picture; ";
        continue;
      }
      // Twice: a view that could not be made the first time is made again.
      for (int Look = 0; Look < 2; ++Look)
        if (!Near(B->Canvas()->Pixels(100, 600), clRed, 24) || !Near(B->Canvas()->Pixels(1700, 600), clBlue, 24))
          Report += Name + ": its pixels are not shown; ";
    }
    return Report;
  });
  // When no thread limit can be set, the test proves nothing and is skipped; otherwise Ended false
  // means the run did not finish in time.
  if (!Run.Limited) GTEST_SKIP() << "no limit on threads can be set here";
  EXPECT_TRUE(Run.Ended) << "hung";
  EXPECT_EQ(Run.Report, "");
}

// Saving the picture on show: the command table, the proposed names, the
// scripted save dialog for every format at zoom 200 read back by
// ImageMagick and netpbm, the JPEG options, the GIF retry, failures that
// leave the old file, and the clipboard.
#include "viewer/SaveAs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QImage>
#include <QMimeData>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

#include "graphics/GIFImage.h"
#include "outside/Sky32v3c.h"
#include "platform/core/Services.h"
#include "platform/graphics/Clipbrd.h"
#include "viewer/BitmapTools.h"
#include "viewer/JPEGForm.h"
#include "viewer/Main.h"
#include "tests/support/PeakHeap.h"
#include "tests/viewer/ViewerSandbox.h"

namespace {

namespace fs = std::filesystem;

std::string Shell(const std::string& Command) {
  std::string Out;
  if (FILE* P = ::popen(Command.c_str(), "r")) {
    char Buf[4096];
    while (size_t N = std::fread(Buf, 1, sizeof Buf, P)) Out.append(Buf, N);
    ::pclose(P);
  }
  return Out;
}

std::string Quote(const std::string& S) { return "'" + S + "'"; }

// A 24-bit picture; Pixel fills the blue, green and red of (X, Y).
std::unique_ptr<TBitmap> Picture(int W, int H, const std::function<void(int, int, Byte*)>& Pixel) {
  auto B = std::make_unique<TBitmap>();
  B->SetPixelFormat(pf24bit);
  B->SetSize(W, H);
  for (int Y = 0; Y < H; ++Y) {
    Byte* Row = static_cast<Byte*>(B->ScanLine(Y));
    for (int X = 0; X < W; ++X) Pixel(X, Y, Row + X * 3);
  }
  B->BitsChanged();
  return B;
}

// A photo-like picture: every pixel a different colour.
std::unique_ptr<TBitmap> Photo(int W, int H) {
  return Picture(W, H, [=](int X, int Y, Byte* P) {
    P[0] = Byte(X * 255 / (W - 1));
    P[1] = Byte(Y * 255 / (H - 1));
    P[2] = Byte((X * 7 + Y * 13) & 255);
  });
}

// A smooth picture: red across, green down, blue along the diagonal, so
// that it fills many cells of the colour histogram.
std::unique_ptr<TBitmap> Gradient2D(int W, int H) {
  return Picture(W, H, [=](int X, int Y, Byte* P) {
    P[0] = Byte((X + Y) * 255 / (W + H - 2));
    P[1] = Byte(Y * 255 / (H - 1));
    P[2] = Byte(X * 255 / (W - 1));
  });
}

// Red at the top to blue at the bottom: red + blue = 255 everywhere, so the
// picture touches only 32 cells of the 5-6-5 colour histogram.
std::unique_ptr<TBitmap> RedBlueRamp(int W, int H) {
  return Picture(W, H, [=](int, int Y, Byte* P) {
    P[0] = Byte(Y * 255 / (H - 1));
    P[1] = 0;
    P[2] = Byte(255 - P[0]);
  });
}

std::vector<Byte> PixelsOf(TBitmap* B) { return B->SaveToDIB(); }

// A P6 picture as a netpbm reader gives it.
struct TPpm {
  int W = 0, H = 0;
  std::string RGB;
};
TPpm ReadPpm(const std::string& Command) {
  const std::string Out = Shell(Command + " 2>/dev/null");
  TPpm P;
  int MaxVal = 0, Header = 0;
  if (std::sscanf(Out.c_str(), "P6 %d %d %d%n", &P.W, &P.H, &MaxVal, &Header) != 3 || MaxVal != 255) return {};
  P.RGB = Out.substr(std::size_t(Header) + 1);
  if (P.RGB.size() != std::size_t(P.W) * std::size_t(P.H) * 3) return {};
  return P;
}

int DistinctColours(const TPpm& P) {
  std::set<std::uint32_t> Seen;
  for (std::size_t I = 0; I + 2 < P.RGB.size(); I += 3)
    Seen.insert(std::uint32_t(Byte(P.RGB[I])) << 16 | std::uint32_t(Byte(P.RGB[I + 1])) << 8 | Byte(P.RGB[I + 2]));
  return int(Seen.size());
}

// Peak signal-to-noise ratio in dB over all three channels (99 for equal).
double Psnr(const TPpm& A, const TPpm& B) {
  if (A.RGB.size() != B.RGB.size() || A.RGB.empty()) return 0;
  double Sum = 0;
  for (std::size_t I = 0; I < A.RGB.size(); ++I) {
    const double D = double(Byte(A.RGB[I])) - double(Byte(B.RGB[I]));
    Sum += D * D;
  }
  const double Mse = Sum / double(A.RGB.size());
  return Mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / Mse);
}

// netpbm's reader for a format, giving a PNM on stdout.
std::string NetpbmReader(TSaveFormat F) {
  switch (F) {
    case sfBitmap: return "bmptopnm";
    case sfGIF: return "giftopnm";
    case sfJPEG: return "djpeg -pnm";
    case sfPCX: return "pcxtoppm";
    case sfPNG: return "pngtopam";
    case sfTIFF: return "tifftopnm";
  }
  return "false";
}

// Width and height from a PNM header.
std::pair<int, int> PnmSize(const std::string& Pnm) {
  int W = -1, H = -1;
  char Kind[3] = {};
  if (std::sscanf(Pnm.c_str(), "%2s %d %d", Kind, &W, &H) != 3) return {-1, -1};
  return {W, H};
}

// The main window over a private folder of pictures and private settings;
// message boxes are recorded and answered OK; the save dialog answers with
// Answer in the folder.
class SaveAsTest : public ::testing::Test, protected TViewerSandbox {
 protected:
  SaveAsTest() : TViewerSandbox("pixmira-save-") {}
  void SetUp() override {
    fs::create_directories(Root / "out");
    MessageAnswer = idYes;
    DialogServices().ChooseFile = [this](TOpenDialog& D) {
      Proposed.push_back(D.FileName());
      Filters.push_back(D.Filter());
      if (Answer.empty()) return false;
      D.SetFileName((Root / "out" / Answer).string());
      return true;
    };
    Photo(40, 30)->SaveToFile((Root / "pics" / "photo.bmp").string());
    Window = NewMainWindow();
    Window->DirBox->SetDirectory((Root / "pics").string());
  }
  void TearDown() override {
    delete Window;
    delete JPEGForm;
    JPEGForm = nullptr;
  }
  // Shows Graphic in the Image control with photo.bmp selected.
  void Show(TGraphic* Graphic) {
    Window->FileBox1->SetItemIndex(0);
    Window->Image->Picture()->SetGraphic(Graphic);
    Window->Image->SetVisible(true);
  }
  std::string Out(const std::string& Name) const { return (Root / "out" / Name).string(); }
  std::string Identify(const std::string& Format, const std::string& Name) const {
    return Shell("identify -format " + Quote(Format) + " " + Quote(Out(Name)) + " 2>/dev/null");
  }

  TForm1* Window = nullptr;
  std::string Answer;
  std::vector<std::string> Proposed, Filters;
};

TEST(SaveAsRules, SourceOfEveryCommand) {
  // Rows: Bitmap, GIF, JPEG, PCX, PNG, TIFF; columns: thumbnails, image,
  // GIF, JPEG shown.
  const TSaveSource Expected[6][4] = {
      {ssSheet, ssImage, ssGIFFrame, ssJPEG},     {ssSheet, ssImage, ssNothing, ssJPEG},
      {ssNothing, ssImage, ssGIFFrame, ssNothing}, {ssNothing, ssImage, ssGIFFrame, ssJPEG},
      {ssNothing, ssImage, ssGIFFrame, ssJPEG},   {ssNothing, ssImage, ssGIFFrame, ssJPEG}};
  const TShownPicture Shown[4] = {spThumbnails, spImage, spGIF, spJPEG};
  for (int F = 0; F < SaveFormatCount; ++F) {
    for (int S = 0; S < 4; ++S)
      EXPECT_EQ(SaveSourceFor(TSaveFormat(F), Shown[S]), Expected[F][S]) << F << " " << S;
    EXPECT_EQ(SaveSourceFor(TSaveFormat(F), spNothing), ssNothing);
  }
  // The first that applies.
  EXPECT_EQ(ShownPicture(true, true, true, true), spThumbnails);
  EXPECT_EQ(ShownPicture(false, true, true, true), spImage);
  EXPECT_EQ(ShownPicture(false, false, true, true), spGIF);
  EXPECT_EQ(ShownPicture(false, false, false, true), spJPEG);
  EXPECT_EQ(ShownPicture(false, false, false, false), spNothing);
}

TEST(SaveAsRules, ProposedNames) {
  TSaveNameFacts F;
  F.SelectedFile = "/pics/Holiday.Photo.JPEG";
  F.SheetFile = "/pics/sheet.png";
  F.GIFFile = "/pics/anim.gif";
  F.GIFFrame = 3;
  F.JPEGFile = "/pics/cam.jpg";
  EXPECT_EQ(ProposedSaveName(sfBitmap, ssImage, F), "Holiday.Photo.bmp");
  EXPECT_EQ(ProposedSaveName(sfBitmap, ssSheet, F), "sheet.bmp");
  EXPECT_EQ(ProposedSaveName(sfBitmap, ssGIFFrame, F), "anim3.bmp");
  EXPECT_EQ(ProposedSaveName(sfBitmap, ssJPEG, F), "cam.bmp");
  EXPECT_EQ(ProposedSaveName(sfGIF, ssImage, F), "Holiday.Photo.gif");
  EXPECT_EQ(ProposedSaveName(sfJPEG, ssGIFFrame, F), "Holiday.Photo.jpg");
  EXPECT_EQ(ProposedSaveName(sfPCX, ssImage, F), "Holiday.Photo.pcx");
  EXPECT_EQ(ProposedSaveName(sfPNG, ssImage, F), "Holiday.Photo.png");
  EXPECT_EQ(ProposedSaveName(sfTIFF, ssImage, F), "Holiday.Photo.tif");
  // A GIF named without extension keeps all its letters.
  F.GIFFile = "/pics/loop";
  EXPECT_EQ(ProposedSaveName(sfBitmap, ssGIFFrame, F), "loop3.bmp");
  // No selected file: the dialog keeps its last name.
  F.SelectedFile.clear();
  EXPECT_EQ(ProposedSaveName(sfGIF, ssImage, F), "");
  EXPECT_EQ(ProposedSaveName(sfPNG, ssImage, F), "");

  for (int I = 0; I <= 4; ++I) EXPECT_EQ(JPEGBitsOfIndex(JPEGResolutionIndex(JPEGBitsOfIndex(I))), JPEGBitsOfIndex(I));
  EXPECT_EQ(JPEGResolutionIndex(16), -1);
}

TEST_F(SaveAsTest, EveryFormatAtZoom200ThroughTheDialog) {
  auto P = Photo(40, 30);
  Show(P.get());
  const std::vector<Byte> Before = PixelsOf(Window->Image->Picture()->Bitmap());
  Window->Zoom->SetValue(200);
  struct Case {
    TSaveFormat Format;
    const char* Name;
    const char* Magick;
    std::function<void(TObject*)> Click;
  };
  const Case Cases[] = {
      {sfBitmap, "z.bmp", "BMP3", [&](TObject* S) { Window->Bitmap1Click(S); }},
      {sfGIF, "z.gif", "GIF", [&](TObject* S) { Window->GIF1Click(S); }},
      {sfJPEG, "z.jpg", "JPEG", [&](TObject* S) { Window->JPEG1Click(S); }},
      {sfPCX, "z.pcx", "PCX", [&](TObject* S) { Window->PCX1Click(S); }},
      {sfPNG, "z.png", "PNG", [&](TObject* S) { Window->PNG1Click(S); }},
      {sfTIFF, "z.tif", "TIFF", [&](TObject* S) { Window->TIFF1Click(S); }},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    Answer = C.Name;
    Proposed.clear();
    Filters.clear();
    C.Click(Window);
    ASSERT_EQ(Proposed.size(), 1u);
    EXPECT_EQ(Proposed[0], ChangeFileExt("photo.bmp", SaveFormatInfo(C.Format).Extension));
    EXPECT_EQ(Filters[0], SaveFormatInfo(C.Format).Filter);
    EXPECT_EQ(Identify("%m %w %h", C.Name), std::string(C.Magick) + " 80 60");
    EXPECT_EQ(PnmSize(Shell(NetpbmReader(C.Format) + " " + Quote(Out(C.Name)) + " 2>/dev/null")),
              std::make_pair(80, 60));
    EXPECT_EQ(Window->LastSaveFolder(C.Format), (Root / "out").string());
  }
  EXPECT_TRUE(Messages.empty());
  // The picture on show is the same after six saves.
  EXPECT_EQ(Window->Image->Picture()->Bitmap()->Width(), 40);
  EXPECT_EQ(PixelsOf(Window->Image->Picture()->Bitmap()), Before);
  // The 24-bit photo went into the GIF with at most 256 colours.
  EXPECT_LE(std::stoi(Identify("%k", "z.gif")), 256);
}

TEST_F(SaveAsTest, SavingTwiceAtHalfSizeAndCancellingLeaveThePictureAlone) {
  auto P = Photo(101, 51);
  Show(P.get());
  const std::vector<Byte> Before = PixelsOf(Window->Image->Picture()->Bitmap());
  Window->Zoom->SetValue(50);
  Answer = "";  // cancelled
  Window->Bitmap1Click(Window);
  EXPECT_FALSE(fs::exists(Out("photo.bmp")));
  EXPECT_EQ(PixelsOf(Window->Image->Picture()->Bitmap()), Before);
  for (const char* Name : {"h1.png", "h2.png"}) {
    Answer = Name;
    Window->PNG1Click(Window);
    EXPECT_EQ(Identify("%w %h", Name), "50 26");
  }
  EXPECT_EQ(PixelsOf(Window->Image->Picture()->Bitmap()), Before);
}

TEST_F(SaveAsTest, AnIconOnShowIsDrawnOntoTheBitmapSaved) {
  // An icon made by ImageMagick, shown as an icon.
  const std::string Ico = (Root / "pics" / "mark.ico").string();
  Shell("/usr/bin/convert -size 16x16 xc:red " + Quote(Ico));
  TIcon Icon;
  Icon.LoadFromFile(Ico);
  Show(&Icon);
  Answer = "mark.bmp";
  Window->Bitmap1Click(Window);
  EXPECT_EQ(Identify("%m %w %h", "mark.bmp"), "BMP3 16 16");
  EXPECT_EQ(Identify("%[pixel:p{8,8}]", "mark.bmp"), "srgb(255,0,0)");
  // The icon is still what the window shows.
  EXPECT_NE(dynamic_cast<TIcon*>(Window->Image->Picture()->Graphic()), nullptr);
  EXPECT_FALSE(Window->Image->Picture()->Graphic()->Empty());
}

TEST_F(SaveAsTest, JPEGOptionsSetTheQualityAndCancelKeepsThePrevious) {
  JPEGForm = new TJPEGForm(nullptr);
  auto P = Photo(64, 48);
  Show(P.get());
  // The options dialog is answered by the event loop it runs.
  auto AnswerOptions = [](int Quality, TModalResult Result) {
    QTimer::singleShot(0, [=] {
      JPEGForm->edQuality->SetValue(Quality);
      JPEGForm->edRes->SetItemIndex(3);
      JPEGForm->SetModalResult(Result);
    });
  };
  AnswerOptions(35, mrOk);
  Answer = "q35.jpg";
  Window->JPEG1Click(Window);
  EXPECT_EQ(Identify("%Q", "q35.jpg"), "35");
  EXPECT_EQ(Window->JPEGQuality(), 35);

  // Cancelled: written with the kept quality; the form showed it.
  AnswerOptions(90, mrCancel);
  Answer = "again.jpg";
  Window->JPEG1Click(Window);
  EXPECT_EQ(Identify("%Q", "again.jpg"), "35");
  EXPECT_EQ(Window->JPEGQuality(), 35);

  // "Default".
  JPEGForm->BitBtn1Click(JPEGForm->BitBtn1);
  EXPECT_EQ(JPEGForm->edQuality->Value(), 80);
  EXPECT_EQ(JPEGForm->edSmooth->Value(), 0);
  EXPECT_EQ(JPEGForm->edRes->ItemIndex(), 3);
  EXPECT_TRUE(Messages.empty());
}

TEST_F(SaveAsTest, NothingToSaveAndFailedWritesAreReported) {
  // JPEG with no picture on show: said, and no dialog.
  Window->JPEG1Click(Window);
  EXPECT_TRUE(Proposed.empty());
  ASSERT_EQ(Messages.size(), 1u);
  // Bitmap without a picture does nothing.
  Window->Bitmap1Click(Window);
  EXPECT_EQ(Messages.size(), 1u);
  EXPECT_TRUE(Proposed.empty());

  auto P = Photo(20, 10);
  Show(P.get());
  Answer = "none/x.png";  // a folder that does not exist
  Window->PNG1Click(Window);
  ASSERT_EQ(Messages.size(), 2u);
  EXPECT_EQ(Messages[1], "Error - Save Failed!");
  EXPECT_EQ(Window->LastSaveFolder(sfPNG), "");
}

// A photo of 6000 x 4000 at zoom 400 would be saved as 24000 x 16000
// pixels, past what a picture may take: the message says so below the
// system's own, for every format, and no file is left.
TEST_F(SaveAsTest, TooLargeAtThisZoomIsSaid) {
  TBitmap Photo;
  // Eight bits a pixel keep the test small; the scaled copy is true colour.
  Photo.SetPixelFormat(pf8bit);
  Photo.SetSize(6000, 4000);
  Show(&Photo);
  Window->Zoom->SetValue(400);
  for (TSaveFormat F : {sfBitmap, sfJPEG, sfPNG}) {
    SCOPED_TRACE(SaveFormatInfo(F).Extension);
    Messages.clear();
    Answer = std::string("big") + SaveFormatInfo(F).Extension;
    if (F == sfBitmap) Window->Bitmap1Click(Window);
    if (F == sfJPEG) Window->JPEG1Click(Window);
    if (F == sfPNG) Window->PNG1Click(Window);
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0], "Error - Save Failed!\r\nA picture of 24000 x 16000 pixels is too large at zoom 400 %.");
    EXPECT_FALSE(fs::exists(Out(Answer)));
  }
}

TEST(SaveBitmapAs, AFailedWriteLeavesTheOldFile) {
  InitDll(nullptr);
  const std::string Dir = CreatePrivateTempDir("pixmira-savefail-");
  auto P = Photo(20, 10);
  TSaveSettings S;
  S.Zoom = 50;
  // A scaling that leaves nothing to write.
  S.Scale = [](TBitmap* B, double) {
    B->SetSize(0, 0);
    return true;
  };
  S.Reduce = [](TBitmap* B) { B->SetSize(0, 0); };
  for (int F = 0; F < SaveFormatCount; ++F) {
    SCOPED_TRACE(F);
    const std::string File = Dir + "/old" + std::to_string(F);
    std::ofstream(File) << "old";
    EXPECT_FALSE(SaveBitmapAs(TSaveFormat(F), File, P.get(), S));
    std::ifstream In(File);
    std::string Text;
    In >> Text;
    EXPECT_EQ(Text, "old");
  }
  // A scaling that fails: nothing is written at the wrong size.
  S.Scale = [](TBitmap*, double) { return false; };
  EXPECT_FALSE(SaveBitmapAs(sfPNG, Dir + "/unscaled.png", P.get(), S));
  EXPECT_FALSE(fs::exists(Dir + "/unscaled.png"));
  EXPECT_FALSE(SaveBitmapAs(sfPNG, Dir + "/none.png", nullptr, TSaveSettings()));
  fs::remove_all(Dir);
}

// Saving at a zoom is one road from the picture to the file: the scaling
// and the writer's copies are counted as a whole before anything is made,
// and the road holds no more than it counted; past the budget it is refused
// with the reason, having made nothing.
TEST(SaveBitmapAs, AtAZoomTheWholeRoadIsCountedFirst) {
  InitDll(nullptr);
  const std::string Dir = CreatePrivateTempDir("pixmira-savechain-");
  auto P = Photo(1000, 750);
  TSaveSettings S;
  S.Zoom = 400;
  for (TSaveFormat F : {sfBitmap, sfJPEG, sfPNG, sfTIFF}) {
    SCOPED_TRACE(SaveFormatInfo(F).Extension);
    const std::string File = Dir + "/big" + SaveFormatInfo(F).Extension;
    const std::int64_t Peak = PeakHeapDuring([&] { EXPECT_TRUE(SaveBitmapAs(F, File, P.get(), S)); });
    if (Peak < 0) GTEST_SKIP() << "heap memory is not measured here";
    EXPECT_LE(std::uint64_t(Peak), ScaleBitmapBytes(P.get(), 4000, 3000)) << (Peak >> 20) << " MB";
  }
  // 13000 x 9750 at 24 bits is within the memory cap alone, not three times.
  S.Zoom = 1300;
  std::string Why;
  const std::int64_t Refused = PeakHeapDuring([&] {
    EXPECT_FALSE(SaveBitmapAs(sfPNG, Dir + "/huge.png", P.get(), S, &Why));
  });
  EXPECT_EQ(Why, "A picture of 13000 x 9750 pixels is too large at zoom 1300 %.");
  EXPECT_LT(Refused, std::int64_t(16) << 20);
  EXPECT_FALSE(fs::exists(Dir + "/huge.png"));
  fs::remove_all(Dir);
}

TEST(SaveBitmapAs, AGIFOfManyColoursIsReducedThenWritten) {
  InitDll(nullptr);
  const std::string Dir = CreatePrivateTempDir("pixmira-savegif-");
  auto P = Photo(64, 64);
  int Reduced = 0;
  TSaveSettings S;
  S.Reduce = [&](TBitmap* B) {
    ++Reduced;
    ReduceBitmapColors(B, true, true);
  };
  ASSERT_TRUE(SaveBitmapAs(sfGIF, Dir + "/many.gif", P.get(), S));
  EXPECT_EQ(Reduced, 1);
  EXPECT_LE(std::stoi(Shell("identify -format %k " + Dir + "/many.gif")), 256);
  EXPECT_EQ(Shell("identify -format '%w %h' " + Dir + "/many.gif"), "64 64");
  EXPECT_EQ(P->BitCount(), 24);  // the caller's bitmap keeps its colours
  fs::remove_all(Dir);
}

// A 1-bit picture keeps its two colours, in their order, through every
// lossless writer: netpbm reads back exactly the pixels on show.
TEST(SaveBitmapAs, OneBitPalettesReadBackByNetpbm) {
  InitDll(nullptr);
  const std::string Dir = CreatePrivateTempDir("pixmira-save1bit-");
  const struct {
    const char* Name;
    TRGBQuad Zero, One;  // blue, green, red
  } Palettes[] = {
      {"black-white", {0, 0, 0, 0}, {255, 255, 255, 0}},
      {"white-black", {255, 255, 255, 0}, {0, 0, 0, 0}},
      {"red-blue", {0, 0, 255, 0}, {255, 0, 0, 0}},
  };
  const int W = 13, H = 5;
  for (const auto& P : Palettes) {
    TBitmap B;
    B.SetPixelFormat(pf1bit);
    B.SetSize(W, H);
    B.SetPaletteEntries({P.Zero, P.One});
    std::string Expected;
    for (int Y = 0; Y < H; ++Y) {
      Byte* Row = static_cast<Byte*>(B.ScanLine(Y));
      std::fill(Row, Row + B.BytesPerLine(), Byte(0));
      for (int X = 0; X < W; ++X) {
        const bool Set = (X + 2 * Y) % 3 == 0;
        if (Set) Row[X / 8] |= Byte(0x80 >> (X % 8));
        const TRGBQuad& Q = Set ? P.One : P.Zero;
        Expected += {char(Q.rgbRed), char(Q.rgbGreen), char(Q.rgbBlue)};
      }
    }
    B.BitsChanged();
    for (TSaveFormat F : {sfBitmap, sfGIF, sfPCX, sfPNG, sfTIFF}) {
      SCOPED_TRACE(std::string(P.Name) + " " + SaveFormatInfo(F).Extension);
      const std::string File = Dir + "/" + P.Name + SaveFormatInfo(F).Extension;
      ASSERT_TRUE(SaveBitmapAs(F, File, &B, TSaveSettings()));
      const TPpm Back = ReadPpm(NetpbmReader(F) + " " + Quote(File) + " | ppmtoppm");
      ASSERT_EQ(Back.W, W);
      EXPECT_EQ(Back.RGB, Expected);
    }
  }
  fs::remove_all(Dir);
}

TEST_F(SaveAsTest, AGIFAtZoom200KeepsAsManyColoursAsTheReductionAllows) {
  // Both pictures have more than 256 colours once scaled, so the GIF is the
  // reduced picture. The reference is the same picture saved as BMP.
  struct Case {
    const char* Name;
    std::unique_ptr<TBitmap> Picture;
    int MinColours, MaxColours;
    double MinPsnr;
  };
  Case Cases[] = {
      // Many histogram cells: the whole palette is used.
      {"rich", Gradient2D(150, 100), 256, 256, 29.0},
      // One palette entry per occupied cell of the 5-6-5 histogram (a ramp
      // from red to blue crosses 32 of them); dithering keeps it smooth.
      {"ramp", RedBlueRamp(150, 200), 32, 32, 36.0},
  };
  Window->Zoom->SetValue(200);
  for (Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    Show(C.Picture.get());
    Answer = std::string(C.Name) + ".bmp";
    Window->Bitmap1Click(Window);
    Answer = std::string(C.Name) + ".gif";
    Window->GIF1Click(Window);
    const TPpm Bmp = ReadPpm("bmptopnm " + Quote(Out(std::string(C.Name) + ".bmp")));
    const TPpm Gif = ReadPpm("giftopnm " + Quote(Out(std::string(C.Name) + ".gif")));
    ASSERT_EQ(Bmp.W, 300);
    ASSERT_EQ(Gif.W, 300);
    ASSERT_EQ(Gif.H, 2 * C.Picture->Height());
    EXPECT_GT(DistinctColours(Bmp), 256);
    EXPECT_GE(DistinctColours(Gif), C.MinColours);
    EXPECT_LE(DistinctColours(Gif), C.MaxColours);
    EXPECT_GE(Psnr(Bmp, Gif), C.MinPsnr);
  }
  EXPECT_TRUE(Messages.empty());
}

TEST_F(SaveAsTest, TheFileOnShowStaysSelectedAfterASave) {
  // What is on show is not photo.bmp's own picture: a save must not load the
  // file again.
  auto Shown = Photo(20, 10);
  Show(Shown.get());
  Window->FileBox1Change(Window);
  Window->Image->Picture()->SetGraphic(Shown.get());
  ASSERT_EQ(Window->FileBox1->ItemIndex(), 0);
  const std::string Photo = (Root / "pics" / "photo.bmp").string();
  // "a.bmp" goes into the folder on show and sorts before photo.bmp.
  Answer = "../pics/a.bmp";
  Window->Bitmap1Click(Window);
  ASSERT_TRUE(fs::exists(Root / "pics" / "a.bmp"));
  ASSERT_EQ(Window->FileBox1->Items()->Count(), 2);
  EXPECT_EQ(Window->FileBox1->ItemIndex(), 1);
  EXPECT_EQ(Window->FileBox1->FileName(), Photo);
  EXPECT_EQ(Window->Panel8->Caption(), Photo);
  EXPECT_TRUE(Window->SaveAs1->Enabled());
  EXPECT_TRUE(Window->btnSaveAs->Enabled());
  EXPECT_TRUE(Window->btnCopy->Enabled());
  EXPECT_TRUE(Window->btnPrev->Enabled());
  EXPECT_FALSE(Window->btnNext->Enabled());
  EXPECT_EQ(Window->Image->Picture()->Width(), 20);

  // In thumbnail view the sheet is read again with the same file selected.
  Window->ThumbNailView1Click(nullptr);
  ASSERT_TRUE(Window->ThumbnailView());
  Window->FileBox1->SetItemIndex(1);
  Window->FileBox1Change(nullptr);
  Answer = "../pics/0.bmp";
  Window->Bitmap1Click(Window);
  ASSERT_TRUE(fs::exists(Root / "pics" / "0.bmp"));
  EXPECT_EQ(Window->TH->FileList()->Count(), 3);
  EXPECT_EQ(Window->FileBox1->FileName(), Photo);
  EXPECT_EQ(Window->TH->Selected(), 2);
  EXPECT_TRUE(Window->SaveAs1->Enabled());
  EXPECT_TRUE(Messages.empty());
}

TEST_F(SaveAsTest, FrameThreeOfAnAnimatedGIFIsProposedAsAnim3) {
  const std::string Gif = (Root / "pics" / "anim.gif").string();
  Shell("/usr/bin/convert -delay 10 -size 8x6 xc:red xc:lime xc:blue xc:white " + Quote(Gif));
  ASSERT_TRUE(Window->GIF->LoadFromFile(Gif));
  ASSERT_EQ(Window->GIF->FrameCount(), 4);
  Window->GIF->SetCurrentFrame(3);
  Window->GIF->SetVisible(true);
  Window->Image->SetVisible(false);
  Window->Zoom->SetValue(200);
  Answer = "anim3.bmp";
  Window->Bitmap1Click(Window);
  ASSERT_EQ(Proposed.size(), 1u);
  EXPECT_EQ(Proposed[0], "anim3.bmp");
  EXPECT_EQ(Identify("%m %w %h %[pixel:p{3,3}]", "anim3.bmp"), "BMP3 16 12 srgb(0,0,255)");
  // GIF as GIF saves nothing.
  Proposed.clear();
  Window->GIF1Click(Window);
  EXPECT_TRUE(Proposed.empty());
}

TEST_F(SaveAsTest, CopyAtZoom50PutsAHalfSizeBitmapOnTheClipboard) {
  auto P = Photo(40, 30);
  Show(P.get());
  // The picture shown at half its size, as the zoom lays it out.
  Window->Image->SetStretch(true);
  Window->Image->SetBounds(0, 0, 20, 15);
  Window->CopytoClipboard1Click(Window);
  TBitmap Pasted;
  Pasted.Assign(Clipboard());
  EXPECT_EQ(Pasted.Width(), 20);
  EXPECT_EQ(Pasted.Height(), 15);
  // Other programs read PNG.
  EXPECT_FALSE(Clipboard()->GetAsHandle(CF_DIB).empty());
  EXPECT_TRUE(Clipboard()->HasFormat(CF_DIB));
}

// Copy at a zoom is one road from the picture to the clipboard: the bitmap
// drawn at the zoomed size, its view and the clipboard's file are counted
// together before anything is made, and the road holds no more than that.
// Past the budget nothing is made and the clipboard keeps what it had.
TEST(CopyGraphicToClipboard, TheWholeRoadIsCountedFirst) {
  auto P = Photo(1000, 750);
  // The heap, and the resident memory of every kind: the view's pixel
  // memory is mapped, not allocated.
  std::int64_t Heap = 0;
  const std::int64_t Resident = PeakResidentGrowthDuring(
      [&] { Heap = PeakHeapDuring([&] { EXPECT_TRUE(CopyGraphicToClipboard(P.get(), 4000, 3000)); }); });
  if (Heap < 0 || Resident < 0) GTEST_SKIP() << "memory is not measured here";
  EXPECT_LE(std::uint64_t(Heap), ClipboardCopyBytes(4000, 3000)) << (Heap >> 20) << " MB";
  EXPECT_LE(std::uint64_t(Resident), ClipboardCopyBytes(4000, 3000)) << (Resident >> 20) << " MB";
  TBitmap Pasted;
  Pasted.Assign(Clipboard());
  EXPECT_EQ(Pasted.Width(), 4000);
  EXPECT_EQ(Pasted.Height(), 3000);
  // Other programs' PNG, made when asked, shows the same pixels.
  QImage Png;
  ASSERT_TRUE(Png.loadFromData(QGuiApplication::clipboard()->mimeData()->data("image/png"), "PNG"));
  ASSERT_EQ(Png.size(), QSize(4000, 3000));
  for (const QPoint At : {QPoint(0, 0), QPoint(3999, 0), QPoint(1234, 2345), QPoint(0, 2999), QPoint(3999, 2999)}) {
    const QRgb C = Png.pixel(At);
    EXPECT_EQ(RGB(qRed(C), qGreen(C), qBlue(C)), Pasted.Canvas()->Pixels(At.x(), At.y())) << At.x() << "," << At.y();
  }

  // The bitmap and its view fit the budget; the clipboard's file beside
  // them does not.
  ASSERT_LE(PictureBytes(12000, 10000, 24), PictureBudget);
  Clipboard()->SetAsText("kept");
  const std::int64_t Refused = PeakHeapDuring(
      [&] { EXPECT_THROW(CopyGraphicToClipboard(P.get(), 12000, 10000), EOutOfResources); });
  EXPECT_LT(Refused, std::int64_t(1) << 20);
  EXPECT_EQ(Clipboard()->AsText(), "kept");
}

// Copy in the thumbnail view takes the selected cell's picture inside its
// frame: no frame line, no margin, no picture column or row left out.
TEST_F(SaveAsTest, CopyInTheThumbnailViewTakesThePictureInsideItsFrame) {
  // 64 x 64 fills the default cell exactly; each pixel tells its place.
  Picture(64, 64, [](int X, int Y, Byte* P) {
    P[0] = 128;
    P[1] = Byte(Y * 4);
    P[2] = Byte(X * 4);
  })->SaveToFile((Root / "pics" / "cell.bmp").string());
  Window->FileBox1->Update();
  Window->ThumbNailView1Click(nullptr);
  ASSERT_TRUE(Window->TH->SheetReady());
  const int Index = Window->TH->FileList()->IndexOf((Root / "pics" / "cell.bmp").string());
  ASSERT_GE(Index, 0);
  Window->TH->SetSelected(Index);
  Window->CopytoClipboard1Click(Window);
  TBitmap Pasted;
  Pasted.Assign(Clipboard());
  ASSERT_EQ(Pasted.Width(), 64);
  ASSERT_EQ(Pasted.Height(), 64);
  // The picture's columns and rows 1 to 62 lie inside the frame; stretched
  // to 64, the corners are the inside's corners.
  const struct {
    int X, Y, FromX, FromY;
  } Corners[] = {{0, 0, 1, 1}, {63, 0, 62, 1}, {0, 63, 1, 62}, {63, 63, 62, 62}};
  for (const auto& C : Corners)
    EXPECT_EQ(Pasted.Canvas()->Pixels(C.X, C.Y), RGB(C.FromX * 4, C.FromY * 4, 128)) << C.X << "," << C.Y;
  for (int Y = 0; Y < 64; ++Y)
    for (int X = 0; X < 64; ++X) {
      const TColor V = Pasted.Canvas()->Pixels(X, Y);
      ASSERT_EQ(GetBValue(V), 128) << X << "," << Y;  // no frame line, no margin
    }
}

// A format's save dialog has no folder of its own until a file is saved in
// it: the real dialog then opens in the folder on show, wherever the
// program started and whichever folder the last dialog showed.
TEST_F(SaveAsTest, ASaveDialogWithoutAFolderOfItsOwnOpensInTheFolderOnShow) {
  fs::create_directories(Root / "elsewhere");
  auto P = Photo(8, 8);
  Show(P.get());
  ResetDialogServices();
  const auto RealChooseFile = DialogServices().ChooseFile;
  DialogServices().MessageBox = [this](const std::string&, const std::string& Text, TMsgDlgType, TMsgDlgButtons) {
    Messages.push_back(Text);
    return int(idOK);
  };
  DialogServices().ChooseFile = RealChooseFile;
  for (const fs::path& Shown : {Root / "pics", Root / "out"}) {
    SCOPED_TRACE(Shown.string());
    ::chdir((Root / "elsewhere").c_str());  // as if started there
    std::filesystem::copy_file(Root / "pics" / "photo.bmp", Shown / "shown.bmp",
                               fs::copy_options::skip_existing);
    Window->DirBox->SetDirectory(Shown.string());
    Show(P.get());
    std::string Opened;
    QTimer Watch;
    QObject::connect(&Watch, &QTimer::timeout, [&] {
      if (auto* D = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
        Opened = D->directory().absolutePath().toStdString();
        D->reject();
      }
    });
    Watch.start(10);
    Window->PNG1Click(Window);  // cancelled: the format keeps no folder
    Watch.stop();
    EXPECT_EQ(Opened, fs::canonical(Shown).string());
  }
}

// Saving makes no temporary folder: only a quality preview needs one.
TEST_F(SaveAsTest, OnlyAQualityPreviewMakesATemporaryFolder) {
  RemovePreviewFile();
  const fs::path Tmp = Root / "tmp";
  fs::create_directories(Tmp);
  const char* Old = std::getenv("TMPDIR");
  const std::string Kept = Old ? Old : "";
  setenv("TMPDIR", Tmp.c_str(), 1);
  struct TRestore {
    std::string Value;
    bool Had;
    ~TRestore() { Had ? setenv("TMPDIR", Value.c_str(), 1) : unsetenv("TMPDIR"); }
  } Restore{Kept, Old != nullptr};
  Shell("cjpeg " + Quote((Root / "pics" / "photo.bmp").string()) + " > " + Quote((Root / "pics" / "p.jpg").string()));
  Window->FileBox1->Update();
  for (int I = 0; I < Window->FileBox1->Items()->Count(); ++I)
    if (Window->FileBox1->GetItemFileName(I) == "p.jpg") Window->FileBox1->SetItemIndex(I);
  ASSERT_GE(Window->FileBox1->ItemIndex(), 0);
  Window->FileBox1Change(Window);
  ASSERT_TRUE(Window->JPEG->Visible());
  const std::pair<const char*, std::function<void()>> Saves[] = {
      {"s.bmp", [&] { Window->Bitmap1Click(Window); }},
      {"s.gif", [&] { Window->GIF1Click(Window); }},
      {"s.png", [&] { Window->PNG1Click(Window); }},
  };
  for (const auto& [Name, Save] : Saves) {
    Answer = Name;
    Save();
    EXPECT_TRUE(fs::exists(Out(Name))) << Name;
  }
  EXPECT_TRUE(fs::is_empty(Tmp));
  Window->JPEGQualityClick(Window->Quality50);
  EXPECT_FALSE(fs::is_empty(Tmp));
  // Saved from the preview, the name still comes from the file on show.
  Proposed.clear();
  Answer = "t.bmp";
  Window->Bitmap1Click(Window);
  ASSERT_EQ(Proposed.size(), 1u);
  EXPECT_EQ(Proposed[0], "p.bmp");
  RemovePreviewFile();
  EXPECT_TRUE(fs::is_empty(Tmp));
}

TEST(PreviewFile, PrivateAndRemoved) {
  InitDll(nullptr);
  const std::string File = PreviewFileName();
  const std::string Dir = ExtractFileDir(File);
  EXPECT_EQ(ExtractFileName(File), "~pixmira.jpg");
  struct stat St;
  ASSERT_EQ(::stat(Dir.c_str(), &St), 0);
  EXPECT_EQ(St.st_mode & 0777, 0700u);
  EXPECT_EQ(St.st_uid, ::getuid());
  EXPECT_EQ(PreviewFileName(), File);  // one per run
  auto P = Photo(8, 8);
  ASSERT_EQ(writejpgfile(File.c_str(), 50, 0, 24, P.get(), 0, 0, 0), 1);
  RemovePreviewFile();
  EXPECT_FALSE(fs::exists(File));
  EXPECT_FALSE(fs::exists(Dir));
}

}  // namespace

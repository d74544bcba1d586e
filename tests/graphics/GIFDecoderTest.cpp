// GIF reading: fixtures made by Pillow, ImageMagick and gifsicle compared
// pixel by pixel with giftopnm; hand-made block sequences; damaged files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "GIFTestUtil.h"
#include "graphics/GIFDecoder.h"
#include "graphics/GIFWriter.h"

namespace {

const std::string DataDir = std::string(PIXMIRA_TEST_DATA) + "/gif/";

std::vector<std::string> FixtureNames() {
  std::vector<std::string> Names;
  for (auto& E : std::filesystem::directory_iterator(DataDir))
    if (E.path().extension() == ".gif") Names.push_back(E.path().filename().string());
  std::sort(Names.begin(), Names.end());
  return Names;
}

std::unique_ptr<TGIFReader> Read(const std::vector<Byte>& Bytes, bool* Result = nullptr) {
  auto R = std::make_unique<TGIFReader>();
  const bool Ok = R->Parse(Bytes.data(), Bytes.size());
  if (Result) *Result = Ok;
  return R;
}

// Our frames against giftopnm's images and transparency masks.
void ExpectSameAsGiftopnm(const std::string& File) {
  SCOPED_TRACE(File);
  const std::vector<Byte> Bytes = ReadFileBytes(File);
  bool Ok = false;
  auto R = Read(Bytes, &Ok);
  ASSERT_TRUE(Ok);
  const std::string Dir = TempDir();
  bool ToolOk = false;
  const auto Images = ParsePnmStream(
      RunTool("giftopnm --image=all --alphaout=" + Dir + "/alpha.pbm " + ShellQuote(File), &ToolOk));
  ASSERT_TRUE(ToolOk);
  const auto Alphas = ParsePnmStream(ReadFileBytes(Dir + "/alpha.pbm"));
  std::filesystem::remove_all(Dir);
  ASSERT_EQ(Images.size(), R->Frames.size());
  for (std::size_t K = 0; K < Images.size(); ++K) {
    const TFrame& F = *R->Frames[K];
    const TPnmImage& I = Images[K];
    ASSERT_EQ(I.Width, F.Width);
    ASSERT_EQ(I.Height, F.Height);
    int Diffs = 0, MaskDiffs = 0;
    for (int Y = 0; Y < F.Height; ++Y)
      for (int X = 0; X < F.Width; ++X) {
        const std::size_t P = std::size_t(Y) * F.Width + X;
        if (F.Color(F.Pixels[P]) != I.Pixels[P]) ++Diffs;
        if (K < Alphas.size()) {
          const bool ToolTransparent = Alphas[K].Pixels[P] == 0;
          if (ToolTransparent != F.IsTransparentAt(X, Y)) ++MaskDiffs;
        }
      }
    EXPECT_EQ(Diffs, 0) << "frame " << K;
    EXPECT_EQ(MaskDiffs, 0) << "frame " << K;
  }
}

}  // namespace

TEST(GIFDecoding, FixturesMatchGiftopnm) {
  const auto Names = FixtureNames();
  ASSERT_GE(Names.size(), 20u);
  for (const std::string& N : Names) ExpectSameAsGiftopnm(DataDir + N);
}

TEST(GIFDecoding, FixtureStructure) {
  struct Case {
    const char* File;
    int Frames, ScreenW, ScreenH, Loop;
    bool AnyTransparent, AnyInterlaced;
    int GlobalBits;
    std::vector<int> Disposals, Delays;
  };
  const Case Cases[] = {
      {"bits1.gif", 1, 33, 17, 1, false, true, 2, {0}, {0}},
      {"im_bits1.gif", 1, 9, 5, 1, false, false, 1, {0}, {0}},
      {"bits8.gif", 1, 33, 17, 1, false, true, 8, {0}, {0}},
      {"interlace_h3.gif", 1, 7, 3, 1, false, true, 4, {0}, {0}},
      {"gif87a.gif", 1, 10, 6, 1, false, false, 4, {0}, {0}},
      {"noglobal.gif", 1, 33, 17, 1, false, true, 4, {0}, {0}},
      {"loop_none.gif", 3, 6, 5, 1, false, false, 4, {0, 0, 0}, {100, 100, 100}},
      {"loop0.gif", 3, 6, 5, 0, false, false, 4, {0, 0, 0}, {100, 100, 100}},
      {"loop2.gif", 3, 6, 5, 2, false, false, 4, {0, 0, 0}, {100, 100, 100}},
      {"local_tables.gif", 3, 12, 9, 0, false, false, 6, {0, 0, 0}, {30, 70, 120}},
      {"disposals.gif", 4, 16, 12, 0, true, false, 5, {0, 1, 2, 3}, {50, 50, 50, 50}},
      {"im_anim.gif", 3, 20, 10, 2, false, false, 1, {2, 2, 2}, {200, 200, 200}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.File);
    auto R = Read(ReadFileBytes(DataDir + C.File));
    ASSERT_EQ(int(R->Frames.size()), C.Frames);
    EXPECT_EQ(R->ScreenWidth, C.ScreenW);
    EXPECT_EQ(R->ScreenHeight, C.ScreenH);
    EXPECT_EQ(R->LoopCount, C.Loop);
    EXPECT_EQ(R->AnyTransparent, C.AnyTransparent);
    EXPECT_EQ(R->AnyInterlaced, C.AnyInterlaced);
    if (C.GlobalBits >= 0) {
      EXPECT_EQ(R->GlobalBits, C.GlobalBits);
    }
    for (int K = 0; K < C.Frames; ++K) {
      EXPECT_EQ(R->Frames[K]->Disposal, C.Disposals[K]) << K;
      EXPECT_EQ(R->Frames[K]->Delay, C.Delays[K]) << K;
    }
  }
  // The comment before the first image belongs to it.
  auto R = Read(ReadFileBytes(DataDir + "disposals.gif"));
  EXPECT_EQ(R->Frames[0]->Comment, "disposals");
  EXPECT_EQ(R->Frames[1]->Comment, "");
  // Frames on the global table get all of its entries.
  R = Read(ReadFileBytes(DataDir + "bits8.gif"));
  EXPECT_FALSE(R->Frames[0]->HasLocalTable);
  EXPECT_EQ(R->Frames[0]->PaletteCount, 256);
}

namespace {
// A 512 x 512 picture of random indices into a random 256-colour palette,
// written by pamtogif (interlaced or not).
std::string MakeNoiseGIF(const std::string& Dir, bool Interlaced) {
  std::mt19937 Rng(7);
  std::uint32_t Palette[256];
  for (auto& C : Palette) C = Rng() & 0xFFFFFF;
  std::vector<Byte> Ppm;
  const std::string Head = "P6\n512 512\n255\n";
  Ppm.insert(Ppm.end(), Head.begin(), Head.end());
  for (int I = 0; I < 512 * 512; ++I) {
    const std::uint32_t C = Palette[Rng() & 255];
    Ppm.insert(Ppm.end(), {Byte(C >> 16), Byte(C >> 8), Byte(C)});
  }
  const std::string In = Dir + "/noise.ppm", Out = Dir + (Interlaced ? "/noise_i.gif" : "/noise.gif");
  WriteFileBytes(In, Ppm);
  bool Ok = false;
  RunTool(std::string("pamtogif ") + (Interlaced ? "-interlace " : "") + In + " > " + Out + " 2>/dev/null", &Ok);
  EXPECT_TRUE(Ok);
  return Out;
}
}  // namespace

TEST(GIFDecoding, LargeNoiseMatchesGiftopnm) {
  const std::string Dir = TempDir();
  ExpectSameAsGiftopnm(MakeNoiseGIF(Dir, false));
  ExpectSameAsGiftopnm(MakeNoiseGIF(Dir, true));
  std::filesystem::remove_all(Dir);
}

// ---------------------------------------------------------------------------
// Hand-made block sequences

namespace {
// A 2 x 2 image of indices 0, 1, 2, 3 at minimum code size 2.
std::vector<Byte> Data2x2() { return PackLZW(2, {4, 0, 1, 2, 3, 5}); }
}  // namespace

TEST(GIFDecoding, RefusedInputs) {
  struct Case {
    const char* Name;
    std::vector<Byte> Bytes;
    Byte LastError;
  };
  std::vector<Byte> NotGif = TGIFBytes().Header(2, 2, 4).Image(0, 0, 2, 2, Data2x2()).Trailer().B;
  NotGif[2] = 'X';
  const Case Cases[] = {
      {"no bytes", {}, 2},
      {"not GIF", NotGif, 3},
      {"header cut short", TGIFBytes().Text("GIF89a").Word16(2).B, 3},
      {"huge screen", TGIFBytes().Header(65535, 65535, 2).Trailer().B, 3},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    GIFLastError = 3;
    bool Ok = true;
    Read(C.Bytes, &Ok);
    EXPECT_FALSE(Ok);
    EXPECT_EQ(GIFLastError, C.LastError);
  }
}

// A reader that counts the frames it decodes.
class TCountingReader : public TGIFReader {
 public:
  int Decoded = 0;

 protected:
  std::unique_ptr<TFrame> NewFrame() override {
    struct TCounted : TFrame {
      explicit TCounted(int& N) : Count(N) {}
      int& Count;
      void LZWDecode(TGIFReader& Reader) override {
        ++Count;
        TFrame::LZWDecode(Reader);
      }
    };
    return std::make_unique<TCounted>(Decoded);
  }
};

// Frames of Count x W x H with no pixels in their data (a clear and an end
// code) on a screen of their size, followed by enough bytes that such sizes
// could be encoded; Disposal and Transparent set on each.
std::vector<Byte> DeclaredFrames(int Count, int W, int H, int Packed = 0) {
  TGIFBytes G;
  G.Header(W, H, 4);
  for (int I = 0; I < Count; ++I) G.Control(Packed, 10, 0).Image(0, 0, W, H, {2, 1, 0x2C, 0});
  G.Comment(std::string(std::size_t(W) * H / 4096 * 3 / 8 + 1024, '.'));
  return G.Trailer().B;
}

// What a picture takes (its frames, the screen they are composed on and the
// surface it is shown from) is known from the frames' descriptors: a picture
// over the budget is refused before any frame is decoded.
TEST(GIFDecoding, PictureBudgetBeforeDecoding) {
  struct Case {
    const char* Name;
    std::vector<Byte> Bytes;
    bool Read;
  };
  const std::vector<Byte> OnePixel = TGIFBytes().Header(12000, 12000, 4).Image(0, 0, 1, 1, Data2x2()).Trailer().B;
  const std::vector<Byte> FarFrame = TGIFBytes()
                                         .Header(2, 2, 4)
                                         .Image(11000, 11000, 1000, 1000, {2, 1, 0x2C, 0})
                                         .Comment(std::string(200000, '.'))
                                         .Trailer()
                                         .B;
  const Case Cases[] = {
      {"one pixel on a 12000 x 12000 screen", OnePixel, false},
      {"16 frames of 8000 x 8000", DeclaredFrames(16, 8000, 8000), false},
      {"60 frames of 4000 x 4000", DeclaredFrames(60, 4000, 4000), false},
      {"a frame beyond a small screen", FarFrame, false},
      {"3 frames of 8000 x 8000", DeclaredFrames(3, 8000, 8000), true},
      // Disposal 3 keeps what lies under each frame: 20 frames of 4000 x 4000
      // fit, unless each keeps a copy.
      {"20 frames of 4000 x 4000", DeclaredFrames(20, 4000, 4000), true},
      {"20 frames of 4000 x 4000 put back", DeclaredFrames(20, 4000, 4000, 3 << 2), false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TCountingReader R;
    EXPECT_EQ(R.Parse(C.Bytes.data(), C.Bytes.size()), C.Read);
    if (!C.Read) {
      EXPECT_EQ(R.Decoded, 0);
    }
  }
}

TEST(GIFDecoding, BlockSequences) {
  struct Case {
    const char* Name;
    std::vector<Byte> Bytes;
    int Frames;
    int Loop;
  };
  TGIFBytes Many = TGIFBytes().Header(2, 2, 4);
  for (int I = 0; I < 300; ++I) Many.Image(0, 0, 2, 2, Data2x2());
  const Case Cases[] = {
      {"header and trailer", TGIFBytes().Header(3, 3, 2).Trailer().B, 0, 1},
      {"one image", TGIFBytes().Header(2, 2, 4).Image(0, 0, 2, 2, Data2x2()).Trailer().B, 1, 1},
      {"no trailer", TGIFBytes().Header(2, 2, 4).Image(0, 0, 2, 2, Data2x2()).B, 1, 1},
      {"plain text skipped",
       TGIFBytes().Header(2, 2, 4).Raw({0x21, 0x01, 12}).Text("abcdefghijkl").Raw({3, 'x', 'y', 'z', 0})
           .Image(0, 0, 2, 2, Data2x2()).Trailer().B, 1, 1},
      {"other application skipped",
       TGIFBytes().Header(2, 2, 4).Raw({0x21, 0xFF, 11}).Text("XMP DataXMP").Raw({2, 1, 2, 0})
           .Image(0, 0, 2, 2, Data2x2()).Trailer().B, 1, 1},
      {"NETSCAPE loop count",
       TGIFBytes().Header(2, 2, 4).Raw({0x21, 0xFF, 11}).Text("NETSCAPE2.0").Raw({3, 1}).Word16(7).Raw({0})
           .Image(0, 0, 2, 2, Data2x2()).Trailer().B, 1, 7},
      {"unknown label ends parsing",
       TGIFBytes().Header(2, 2, 4).Image(0, 0, 2, 2, Data2x2()).Raw({0x21, 0x77, 1, 0, 0})
           .Image(0, 0, 2, 2, Data2x2()).Trailer().B, 1, 1},
      {"unknown byte ends parsing",
       TGIFBytes().Header(2, 2, 4).Image(0, 0, 2, 2, Data2x2()).Raw({0x00}).Image(0, 0, 2, 2, Data2x2()).B, 1, 1},
      {"300 images keep 256", Many.Trailer().B, 256, 1},
      {"descriptor cut short", TGIFBytes().Header(2, 2, 4).Raw({',', 0, 0, 0}).B, 0, 1},
      {"local table cut short", TGIFBytes().Header(2, 2, 4).Raw({',', 0, 0, 0, 0, 2, 0, 2, 0, 0x87, 1, 2}).B, 0, 1},
      {"empty interlaced frame",
       TGIFBytes().Header(2, 2, 4).Image(0, 0, 0, 1090, PackLZW(2, {4, 5}), 0, true).Trailer().B, 1, 1},
      {"huge frame in a tiny file", TGIFBytes().Header(2, 2, 4).Image(0, 0, 65535, 65535, Data2x2()).Trailer().B, 0, 1},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    bool Ok = false;
    auto R = Read(C.Bytes, &Ok);
    EXPECT_TRUE(Ok);
    EXPECT_EQ(int(R->Frames.size()), C.Frames);
    EXPECT_EQ(R->LoopCount, C.Loop);
  }
}

TEST(GIFDecoding, ControlExtensionAndComments) {
  // Disposal field 0..7 -> 0, 1, 2, 3, 2, 2, 2, 2; an odd length byte is still read as 6 bytes.
  TGIFBytes G = TGIFBytes().Header(2, 2, 4);
  for (int D = 0; D < 8; ++D) G.Control(D << 2 | (D & 1), D * 3, 2, D == 5 ? 9 : 4).Image(0, 0, 2, 2, Data2x2());
  G.Comment("first").Comment("second").Image(0, 0, 2, 2, Data2x2()).Image(0, 0, 2, 2, Data2x2()).Trailer();
  auto R = Read(G.B);
  ASSERT_EQ(R->Frames.size(), 10u);
  const int Expected[8] = {0, 1, 2, 3, 2, 2, 2, 2};
  for (int D = 0; D < 8; ++D) {
    const TFrame& F = *R->Frames[D];
    EXPECT_EQ(F.Disposal, Expected[D]) << D;
    EXPECT_EQ(F.Delay, D * 30) << D;
    EXPECT_EQ(F.Transparent, (D & 1) != 0) << D;
    EXPECT_EQ(F.TransparentIndex, 2);
  }
  // Control data and comments apply to the next image only; the later comment wins.
  EXPECT_EQ(R->Frames[8]->Comment, "second");
  EXPECT_EQ(R->Frames[8]->Delay, 0);
  EXPECT_FALSE(R->Frames[8]->Transparent);
  EXPECT_EQ(R->Frames[9]->Comment, "");
  EXPECT_TRUE(R->AnyTransparent);  // the last frame is opaque: the flag is over all frames
  EXPECT_EQ(R->Frames[1]->TransparentRGB[0], R->GlobalTable[6]);
}

TEST(GIFDecoding, LZWEdgeCases) {
  struct Case {
    const char* Name;
    std::vector<Byte> Data;
    std::vector<Byte> Pixels;  // of a 2 x 2 image
  };
  const Case Cases[] = {
      {"plain", Data2x2(), {0, 1, 2, 3}},
      {"leading clears", PackLZW(2, {4, 4, 4, 0, 1, 2, 3, 5}), {0, 1, 2, 3}},
      {"repeat code (KwKwK)", PackLZW(2, {4, 1, 6, 5}), {1, 1, 1, 0}},
      {"string across the end", PackLZW(2, {4, 2, 2, 6, 5}), {2, 2, 2, 2}},
      {"first code is the end code", PackLZW(2, {5, 0, 1, 2, 3}), {0, 0, 0, 0}},
      {"code beyond the table", PackLZW(2, {4, 3, 7, 1, 1}), {3, 0, 0, 0}},
      {"no end code", PackLZW(2, {4, 3, 2}), {3, 2, 0, 0}},
      {"code size 1", PackLZW(1, {2, 1, 0, 1, 3}), {0, 0, 0, 0}},
      {"code size 12", std::vector<Byte>{12, 2, 0xFF, 0xFF, 0}, {0, 0, 0, 0}},
      {"code size 11", PackLZW(11, {2048, 3, 1, 2049}), {3, 1, 0, 0}},
      {"data cut short", std::vector<Byte>{2, 5, 0x44}, {0, 0, 0, 0}},
      {"empty data", std::vector<Byte>{2, 0}, {0, 0, 0, 0}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    const bool CutShort = std::string(C.Name) == "data cut short";
    TGIFBytes G = TGIFBytes().Header(2, 2, 4).Image(0, 0, 2, 2, C.Data);
    // A second image after it proves the cursor ended after the first one's data.
    if (!CutShort) G.Image(0, 0, 2, 2, Data2x2()).Trailer();
    auto R = Read(G.B);
    ASSERT_GE(R->Frames.size(), 1u);
    EXPECT_EQ(std::vector<Byte>(R->Frames[0]->Pixels.begin(), R->Frames[0]->Pixels.end()), C.Pixels);
    if (!CutShort) {
      ASSERT_EQ(R->Frames.size(), 2u);
      EXPECT_EQ(std::vector<Byte>(R->Frames[1]->Pixels.begin(), R->Frames[1]->Pixels.end()),
                (std::vector<Byte>{0, 1, 2, 3}));
    }
  }
}

TEST(GIFDecoding, ScreenAndTables) {
  // A frame beyond the logical screen widens it.
  auto R = Read(TGIFBytes().Header(1, 1, 4).Image(3, 5, 2, 2, Data2x2()).Trailer().B);
  EXPECT_EQ(R->ScreenWidth, 5);
  EXPECT_EQ(R->ScreenHeight, 7);
  // The global table is emptied on every load: a 2-colour file read after a
  // 256-colour one has zeros past its second entry.
  TGIFReader Reader;
  auto Big = TGIFBytes().Header(2, 2, 256).Image(0, 0, 2, 2, Data2x2()).Trailer().B;
  auto Small = TGIFBytes().Header(2, 2, 2).Image(0, 0, 2, 2, PackLZW(2, {4, 0, 1, 3, 2, 5})).Trailer().B;
  ASSERT_TRUE(Reader.Parse(Big.data(), Big.size()));
  Reader.Reset();
  ASSERT_TRUE(Reader.Parse(Small.data(), Small.size()));
  EXPECT_EQ(Reader.GlobalBits, 1);
  EXPECT_EQ(Reader.Frames[0]->PaletteCount, 2);
  for (int I = 6; I < 768; ++I) ASSERT_EQ(Reader.GlobalTable[I], 0) << I;
  EXPECT_EQ(Reader.Frames[0]->Color(3), 0u);
  // Without a global table, a frame without a local one is black.
  R = Read(TGIFBytes().Header(2, 2, 0).Image(0, 0, 2, 2, Data2x2()).Trailer().B);
  for (Byte P : {0, 1, 2, 3}) EXPECT_EQ(R->Frames[0]->Color(P), 0u);
  // A local table.
  R = Read(TGIFBytes().Header(2, 2, 0).Image(0, 0, 2, 2, Data2x2(), 4).Trailer().B);
  EXPECT_TRUE(R->Frames[0]->HasLocalTable);
  EXPECT_EQ(R->Frames[0]->ColorBits, 2);
  EXPECT_EQ(R->Frames[0]->Color(1), 0x04070Au);
}

TEST(GIFDecoding, InterlacedRowOrder) {
  struct Case {
    int Height;
    std::vector<int> Rows;
  };
  const Case Cases[] = {
      {1, {0}},
      {2, {0, 1}},
      {3, {0, 2, 1}},
      {4, {0, 2, 1, 3}},
      {5, {0, 4, 2, 1, 3}},
      {9, {0, 8, 4, 2, 6, 1, 3, 5, 7}},
      {17, {0, 8, 16, 4, 12, 2, 6, 10, 14, 1, 3, 5, 7, 9, 11, 13, 15}},
  };
  for (const Case& C : Cases) {
    TGIFRowOrder Order(C.Height, true);
    std::vector<int> Rows;
    for (int R = Order.Next(); R >= 0; R = Order.Next()) Rows.push_back(R);
    EXPECT_EQ(Rows, C.Rows) << C.Height;
  }
}

TEST(GIFDecoding, ProgressRowsAndAbort) {
  struct Case {
    int W, H;
    int Calls;  // block loop (control, image, trailer, the end) + rows
  };
  // Without a closing comment block (one less block to count).
  const std::string SavedComment = GIFComment;
  GIFComment.clear();
  const Case Cases[] = {
      {400, 300, 4 + 10},  // rows 0, 32, ..., 288
      {300, 400, 4 + 7},   // rows 0, 64, ..., 384
      {400, 250, 4},       // exactly 100000 pixels: no progress from rows
  };
  for (const Case& C : Cases) {
    std::vector<std::uint32_t> Pixels(std::size_t(C.W) * C.H);
    for (std::size_t I = 0; I < Pixels.size(); ++I) Pixels[I] = (I % 7) * 0x010101;
    TGIFWriteFrame F;
    F.Width = C.W;
    F.Height = C.H;
    F.Pixels = Pixels.data();
    std::vector<Byte> Bytes;
    ASSERT_TRUE(EncodeGIF({F}, 0, true, Bytes));
    TGIFReader R;
    int Calls = 0, LastPercent = -1;
    R.OnProgress = [&](TObject*, int Done, int Total, int Percent, bool&) {
      ++Calls;
      EXPECT_EQ(Total, int(Bytes.size()));
      EXPECT_GE(Percent, LastPercent);
      LastPercent = Percent;
    };
    ASSERT_TRUE(R.Parse(Bytes.data(), Bytes.size()));
    EXPECT_EQ(Calls, C.Calls) << C.W << "x" << C.H;
    EXPECT_EQ(LastPercent, 100);

    // Stopping in the middle aborts with last-error 1.
    TGIFReader Stopped;
    Calls = 0;
    Stopped.OnProgress = [&](TObject*, int, int, int, bool& Keep) { Keep = ++Calls < 2; };
    GIFLastError = 3;
    EXPECT_THROW(Stopped.Parse(Bytes.data(), Bytes.size()), EAbort);
    EXPECT_EQ(GIFLastError, 1);
  }
  GIFComment = SavedComment;
}

// ---------------------------------------------------------------------------
// Damaged files: every prefix of every fixture and seeded mutations must read
// without a fault (the sanitizers watch) and in bounded time.

TEST(GIFDecoding, PrefixesAndMutations) {
  std::mt19937 Rng(20261212);
  for (const std::string& N : FixtureNames()) {
    const std::vector<Byte> Bytes = ReadFileBytes(DataDir + N);
    for (std::size_t L = 0; L <= Bytes.size(); ++L) {
      std::vector<Byte> Prefix(Bytes.begin(), Bytes.begin() + L);
      Read(Prefix);
    }
    for (int M = 0; M < 150; ++M) {
      std::vector<Byte> B = Bytes;
      const int Edits = 1 + Rng() % 4;
      for (int E = 0; E < Edits; ++E) {
        const std::size_t At = Rng() % B.size();
        switch (Rng() % 4) {
          case 0: B[At] = Byte(Rng()); break;
          case 1: B[At] ^= Byte(1 << (Rng() % 8)); break;
          case 2: B.erase(B.begin() + At); break;
          default: B.insert(B.begin() + At, Byte(Rng())); break;
        }
        if (B.empty()) B.push_back(0);
      }
      auto R = Read(B);
      // Composing whatever came out must stay inside the screen too (small
      // screens only: a mutated header may ask for hundreds of megabytes).
      if (std::int64_t(R->ScreenWidth) * R->ScreenHeight > 1 << 20) continue;
      TGIFScreen S;
      S.Reset(R->ScreenWidth, R->ScreenHeight, true);
      for (auto& F : R->Frames) {
        S.Compose(*F);
        S.Dispose(*F);
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Frame 1 row by row (the thumbnail's road): the rows the streaming decoder
// gives are the frame the whole decode holds, for every fixture, every
// prefix of each, seeded mutations and large noise (long tables, clears,
// interlace).

namespace {
// Frame 1 as DecodeRows gives it; false when FindFirstFrame finds none.
bool StreamedFirstFrame(const std::vector<Byte>& Bytes, std::vector<Byte>& Pixels) {
  TGIFReader R;
  TFrame F;
  if (!R.FindFirstFrame(Bytes.data(), Bytes.size(), F)) return false;
  Pixels.assign(std::size_t(F.Width) * F.Height, 0xEE);
  std::vector<int> Seen(std::size_t(F.Height), 0);
  F.DecodeRows(R, [&](int Y, const Byte* Row) {
    EXPECT_TRUE(Y >= 0 && Y < F.Height);
    if (Y < 0 || Y >= F.Height) return;
    ++Seen[std::size_t(Y)];
    std::copy_n(Row, F.Width, Pixels.begin() + std::ptrdiff_t(Y) * F.Width);
  });
  // Every row exactly once (a frame of no width has none to give).
  if (F.Width > 0) {
    EXPECT_EQ(std::count(Seen.begin(), Seen.end(), 1), std::ptrdiff_t(F.Height));
  }
  EXPECT_TRUE(F.Pixels.empty());
  return true;
}

void ExpectSameFirstFrame(const std::vector<Byte>& Bytes) {
  auto Whole = Read(Bytes);
  std::vector<Byte> Rows;
  const bool Found = StreamedFirstFrame(Bytes, Rows);
  ASSERT_EQ(Found, !Whole->Frames.empty());
  if (Found) {
    EXPECT_TRUE(Rows == std::vector<Byte>(Whole->Frames[0]->Pixels.begin(), Whole->Frames[0]->Pixels.end()));
  }
}
}  // namespace

TEST(GIFDecoding, FirstFrameRowByRowIsTheWholeDecode) {
  std::mt19937 Rng(20261213);
  for (const std::string& N : FixtureNames()) {
    SCOPED_TRACE(N);
    const std::vector<Byte> Bytes = ReadFileBytes(DataDir + N);
    for (std::size_t L = 0; L <= Bytes.size(); ++L) {
      SCOPED_TRACE(L);
      ExpectSameFirstFrame(std::vector<Byte>(Bytes.begin(), Bytes.begin() + std::ptrdiff_t(L)));
    }
    for (int M = 0; M < 60; ++M) {
      std::vector<Byte> B = Bytes;
      B[Rng() % B.size()] = Byte(Rng());
      ExpectSameFirstFrame(B);
    }
  }
  const std::string Dir = TempDir();
  for (bool Interlaced : {false, true}) ExpectSameFirstFrame(ReadFileBytes(MakeNoiseGIF(Dir, Interlaced)));
  std::filesystem::remove_all(Dir);
}


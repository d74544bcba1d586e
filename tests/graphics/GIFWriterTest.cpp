// GIF writing: round trips through giftopnm, gifsicle and our own reader;
// the byte layout of the blocks; refusals.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <set>

#include "GIFTestUtil.h"
#include "graphics/GIFDecoder.h"
#include "graphics/GIFWriter.h"

namespace {

// W x H pixels using exactly min(Colors, W * H) different colours.
std::vector<std::uint32_t> Picture(int W, int H, int Colors, unsigned Seed) {
  std::mt19937 Rng(Seed);
  std::set<std::uint32_t> Distinct;
  while (int(Distinct.size()) < Colors) Distinct.insert(Rng() & 0xFFFFFF);
  std::vector<std::uint32_t> Palette(Distinct.begin(), Distinct.end());
  std::vector<std::uint32_t> P(std::size_t(W) * H);
  for (std::size_t I = 0; I < P.size(); ++I) P[I] = Palette[I < std::size_t(Colors) ? I : Rng() % Colors];
  std::shuffle(P.begin(), P.end(), Rng);
  return P;
}

TGIFWriteFrame Frame(const std::vector<std::uint32_t>& Pixels, int W, int H) {
  TGIFWriteFrame F;
  F.Width = W;
  F.Height = H;
  F.Pixels = Pixels.data();
  return F;
}

std::vector<Byte> Encode(const std::vector<TGIFWriteFrame>& Frames, bool OneTable = true, Word Loop = 0) {
  std::vector<Byte> Out;
  EXPECT_TRUE(EncodeGIF(Frames, Loop, OneTable, Out));
  EXPECT_EQ(GIFLastError, 0);
  return Out;
}

// Finds the first occurrence of Pattern in Bytes.
std::ptrdiff_t Find(const std::vector<Byte>& Bytes, const std::vector<Byte>& Pattern) {
  auto It = std::search(Bytes.begin(), Bytes.end(), Pattern.begin(), Pattern.end());
  return It == Bytes.end() ? -1 : It - Bytes.begin();
}

}  // namespace

TEST(GIFWriting, RoundTripsThroughThreeDecoders) {
  const std::string Dir = TempDir();
  struct Size {
    int W, H;
  };
  const Size Sizes[] = {{1, 1}, {5, 3}, {640, 480}};
  for (const Size& S : Sizes)
    for (int Colors : {1, 2, 16, 255, 256})
      for (bool Interlaced : {false, true}) {
        const int Used = std::min(Colors, S.W * S.H);
        SCOPED_TRACE(std::to_string(S.W) + "x" + std::to_string(S.H) + " colours " + std::to_string(Used) +
                     (Interlaced ? " interlaced" : ""));
        const auto Pixels = Picture(S.W, S.H, Used, unsigned(S.W * 1000 + Colors));
        TGIFWriteFrame F = Frame(Pixels, S.W, S.H);
        F.Interlaced = Interlaced;
        const std::vector<Byte> Bytes = Encode({F});
        const std::string File = Dir + "/out.gif";
        WriteFileBytes(File, Bytes);

        // Ours.
        TGIFReader R;
        ASSERT_TRUE(R.Parse(Bytes.data(), Bytes.size()));
        ASSERT_EQ(R.Frames.size(), 1u);
        ASSERT_EQ(R.Frames[0]->Interlaced, Interlaced);
        std::vector<std::uint32_t> Ours(Pixels.size());
        for (std::size_t I = 0; I < Ours.size(); ++I) Ours[I] = R.Frames[0]->Color(R.Frames[0]->Pixels[I]);
        EXPECT_EQ(Ours, Pixels);
        // giftopnm directly, and after gifsicle has decoded and rewritten it.
        bool Ok = false;
        for (const std::string& Cmd : {"giftopnm " + File, "gifsicle --no-interlace " + File + " | giftopnm"}) {
          const auto Images = ParsePnmStream(RunTool(Cmd + " 2>/dev/null", &Ok));
          ASSERT_TRUE(Ok) << Cmd;
          ASSERT_EQ(Images.size(), 1u) << Cmd;
          EXPECT_TRUE(Images[0].Pixels == Pixels) << Cmd;
        }
        RunTool("gifsicle --info " + File + " >/dev/null 2>&1", &Ok);
        EXPECT_TRUE(Ok) << "gifsicle --info";
      }
  std::filesystem::remove_all(Dir);
}

TEST(GIFWriting, AnimationRoundTrip) {
  // Three frames together over 256 colours: the shared table overflows and
  // each frame gets its own.
  const auto A = Picture(20, 10, 200, 1), B = Picture(8, 6, 100, 2), C = Picture(5, 5, 25, 3);
  std::vector<TGIFWriteFrame> Frames = {Frame(A, 20, 10), Frame(B, 8, 6), Frame(C, 5, 5)};
  Frames[1].Left = 15;
  Frames[1].Top = 7;
  Frames[1].Delay = 105;
  Frames[1].Disposal = 3;
  Frames[2].Comment = std::string(300, 'c');
  Frames[2].Interlaced = true;
  const auto Bytes = Encode(Frames, true, 3);
  TGIFReader R;
  ASSERT_TRUE(R.Parse(Bytes.data(), Bytes.size()));
  ASSERT_EQ(R.Frames.size(), 3u);
  EXPECT_EQ(R.ScreenWidth, 23);
  EXPECT_EQ(R.ScreenHeight, 13);
  EXPECT_EQ(R.LoopCount, 3);
  EXPECT_EQ(Bytes[10], 0);  // no global table
  for (int K = 0; K < 3; ++K) EXPECT_TRUE(R.Frames[K]->HasLocalTable);
  EXPECT_EQ(R.Frames[1]->Left, 15);
  EXPECT_EQ(R.Frames[1]->Delay, 100);  // 105 ms -> 10 hundredths
  EXPECT_EQ(R.Frames[1]->Disposal, 3);
  EXPECT_EQ(R.Frames[2]->Comment, std::string(300, 'c'));
  const std::vector<std::uint32_t>* Sources[] = {&A, &B, &C};
  for (int K = 0; K < 3; ++K) {
    const TFrame& F = *R.Frames[K];
    for (std::size_t I = 0; I < F.Pixels.size(); ++I) ASSERT_EQ(F.Color(F.Pixels[I]), (*Sources[K])[I]) << K;
  }
  // Under 256 colours together they share the global table.
  const auto Shared = Encode({Frame(C, 5, 5), Frame(C, 5, 5)});
  EXPECT_EQ(Shared[10], 0x80 + 5 - 1);
  TGIFReader R2;
  ASSERT_TRUE(R2.Parse(Shared.data(), Shared.size()));
  EXPECT_FALSE(R2.Frames[1]->HasLocalTable);
}

TEST(GIFWriting, BlockLayout) {
  const auto Two = Picture(4, 4, 2, 9);
  const std::string Saved = GIFComment;
  GIFComment = "Created by Pixmira";
  const auto Bytes = Encode({Frame(Two, 4, 4)});
  GIFComment.clear();
  ASSERT_GE(Bytes.size(), 13u + 6 + 8 + 10);
  EXPECT_EQ(std::string(Bytes.begin(), Bytes.begin() + 6), "GIF89a");
  EXPECT_EQ(Bytes[10], 0x80);  // global table of 2 entries
  // A graphic control extension (delay 0, disposal 0) precedes the image,
  // whose data starts with the minimum code size 2.
  EXPECT_EQ(std::vector<Byte>(Bytes.begin() + 19, Bytes.begin() + 27),
            (std::vector<Byte>{0x21, 0xF9, 4, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Bytes[27], ',');
  EXPECT_EQ(Bytes[37], 2);
  // The closing comment, then the trailer; no NETSCAPE block for one frame.
  const std::string Tail = "\x21\xFE\x12" "Created by Pixmira";
  EXPECT_GE(Find(Bytes, std::vector<Byte>(Tail.begin(), Tail.end())), 0);
  EXPECT_EQ(Bytes[Bytes.size() - 2], 0);
  EXPECT_EQ(Bytes.back(), ';');
  EXPECT_LT(Find(Bytes, {'N', 'E', 'T', 'S'}), 0);
  // Without a title no closing comment is written.
  const auto Plain = Encode({Frame(Two, 4, 4)});
  GIFComment = Saved;
  EXPECT_LT(Find(Plain, {0x21, 0xFE}), 0);
}

TEST(GIFWriting, Transparency) {
  // Colour 0x00BBGGRR of the table's index 1 is found; an absent colour, or
  // one at index 255, writes no transparency.
  std::vector<std::uint32_t> P = {0x112233, 0x445566, 0x112233, 0x445566};
  TGIFWriteFrame F = Frame(P, 2, 2);
  F.Transparent = true;
  F.TransparentColor = 0x665544;
  auto Bytes = Encode({F});
  auto Gce = Find(Bytes, {0x21, 0xF9, 4});
  EXPECT_EQ(Bytes[Gce + 3], 1);
  EXPECT_EQ(Bytes[Gce + 6], 1);

  F.TransparentColor = 0x000001;
  Bytes = Encode({F});
  EXPECT_EQ(Bytes[Find(Bytes, {0x21, 0xF9, 4}) + 3], 0);

  std::vector<std::uint32_t> Many(256);
  for (int I = 0; I < 256; ++I) Many[I] = std::uint32_t(I) << 8;
  TGIFWriteFrame G = Frame(Many, 16, 16);
  G.Transparent = true;
  G.TransparentColor = 0x00FF00;  // green 255: the last index
  Bytes = Encode({G});
  EXPECT_EQ(Bytes[Find(Bytes, {0x21, 0xF9, 4}) + 3], 0);
  G.TransparentColor = 0x000100;  // green 1: index 1
  Bytes = Encode({G});
  EXPECT_EQ(Bytes[Find(Bytes, {0x21, 0xF9, 4}) + 3], 1);
}

TEST(GIFWriting, Refusals) {
  const auto Colors257 = Picture(20, 20, 257, 5);
  const auto Small = Picture(3, 3, 4, 6);
  struct Case {
    const char* Name;
    std::vector<TGIFWriteFrame> Frames;
    Byte LastError;
  };
  TGIFWriteFrame Empty;
  TGIFWriteFrame FarRight = Frame(Small, 3, 3);
  FarRight.Left = 65534;
  TGIFWriteFrame LongDelay = Frame(Small, 3, 3);
  LongDelay.Delay = 655360;
  TGIFWriteFrame Negative = Frame(Small, 3, 3);
  Negative.Top = -1;
  const Case Cases[] = {
      {"257 colours", {Frame(Colors257, 20, 20)}, 4},
      {"257 colours in a first frame", {Frame(Colors257, 20, 20), Frame(Small, 3, 3)}, 4},
      {"257 colours with own tables", {Frame(Small, 3, 3), Frame(Colors257, 20, 20)}, 4},
      {"0 x 0", {Empty}, 6},
      {"no frames", {}, 2},
      {"beyond 16 bits", {FarRight}, 2},
      {"delay beyond 16 bits", {LongDelay}, 2},
      {"negative position", {Negative}, 2},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::vector<Byte> Out;
    EXPECT_FALSE(EncodeGIF(C.Frames, 0, true, Out));
    EXPECT_EQ(GIFLastError, C.LastError);
  }
  EXPECT_EQ(GIFColorBits(0), 1);
  EXPECT_EQ(GIFColorBits(2), 1);
  EXPECT_EQ(GIFColorBits(3), 2);
  EXPECT_EQ(GIFColorBits(129), 8);
  EXPECT_EQ(GIFColorBits(256), 8);
  EXPECT_EQ(GIFColorBits(257), 0);
}

TEST(GIFWriting, TableFullEmitsClearCodes) {
  // 256-colour noise fills the 4096-code table many times; a clear code in
  // the stream resets the width to 9 bits, which every decoder must follow.
  const auto Noise = Picture(300, 200, 256, 11);
  const auto Bytes = Encode({Frame(Noise, 300, 200)});
  TGIFReader R;
  ASSERT_TRUE(R.Parse(Bytes.data(), Bytes.size()));
  for (std::size_t I = 0; I < Noise.size(); ++I) ASSERT_EQ(R.Frames[0]->Color(R.Frames[0]->Pixels[I]), Noise[I]);
  EXPECT_GT(Bytes.size(), Noise.size());  // noise does not compress
}

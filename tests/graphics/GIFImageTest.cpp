// The GIF picture control: loading, the animation driven tick by tick
// through its test hook (no clock), frame records, Data streaming, painting
// on a coloured parent, and saving bitmaps.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "GIFTestUtil.h"
#include "graphics/GIFImage.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Forms.h"

namespace {

constexpr std::uint32_t B = 0x0000FF, G = 0x00FF00, R = 0xFF0000, Y = 0xFFFF00, K = 0;

struct TTestFrame {
  int W, H, Left, Top;
  std::vector<std::uint32_t> Pixels;
  int Disposal = 0;
  int Delay = 0;
  bool Transparent = false;
  std::uint32_t TransparentRGB = 0;
};

// A GIF of the frames written by our writer (each frame its own table).
std::vector<Byte> MakeGIF(std::vector<TTestFrame> Frames, Word Loop, bool WithLoop = true) {
  std::vector<TGIFWriteFrame> W;
  for (const TTestFrame& T : Frames) {
    TGIFWriteFrame F;
    F.Width = T.W;
    F.Height = T.H;
    F.Left = T.Left;
    F.Top = T.Top;
    F.Pixels = T.Pixels.data();
    F.Disposal = T.Disposal;
    F.Delay = T.Delay;
    F.Transparent = T.Transparent;
    const std::uint32_t C = T.TransparentRGB;
    F.TransparentColor = ((C & 0xFF) << 16) | (C & 0xFF00) | ((C >> 16) & 0xFF);
    W.push_back(F);
  }
  std::vector<Byte> Out;
  EXPECT_TRUE(EncodeGIF(W, Loop, false, Out));
  if (!WithLoop) {
    // Cut the NETSCAPE block out: a file without a loop count.
    static const std::string Id = "NETSCAPE2.0";
    auto It = std::search(Out.begin(), Out.end(), Id.begin(), Id.end());
    if (It != Out.end()) Out.erase(It - 3, It + 16);
  }
  return Out;
}

bool Load(TGIFImage& Gif, const std::vector<Byte>& Bytes) {
  TMemoryStream S;
  S.Write(Bytes.data(), std::int64_t(Bytes.size()));
  return Gif.LoadFromStream(&S);
}

// Three frames: a blue 4 x 3 background (disposal 1), a 2 x 1 frame at (1, 1)
// of green and a transparent yellow (disposal D), a red pixel at (0, 0).
std::vector<Byte> ThreeFrames(int D, Word Loop = 0, bool WithLoop = true) {
  return MakeGIF({{4, 3, 0, 0, std::vector<std::uint32_t>(12, B), 1, 100},
                  {2, 1, 1, 1, {G, Y}, D, 200, true, Y},
                  {1, 1, 0, 0, {R}, 0, 300}},
                 Loop, WithLoop);
}

struct TEvents {
  int Changing = 0, Change = 0, Wrap = 0;
  void Attach(TGIFImage& Gif) {
    Gif.OnChanging = [this](TObject*) { ++Changing; };
    Gif.OnChange = [this](TObject*) { ++Change; };
    Gif.OnWrapAnimation = [this](TObject*) { ++Wrap; };
  }
};

// Exposes the paint entry of the control.
class TPaintableGIF : public TGIFImage {
 public:
  using TGIFImage::TGIFImage;
  void PaintNow() { PaintControl(); }
};

}  // namespace

TEST(GIFImage, Defaults) {
  TGIFImage Gif(nullptr);
  EXPECT_EQ(Gif.Width(), 105);
  EXPECT_EQ(Gif.Height(), 105);
  EXPECT_TRUE(Gif.Empty());
  EXPECT_EQ(Gif.CurrentFrame(), 0);
  EXPECT_EQ(Gif.Speed(), 100);
  EXPECT_TRUE(Gif.Threaded());
  EXPECT_FALSE(Gif.AnimationClock()->Enabled());
  EXPECT_EQ(Gif.ControlStyle() & csOpaque, 0u);
  EXPECT_NE(Gif.ControlStyle() & csReplicatable, 0u);
  EXPECT_EQ(GIFComment.rfind("Created by ", 0), 0u);
}

TEST(GIFImage, TickByTickWithEveryDisposal) {
  // Expected screen and mask (1 = transparent) after the load and each tick.
  struct Step {
    int CurrentFrame;
    std::vector<std::uint32_t> Image;
    std::vector<Byte> Mask;
  };
  const std::vector<std::uint32_t> AllBlue(12, B);
  const std::vector<Byte> Opaque(12, 0);
  auto With = [](std::vector<std::uint32_t> I, std::initializer_list<std::pair<int, std::uint32_t>> Set) {
    for (auto [P, C] : Set) I[P] = C;
    return I;
  };
  std::vector<Byte> Hole = Opaque;
  Hole[5] = Hole[6] = 1;
  for (int D = 0; D <= 3; ++D) {
    SCOPED_TRACE("disposal " + std::to_string(D));
    TGIFImage Gif(nullptr);
    ASSERT_TRUE(Load(Gif, ThreeFrames(D)));
    Gif.SetAnimate(true);
    EXPECT_TRUE(Gif.AnimationClock()->Enabled());
    const auto AfterF2 = With(AllBlue, {{5, G}});
    std::vector<std::uint32_t> AfterF3;
    std::vector<Byte> MaskF3 = Opaque;
    if (D == 2) {
      AfterF3 = With(AllBlue, {{0, R}, {5, K}, {6, K}});
      MaskF3 = Hole;
    } else if (D == 3) {
      AfterF3 = With(AllBlue, {{0, R}});
    } else {
      AfterF3 = With(AfterF2, {{0, R}});
    }
    const Step Steps[] = {
        {1, AllBlue, Opaque},       // after the load: frame 1 composed
        {2, AllBlue, Opaque},       // tick 1 shows frame 1 (already composed)
        {3, AfterF2, Opaque},       // tick 2: frame 2
        {1, AfterF3, MaskF3},       // tick 3: frame 2 disposed, frame 3 drawn, wrapped
        {2, AllBlue, Opaque},       // tick 4: frame 1 covers all
    };
    TEvents E;
    E.Attach(Gif);
    for (int T = 0; T < 5; ++T) {
      if (T > 0) Gif.AnimationTimer(nullptr);
      SCOPED_TRACE("tick " + std::to_string(T));
      EXPECT_EQ(Gif.CurrentFrame(), Steps[T].CurrentFrame);
      EXPECT_EQ(std::vector<std::uint32_t>(Gif.Screen().Image().begin(), Gif.Screen().Image().end()),
                Steps[T].Image);
      EXPECT_EQ(std::vector<Byte>(Gif.Screen().Mask().begin(), Gif.Screen().Mask().end()), Steps[T].Mask);
    }
    EXPECT_EQ(E.Changing, 4);
    EXPECT_EQ(E.Change, 4);
    EXPECT_EQ(E.Wrap, 1);
    // The timer waits the delay of the frame just shown (frame 1: 100 ms).
    EXPECT_EQ(Gif.AnimationClock()->Interval(), 100u);
  }
}

TEST(GIFImage, IntervalTable) {
  // Frames of 0, 20, 50, 100 and 1000 ms.
  std::vector<TTestFrame> Frames;
  for (int Delay : {0, 20, 50, 100, 1000}) Frames.push_back({1, 1, 0, 0, {R}, 0, Delay});
  TGIFImage Gif(nullptr);
  ASSERT_TRUE(Load(Gif, MakeGIF(Frames, 0)));
  struct Case {
    int Speed, Stored;
    int Expected[5];
  };
  const Case Cases[] = {
      {100, 100, {50, 50, 50, 100, 1000}},
      {200, 200, {25, 25, 25, 50, 500}},
      {1000, 1000, {5, 5, 5, 10, 100}},
      {50, 50, {100, 100, 100, 200, 2000}},
      {0, 1, {5000, 5000, 5000, 10000, 100000}},
      {-7, 1, {5000, 5000, 5000, 10000, 100000}},
      {100000, 100000, {1, 1, 1, 1, 1}},
  };
  for (const Case& C : Cases) {
    Gif.SetSpeed(C.Speed);
    EXPECT_EQ(Gif.Speed(), C.Stored);
    for (int K = 0; K < 5; ++K) EXPECT_EQ(Gif.FrameInterval(K + 1), C.Expected[K]) << C.Speed << " frame " << K + 1;
  }
  // A new speed while animating: the next tick comes at once.
  Gif.SetAnimate(true);
  Gif.SetSpeed(100);
  EXPECT_EQ(Gif.AnimationClock()->Interval(), 1u);
}

TEST(GIFImage, LoopCountStates) {
  struct Case {
    const char* Name;
    bool WithLoop;
    Word LoopCount;
    bool Loop;
    int TicksUntilStop;  // -1: never stops
    int Wraps;           // wraps seen until it stops (or in 12 ticks)
  };
  const Case Cases[] = {
      {"no loop block plays once", false, 0, false, 3, 1},
      {"loop count 2 plays twice", true, 2, false, 6, 2},
      {"loop count 0 loops for ever", true, 0, false, -1, 4},
      {"Loop overrides the count", true, 2, true, -1, 4},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TGIFImage Gif(nullptr);
    ASSERT_TRUE(Load(Gif, ThreeFrames(1, C.LoopCount, C.WithLoop)));
    EXPECT_EQ(Gif.LoopCount(), C.WithLoop ? C.LoopCount : 1);
    Gif.SetLoop(C.Loop);
    Gif.SetAnimate(true);
    TEvents E;
    E.Attach(Gif);
    int Ticks = 0;
    while (Gif.AnimationClock()->Enabled() && Ticks < 12) {
      Gif.AnimationTimer(nullptr);
      ++Ticks;
    }
    EXPECT_EQ(E.Wrap, C.Wraps);
    if (C.TicksUntilStop < 0) {
      EXPECT_EQ(Ticks, 12);
      EXPECT_TRUE(Gif.AnimationClock()->Enabled());
      continue;
    }
    EXPECT_EQ(Ticks, C.TicksUntilStop);
    EXPECT_FALSE(Gif.AnimationClock()->Enabled());
    EXPECT_EQ(Gif.CurrentFrame(), Gif.FrameCount() + 1);
    // The last picture stays; asking for the interval or painting past the
    // last frame reads the last frame.
    EXPECT_EQ(Gif.Screen().Image()[0], R);
    EXPECT_EQ(Gif.FrameInterval(Gif.CurrentFrame()), 300);
    // Loop True restarts it.
    Gif.SetLoop(true);
    EXPECT_EQ(Gif.CurrentFrame(), 1);
    EXPECT_EQ(Gif.Iterations(), 1);
    EXPECT_TRUE(Gif.AnimationClock()->Enabled());
  }
  // One frame: nothing to animate.
  TGIFImage One(nullptr);
  ASSERT_TRUE(Load(One, MakeGIF({{1, 1, 0, 0, {R}}}, 0)));
  One.SetAnimate(true);
  EXPECT_FALSE(One.Animated());
  EXPECT_FALSE(One.AnimationClock()->Enabled());
}

TEST(GIFImage, CurrentFrameAndAnimateOff) {
  TGIFImage Gif(nullptr);
  ASSERT_TRUE(Load(Gif, ThreeFrames(0)));
  TEvents E;
  E.Attach(Gif);
  Gif.SetCurrentFrame(1);  // the value it has: no events
  EXPECT_EQ(E.Changing + E.Change, 0);
  GIFLastError = 0;
  Gif.SetCurrentFrame(0);
  EXPECT_EQ(GIFLastError, 5);
  Gif.SetCurrentFrame(4);
  EXPECT_EQ(GIFLastError, 5);
  EXPECT_EQ(E.Changing + E.Change, 0);
  Gif.SetCurrentFrame(3);
  EXPECT_EQ(Gif.CurrentFrame(), 3);
  EXPECT_EQ(E.Changing, 1);
  EXPECT_EQ(E.Change, 1);
  EXPECT_EQ(Gif.Screen().Image()[0], R);
  // Animate on and off again goes back to frame 1.
  Gif.SetAnimate(true);
  Gif.SetAnimate(false);
  EXPECT_EQ(Gif.CurrentFrame(), 1);
  EXPECT_FALSE(Gif.AnimationClock()->Enabled());
}

TEST(GIFImage, LoadingAndFailures) {
  const std::string Dir = TempDir();
  const std::string Good = Dir + "/good.gif", Bad = Dir + "/bad.gif";
  const auto GoodBytes = ThreeFrames(0);
  WriteFileBytes(Good, GoodBytes);
  WriteFileBytes(Bad, {'G', 'I', 'X', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0, 0});
  TGIFImage Gif(nullptr);
  Gif.SetAutoSize(true);
  ASSERT_TRUE(Gif.LoadFromFile(Good));
  EXPECT_EQ(GIFLastError, 0);
  EXPECT_EQ(Gif.FileName(), Good);
  EXPECT_EQ(Gif.FrameCount(), 3);
  EXPECT_TRUE(Gif.Animated());
  EXPECT_EQ(Gif.Width(), 4);  // AutoSize: the logical screen
  EXPECT_EQ(Gif.Height(), 3);
  EXPECT_EQ(Gif.Data()->Size(), std::int64_t(GoodBytes.size()));
  // A missing file changes nothing.
  EXPECT_FALSE(Gif.LoadFromFile(Dir + "/missing.gif"));
  EXPECT_EQ(GIFLastError, 7);
  EXPECT_EQ(Gif.FrameCount(), 3);
  EXPECT_EQ(Gif.FileName(), Good);
  // A file that is not a GIF clears the control.
  EXPECT_FALSE(Gif.LoadFromFile(Bad));
  EXPECT_TRUE(Gif.Empty());
  EXPECT_EQ(Gif.FrameCount(), 0);
  EXPECT_EQ(Gif.FileName(), "");
  // A progress handler that stops loading: cleared, last-error 1.
  std::vector<std::uint32_t> Big(400 * 300, G);
  Big[7] = R;
  const auto BigGif = MakeGIF({{400, 300, 0, 0, Big}}, 0);
  Gif.OnProgress = [](TObject* Sender, int, int, int, bool& Keep) { Keep = false; };
  EXPECT_FALSE(Load(Gif, BigGif));
  EXPECT_EQ(GIFLastError, 1);
  EXPECT_TRUE(Gif.Empty());
  Gif.OnProgress = nullptr;
  EXPECT_TRUE(Load(Gif, BigGif));
  std::filesystem::remove_all(Dir);
}

TEST(GIFImage, DataStreaming) {
  TGIFImage Source(nullptr);
  ASSERT_TRUE(Load(Source, ThreeFrames(2)));
  TMemoryStream Stored;
  ASSERT_TRUE(Source.HasData());
  Source.WriteData(&Stored);
  EXPECT_EQ(Stored.Size(), 4 + Source.Data()->Size());
  // A control read from a window definition loads its Data when loading ends.
  TGIFImage Copy(nullptr);
  Stored.SetPosition(0);
  Copy.BeginLoading();
  Copy.ReadData(&Stored);
  Copy.EndLoading();
  EXPECT_EQ(Copy.FrameCount(), 3);
  EXPECT_EQ(Copy.Screen().Image(), Source.Screen().Image());
  // A count of 0 reads nothing; a count beyond the stream raises.
  TMemoryStream Zero;
  const std::int32_t None = 0, TooMany = 1000;
  Zero.Write(&None, 4);
  Zero.SetPosition(0);
  Copy.ReadData(&Zero);
  EXPECT_FALSE(Copy.HasData());
  TMemoryStream Short;
  Short.Write(&TooMany, 4);
  Short.SetPosition(0);
  EXPECT_THROW(Copy.ReadData(&Short), EReadError);
}

TEST(GIFImage, GetFrameInfo) {
  TGIFImage Gif(nullptr);
  ASSERT_TRUE(Load(Gif, ThreeFrames(3)));
  TFrameInfo Info;
  Info.Left = 9;
  GIFLastError = 0;
  Gif.GetFrameInfo(0, Info);
  EXPECT_EQ(GIFLastError, 5);
  EXPECT_EQ(Info.Bitmap, nullptr);
  EXPECT_EQ(Info.Left, 0);
  Gif.GetFrameInfo(2, Info);
  ASSERT_NE(Info.Bitmap, nullptr);
  std::unique_ptr<TBitmap> Owned(Info.Bitmap);
  EXPECT_EQ(Info.Left, 1);
  EXPECT_EQ(Info.Top, 1);
  EXPECT_EQ(Info.Width, 2);
  EXPECT_EQ(Info.Height, 1);
  EXPECT_EQ(Info.Delay, 200);
  EXPECT_EQ(Info.Disposal, 3);
  EXPECT_TRUE(Info.Transparent);
  EXPECT_EQ(Info.TransparentColor, TColor(0x00FFFF));  // yellow as 0x00BBGGRR
  EXPECT_EQ(Owned->Width(), 2);
  EXPECT_EQ(Owned->Canvas()->Pixels(0, 0), TColor(0x00FF00));
  EXPECT_EQ(Owned->Canvas()->Pixels(1, 0), TColor(0x00FFFF));
}

TEST(GIFImage, PaintModesOnAColouredParent) {
  // A 4 x 2 picture whose left half is transparent, on a red panel.
  const std::uint32_t C = 0x123456;
  const auto Bytes = MakeGIF({{4, 2, 0, 0, {Y, Y, C, C, Y, Y, C, C}, 0, 0, true, Y}}, 0);
  const TColor Red = 0x0000FF, Pic = TColor(0x563412);
  struct Case {
    const char* Name;
    int W, H;
    bool Center, Stretch, Ratio, Tile;
    std::vector<std::tuple<int, int, TColor>> Pixels;
  };
  const Case Cases[] = {
      {"plain", 10, 6, false, false, false, false, {{0, 0, Red}, {2, 0, Pic}, {3, 1, Pic}, {4, 0, Red}, {2, 2, Red}}},
      {"centred", 10, 6, true, false, false, false, {{3, 2, Red}, {5, 2, Pic}, {6, 3, Pic}, {7, 2, Red}, {5, 1, Red}}},
      {"stretched", 8, 6, false, true, false, false, {{0, 0, Red}, {3, 5, Red}, {4, 0, Pic}, {7, 5, Pic}}},
      {"ratio", 8, 8, false, false, true, false, {{4, 1, Red}, {4, 2, Pic}, {7, 5, Pic}, {4, 6, Red}, {1, 3, Red}}},
      {"tiled", 10, 5, false, false, false, true, {{2, 0, Pic}, {4, 0, Red}, {6, 3, Pic}, {7, 4, Pic}, {9, 4, Red}}},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.Name);
    TForm Form(nullptr);
    Form.SetBounds(0, 0, 100, 100);
    TPanel* Panel = new TPanel(&Form);
    Panel->SetParent(&Form);
    Panel->SetBounds(0, 0, 60, 60);
    Panel->SetColor(Red);
    TPaintableGIF* Gif = new TPaintableGIF(&Form);
    Gif->SetParent(Panel);
    Gif->SetBounds(5, 5, K.W, K.H);
    ASSERT_TRUE(Load(*Gif, Bytes));
    Gif->SetCenter(K.Center);
    Gif->SetStretch(K.Stretch);
    Gif->SetStretchRatio(K.Ratio);
    Gif->SetTile(K.Tile);
    Form.Show();
    Gif->PaintNow();
    for (auto [X, Y0, Expected] : K.Pixels)
      EXPECT_EQ(Gif->Canvas()->Pixels(X, Y0) & 0xFFFFFF, Expected) << X << "," << Y0;
  }
}

TEST(GIFImage, ZeroSizedScreenPaintsNothing) {
  // Header 0 x 0 and one empty image.
  const auto Bytes = TGIFBytes().Header(0, 0, 2).Image(0, 0, 0, 0, PackLZW(2, {4, 5})).Trailer().B;
  TForm Form(nullptr);
  TPaintableGIF* Gif = new TPaintableGIF(&Form);
  Gif->SetParent(&Form);
  ASSERT_TRUE(Load(*Gif, Bytes));
  Gif->SetStretchRatio(true);
  Gif->SetTile(true);
  Form.Show();
  Gif->PaintNow();
  Gif->SetStretch(true);
  Gif->PaintNow();
  EXPECT_EQ(Gif->FrameCount(), 1);
}

TEST(GIFImage, SaveBitmapAsGIF) {
  const std::string Dir = TempDir();
  const std::string File = Dir + "/saved.gif";
  TBitmap Bmp;
  Bmp.SetPixelFormat(pf24bit);
  Bmp.SetSize(5, 3);
  for (int Y0 = 0; Y0 < 3; ++Y0)
    for (int X = 0; X < 5; ++X) Bmp.Canvas()->SetPixels(X, Y0, TColor((X * 40) | (Y0 * 80) << 8));
  ASSERT_TRUE(SaveBitmapAsGIF(File, &Bmp, false, 0, false));
  EXPECT_EQ(GIFLastError, 0);
  bool Ok = false;
  RunTool("gifsicle --info " + File + " >/dev/null 2>&1", &Ok);
  EXPECT_TRUE(Ok);
  TGIFImage Gif(nullptr);
  ASSERT_TRUE(Gif.LoadFromFile(File));
  TFrameInfo Info;
  Gif.GetFrameInfo(1, Info);
  std::unique_ptr<TBitmap> Back(Info.Bitmap);
  for (int Y0 = 0; Y0 < 3; ++Y0)
    for (int X = 0; X < 5; ++X) EXPECT_EQ(Back->Canvas()->Pixels(X, Y0), Bmp.Canvas()->Pixels(X, Y0));

  // A refused bitmap leaves the file there as it was.
  const auto Before = ReadFileBytes(File);
  TBitmap Many;
  Many.SetPixelFormat(pf24bit);
  Many.SetSize(17, 17);
  for (int I = 0; I < 17 * 17; ++I) Many.Canvas()->SetPixels(I % 17, I / 17, TColor(I * 3));
  EXPECT_FALSE(SaveBitmapAsGIF(File, &Many, false, 0, false));
  EXPECT_EQ(GIFLastError, 4);
  TBitmap Nothing;
  EXPECT_FALSE(SaveBitmapAsGIF(File, &Nothing, false, 0, false));
  EXPECT_EQ(GIFLastError, 6);
  EXPECT_EQ(ReadFileBytes(File), Before);
  // WriteGIF to a stream: several frames with a loop count.
  TFrameInfo A, B2;
  A.Bitmap = &Bmp;
  B2.Bitmap = &Bmp;
  B2.Left = 5;
  B2.Delay = 120;
  TGIFFrameList List;
  List.Frames = {&A, &B2};
  List.LoopCount = 4;
  TMemoryStream S;
  ASSERT_TRUE(WriteGIF(List, &S));
  TGIFImage Two(nullptr);
  S.SetPosition(0);
  ASSERT_TRUE(Two.LoadFromStream(&S));
  EXPECT_EQ(Two.FrameCount(), 2);
  EXPECT_EQ(Two.LoopCount(), 4);
  EXPECT_EQ(Two.ScreenWidth(), 10);
  EXPECT_EQ(Two.Frames(2)->Delay, 120);
  std::filesystem::remove_all(Dir);
}

TEST(GIFImage, AnimatesOnItsTimer) {
  // The real clock: ticks come from the timer thread through the main
  // thread's event loop. Waits are for events, with a generous deadline.
  for (bool Threaded : {true, false}) {
    SCOPED_TRACE(Threaded ? "threaded" : "window timer");
    TGIFImage Gif(nullptr);
    Gif.SetThreaded(Threaded);
    ASSERT_TRUE(Load(Gif, ThreeFrames(2, 2)));
    Gif.SetSpeed(1000);
    int Wraps = 0;
    Gif.OnWrapAnimation = [&](TObject*) { ++Wraps; };
    Gif.SetAnimate(true);
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Gif.AnimationClock()->Enabled() && std::chrono::steady_clock::now() < Deadline)
      Application->ProcessMessages();
    EXPECT_EQ(Wraps, 2);
    EXPECT_EQ(Gif.CurrentFrame(), 4);
  }
}

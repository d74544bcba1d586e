#include "viewer/Thumbnail.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <QWidget>

#include "platform/CoreTestUtil.h"
#include "platform/graphics/GraphicsQt.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Forms.h"
#include "support/PeakHeap.h"
#include "viewer/ThumbRead.h"

namespace {

TThumbGeometry Geom(int Cols = 3) {
  TThumbGeometry G;
  G.Cols = Cols;
  G.FontHeight = 9;  // pitches 74 across, 87 down
  return G;
}

}  // namespace

TEST(ThumbGeometry, CellsCaptionsAndPictureBoxes) {
  const TThumbGeometry G = Geom();
  EXPECT_EQ(ThumbColPitch(G), 74);
  EXPECT_EQ(ThumbRowPitch(G), 87);
  struct Row {
    int I;
    TRect Cell;
  } Rows[] = {{0, Rect(10, 10, 74, 87)}, {1, Rect(84, 10, 148, 87)}, {2, Rect(158, 10, 222, 87)},
              {3, Rect(10, 97, 74, 174)}, {7, Rect(84, 184, 148, 261)}};
  for (const Row& R : Rows) {
    SCOPED_TRACE(R.I);
    EXPECT_EQ(ThumbCellRect(G, R.I), R.Cell);
    EXPECT_EQ(ThumbCaptionRect(G, R.I), Rect(R.Cell.Left, R.Cell.Top + 64, R.Cell.Right, R.Cell.Bottom));
    EXPECT_EQ(ThumbPictureBox(G, R.I), Rect(R.Cell.Left, R.Cell.Top, R.Cell.Right, R.Cell.Top + 64));
  }
}

TEST(ThumbGeometry, LayoutModes) {
  struct Row {
    int Mode, Cols, Rows, Count, ParentWidth;
    int WantCols, WantRows;
  } Rows[] = {
      {tlAuto, 3, 3, 10, 300, 3, 4},          // (300 - 10) div 74
      {tlAuto, 3, 3, 12, 306, 4, 4},          // a multiple of the columns still gets a row more
      {tlAuto, 3, 3, 5, 50, 1, 6},            // narrower than a cell: one column
      {tlAuto, 3, 3, 5, -20, 1, 6},
      {tlFixedColumns, 4, 3, 12, 100, 4, 4},  // 12 files in 4 columns: 4 rows
      {tlFixedColumns, 0, 3, 12, 100, 1, 13},
      {tlFixedRows, 4, 3, 10, 100, 4, 3},
      {tlFixedRows, 4, 0, 10, 100, 11, 1},
      {tlFixedRows, 4, -3, 0, 100, 1, 1},
  };
  for (const Row& R : Rows) {
    SCOPED_TRACE(::testing::Message() << R.Mode << " " << R.Cols << " " << R.Rows << " " << R.Count);
    TThumbGeometry G = Geom(R.Cols);
    G.Rows = R.Rows;
    ResolveThumbLayout(G, R.Mode, R.Count, R.ParentWidth);
    EXPECT_EQ(G.Cols, R.WantCols);
    EXPECT_EQ(G.Rows, R.WantRows);
  }
  TThumbGeometry G = Geom(4);
  G.Rows = 4;
  EXPECT_EQ(ThumbSheetSize(G, 100, 100), (TSize{306, 358}));
  EXPECT_EQ(ThumbSheetSize(G, 400, 200), (TSize{400, 358}));
  EXPECT_EQ(ThumbSheetSize(G, 100, 900), (TSize{306, 900}));
}

TEST(ThumbGeometry, HitTest) {
  const TThumbGeometry G = Geom();
  struct Row {
    int X, Y, Count, Want;
  } Rows[] = {
      {10, 10, 9, 0},   {73, 86, 9, 0},   {74, 10, 9, -1},  // the gap between columns
      {80, 50, 9, -1},  {84, 10, 9, 1},   {5, 5, 9, -1},    // the margins
      {30, 90, 9, -1},                                        // the gap between rows
      {30, 100, 9, 3},  {84, 97, 4, -1},                     // past the end of the list
      {232, 20, 9, -1}, {400, 20, 9, -1},                    // right of the last column
      {30, 300, 9, -1}, {-1, 20, 9, -1},  {20, -1, 9, -1},  {30, 30, 0, -1},
  };
  for (const Row& R : Rows) {
    SCOPED_TRACE(::testing::Message() << R.X << "," << R.Y);
    EXPECT_EQ(ThumbHitTest(G, R.Count, R.X, R.Y), R.Want);
  }
  // No pitch of 0 even with a degenerate geometry.
  TThumbGeometry Z;
  Z.TnWidth = 0;
  Z.WMargin = 0;
  Z.TnHeight = -20;
  Z.HMargin = 0;
  Z.FontHeight = 0;
  Z.Cols = 0;
  EXPECT_EQ(ThumbHitTest(Z, 5, 3, 3), -1);
}

TEST(ThumbGeometry, FitFactorAndPlace) {
  struct Row {
    int W, H, Factor;
    TRect Place;
  } Rows[] = {
      {640, 480, 10, Rect(0, 8, 64, 56)},  // f 0.10: 64 x 48 at dy 8
      {32, 32, 199, Rect(0, 0, 64, 64)},   // an icon grows to the cell (Round(63.68))
      {64, 64, 100, Rect(0, 0, 64, 64)},
      {1, 1, 6350, Rect(0, 0, 64, 64)},    // Round(63.5) is 64: halves go to even
      // f 0.01 draws 100 x 5, wider than the cell: fitted exactly instead.
      {10000, 500, 1, Rect(0, 30, 64, 33)},
      // f 0.02 would give 80 x 60: clamped to the cell.
      {4000, 3000, 2, Rect(0, 8, 64, 56)},
      // A strip the factor would shrink to nothing keeps a visible line.
      {100, 10000, 0, Rect(31, 0, 32, 64)},
      {0, 50, 0, TRect{}},
      {50, 0, 0, TRect{}},
  };
  for (const Row& R : Rows) {
    SCOPED_TRACE(::testing::Message() << R.W << "x" << R.H);
    EXPECT_EQ(ThumbFitFactor(R.W, R.H, 64, 64), R.Factor);
    EXPECT_EQ(ThumbPictureRect(R.W, R.H, 64, 64), R.Place);
  }
  // Whatever the picture, its place lies inside the box and shows something.
  for (int W : {1, 2, 3, 7, 63, 64, 65, 99, 100, 127, 333, 640, 4095, 10000, 65535})
    for (int H : {1, 2, 5, 48, 64, 65, 480, 3000, 10000, 65535})
      for (int Box : {10, 64, 100}) {
        const TRect P = ThumbPictureRect(W, H, Box, Box);
        ASSERT_GE(P.Left, 0) << W << "x" << H << " in " << Box;
        ASSERT_GE(P.Top, 0) << W << "x" << H << " in " << Box;
        ASSERT_LE(P.Right, Box) << W << "x" << H << " in " << Box;
        ASSERT_LE(P.Bottom, Box) << W << "x" << H << " in " << Box;
        ASSERT_GE(P.Width(), 1) << W << "x" << H << " in " << Box;
        ASSERT_GE(P.Height(), 1) << W << "x" << H << " in " << Box;
      }
}

// ---------------------------------------------------------------------------
// The sheet on an off-screen window

namespace {

using Bytes = std::string;
void Put16(Bytes& B, unsigned V) { B += char(V & 0xFF); B += char((V >> 8) & 0xFF); }
void Put32(Bytes& B, std::uint32_t V) { for (int I = 0; I < 4; ++I) B += char((V >> (8 * I)) & 0xFF); }

// A placeable WMF, 40 x 30 at 96 units per inch, filled with Colour.
Bytes SolidWmf(TColor Colour) {
  Bytes R;
  auto Rec = [&](unsigned Func, std::initializer_list<unsigned> Words) {
    Put32(R, std::uint32_t(3 + Words.size()));
    Put16(R, Func);
    for (unsigned W : Words) Put16(R, W);
  };
  Rec(0x02FC, {0, unsigned(Colour & 0xFFFF), unsigned((Colour >> 16) & 0xFF), 0});
  Rec(0x012D, {0});
  Rec(0x041B, {31, 41, 0, 0});
  Rec(0x0000, {});
  Bytes H;
  Put32(H, 0x9AC6CDD7);
  Put16(H, 0);
  for (unsigned V : {0u, 0u, 40u, 30u}) Put16(H, V);
  Put16(H, 96);
  Put32(H, 0);
  Put16(H, 0);
  Put16(H, 1);
  Put16(H, 9);
  Put16(H, 0x300);
  Put32(H, std::uint32_t((18 + R.size()) / 2));
  Put16(H, 1);
  Put32(H, 7);
  Put16(H, 0);
  return H + R;
}

// An EMF, 40 x 30 reference pixels, filled with Colour.
Bytes SolidEmf(TColor Colour) {
  Bytes R;
  auto Rec = [&](std::uint32_t Type, std::initializer_list<std::uint32_t> Fields) {
    Put32(R, Type);
    Put32(R, std::uint32_t(8 + 4 * Fields.size()));
    for (std::uint32_t F : Fields) Put32(R, F);
  };
  Rec(39, {1, 0, std::uint32_t(Colour), 0});
  Rec(37, {1});
  Rec(37, {0x80000008});
  Rec(43, {0, 0, 41, 31});
  Rec(14, {0, 16, 20});
  Bytes H;
  Put32(H, 1);
  Put32(H, 88);
  for (std::uint32_t V : {0u, 0u, 39u, 29u}) Put32(H, V);
  for (std::uint32_t V : {0u, 0u, 1058u, 794u}) Put32(H, V);
  Put32(H, 0x464D4520);
  Put32(H, 0x10000);
  Put32(H, std::uint32_t(88 + R.size()));
  Put32(H, 6);
  Put16(H, 2);
  Put16(H, 0);
  for (int I = 0; I < 3; ++I) Put32(H, 0);
  for (std::uint32_t V : {960u, 960u, 254u, 254u}) Put32(H, V);
  return H + R;
}

std::string Hex(TColor C) {
  char S[8];
  std::snprintf(S, sizeof S, "#%02X%02X%02X", unsigned(C & 0xFF), unsigned((C >> 8) & 0xFF),
                unsigned((C >> 16) & 0xFF));
  return S;
}

// A solid 40 x 30 picture of 8 bits a sample written by ImageMagick as
// Format (with Options) to Path.
void MakeSolid(const std::string& Format, const std::string& Path, TColor Colour,
               const std::string& Options = "") {
  const std::string Cmd = "/usr/bin/convert -size 40x30 xc:'" + Hex(Colour) + "' -depth 8 " + Options + " '" +
                          Format + Path + "' 2>/dev/null";
  ASSERT_EQ(std::system(Cmd.c_str()), 0) << Cmd;
}

bool Near(TColor A, TColor B, int Tolerance) {
  for (int Shift : {0, 8, 16})
    if (std::abs(int((A >> Shift) & 0xFF) - int((B >> Shift) & 0xFF)) > Tolerance) return false;
  return true;
}

// A window with a scroll box holding the sheet; message boxes recorded.
class ThumbSheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Form = std::make_unique<TForm>(nullptr);
    Form->SetBounds(0, 0, 400, 300);
    Box = new TScrollBox(Form.get());
    Box->SetParent(Form.get());
    Box->SetAlign(alClient);
    TH = new TThumbnail(Box);
    TH->Font()->SetHeight(-9);
    TH->SetColor(clWhite);
    DialogServices().MessageBox = [this](const std::string&, const std::string& Text, TMsgDlgType,
                                         TMsgDlgButtons) {
      Messages.push_back(Text);
      return int(idOK);
    };
  }
  void TearDown() override {
    Form.reset();
    ResetDialogServices();
  }
  void Add(const std::string& Name) { TH->FileList()->Add(Dir / Name); }
  // The pixel in the middle of cell I's picture, for a 40 x 30 picture.
  TColor SheetAt(int I) {
    const TRect Cell = TH->GetCellRect(I);
    const TRect P = ThumbPictureRect(40, 30, TH->TnWidth(), TH->TnHeight());
    return TH->GetSheetCanvas()->Pixels(Cell.Left + (P.Left + P.Right) / 2, Cell.Top + (P.Top + P.Bottom) / 2);
  }
  // The sheet as its widget paints it, as the screen shows it.
  std::unique_ptr<TBitmap> Screenshot() {
    auto B = std::make_unique<TBitmap>();
    FromQImage(B.get(), TH->Widget()->grab().toImage());
    return B;
  }
  static bool Same(TBitmap* A, TBitmap* B) {
    if (A->Width() != B->Width() || A->Height() != B->Height()) return false;
    for (int Y = 0; Y < A->Height(); ++Y)
      if (std::memcmp(A->ScanLine(Y), B->ScanLine(Y), size_t(A->BytesPerLine())) != 0) return false;
    return true;
  }
  void LoadThree() {
    for (const char* N : {"a.bmp", "b.bmp", "c.bmp", "d.bmp", "e.bmp", "f.bmp"}) {
      MakeSolid("BMP3:", Dir / N, clRed);
      Add(N);
    }
    TH->LoadThumbnails();
  }
  TTempDir Dir;
  std::unique_ptr<TForm> Form;
  TScrollBox* Box = nullptr;
  TThumbnail* TH = nullptr;
  std::vector<std::string> Messages;
};

}  // namespace

TEST_F(ThumbSheetTest, SolidFixturesOfEveryTypeFillTheirCells) {
  struct Fixture {
    std::string Name, Source;
    TColor Colour;
    int Tolerance;
  } Fixtures[] = {
      {"a.bmp", "BMP3:", TColor(0x0000C0), 0},
      {"b.ico", "ICO:", TColor(0x00C000), 0},
      {"c.emf", "", TColor(0xC00000), 0},
      {"d.wmf", "", TColor(0xC0C000), 0},
      {"e.gif", "GIF:", TColor(0xC000C0), 0},
      {"f.jpg", "JPEG:", TColor(0x00C0C0), 6},
      {"g.jpeg", "JPEG:", TColor(0x4080C0), 6},
      {"h.jpe", "JPEG:", TColor(0xC08040), 6},
      {"i.pcx", "PCX:", TColor(0x808000), 0},
      {"j.png", "PNG:", TColor(0x008080), 0},
      {"k.tif", "TIFF:", TColor(0x800080), 0},
      // Opened by the real name: only the type and the caption are
      // taken from the lower-cased name.
      {"IMG.JPG", "JPEG:", TColor(0x2060A0), 6},
  };
  for (const Fixture& F : Fixtures) {
    if (F.Name == "c.emf")
      Dir.Write(F.Name, SolidEmf(F.Colour));
    else if (F.Name == "d.wmf")
      Dir.Write(F.Name, SolidWmf(F.Colour));
    else if (F.Name == "b.ico")
      MakeSolid(F.Source, Dir / F.Name, F.Colour, "-define icon:auto-resize=40");
    else
      MakeSolid(F.Source, Dir / F.Name, F.Colour, F.Name == "k.tif" ? "-compress None" : "");
    Add(F.Name);
  }
  TH->LoadThumbnails();
  ASSERT_TRUE(TH->SheetReady());
  EXPECT_FALSE(TH->Loading());
  EXPECT_EQ(Screen->Cursor(), crDefault);
  for (int I = 0; I < int(std::size(Fixtures)); ++I) {
    const Fixture& F = Fixtures[I];
    if (F.Name == "b.ico") continue;  // square: checked below
    EXPECT_PRED3(Near, SheetAt(I), F.Colour, F.Tolerance) << F.Name << " " << Hex(SheetAt(I));
  }
  // The icon is square (ImageMagick writes 40 x 40): its middle is the box's.
  const TRect Icon = TH->GetCellRect(1);
  EXPECT_EQ(TH->GetSheetCanvas()->Pixels(Icon.Left + 32, Icon.Top + 32), TColor(0x00C000));
  // Outside the picture the sheet keeps its colour.
  const TRect Cell = TH->GetCellRect(0);
  EXPECT_EQ(TH->GetSheetCanvas()->Pixels(Cell.Left + 32, Cell.Top + 3), clWhite);
  EXPECT_TRUE(Messages.empty());
}

// A picture of fine detail (a checkerboard of single black and white
// pixels) shrunk into its cell: every pixel is the average of the area it
// covers, mid-grey, on every road a cell is read by; picking single pixels
// would draw black and white stairs.
TEST_F(ThumbSheetTest, CellsAreAreaAveragesOfTheirPictures) {
  TBitmap Board;
  Board.SetPixelFormat(pf24bit);
  Board.SetSize(640, 480);
  for (int Y = 0; Y < 480; ++Y) {
    Byte* Row = static_cast<Byte*>(Board.ScanLine(Y));
    for (int X = 0; X < 640; ++X) std::memset(Row + 3 * X, (X + Y) % 2 ? 255 : 0, 3);
  }
  Board.BitsChanged();
  Board.SaveToFile(Dir / "a.bmp");
  struct TRoad {
    const char* Name;
    int Tolerance;
  } Roads[] = {{"a.bmp", 1}, {"b.gif", 1}, {"c.png", 1}, {"d.jpg", 3}, {"e.tif", 1}};
  for (const TRoad& R : Roads) {
    if (std::string(R.Name) != "a.bmp") {
      const std::string Cmd = "/usr/bin/convert '" + (Dir / "a.bmp") + "' -quality 100 '" + (Dir / R.Name) + "'";
      ASSERT_EQ(std::system(Cmd.c_str()), 0) << Cmd;
    }
    Add(R.Name);
  }
  TH->LoadThumbnails();
  ASSERT_TRUE(TH->SheetReady());
  const TRect P = ThumbPictureRect(640, 480, TH->TnWidth(), TH->TnHeight());
  for (int I = 0; I < int(std::size(Roads)); ++I) {
    const TRect Cell = TH->GetCellRect(I);
    int Worst = 0;
    // Inside the frame drawn round the picture box.
    for (int Y = std::max(P.Top, 1); Y < std::min(P.Bottom, TH->TnHeight() - 1); ++Y)
      for (int X = std::max(P.Left, 1); X < std::min(P.Right, TH->TnWidth() - 1); ++X) {
        const TColor C = TH->GetSheetCanvas()->Pixels(Cell.Left + X, Cell.Top + Y);
        for (int Shift : {0, 8, 16}) Worst = std::max(Worst, std::abs(int((C >> Shift) & 0xFF) - 128));
      }
    EXPECT_LE(Worst, Roads[I].Tolerance) << Roads[I].Name;
  }
  EXPECT_TRUE(Messages.empty());
}

TEST_F(ThumbSheetTest, UnreadableFilesGetErrorCellsAndTheSheetGoesOn) {
  const std::string Junk(600, 'x');
  for (const char* N : {"bad.jpg", "bad.bmp", "bad.gif", "bad.png", "bad.tif", "bad.pcx", "bad.ico", "bad.wmf"})
    Dir.Write(N, Junk);
  for (const char* N : {"bad.jpg", "bad.bmp", "bad.gif", "bad.png", "gone.png", "bad.tif", "bad.pcx",
                        "bad.ico", "bad.wmf", "notes.txt", "last.bmp"})
    Add(N);
  Dir.Write("notes.txt", "hello");
  MakeSolid("BMP3:", Dir / "last.bmp", clBlue);
  TH->LoadThumbnails();
  ASSERT_TRUE(TH->SheetReady());
  EXPECT_FALSE(TH->Loading());
  EXPECT_EQ(Screen->Cursor(), crDefault);
  // The error picture (a red cross, square) in the middle of the box.
  for (int I = 0; I < 9; ++I) {
    const TRect Cell = TH->GetCellRect(I);
    EXPECT_EQ(TH->GetSheetCanvas()->Pixels(Cell.Left + 32, Cell.Top + 32), clRed) << TH->FileList()->Strings(I);
  }
  // An unknown type shows no picture; the file after them all is drawn.
  const TRect Txt = TH->GetCellRect(9);
  EXPECT_EQ(TH->GetSheetCanvas()->Pixels(Txt.Left + 32, Txt.Top + 32), clWhite);
  EXPECT_EQ(SheetAt(10), clBlue);
  // The refused TIFF is counted for the window to say, not put in a box.
  EXPECT_TRUE(Messages.empty());
  EXPECT_EQ(TH->RefusedTIFFs(), 1);
}

TEST_F(ThumbSheetTest, HighlightTwiceLeavesTheScreenUnchanged) {
  LoadThree();
  ASSERT_TRUE(TH->SheetReady());
  auto Plain = Screenshot();
  TH->SetSelected(1);
  auto One = Screenshot();
  EXPECT_FALSE(Same(Plain.get(), One.get()));
  TH->SetSelected(1);
  EXPECT_TRUE(Same(One.get(), Screenshot().get()));
  // Another cell and back: the first one's band is restored exactly.
  TH->SetSelected(4);
  EXPECT_FALSE(Same(One.get(), Screenshot().get()));
  TH->SetSelected(1);
  EXPECT_TRUE(Same(One.get(), Screenshot().get()));
  TH->SetSelected(-1);
  EXPECT_TRUE(Same(Plain.get(), Screenshot().get()));
  // The selection names its file, range-checked, and a reload resets it.
  TH->SetSelected(2);
  EXPECT_EQ(TH->GetSelectedFileName(), Dir / "c.bmp");
  TH->SetSelected(99);
  EXPECT_EQ(TH->Selected(), -1);
  EXPECT_EQ(TH->GetSelectedFileName(), "");
  TH->SetSelected(5);
  TH->FileList()->Delete(5);
  TH->LoadThumbnails();
  EXPECT_EQ(TH->Selected(), -1);
  EXPECT_EQ(TH->GetSelectedFileName(), "");
}

TEST_F(ThumbSheetTest, StopLoadingFromOnLoad) {
  for (int StopAt : {0, 1, 2}) {
    SCOPED_TRACE(StopAt);
    TH->FileList()->Clear();
    LoadThree();
    std::vector<int> Seen;
    TH->OnLoad = [&](TObject*, int P) {
      Seen.push_back(P);
      if (int(Seen.size()) - 1 == StopAt) TH->StopLoading();
    };
    TH->LoadThumbnails();
    EXPECT_EQ(int(Seen.size()), StopAt + 1);
    EXPECT_FALSE(TH->Loading());
    EXPECT_FALSE(TH->SheetReady());
    EXPECT_EQ(Screen->Cursor(), crDefault);
    // A stopped sheet stays unpainted and selects nothing.
    TH->SetSelected(0);
    EXPECT_EQ(TH->Selected(), -1);
    TH->OnLoad = nullptr;
  }
}

TEST_F(ThumbSheetTest, HandlersDuringALoad) {
  LoadThree();
  // A resize while loading never marks the half-drawn sheet ready; the new
  // layout is applied once every cell is there.
  bool ReadyInside = true;
  int Calls = 0;
  TH->OnLoad = [&](TObject*, int P) {
    if (P > 0 && Calls++ == 0) {
      TH->SetTnWidth(80);
      TH->Rearrange();
      ReadyInside = TH->SheetReady() || !TH->Loading();
    }
  };
  TH->LoadThumbnails();
  EXPECT_FALSE(ReadyInside);
  EXPECT_TRUE(TH->SheetReady());
  EXPECT_EQ(TH->TnWidth(), 80);

  // A new list loaded from a handler ends the load that was running; the
  // sheet then holds the new list only.
  Calls = 0;
  int Outer = 0;
  TH->OnLoad = [&](TObject*, int P) {
    ++Outer;
    if (P > 0 && Calls++ == 0) {
      TH->FileList()->Clear();
      Add("a.bmp");
      Add("b.bmp");
      TH->LoadThumbnails();
    }
  };
  TH->LoadThumbnails();
  EXPECT_TRUE(TH->SheetReady());
  EXPECT_FALSE(TH->Loading());
  EXPECT_EQ(TH->FileList()->Count(), 2);
  // The outer load (0, its first file) and the nested one (0, two files, 0).
  EXPECT_EQ(Outer, 6);
  TH->OnLoad = nullptr;

  // Layouts that would divide by zero.
  TH->SetLayout(tlFixedColumns, 0, 0, 0, 0, -5, -5);
  EXPECT_GE(TH->Cols(), 1);
  EXPECT_TRUE(TH->SheetReady());
  TH->SetLayout(tlFixedRows, 0, 0, 16, 16, 0, 0);
  EXPECT_GE(TH->Rows(), 1);
  TH->SetLayout(tlAuto, 3, 3, 2048, 2048, 0, 0);
  EXPECT_EQ(TH->Cols(), 1);
  TH->SetTnWidth(9);
  EXPECT_EQ(TH->TnWidth(), 2048);
}

TEST_F(ThumbSheetTest, FixedColumnsWiderThanTheWindowCanBeScrolledTo) {
  LoadThree();
  TH->SetLayout(tlFixedColumns, 6, 1, 64, 64, 10, 10);
  ASSERT_TRUE(TH->SheetReady());
  // Six columns of 74 pixels do not fit the 400-pixel window.
  EXPECT_EQ(TH->Width(), 10 + 6 * 74);
  EXPECT_GE(Box->HorzScrollBar()->Range(), TH->Width());
  const TRect Last = TH->GetCellRect(5);
  EXPECT_EQ(TH->GetSheetCanvas()->Pixels(Last.Left + 32, Last.Top + 32), clRed);
}

// Rows beyond the window bring the vertical bar, which narrows the window:
// columns that still fit need no horizontal bar; a notch of the wheel (at
// least the bar's step) moves a row.
TEST_F(ThumbSheetTest, TallSheetScrollsByRowsAndOnlyDownwards) {
  MakeSolid("BMP3:", Dir / "a.bmp", clRed);
  for (int I = 0; I < 30; ++I) Add("a.bmp");
  TH->LoadThumbnails();
  ASSERT_TRUE(TH->SheetReady());
  EXPECT_TRUE(Box->VertScrollBar()->IsScrollBarVisible());
  EXPECT_LE(TH->WMargin() + TH->Cols() * ThumbColPitch(TH->Geometry()), Box->ClientWidth());
  EXPECT_FALSE(Box->HorzScrollBar()->IsScrollBarVisible());
  EXPECT_LE(TH->Width(), Box->ClientWidth());
  EXPECT_EQ(Box->VertScrollBar()->Increment(), ThumbRowPitch(TH->Geometry()));
}

TEST_F(ThumbSheetTest, SelectedPictureAndCaptions) {
  MakeSolid("PNG:", Dir / "One & Two.PNG", clLime);
  Add("One & Two.PNG");
  TH->LoadThumbnails();
  TH->SetSelected(0);
  std::unique_ptr<TBitmap> B(TH->LoadSelectedPicture());
  ASSERT_TRUE(B);
  EXPECT_EQ(B->Width(), 40);
  EXPECT_EQ(B->Canvas()->Pixels(5, 5), clLime);
  // "&" is part of the name, not a mnemonic: the caption band holds the
  // text drawn without prefix handling, and differs from it drawn with.
  const TRect Band = ThumbCaptionRect(TH->Geometry(), 0);
  auto Draw = [&](unsigned Extra) {
    auto C = std::make_unique<TBitmap>();
    C->SetSize(Band.Width(), Band.Height());
    C->Fill(clWhite);
    C->Canvas()->Font()->Assign(TH->Font());
    C->Canvas()->Brush()->SetColor(clWhite);
    TRect R = Rect(0, 0, Band.Width(), Band.Height());
    DrawText(C->Canvas(), "one & two.png", R, DT_SINGLELINE | DT_CENTER | DT_VCENTER | Extra);
    return C;
  };
  auto Sheet = std::make_unique<TBitmap>();
  Sheet->SetSize(Band.Width(), Band.Height());
  Sheet->Canvas()->CopyRect(Rect(0, 0, Band.Width(), Band.Height()), TH->GetSheetCanvas(), Band);
  EXPECT_TRUE(Same(Sheet.get(), Draw(DT_NOPREFIX).get()));
  EXPECT_FALSE(Same(Sheet.get(), Draw(0).get()));
}

// A layout whose sheet would pass the picture budget is refused before
// anything is allocated: an error, no sheet, a control no larger than the
// window; a layout that fits is then taken as usual.
TEST_F(ThumbSheetTest, SheetSizesPastTheBudgetAreRefusedBeforeAllocation) {
  const struct {
    const char* Name;
    int Mode, Cols, Rows, Tn, Count;
    bool Refused;
  } Cases[] = {
      {"one row of 64 at 2048", tlFixedRows, 1, 1, 2048, 64, true},
      {"one column of 64 at 2048", tlFixedColumns, 1, 1, 2048, 64, true},
      {"100 columns at 2048", tlFixedColumns, 100, 1, 2048, 12, true},
      {"auto, 200 at 2048", tlAuto, 1, 1, 2048, 200, true},
      {"one row of 64 at 16", tlFixedRows, 1, 1, 16, 64, false},
      {"auto, 64 at 256", tlAuto, 1, 1, 256, 64, false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TH->FileList()->Clear();
    // Files of no known type: cells without pictures, nothing to read.
    for (int I = 0; I < C.Count; ++I) Add("f" + std::to_string(I) + ".txt");
    bool Raised = false;
    const std::int64_t Peak = PeakHeapDuring([&] {
      try {
        TH->SetLayout(C.Mode, C.Cols, C.Rows, C.Tn, C.Tn, 10, 10);
      } catch (const EOutOfResources& E) {
        Raised = true;
        EXPECT_NE(std::string(E.Message()).find("too large"), std::string::npos) << E.Message();
      }
    });
    EXPECT_EQ(Raised, C.Refused);
    EXPECT_EQ(TH->SheetReady(), !C.Refused);
    // A refused layout is not kept: the next load is in the one before
    // (here the first, never refused).
    EXPECT_EQ(TH->TnWidth(), C.Refused ? 64 : C.Tn);
    if (C.Refused) {
      EXPECT_EQ(TH->GetSheetCanvas(), nullptr);
      EXPECT_LE(TH->Width(), Box->ClientWidth());
      EXPECT_LE(TH->Height(), Box->ClientHeight());
      if (Peak >= 0) {
        EXPECT_LT(Peak, 1 << 20);
      }
    }
  }
  // A ready sheet keeps its layout when a writer asks for one past the budget.
  ASSERT_TRUE(TH->SheetReady());
  const int Width = TH->Width();
  EXPECT_THROW(TH->SetTnWidth(2048 * 16), EOutOfResources);
  EXPECT_TRUE(TH->SheetReady());
  EXPECT_EQ(TH->TnWidth(), 256);
  EXPECT_EQ(TH->Width(), Width);
}

// The sheet is held once, at its own 3 bytes a pixel, and painted from
// there: no image view and no surface of its size beside it.
TEST_F(ThumbSheetTest, TheSheetTakesThreeBytesAPixelAndIsPaintedFromItsBitmap) {
  Form->Show();
  // From no sheet at all: memory freed while measuring would hide some.
  TH->SetLayout(tlFixedColumns, 5, 1, 64, 64, 10, 10);
  Application->ProcessMessages();
  for (int I = 0; I < 130; ++I) Add("f" + std::to_string(I) + ".txt");
  const std::int64_t Peak = PeakHeapDuring([&] {
    TH->LoadThumbnails();
    Application->ProcessMessages();
    TH->Repaint();
  });
  ASSERT_TRUE(TH->SheetReady());
  const std::int64_t Pixels = std::int64_t(TH->Width()) * TH->Height();
  ASSERT_GT(Pixels, 900000);
  if (Peak < 0) GTEST_SKIP() << "heap not counted in this build";
  EXPECT_LT(Peak, 3 * Pixels + (1 << 20)) << double(Peak) / double(Pixels) << " bytes a pixel";
  // What the widget shows is the sheet.
  const std::unique_ptr<TBitmap> Shown = Screenshot();
  const std::unique_ptr<TBitmap> Sheet = TH->SheetPart(Rect(0, 0, Shown->Width(), Shown->Height()));
  EXPECT_TRUE(Same(Shown.get(), Sheet.get()));
}

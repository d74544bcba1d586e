// Lines of text the main window shows, read off the screen under a real X
// server with a window manager: the status line (written from the left in
// the room its controls leave, cut at its end, whole in its hint, also
// during a slide show), the file list (a long name cut before the size) and
// the folder outline (siblings too long for it still told apart). The outer
// test starts Xvfb and openbox and runs the ReadableLinesXChild tests in a
// child process on that display.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QTreeWidget>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/WmfBytes.h"
#include "support/XDrive.h"
#include "support/XSession.h"
#include "tests/viewer/ViewerXChild.h"
#include "viewer/Main.h"

namespace {

namespace fs = std::filesystem;

TEST(ReadableLinesX, UnderARealXServer) {
  RunChildTestsUnderX("ReadableLinesXChild.*", 1);
}

class ReadableLinesXChild : public ViewerXChild {
 protected:
  ReadableLinesXChild() : ViewerXChild("pixmira-lines-") {}
};

// What the server shows of control C once the window was exposed again.
QImage Shot(TForm1* F, TControl* C) {
  const TPoint O = F->ClientToScreen(TPoint{0, 0});
  ForceExpose(Bounds(O.X, O.Y, F->ClientWidth(), F->ClientHeight()));
  const TPoint P = C->ClientToScreen(TPoint{0, 0});
  return GrabSettled(Bounds(P.X, P.Y, C->Width(), C->Height()));
}

// The first and last column (from, to) between which column X holds a
// pixel other than the panel's own colour, rows 3 to height - 4 (inside the
// bevel); -1, -1 for none.
std::pair<int, int> Ink(const QImage& I, int From, int To, QRgb Paper) {
  int First = -1, Last = -1;
  for (int X = std::max(From, 0); X < std::min(To, I.width()); ++X)
    for (int Y = 3; Y < I.height() - 3; ++Y)
      if ((I.pixel(X, Y) & 0xFFFFFF) != (Paper & 0xFFFFFF)) {
        if (First < 0) First = X;
        Last = X;
        break;
      }
  return {First, Last};
}

TEST_F(ReadableLinesXChild, StatusLineFileListAndOutline) {
  const fs::path Deep = Root / "pics" / "photographs-from-the-family-archive" / "2019-summer-holiday-in-the-mountains";
  // Two folders beside it whose names differ at their ends only.
  const fs::path Siblings[2] = {Deep.parent_path() / "2019-summer-holiday-in-the-lakes",
                                Deep.parent_path() / "2019-summer-holiday-in-the-woods"};
  fs::create_directories(Deep);
  for (const fs::path& S : Siblings) fs::create_directories(S);
  const wmfbytes::Bytes Empty = wmfbytes::HeaderOnlyMetafile(true);
  const std::string Long = "a-very-long-name-for-a-drawing-of-the-old-family-house.emf";
  for (const std::string& N : {std::string("a.emf"), Long, std::string("drawing.emf")})
    std::ofstream((Deep / N).string(), std::ios::binary).write(reinterpret_cast<const char*>(Empty.data()),
                                                                std::streamsize(Empty.size()));
  Arg = (Deep / "drawing.emf").string();
  TForm1* F = ShowViewer("LEFT=100\nTOP=80\nWIDTH=640\nHEIGHT=420\nWDIR=260\n");
  ASSERT_TRUE(WaitForShown(F->Widget()));
  ASSERT_TRUE(WaitUntil([&] { return !F->StartListingPending() && F->FileBox1->ItemIndex() == 2; }));

  // The file list: the size of the long name's row reads as the size of a
  // short name's row of the same size.
  TIconFileBox* List = F->FileBox1;
  ASSERT_EQ(List->GetItemFileName(0), Long);
  ASSERT_EQ(List->GetItemSizeText(0), List->GetItemSizeText(1));
  const QImage Rows = Shot(F, List);
  const TPoint ListOrigin = List->ClientToScreen(TPoint{0, 0});
  TBitmap Measure;
  Measure.Canvas()->Font()->Assign(List->Font());
  // The size text and the 4 pixels before it.
  const int Size = Measure.Canvas()->TextWidth(List->GetItemSizeText(0)) + 4;
  const auto SizeColumn = [&](int I) {
    const TRect R = List->ItemRect(I);
    const TPoint At = List->ClientToScreen(TPoint{R.Left, R.Top});
    return Rows.copy(At.X - ListOrigin.X + 150 - Size, At.Y - ListOrigin.Y, Size, R.Height());
  };
  EXPECT_TRUE(SizeColumn(0) == SizeColumn(1));

  // The outline: the two sibling folders, too long for it, differ on screen.
  auto* Tree = qobject_cast<QTreeWidget*>(F->DirBox->Widget());
  ASSERT_NE(Tree, nullptr);
  QImage Names[2];
  for (int S = 0; S < 2; ++S) {
    const QString Name = QString::fromStdString(Siblings[S].filename().string());
    const QList<QTreeWidgetItem*> Found = Tree->findItems(Name, Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(Found.size(), 1) << Siblings[S];
    Tree->scrollToItem(Found[0]);
    const QRect R = Tree->visualItemRect(Found[0]);
    ASSERT_GT(QFontMetrics(Tree->font()).horizontalAdvance(Name), Tree->viewport()->width() - R.left())
        << "the name fits: nothing to tell";
    const QPoint G = Tree->viewport()->mapToGlobal(R.topLeft());
    const TPoint O = F->ClientToScreen(TPoint{0, 0});
    ForceExpose(Bounds(O.X, O.Y, F->ClientWidth(), F->ClientHeight()));
    // The unselected row's text, left of the scroll bar.
    Names[S] = GrabSettled(Bounds(G.x(), G.y(), Tree->viewport()->width() - R.left(), R.height()));
  }
  EXPECT_TRUE(Names[0] != Names[1]);

  // The status line, with the zoom edit and then also the slide time at its
  // right: the reason of the error from its first letter, cut before the
  // boxes, whole in the hint.
  TStatusPanel* P = F->Panel9;
  for (bool Slides : {false, true}) {
    SCOPED_TRACE(Slides ? "slide show" : "picture");
    if (Slides) {
      XDo({"key", "ctrl+s"});
      ASSERT_TRUE(WaitUntil([&] { return F->SlideShowOn() && F->SlideTime->Showing(); }));
    }
    const std::string Text = P->Caption();
    ASSERT_EQ(Text.rfind("Error Loading File - The file holds no picture: ", 0), 0u) << Text;
    EXPECT_EQ(P->Hint(), Text);
    int Boxes = P->Width();
    for (TControl* C : {static_cast<TControl*>(F->Zoom), static_cast<TControl*>(F->SlideTime),
                        static_cast<TControl*>(F->lbZoom)})
      if (C->Visible()) Boxes = std::min(Boxes, C->Left());
    ASSERT_LT(Boxes, P->Width());
    const TRect Room = P->TextRect();
    EXPECT_LE(Room.Right, Boxes);
    const QImage I = Shot(F, P);
    const QRgb Paper = I.pixel(I.width() / 2, 1);
    const auto [First, Last] = Ink(I, 2, Boxes, Paper);
    EXPECT_GE(First, Room.Left);
    EXPECT_LE(First, Room.Left + 3);
    // Written up to its room ("..." at the end), nothing under the boxes.
    EXPECT_GT(Last, Room.Right - 20);
    EXPECT_LT(Last, Room.Right);
  }
  XDo({"key", "ctrl+s"});
  ASSERT_TRUE(WaitUntil([&] { return !F->SlideShowOn(); }));
}

}  // namespace

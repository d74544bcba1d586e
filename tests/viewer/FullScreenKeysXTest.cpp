// Keys in full-screen thumbnail view under a real X server with a window
// manager, typed as a user types them (xdotool): whichever control held the
// focus before full screen hid it, a key moves the sheet's selection once and
// nothing hidden takes it. The outer test starts Xvfb and openbox and runs
// the FullScreenKeysXChild tests in a child process on that display.
#include <gtest/gtest.h>

#include <QTreeWidget>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/graphics/Clipbrd.h"
#include "support/XDrive.h"
#include "support/XSession.h"
#include "tests/viewer/ViewerXChild.h"
#include "viewer/Main.h"

namespace {

namespace fs = std::filesystem;

TEST(FullScreenKeysX, UnderARealXServer) {
  RunChildTestsUnderX("FullScreenKeysXChild.*", 2);
}

std::string P(int V) { return std::to_string(V); }

class FullScreenKeysXChild : public ViewerXChild {
 protected:
  FullScreenKeysXChild() : ViewerXChild("pixmira-fskeys-") {}
};

void Click(const TPoint& At) { XDo({"mousemove", P(At.X), P(At.Y), "click", "1"}); }
void Key(const std::string& K) { XDo({"key", K}); }

// Ctrl+T, the focus put where a user puts it, Ctrl+F, then the keys of the
// table: each moves the sheet's selection once, the file list follows it and
// the folder stays the one on show. The focus in the folder outline, in the
// file list, and on no control (the form itself, after full screen was left
// with the focus hidden).
TEST_F(FullScreenKeysXChild, KeysMoveTheSheetOnceAndKeepTheFolder) {
  for (int I = 0; I < 15; ++I) {
    TBitmap B;
    B.SetSize(20, 10);
    B.Fill(TColor(RGB(I * 16, 80, 40)));
    B.SaveToFile((Root / "pics" / ("p" + std::string(I < 10 ? "0" : "") + P(I) + ".bmp")).string());
  }
  // Folders for a hidden outline to move to.
  for (const char* D : {"pics/a", "pics/b"}) fs::create_directories(Root / D);
  const std::string Pics = (Root / "pics").string();
  TForm1* F = ShowViewer("LASTPATH=" + Pics + "\nLEFT=100\nTOP=80\nWIDTH=700\nHEIGHT=500\n");
  ASSERT_TRUE(WaitForShown(F->Widget()));
  Key("ctrl+t");
  ASSERT_TRUE(WaitUntil([&] { return F->ThumbnailView(); }));
  ASSERT_EQ(F->TH->FileList()->Count(), 15);

  struct TStep {
    const char* Key;
    int Selected;
  };
  // 15 cells: Page Down from 2 goes 10 on, from 12 to the last; an
  // unlisted key (Left) changes nothing.
  const TStep Steps[] = {{"Home", 0}, {"Down", 1},  {"Down", 2}, {"Next", 12},  {"Next", 14}, {"Up", 13},
                         {"Prior", 3}, {"End", 14}, {"Left", 14}, {"Prior", 4}, {"Home", 0},   {"Up", 0}};
  const auto FocusOutline = [&] {
    auto* Tree = qobject_cast<QTreeWidget*>(F->DirBox->Widget());
    ASSERT_NE(Tree, nullptr);
    const QPoint At = Tree->viewport()->mapToGlobal(Tree->visualItemRect(Tree->currentItem()).center());
    Click(TPoint{At.x(), At.y()});
    WaitUntil([&] { return F->ActiveControl() == F->DirBox; }, 3000);
    EXPECT_EQ(F->ActiveControl(), F->DirBox);
  };
  const auto FocusFileList = [&] {
    const TRect R = F->FileBox1->ItemRect(5);
    Click(F->FileBox1->ClientToScreen(TPoint{(R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2}));
    WaitUntil([&] { return F->ActiveControl() == F->FileBox1; }, 3000);
    EXPECT_EQ(F->ActiveControl(), F->FileBox1);
    EXPECT_EQ(F->TH->Selected(), 5);
  };
  const auto FocusNone = [&] { EXPECT_EQ(F->ActiveControl(), nullptr); };
  const struct {
    const char* Name;
    std::function<void()> Focus;
  } Cases[] = {{"outline", FocusOutline}, {"file list", FocusFileList}, {"none", FocusNone}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    C.Focus();
    Key("ctrl+f");
    ASSERT_TRUE(WaitUntil([&] { return F->Width() == Screen->Width() && F->Height() == Screen->Height(); }));
    EXPECT_FALSE(F->Panel1->Showing());
    for (const TStep& S : Steps) {
      SCOPED_TRACE(S.Key);
      Key(S.Key);
      WaitUntil([&] { return F->TH->Selected() == S.Selected; }, 3000);
      EXPECT_EQ(F->TH->Selected(), S.Selected);
      EXPECT_EQ(F->FileBox1->ItemIndex(), S.Selected);
      EXPECT_EQ(F->DirBox->Directory(), Pics);
      EXPECT_EQ(F->TH->FileList()->Count(), 15);
    }
    // Escape leaves full screen; the focus stays with the form.
    Key("Escape");
    ASSERT_TRUE(WaitUntil([&] { return !F->FullScreen1->Checked() && F->Panel1->Showing(); }));
    ASSERT_TRUE(WaitForShown(F->Widget()));
  }
  EXPECT_EQ(F->DirBox->Directory(), Pics);
}

// Ctrl+T, Ctrl+F, then keys choose a cell as a click does: the file list, the
// navigation buttons and the commands follow the sheet's selection, and
// Ctrl+C copies the chosen cell's picture.
TEST_F(FullScreenKeysXChild, KeysChooseACellAsAClickDoes) {
  const int Count = 6;
  const auto Colour = [](int I) { return TColor(RGB(200 - I * 30, 40 + I * 30, 90)); };
  for (int I = 0; I < Count; ++I) {
    TBitmap B;
    B.SetSize(64, 64);
    B.Fill(Colour(I));
    B.SaveToFile((Root / "pics" / ("p" + P(I) + ".bmp")).string());
  }
  const std::string Pics = (Root / "pics").string();
  TForm1* F = ShowViewer("LASTPATH=" + Pics + "\nLEFT=100\nTOP=80\nWIDTH=700\nHEIGHT=500\n");
  ASSERT_TRUE(WaitForShown(F->Widget()));
  Key("ctrl+t");
  ASSERT_TRUE(WaitUntil([&] { return F->ThumbnailView() && F->TH->SheetReady(); }));
  ASSERT_EQ(F->TH->Selected(), -1);
  Key("ctrl+f");
  ASSERT_TRUE(WaitUntil([&] { return F->Width() == Screen->Width() && F->Height() == Screen->Height(); }));
  struct TStep {
    const char* Key;
    int Selected;
  };
  const TStep Steps[] = {{"Down", 0}, {"Down", 1}, {"Down", 2}, {"End", Count - 1}, {"Up", Count - 2}, {"Home", 0}};
  for (const TStep& S : Steps) {
    SCOPED_TRACE(S.Key);
    Key(S.Key);
    ASSERT_TRUE(WaitUntil([&] { return F->TH->Selected() == S.Selected; }, 3000));
    EXPECT_EQ(F->FileBox1->ItemIndex(), S.Selected);
    for (TToolbarButton* B : {F->btnSaveAs, F->btnCopy, F->btnPrint}) EXPECT_TRUE(B->Enabled()) << B->Name();
    for (TMenuItem* I : {F->SaveAs1, F->SaveAsBitmap2, F->CopytoClipboard1, F->CopytoClipboard2})
      EXPECT_TRUE(I->Enabled()) << I->Name();
    EXPECT_EQ(F->btnFirst->Enabled(), S.Selected > 0);
    EXPECT_EQ(F->btnPrev->Enabled(), S.Selected > 0);
    EXPECT_EQ(F->btnNext->Enabled(), S.Selected < Count - 1);
    EXPECT_EQ(F->btnLast->Enabled(), S.Selected < Count - 1);
    // Ctrl+C copies the chosen cell's picture.
    Clipboard()->Clear();
    Key("ctrl+c");
    ASSERT_TRUE(WaitUntil([&] { return Clipboard()->HasFormat(CF_DIB); }, 3000));
    TBitmap Pasted;
    Pasted.Assign(Clipboard());
    ASSERT_FALSE(Pasted.Empty());
    EXPECT_EQ(Pasted.Canvas()->Pixels(Pasted.Width() / 2, Pasted.Height() / 2), Colour(S.Selected));
  }
  Key("Escape");
  ASSERT_TRUE(WaitUntil([&] { return !F->FullScreen1->Checked(); }));
}

}  // namespace

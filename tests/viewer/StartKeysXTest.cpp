// The keys a user presses first after starting the viewer on a file, typed
// under a real X server with a window manager (xdotool): the arrows step
// through the folder's files at once, without a click in the file list
// first. The outer test starts Xvfb and openbox and runs the StartKeysXChild
// tests in a child process on that display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/XDrive.h"
#include "support/XSession.h"
#include "tests/viewer/ViewerXChild.h"
#include "viewer/Main.h"

namespace {

namespace fs = std::filesystem;

TEST(StartKeysX, UnderARealXServer) {
  RunChildTestsUnderX("StartKeysXChild.*", 2);
}

class StartKeysXChild : public ViewerXChild {
 protected:
  StartKeysXChild() : ViewerXChild("pixmira-startkeys-") {}
};

// Started on the second of five pictures: each arrow key moves the file
// list's selection and the picture on show follows it.
TEST_F(StartKeysXChild, TheArrowsStepThroughTheFilesFromTheStart) {
  for (int I = 0; I < 5; ++I) {
    TBitmap B;
    B.SetSize(30 + I * 10, 20);
    B.Fill(TColor(RGB(I * 50, 90, 160)));
    B.SaveToFile((Root / "pics" / ("p" + std::to_string(I) + ".bmp")).string());
  }
  Arg = (Root / "pics" / "p1.bmp").string();
  TForm1* F = ShowViewer("LEFT=100\nTOP=80\nWIDTH=700\nHEIGHT=500\n");
  ASSERT_TRUE(WaitForShown(F->Widget()));
  ASSERT_TRUE(WaitUntil([&] { return !F->StartListingPending() && F->FileBox1->ItemIndex() == 1; }));
  EXPECT_EQ(F->ActiveControl(), F->FileBox1);
  const struct {
    const char* Key;
    int Selected;
  } Steps[] = {{"Down", 2}, {"Down", 3}, {"Right", 4}, {"Right", 4}, {"Up", 3}, {"Left", 2}, {"Home", 0}};
  for (const auto& S : Steps) {
    SCOPED_TRACE(S.Key);
    XDo({"key", S.Key});
    WaitUntil([&] { return F->FileBox1->ItemIndex() == S.Selected; }, 3000);
    EXPECT_EQ(F->FileBox1->ItemIndex(), S.Selected);
    // The picture of the selected file is on show.
    EXPECT_EQ(F->Panel8->Caption(), (Root / "pics" / ("p" + std::to_string(S.Selected) + ".bmp")).string());
    EXPECT_EQ(F->Image->Width(), 30 + S.Selected * 10);
  }
}

// Started without a file: the list has the keys but no file is chosen
// until a key chooses one.
TEST_F(StartKeysXChild, WithoutAFileNoneIsChosenUntilAKey) {
  for (int I = 0; I < 3; ++I) {
    TBitmap B;
    B.SetSize(30 + I * 10, 20);
    B.SaveToFile((Root / "pics" / ("p" + std::to_string(I) + ".bmp")).string());
  }
  TForm1* F = ShowViewer("LASTPATH=" + (Root / "pics").string() + "\nLEFT=100\nTOP=80\nWIDTH=700\nHEIGHT=500\n");
  ASSERT_TRUE(WaitForShown(F->Widget()));
  ASSERT_TRUE(WaitUntil([&] { return F->FileBox1->Focused(); }));
  XSync();
  EXPECT_EQ(F->FileBox1->ItemIndex(), -1);
  EXPECT_EQ(F->Panel9->Caption(), "3 Images");
  XDo({"key", "Down"});
  WaitUntil([&] { return F->FileBox1->ItemIndex() == 0; }, 3000);
  EXPECT_EQ(F->FileBox1->ItemIndex(), 0);
  EXPECT_EQ(F->Image->Width(), 30);
}

}  // namespace

// The file list's open command (double-click, Edit / Ctrl+E) under a real X
// server with a window manager, driven by real mouse and key events: the
// outer test starts Xvfb and openbox and runs the FileOpenXChild tests in a
// child process on that display.
#include "viewer/Main.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/StubOpener.h"
#include "support/XDrive.h"
#include "support/XSession.h"
#include "tests/viewer/ViewerSandbox.h"

namespace {

namespace fs = std::filesystem;

TEST(FileOpenX, OpenCommandUnderARealXServer) {
  RunChildTestsUnderX("FileOpenXChild.*", 1);
}

class FileOpenXChild : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("PIXMIRA_X_CHILD")) GTEST_SKIP() << "run by FileOpenX under its own X server";
    Sandbox = std::make_unique<TViewerSandbox>("pixmira-openx-");
  }
  void TearDown() override {
    delete Window;
    Sandbox.reset();
  }
  std::unique_ptr<TViewerSandbox> Sandbox;
  TForm1* Window = nullptr;
};

std::string N(int V) { return std::to_string(V); }

// Whatever a listed file is, a program with the execute bit too, the open
// command hands it to the desktop's opener, and nothing runs it.
TEST_F(FileOpenXChild, ListedFilesAreOpenedNeverRun) {
  struct TCase {
    TDocumentKind Kind;
    bool ByKey;  // Ctrl+E on the selected file, else a double-click
  };
  const TCase Cases[] = {{dkNativeProgram, false}, {dkScript, false}, {dkPicture, false},
                         {dkNativeProgram, true}, {dkScript, true}};
  const fs::path Pics = Sandbox->Root / "pics";
  for (TDocumentKind Kind : {dkNativeProgram, dkScript, dkPicture})
    WriteDocument((Pics / (std::string("x ") + DocumentKindName(Kind) + ".bmp")).string(), Kind);
  Sandbox->Arg = (Pics / "x picture.bmp").string();
  TStubOpener Opener;
  Window = TViewerSandbox::NewMainWindow();
  Window->SetBounds(60, 60, 800, 600);
  Window->Show();
  ASSERT_TRUE(WaitForShown(Window->Widget()));
  TIconFileBox* List = Window->FileBox1;
  ASSERT_EQ(List->Items()->Count(), 3);
  for (const auto& C : Cases) {
    const std::string Name = std::string("x ") + DocumentKindName(C.Kind) + ".bmp";
    const std::string File = (Pics / Name).string();
    SCOPED_TRACE(File + (C.ByKey ? " by Ctrl+E" : " by double-click"));
    int Index = -1;
    for (int I = 0; I < List->Items()->Count(); ++I)
      if (List->GetItemFileName(I) == Name) Index = I;
    ASSERT_GE(Index, 0);
    const TRect R = List->ItemRect(Index);
    const TPoint At = List->ClientToScreen(TPoint{(R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2});
    const std::size_t Before = Opener.Opened().size();
    // Ctrl+E once the click has arrived (XDo waits for it), not after a
    // time that a loaded machine may overrun.
    if (C.ByKey) {
      XDo({"mousemove", N(At.X), N(At.Y), "click", "1"});
      XDo({"key", "ctrl+e"});
    } else {
      XDo({"mousemove", N(At.X), N(At.Y), "click", "--repeat", "2", "--delay", "80", "1"});
    }
    // The opener is asked once more, for this file.
    EXPECT_TRUE(WaitUntil([&] { return Opener.Opened().size() > Before; }));
    EXPECT_EQ(Opener.Opened(), [&] {
      auto Want = Opener.Opened();
      Want.resize(Before);
      Want.push_back(File);
      return Want;
    }());
    EXPECT_EQ(List->FileName(), File);
    EXPECT_FALSE(fs::exists(File + ".ran"));
  }
  for (const auto& M : Sandbox->Messages) EXPECT_EQ(M.find("Can not open"), std::string::npos) << M;
}

}  // namespace

// A test that runs inside its outer test's private X server (Xvfb with a
// window manager, RunChildTestsUnderX): a viewer sandbox whose main window
// is made from settings of the test's own and shown for real. Skipped when
// run by itself.
#pragma once

#include <gtest/gtest.h>

#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/XDrive.h"
#include "tests/viewer/ViewerSandbox.h"
#include "viewer/Main.h"

class ViewerXChild : public ::testing::Test, protected TViewerSandbox {
 protected:
  explicit ViewerXChild(const char* Prefix) : TViewerSandbox(Prefix) {}
  void SetUp() override {
    if (!std::getenv("PIXMIRA_X_CHILD")) GTEST_SKIP() << "run under its own X server by the outer test";
  }
  void TearDown() override { CloseViewer(); }
  void CloseViewer() {
    if (!Window) return;
    bool CanClose = false;
    Window->FormCloseQuery(Window, CanClose);
    delete Window;
    Window = nullptr;
  }
  // A viewer made with the settings Settings ("NAME=value" lines; the tips
  // are not shown at start) and Arg for its command line, and shown.
  TForm1* ShowViewer(const std::string& Settings) {
    std::filesystem::create_directories(Root / "config" / "Tarnwick");
    std::ofstream((Root / "config" / "Tarnwick" / "Pixmira.cfg").string()) << "SHOWTIPS=FALSE\n" << Settings;
    Window = NewMainWindow();
    Window->Show();
    return Window;
  }
  // A viewer started on Folder in a window of Width x Height (0: the size of
  // its definition), shown, with the keyboard's focus.
  TForm1* Start(const std::filesystem::path& Folder, int Width = 0, int Height = 0) {
    std::string Settings = "LASTPATH=" + Folder.string() + "\n";
    if (Width > 0)
      Settings += "LEFT=60\nTOP=60\nWIDTH=" + std::to_string(Width) + "\nHEIGHT=" + std::to_string(Height) + "\n";
    ShowViewer(Settings);
    EXPECT_TRUE(WaitForShown(Window->Widget()));
    EXPECT_TRUE(WaitUntil([&] { return Window->Widget()->isActiveWindow(); }));
    return Window;
  }
  // A picture of W x H in one colour, written by ImageMagick (a GIF of
  // several colours becomes an animation of as many frames, 20 cs each,
  // looping).
  void Picture(const std::filesystem::path& File, const std::vector<std::string>& Colours, int W = 40, int H = 30) {
    std::string Cmd = "/usr/bin/convert -size " + std::to_string(W) + "x" + std::to_string(H);
    for (const std::string& C : Colours) Cmd += " 'xc:" + C + "'";
    if (Colours.size() > 1) Cmd += " -set delay 20 -loop 0";
    Cmd += " '" + File.string() + "' 2>/dev/null";
    ASSERT_EQ(std::system(Cmd.c_str()), 0) << Cmd;
  }
  TForm1* Window = nullptr;
};

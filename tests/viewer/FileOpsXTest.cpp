// The file list's file operations as a new user meets them, under a real X
// server with a window manager, driven by real key and mouse events: Ctrl+D
// and the list's pop-up move a picture to the Trash of a fresh home folder,
// Ctrl+N with the real input box keeps a name's bytes, and a double-click on
// a picture nothing can open says so. The outer test starts Xvfb and
// openbox and runs the FileOpsXChild tests in a child process on that
// display.
#include "viewer/Main.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>

#include "support/StubOpener.h"
#include "support/XDrive.h"
#include "support/XSession.h"
#include "tests/viewer/ViewerSandbox.h"

namespace {

namespace fs = std::filesystem;

TEST(FileOpsX, FileOperationsUnderARealXServer) {
  RunChildTestsUnderX("FileOpsXChild.*");
}

std::string N(int V) { return std::to_string(V); }

std::string ReadAll(const fs::path& P) {
  std::ifstream In(P, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(In)), {});
}

// A main window over a folder of pictures, in a home folder of its own with
// no data folder named: the Trash is ~/.local/share/Trash, as for a new user.
class FileOpsXChild : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("PIXMIRA_X_CHILD")) GTEST_SKIP() << "run by FileOpsX under its own X server";
    Sandbox = std::make_unique<TViewerSandbox>("pixmira-fileopsx-");
    Home = Sandbox->Root / "home";
    fs::create_directories(Home);
    SavedHome = std::getenv("HOME");
    setenv("HOME", Home.c_str(), 1);
    unsetenv("XDG_DATA_HOME");
  }
  void TearDown() override {
    delete Window;
    if (!SavedHome.empty()) setenv("HOME", SavedHome.c_str(), 1);
    Sandbox.reset();
  }
  fs::path Pics() const { return Sandbox->Root / "pics"; }
  void Picture(const std::string& Name) {
    TBitmap B;
    B.SetSize(8, 6);
    B.Fill(clRed);
    B.SaveToFile((Pics() / Name).string());
  }
  void Open(const std::string& Selected) {
    Sandbox->Arg = (Pics() / Selected).string();
    Window = TViewerSandbox::NewMainWindow();
    Window->SetBounds(60, 60, 800, 600);
    Window->Show();
    ASSERT_TRUE(WaitForShown(Window->Widget()));
  }
  int IndexOf(const std::string& Name) const {
    for (int I = 0; I < Window->FileBox1->Items()->Count(); ++I)
      if (Window->FileBox1->GetItemFileName(I) == Name) return I;
    return -1;
  }
  // The screen point in the middle of the list's item for Name.
  TPoint ItemPoint(const std::string& Name) const {
    const TRect R = Window->FileBox1->ItemRect(IndexOf(Name));
    return Window->FileBox1->ClientToScreen(TPoint{(R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2});
  }
  // Selects Name by a click (none when it is selected: a second click
  // there would make a double-click, which opens the file).
  void Click(const std::string& Name) {
    if (Window->FileBox1->FileName() == (Pics() / Name).string()) return;
    const TPoint At = ItemPoint(Name);
    XDo({"mousemove", N(At.X), N(At.Y), "click", "1"});
    ASSERT_TRUE(WaitUntil([&] { return Window->FileBox1->FileName() == (Pics() / Name).string(); }));
  }
  std::vector<std::string> Listed() const {
    std::vector<std::string> L;
    for (int I = 0; I < Window->FileBox1->Items()->Count(); ++I) L.push_back(Window->FileBox1->GetItemFileName(I));
    return L;
  }
  fs::path Trash() const { return Home / ".local/share/Trash"; }
  // No question and no failure of a file operation was shown.
  void ExpectNoFileOpMessage() const {
    for (const std::string& M : Sandbox->Messages)
      EXPECT_TRUE(M.find("Trash") == std::string::npos && M.find("Can not") == std::string::npos) << M;
  }

  std::unique_ptr<TViewerSandbox> Sandbox;
  TForm1* Window = nullptr;
  fs::path Home;
  std::string SavedHome;
};

// Ctrl+D, then the pop-up's Delete: each picture lands in the user's Trash
// with its note; no question is asked; the list loses it and the one before
// it is selected and shown.
TEST_F(FileOpsXChild, DeleteMovesThePictureToTheTrash) {
  for (const char* P : {"p1.bmp", "p2.bmp", "p3.bmp", "p4.bmp"}) Picture(P);
  Open("p1.bmp");
  const std::string Real = fs::canonical(Pics()).string();
  const struct {
    const char* Name;
    bool ByPopup;
    const char* Then;  // selected afterwards
  } Cases[] = {{"p3.bmp", false, "p2.bmp"}, {"p2.bmp", true, "p1.bmp"}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    Click(C.Name);
    if (C.ByPopup) {
      // The menu runs its own loop: its item is chosen from inside it.
      QTimer Choose;
      QObject::connect(&Choose, &QTimer::timeout, [&] {
        QWidget* Menu = QApplication::activePopupWidget();
        if (!Menu) return;
        Choose.stop();
        ASSERT_TRUE(WaitForExposed(Menu));
        XDo({"key", "d"});
      });
      Choose.start(10);
      const TPoint At = ItemPoint(C.Name);
      XDo({"mousemove", N(At.X), N(At.Y), "click", "3"});
      ASSERT_TRUE(WaitUntil([&] { return !Choose.isActive() && !QApplication::activePopupWidget(); }));
    } else {
      XDo({"key", "ctrl+d"});
    }
    ASSERT_TRUE(WaitUntil([&] { return !fs::exists(Pics() / C.Name); }));
    EXPECT_TRUE(fs::exists(Trash() / "files" / C.Name));
    const std::string Note = ReadAll(Trash() / "info" / (std::string(C.Name) + ".trashinfo"));
    const std::string Head = "[Trash Info]\nPath=" + Real + "/" + C.Name + "\nDeletionDate=";
    EXPECT_EQ(Note.substr(0, Head.size()), Head);
    EXPECT_EQ(Note.size(), Head.size() + 20) << Note;  // YYYY-MM-DDThh:mm:ss and a line break
    EXPECT_EQ(Window->FileBox1->FileName(), (Pics() / C.Then).string());
    EXPECT_EQ(Window->Panel8->Caption(), (Pics() / C.Then).string());
  }
  EXPECT_EQ(Listed(), (std::vector<std::string>{"p1.bmp", "p4.bmp"}));
  ExpectNoFileOpMessage();
}

// Ctrl+N on a name that is not valid UTF-8, with the real input box: it
// shows the name decoded; OK without an edit leaves the bytes on disk, and
// an edit keeps the bytes of the part not edited.
TEST_F(FileOpsXChild, RenameKeepsTheBytesOfAnInvalidName) {
  const std::string Odd = "bad\xff\xfename.bmp";
  Picture("a.bmp");
  Picture(Odd);
  Open("a.bmp");
  struct stat Before;
  ASSERT_EQ(::stat((Pics() / Odd).c_str(), &Before), 0);
  const struct {
    std::vector<std::string> Keys;  // typed into the box before Return
    std::string Want;
  } Cases[] = {{{}, Odd}, {{"End", "Left", "Left", "Left", "Left", "space", "2"}, "bad\xff\xfename 2.bmp"}};
  std::string From = Odd;
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Want);
    Click(From);
    std::string Shown;
    // The box runs its own loop: it is answered from inside it.
    QTimer Answer;
    QObject::connect(&Answer, &QTimer::timeout, [&] {
      QWidget* Box = QApplication::activeModalWidget();
      if (!Box) return;
      Answer.stop();
      ASSERT_TRUE(WaitForShown(Box));
      if (auto* Edit = Box->findChild<QLineEdit*>()) Shown = Edit->text().toStdString();
      for (const std::string& K : C.Keys) XDo({"key", K});
      XDo({"key", "Return"});
    });
    Answer.start(10);
    XDo({"key", "ctrl+n"});
    ASSERT_TRUE(WaitUntil([&] { return !Answer.isActive() && !QApplication::activeModalWidget(); }));
    EXPECT_EQ(Shown, "bad\xEF\xBF\xBD\xEF\xBF\xBDname.bmp");
    struct stat After;
    ASSERT_EQ(::stat((Pics() / C.Want).c_str(), &After), 0);
    EXPECT_EQ(After.st_ino, Before.st_ino);
    EXPECT_EQ(Window->FileBox1->FileName(), (Pics() / C.Want).string());
    From = C.Want;
  }
  std::vector<std::string> OnDisk;
  for (const auto& E : fs::directory_iterator(Pics())) OnDisk.push_back(E.path().filename().string());
  std::sort(OnDisk.begin(), OnDisk.end());
  EXPECT_EQ(OnDisk, (std::vector<std::string>{"a.bmp", "bad\xff\xfename 2.bmp"}));
  ExpectNoFileOpMessage();
}

// A double-click on a picture the desktop has no program for: the real
// opener finds none, and the status line says so.
TEST_F(FileOpsXChild, OpenerWithNoProgramIsSaidInTheStatusLine) {
  if (!HaveProgram("xdg-open")) GTEST_SKIP() << "xdg-open (xdg-utils) is missing";
  Picture("p1.bmp");
  Picture("p2.bmp");
  TNoHandlerDesktop Desktop(Sandbox->Root.string());
  Open("p1.bmp");
  const TPoint At = ItemPoint("p2.bmp");
  XDo({"mousemove", N(At.X), N(At.Y), "click", "--repeat", "2", "--delay", "80", "1"});
  EXPECT_TRUE(WaitUntil([&] { return Window->Panel9->Caption() == "No program is set to open p2.bmp"; }, 60000))
      << Window->Panel9->Caption();
  ExpectNoFileOpMessage();
}

}  // namespace

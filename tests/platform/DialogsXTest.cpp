// The real save dialog under an X server with a window manager, driven by
// real key events: the outer test starts Xvfb and openbox and runs the
// DialogsXChild tests in a child process on that display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include "platform/gui/Dialogs.h"
#include "platform/gui/Forms.h"
#include "support/XDrive.h"
#include "support/XSession.h"

namespace {

namespace fs = std::filesystem;

TEST(DialogsX, SaveDialogUnderARealXServer) {
  RunChildTestsUnderX("DialogsXChild.*", 1);
}

class DialogsXChild : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("PIXMIRA_X_CHILD")) GTEST_SKIP() << "run by DialogsX under its own X server";
    Dir = fs::temp_directory_path() / ("pixmira-dialogsx-" + std::to_string(::getpid()));
    fs::create_directories(Dir / "pictures");
    DialogServices().MessageBox = [this](const std::string&, const std::string& Text, TMsgDlgType, TMsgDlgButtons) {
      Questions.push_back(Text);
      return int(idYes);
    };
  }
  void TearDown() override {
    ResetDialogServices();
    std::error_code Ec;
    if (!Dir.empty()) fs::remove_all(Dir, Ec);
  }

  // Shows the save dialog on the pictures folder, types Name into it as a
  // user would and presses Enter; what Execute answered.
  bool SaveAs(TSaveDialog& D, const std::string& Name) {
    D.SetInitialDir((Dir / "pictures").string());
    QTimer::singleShot(0, [Name] {
      QWidget* Box = nullptr;
      WaitUntil([&] { return (Box = QApplication::activeModalWidget()) != nullptr; });
      ASSERT_TRUE(WaitForShown(Box));
      XDo({"type", "--delay", "10", Name});
      XDo({"key", "Return"});
    });
    return D.Execute();
  }

  fs::path Dir;
  std::vector<std::string> Questions;
};

// The name typed is the name saved, quotes and all, in the folder on show;
// the overwrite question names the file that is replaced.
TEST_F(DialogsXChild, TypedNameWithQuotesIsTheNameSaved) {
  const std::string Typed = "my \"victim.png\" copy.png";
  const std::string Want = (Dir / "pictures" / Typed).string();
  for (bool Exists : {false, true}) {
    SCOPED_TRACE(Exists ? "replacing" : "new");
    std::ofstream((Dir / "pictures" / "victim.png").string()) << "the user's";
    if (Exists) std::ofstream(Want) << "old";
    Questions.clear();
    TSaveDialog D(nullptr);
    D.SetOptions(ofOverwritePrompt | ofHideReadOnly);
    D.SetDefaultExt("png");
    D.SetFilter("PNG|*.png");
    ASSERT_TRUE(SaveAs(D, Typed));
    EXPECT_EQ(D.FileName(), Want);
    if (Exists) {
      ASSERT_EQ(Questions.size(), 1u);
      EXPECT_NE(Questions[0].find(Want + " already exists."), std::string::npos) << Questions[0];
    } else {
      EXPECT_TRUE(Questions.empty());
    }
  }
}

}  // namespace

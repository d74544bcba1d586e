// Where an installation lands for folders spelt as users spell them, what its
// desktop entries start and show, how its progress bar moves, and that the
// uninstall takes all of it back.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QObject>
#include <QProgressBar>

#include "platform/core/Services.h"
#include "SetupTestUtil.h"

namespace {

using namespace setuptest;

class SetupFoldersTest : public SetupSandbox {
 protected:
  // The viewer-like package with an icon and menu categories; the program
  // writes down how it was started.
  void IconPackage() {
    WriteText(P("pkg/setup.ini"),
              "[MAIN]\nAppName=Pixmira\nInstPath=<program files>/Pixmira\nFolderName=Pixmira\nDiskSpace=1000\n"
              "OnDesktop=1\nRunOnStart=1\nIcon=Pixmira.png\nCategories=Graphics;Viewer;\n"
              "[GROUPS]\nName0=Program\nDir0=<application path>\nName1=Tour\nDir1=<application path>\\tour\n"
              "[FILES]\nName0=Pixmira~\nGroup0=Program~\nDescritpion0=Pixmira~\nShortCut0=Yes~\n"
              "Name1=Pixmira.png~\nGroup1=Program~\nName2=tour\\slide01.bmp~\nGroup2=Tour~\n");
    MakeArchive({{"Pixmira", "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$PWD\" > \"$0.part\" && mv \"$0.part\" \"$0.ran\"\n", 0755},
                 {"Pixmira.png", "PNG"},
                 {"tour/slide01.bmp", "BM"}});
  }
};

// Starts a desktop entry as the desktop does, and waits for the marker the
// started program writes (whole: it is renamed into place once written);
// its lines, or none when nothing came.
std::vector<std::string> Launch(const std::string& Entry, const std::string& Marker) {
  fs::remove(Marker);
  std::string Out;
  if (RunProgramWithin("gio", {"launch", Entry}, "", 20000, &Out) != 0) return {};
  for (int I = 0; I < 1000 && !fs::exists(Marker); ++I) ::usleep(10000);
  const auto Lines = LogLines(Marker);
  fs::remove(Marker);
  return Lines;
}

// The key file's value of Key in Entry, its escapes undone.
std::string EntryValue(const std::string& Entry, const std::string& Key) {
  for (const auto& L : LogLines(Entry))
    if (L.rfind(Key + "=", 0) == 0) {
      std::string V;
      const std::string Raw = L.substr(Key.size() + 1);
      for (std::size_t I = 0; I < Raw.size(); ++I) V += (Raw[I] == '\\' && I + 1 < Raw.size()) ? Raw[++I] : Raw[I];
      return V;
    }
  return "";
}

// The folder is taken as typed: "\" is a character of its name, not a
// separator, and quotes, "%" and "$" mean nothing either.
TEST_F(SetupFoldersTest, InstallFolderSpellingsLandAsTypedAndUninstallWhole) {
  if (std::system("command -v gio >/dev/null 2>&1") != 0) GTEST_SKIP() << "gio (libglib2.0-bin) is missing";
  IconPackage();
  const std::string Group = P("data/applications/Pixmira");
  const std::string Links[] = {Group + "/Pixmira.desktop", P("home/Desktop/Pixmira.desktop"),
                               P("config/autostart/Pixmira.desktop")};
  for (const std::string Name : {"A\\B", "with blanks", "100% sure", "say \"hi\"", "$HOME", "back\\"}) {
    SCOPED_TRACE(Name);
    const std::string T = P("home/" + Name);
    Messages.clear();
    Started.clear();
    delete Form;
    Form = nullptr;
    Services().ProgramFolder = [this] { return P("pkg"); };
    CreateForm();
    Install(T);
    ASSERT_TRUE(SawMessage("Setup Completed!"));
    ASSERT_EQ(Started, std::vector<std::string>{T + "/Pixmira"});
    for (const std::string F : {"Pixmira", "Pixmira.png", "tour/slide01.bmp", "setup", "setup.log"})
      EXPECT_TRUE(fs::is_regular_file(T + "/" + F)) << F;
    EXPECT_EQ(EntryValue(Group + "/uninstall.desktop", "Icon"), T + "/Pixmira.png");
    for (const auto& L : Links) {
      EXPECT_EQ(RunQuiet("desktop-file-validate '" + L + "'"), 0) << L;
      EXPECT_EQ(EntryValue(L, "Icon"), T + "/Pixmira.png") << L;
      EXPECT_EQ(EntryValue(L, "Categories"), "Graphics;Viewer;") << L;
      EXPECT_EQ(Launch(L, T + "/Pixmira.ran"), (std::vector<std::string>{T + "/Pixmira", T})) << L;
    }
    EXPECT_EQ(Launch(Group + "/uninstall.desktop", T + "/setup.ran"), std::vector<std::string>{"/u:Pixmira"});

    Uninstall("Pixmira", T);
    EXPECT_TRUE(SawMessage("Application removed!"));
    EXPECT_FALSE(fs::exists(T));
    EXPECT_FALSE(fs::exists(Group));
    for (const auto& L : Links) EXPECT_FALSE(fs::exists(L)) << L;
    EXPECT_FALSE(fs::exists(P("home/A")));
  }
}

// One step per file: the bar only grows, and stands at its end after the
// last file.
TEST_F(SetupFoldersTest, ProgressBarStepsOncePerFile) {
  WriteText(P("pkg/setup.ini"), "[MAIN]\nAppName=Pixmira\nFolderName=Pixmira\n[FILES]\n"
                                "Name0=Pixmira~\nName1=a~\nName2=b~\nName3=c~\nName4=d~\nName5=e~\nName6=f~\n");
  MakeArchive({{"Pixmira", "#!/bin/sh\n", 0755}, {"a", "a"}, {"b", "b"}, {"c", "c"}, {"d", "d"}, {"e", "e"},
               {"f", "f"}});
  CreateForm();
  std::vector<int> Positions;
  auto* Bar = static_cast<QProgressBar*>(Form->ProgressBar2->Widget());
  QObject::connect(Bar, &QProgressBar::valueChanged, [&](int) {
    if (Form->Installing()) Positions.push_back(Form->ProgressBar2->Position());
  });
  Install(P("inst"));
  ASSERT_TRUE(SawMessage("Setup Completed!"));
  EXPECT_EQ(Form->ProgressBar2->Max(), 7);
  EXPECT_EQ(Positions, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
}

}  // namespace

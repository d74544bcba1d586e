// setup.ini, the macros, the modes, the running-application lock, the
// directory picker's path and the disk-space check.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/core/Services.h"
#include "setup/PickDir.h"
#include "setup/SetupCheck.h"
#include "setup/SetupMain.h"
#include "setup/ShellLnk.h"
#include "viewer/reg.h"
#include "SetupTestUtil.h"

namespace {

using namespace setuptest;

class SetupIniTest : public SetupSandbox {
 protected:
  TSetupInfo Read(const std::string& Text) {
    WriteText(P("pkg/setup.ini"), Text);
    TSetupInfo Info;
    ReadSetupIni(Info, P("pkg/setup.ini"));
    return Info;
  }
};

TEST_F(SetupIniTest, BooleansAreReadAsIntegers) {
  const std::pair<const char*, bool> Cases[] = {
      {"1", true},   {"0x1", true}, {"0X10", true}, {"True", false}, {"Yes", false}, {"$1", true},
      {"-1", true},  {"0", false},  {"", false},    {"0x", false},   {"x", false},   {"  1", true},
  };
  for (const auto& [Text, Expected] : Cases) {
    const TSetupInfo Info = Read(std::string("[MAIN]\nRunOnStart=") + Text + "\nOnDesktop=" + Text +
                                 "\nOnQuickLaunch=" + Text + "\nOnStartMenu=" + Text + "\n");
    EXPECT_EQ(Info.RunOnStart, Expected) << Text;
    EXPECT_EQ(Info.OnDesktop, Expected) << Text;
    EXPECT_EQ(Info.OnQuickLaunch, Expected) << Text;
    EXPECT_EQ(Info.OnStartMenu, Expected) << Text;
  }
}

TEST_F(SetupIniTest, SectionsKeepFileOrderAndLoseTheExtraCharacter) {
  const TSetupInfo Info = Read(
      "[main]\nappname=Viewer\nDiskSpace=\n"
      "[groups]\nName0=Program\nDir0=<application path>\n"
      "[FILES]\nName1=b.txtX\nname0=viewer.exeX\nDescritpion0=V\nShortCut0=YesX\nGroup0=\nGroup1=ProgramX\n");
  EXPECT_EQ(Info.AppName, "Viewer");
  EXPECT_EQ(Info.DiskSpace, "");  // present but empty: no default
  ASSERT_EQ(Info.Groups->Count(), 2);
  EXPECT_EQ(Info.Groups->Strings(0), "Name0=Program");
  // File order, not index order; a one-character value becomes empty; an
  // empty value gives no line.
  const std::vector<std::string> Files = {"Name1=b.txt", "name0=viewer.exe", "Descritpion0=", "ShortCut0=Yes",
                                          "Group1=Program"};
  ASSERT_EQ(Info.Files->Count(), int(Files.size()));
  for (int I = 0; I < Info.Files->Count(); ++I) EXPECT_EQ(Info.Files->Strings(I), Files[I]);
  // Names are found without regard to case.
  EXPECT_EQ(Info.Files->Values("Name0"), "viewer.exe");
  EXPECT_EQ(FileCount(Info), 2);
  EXPECT_EQ(GroupCount(Info), 1);
}

TEST_F(SetupIniTest, DefaultsAndCounts) {
  TSetupInfo Info = Read("[MAIN]\n");
  EXPECT_EQ(Info.DiskSpace, "0");
  EXPECT_EQ(Info.AppName, "");
  EXPECT_EQ(FileCount(Info), 0);
  // An entry without a shortcut or description does not shift the next one;
  // counting stops at the first missing name.
  Info = Read("[FILES]\nName0=aX\nName1=bX\nDescritpion1=BX\nShortCut1=YesX\nName3=dX\n");
  EXPECT_EQ(FileCount(Info), 2);
  EXPECT_EQ(Info.Files->Values(DescriptionKey(1)), "B");
  // Values are cut to 255 characters.
  Info = Read("[MAIN]\nAppName=" + std::string(300, 'a') + "\n");
  EXPECT_EQ(Info.AppName.size(), 255u);
}

TEST(SetupStart, KeyBuilders) {
  EXPECT_EQ(NameKey(0), "Name0");
  EXPECT_EQ(DirKey(12), "Dir12");
  EXPECT_EQ(DescriptionKey(3), "Descritpion3");
  EXPECT_EQ(ShortCutKey(7), "ShortCut7");
  EXPECT_EQ(GroupKey(10), "Group10");
}

TEST(SetupStart, ReplaceMacro) {
  struct {
    const char* S;
    const char* Macro;
    const char* Value;
    int Max;
    const char* Expected;
  } Cases[] = {
      {"<PROGRAM FILES>/Tool", "<program files>", "/opt", 255, "/opt/Tool"},
      {"<program files>/a/<program files>", "<program files>", "/x", 255, "/x/a/<program files>"},
      {"no macro", "<windir>", "/w", 255, "no macro"},
      {"<windir>/Fonts", "<windir>", "/home/u/.local/share", 10, "/home/u/.l"},
      {"", "<windir>", "/w", 255, ""},
  };
  for (const auto& C : Cases) EXPECT_EQ(ReplaceMacro(C.S, C.Max, C.Macro, C.Value), C.Expected) << C.S;
}

TEST(SetupStart, ModesFromTheCommandLine) {
  struct {
    std::vector<const char*> Args;
    bool Uninstall;
    const char* Name;
  } Cases[] = {
      {{"setup"}, false, ""},
      {{"setup", "/u:Pixmira"}, true, "Pixmira"},
      {{"setup", "/U:Pixmira"}, false, ""},
      {{"setup", "/u:"}, true, ""},
      {{"setup", "/u:My App", "x"}, true, "My App"},
      {{"setup", "x", "/u:Pixmira"}, false, ""},
      {{"setup", "/u"}, false, ""},
  };
  for (const auto& C : Cases) {
    std::string Name = "?";
    EXPECT_EQ(UninstallModeName(int(C.Args.size()), C.Args.data(), Name), C.Uninstall) << C.Args.back();
    EXPECT_EQ(Name, C.Name);
  }
}

TEST(SetupStart, QuotedArgumentsComeBackWhole) {
  for (const std::string& S : std::vector<std::string>{"/u:Pixmira", "/u:My App", "/home/a b/setup", "say \"hi\"", "end\\", "a\\\"b", ""}) {
    const auto Args = SplitCommandLine(QuoteArgument(S) + " next");
    ASSERT_EQ(Args.size(), 2u) << S;
    EXPECT_EQ(Args[0], S);
  }
}

TEST_F(SetupIniTest, AppIsRunningWhileAnotherProcessHoldsTheLock) {
  EXPECT_FALSE(IsAppRunning("Pixmira"));
  int Ready[2], Stop[2];
  ASSERT_EQ(pipe(Ready), 0);
  ASSERT_EQ(pipe(Stop), 0);
  const pid_t Child = fork();
  ASSERT_GE(Child, 0);
  if (Child == 0) {
    TNamedLock Lock("Pixmira");
    char C = Lock.Held() ? 'y' : 'n';
    (void)!write(Ready[1], &C, 1);
    (void)!read(Stop[0], &C, 1);
    _exit(0);
  }
  char C = 0;
  ASSERT_EQ(read(Ready[0], &C, 1), 1);
  EXPECT_EQ(C, 'y');
  EXPECT_TRUE(IsAppRunning("Pixmira"));
  EXPECT_FALSE(IsAppRunning("Other"));
  (void)!write(Stop[1], "x", 1);
  int Status = 0;
  waitpid(Child, &Status, 0);
  for (int Fd : {Ready[0], Ready[1], Stop[0], Stop[1]}) close(Fd);
  // Testing does not keep the lock.
  EXPECT_FALSE(IsAppRunning("Pixmira"));
  EXPECT_FALSE(IsAppRunning("Pixmira"));
}

TEST_F(SetupIniTest, RunningApplicationStopsTheSetup) {
  StandardPackage();
  TNamedLock Viewer("Pixmira");
  CreateForm();
  EXPECT_TRUE(Form->Ended());
  EXPECT_TRUE(SawMessage("The Application you are attempting to\r\ninstall is active."));
}

TEST_F(SetupIniTest, MissingSetupIniEndsTheProgram) {
  CreateForm();
  EXPECT_TRUE(Form->Ended());
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0],
            "Error - setup.ini File Missing!\r\nMake sure all files are extracted to disk.\r\nSetup Aborted!");
}

TEST_F(SetupIniTest, WindowTakesTheProposals) {
  WriteText(P("pkg/setup.ini"), StandardIni());
  CreateForm();
  ASSERT_FALSE(Form->Ended());
  EXPECT_EQ(Form->Caption(), "Setup [Pixmira]");
  EXPECT_EQ(Form->lbWelcome->Caption(), "Welcome\r\nto\r\nPixmira\r\nsetup");
  EXPECT_EQ(Form->edPath->Text(), P("home/.local/opt/Pixmira"));
  EXPECT_EQ(Form->edFolder->Text(), "Pixmira");
  EXPECT_TRUE(Form->StartBox->Checked());
  EXPECT_TRUE(Form->DeskTopBox->Checked());
  EXPECT_FALSE(Form->SendToBox->Checked());
  EXPECT_FALSE(Form->QuickLaunchBox->Enabled());  // no Quick Launch folder here
  EXPECT_EQ(ShellFolders.Programs, P("data/applications"));
  EXPECT_EQ(ShellFolders.CommonPrograms, ShellFolders.Programs);
}

TEST_F(SetupIniTest, FolderListShowsExistingGroupsOnce) {
  fs::create_directories(P("data/applications/Graphics"));
  fs::create_directories(P("data/applications/audio"));
  WriteText(P("data/applications/file.desktop"), "");
  std::unique_ptr<TStringList> L = std::make_unique<TStringList>();
  EXPECT_EQ(ListSubDirs(P("data/applications"), L.get()), 2);
  WriteText(P("pkg/setup.ini"), StandardIni());
  CreateForm();
  ASSERT_EQ(Form->FolderList->Items()->Count(), 2);
  EXPECT_EQ(Form->FolderList->Items()->Strings(0), "audio");
  EXPECT_EQ(Form->FolderList->Items()->Strings(1), "Graphics");
}

TEST_F(SetupIniTest, DiskSpaceMessages) {
  class TSmallDisk : public TForm1 {
   public:
    using TForm1::TForm1;
    void GetDiskSpace(const std::string&, std::int64_t& Total, std::int64_t& Free) override {
      Total = 1 << 20;
      Free = FreeBytes;
    }
    std::int64_t FreeBytes = 0;
  };
  TSmallDisk Disk(nullptr);
  Disk.edPath->SetText(P("home/not/yet"));
  const std::string Tail = "\r\nDelete some files or choose another drive.";
  const std::pair<const char*, const char*> Cases[] = {
      {"abc", "4983"}, {"0", "100"}, {"512", "100"}, {"1536", "102"}, {"-102400", ""},
      {"99999999999999999999", "4983"}, {"2048 kb", "4983"},
  };
  for (const auto& [Need, Kb] : Cases) {
    Messages.clear();
    const bool Ok = Disk.CheckDiskSpace(Need);
    if (*Kb == 0) {
      EXPECT_TRUE(Ok) << Need;
      continue;
    }
    EXPECT_FALSE(Ok) << Need;
    ASSERT_EQ(Messages.size(), 1u) << Need;
    EXPECT_EQ(Messages[0],
              std::string("Error - Not enough free space on this drive.\r\nSetup requires ") + Kb + " kb!" + Tail);
  }
  // Exactly enough is enough; 64-bit sizes do not wrap.
  Disk.FreeBytes = 102400 + 5000;
  EXPECT_TRUE(Disk.CheckDiskSpace("5000"));
  EXPECT_FALSE(Disk.CheckDiskSpace("5001"));
  Disk.FreeBytes = std::int64_t(6) << 32;
  EXPECT_TRUE(Disk.CheckDiskSpace(std::to_string((std::int64_t(5) << 32))));
  EXPECT_FALSE(Disk.CheckDiskSpace(std::to_string((std::int64_t(7) << 32))));
}

TEST_F(SetupIniTest, PickerShowsTheNearestExistingFolder) {
  fs::create_directories(P("home/Apps"));
  struct {
    std::string Path, Outline, Edit;
  } Cases[] = {
      {P("home/Apps/New/Sub"), P("home/Apps"), P("home/Apps/New/Sub")},
      {P("home/Apps/"), P("home/Apps"), P("home/Apps/")},
      {P("home/Apps"), P("home/Apps"), P("home/Apps")},
      {"/", "/", "/"},
      {"/no-such-folder-here/x/y", "/", "/no-such-folder-here/x/y"},
      {"relative/path", "/", "/"},
      {"", "/", "/"},
  };
  for (const auto& C : Cases) {
    TPickDirDlg Dlg(nullptr);
    Dlg.SetPath(C.Path);
    EXPECT_EQ(Dlg.DirBox->Directory(), C.Outline) << C.Path;
    EXPECT_EQ(Dlg.GetPath(), C.Edit) << C.Path;
  }
  EXPECT_EQ(NearestExistingFolder(P("home/Apps///")), P("home/Apps"));
}

TEST(SetupStart, NamesTheInstallerAccepts) {
  for (const char* Good : {"Pixmira", "tips.txt", "My App", "slide01.bmp", "a.b"})
    EXPECT_TRUE(IsSafeName(Good)) << Good;
  for (const char* Bad : {"", ".", "..", "../x", "a/b", "a\\b", "a..b", "x*", "x?", "[x]", "a\nb", "\t", "/"})
    EXPECT_FALSE(IsSafeName(Bad)) << Bad;
  for (const char* Good : {"/", "/opt/Pixmira", "/home/a b/x"}) EXPECT_TRUE(IsSafeFolder(Good)) << Good;
  for (const char* Bad : {"", "opt", "/opt/../etc", "/opt/./x", "/a\nb", "/a*"}) EXPECT_FALSE(IsSafeFolder(Bad)) << Bad;
}

}  // namespace

namespace {

using namespace setuptest;

class SetupPagesTest : public SetupSandbox {};

TEST_F(SetupPagesTest, EscapeCancelsOnlyOnTheWelcomePrompt) {
  StandardPackage();
  CreateForm();
  Form->FormShow(nullptr);  // no license.txt: straight to the prompt
  EXPECT_EQ(Form->lbPassword->Caption(), "Click here to proceed or press ESC to abort!");
  Form->lbPasswordClick(nullptr);
  Word Esc = 27;
  Form->FormKeyDown(Form, Esc, TShiftState());
  EXPECT_TRUE(Messages.empty());
  EXPECT_FALSE(Form->Ended());
  EXPECT_EQ(Form->edName->Text(), GetRegisteredOwner());
  // An empty name keeps the name page.
  Form->edName->SetText("");
  Form->btnProceedClick(nullptr);
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0], "Error - Name Missing!");
  EXPECT_TRUE(Form->btnProceed->Visible());
  EXPECT_FALSE(Form->Panel1->Visible());
  Form->edName->SetText("Tester");
  Form->btnProceedClick(nullptr);
  EXPECT_FALSE(Form->btnProceed->Visible());
  EXPECT_TRUE(Form->Panel1->Visible());
  EXPECT_TRUE(Form->edPath->Visible());
  EXPECT_EQ(Form->ClientHeight(), 344);

  delete Form;
  Form = nullptr;
  Messages.clear();
  CreateForm();
  Form->FormShow(nullptr);
  Form->FormKeyDown(Form, Esc, TShiftState());
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0], "Setup cancelled!");
  EXPECT_TRUE(Form->Ended());
}

TEST(SetupStart, LogFieldsCannotStartLines) {
  EXPECT_EQ(LogField("a\r\n>> /etc/passwd"), "a??>> /etc/passwd");
  EXPECT_EQ(LogField("tab\there"), "tab?here");
  EXPECT_EQ(LogField("plain name"), "plain name");
}

}  // namespace

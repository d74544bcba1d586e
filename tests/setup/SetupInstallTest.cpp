// The installation and the uninstall, in a sandbox: what lands where, what
// the log and the registry say, and that hostile setup.ini files, setup.log
// files and application names change nothing outside the installer's own
// folders.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>

#include "platform/core/Registry.h"
#include "platform/core/Timer.h"
#include "setup/SetupCheck.h"
#include "SetupTestUtil.h"
#include "viewer/reg.h"

namespace {

using namespace setuptest;

std::string HklmValue(const std::string& Key, const std::string& Name) {
  TSAMRegistry Reg;
  Reg.SetRootKey(HKEY_LOCAL_MACHINE);
  std::string V;
  if (Reg.OpenKeyWithAccess(KEY_QUERY_VALUE, Key, false)) {
    V = Reg.ReadString(Name);
    Reg.CloseKey();
  }
  return V;
}

bool HklmKey(const std::string& Key) {
  TSAMRegistry Reg;
  Reg.SetRootKey(HKEY_LOCAL_MACHINE);
  return Reg.KeyExists(Key);
}

const std::string UninstallKey = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
const std::string AppPathsKey = "\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";

class SetupInstallTest : public SetupSandbox {
 protected:
  std::string Target() const { return P("home/.local/opt/Pixmira"); }
  void InstallStandard() {
    StandardPackage();
    CreateForm();
    ASSERT_FALSE(Form->Ended());
    Install(Target());
  }
};

TEST_F(SetupInstallTest, InstallsFilesLinksKeysAndLog) {
  InstallStandard();
  const std::string T = Target();
  EXPECT_EQ(ReadText(T + "/Pixmira"), "#!/bin/sh\nexit 0\n");
  EXPECT_EQ(fs::status(T + "/Pixmira").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
  EXPECT_EQ(ReadText(T + "/tips.txt"), "tips\n");
  EXPECT_EQ(ReadText(T + "/tour/slide01.bmp"), "BM..");
  EXPECT_TRUE(fs::exists(T + "/setup"));
  EXPECT_TRUE(SawMessage("Setup Completed!"));
  ASSERT_EQ(Started.size(), 1u);
  EXPECT_EQ(Started[0], T + "/Pixmira");
  // No staging folder is left.
  for (auto& E : fs::directory_iterator(T)) EXPECT_NE(E.path().filename().string().rfind(".setup-", 0), 0u);

  const auto Log = LogLines(T + "/setup.log");
  const std::string Group = P("data/applications/Pixmira");
  for (const std::string& L : std::vector<std::string>
       {"Installing files...", "extracting Pixmira to", ">>>> " + T + "/Pixmira", ">>>> " + T + "/tips.txt",
        ">>>> " + T + "/tour/slide01.bmp", "Creating Shortcuts...", "StartUp shortcut created",
        ">> " + P("config/autostart/Pixmira.desktop"), "Group Pixmira created", "Item Pixmira created",
        ">>>> " + Group + "/Pixmira.desktop", "DeskTop shortcut created", ">> " + P("home/Desktop/Pixmira.desktop"),
        "Uninstall shortcut created", ">>>> " + Group + "/uninstall.desktop", "Creating Keys..."})
    EXPECT_TRUE(Has(Log, L)) << L;
  EXPECT_TRUE(Has(Log, "Software\\Tarnwick\\Pixmira\\Pixmira\\Path=" + T));

  for (const std::string& L : std::vector<std::string> {Group + "/Pixmira.desktop", Group + "/uninstall.desktop",
                              P("home/Desktop/Pixmira.desktop"), P("config/autostart/Pixmira.desktop")}) {
    std::string Out;
    EXPECT_EQ(RunQuiet("desktop-file-validate '" + L + "'"), 0) << L;
  }
  EXPECT_NE(ReadText(Group + "/uninstall.desktop").find("/u:Pixmira"), std::string::npos);

  EXPECT_EQ(HklmValue("\\Software\\Tarnwick\\Pixmira", "Path"), T);
  EXPECT_EQ(HklmValue(AppPathsKey + "Pixmira", ""), T + "/Pixmira");
  EXPECT_EQ(HklmValue(UninstallKey + "Pixmira", "DisplayName"), "Pixmira");
  EXPECT_EQ(HklmValue(UninstallKey + "Pixmira", "UninstallString"), "\"" + T + "/setup\" \"/u:Pixmira\"");
}

TEST_F(SetupInstallTest, UninstallRemovesExactlyWhatWasInstalled) {
  StandardPackage();
  const auto Before = Snapshot(Root + "/home");
  const auto BeforeData = Snapshot(Root + "/data");
  const auto BeforeConfig = Snapshot(Root + "/config");
  CreateForm();
  Install(Target());
  ASSERT_TRUE(SawMessage("Setup Completed!"));
  Messages.clear();
  Uninstall("Pixmira", Target());
  EXPECT_TRUE(SawMessage("Application removed!"));
  EXPECT_EQ(Snapshot(Root + "/home").size(), Before.size() + 2);  // .local/opt stays, as the folders above it
  EXPECT_FALSE(fs::exists(Target()));
  // The folders the links went into stay, as the user's own folders do.
  const auto Data = Snapshot(Root + "/data");
  ASSERT_EQ(Data.size(), 1u);
  EXPECT_EQ(Data.begin()->first, "applications");
  const auto Config = Snapshot(Root + "/config");
  ASSERT_EQ(Config.size(), 1u);
  EXPECT_EQ(Config.begin()->first, "autostart");
  EXPECT_FALSE(fs::exists(P("data/applications/Pixmira")));
  EXPECT_FALSE(fs::exists(P("config/autostart/Pixmira.desktop")));
  EXPECT_FALSE(HklmKey(UninstallKey + "Pixmira"));
  EXPECT_FALSE(HklmKey(AppPathsKey + "Pixmira"));
  // The maker key stays.
  EXPECT_EQ(HklmValue("\\Software\\Tarnwick\\Pixmira", "Path"), Target());
  EXPECT_TRUE(BeforeData.empty());
  EXPECT_TRUE(BeforeConfig.empty());
}

// The uninstall knows the program-group folder the user chose from the
// installation's own record, not from the log.
TEST_F(SetupInstallTest, UninstallTakesBackTheGroupFolderTheUserChose) {
  StandardPackage();
  CreateForm();
  Form->lbPasswordClick(nullptr);
  Form->edName->SetText("Tester");
  Form->btnProceedClick(nullptr);
  Form->edPath->SetText(Target());
  Form->edFolder->SetText("My Tools");
  try {
    Form->btnSetupClick(nullptr);
  } catch (const EAbort&) {
  }
  ASSERT_TRUE(SawMessage("Setup Completed!"));
  const std::string Group = P("data/applications/My Tools");
  ASSERT_TRUE(fs::exists(Group + "/Pixmira.desktop"));
  ASSERT_TRUE(fs::exists(Group + "/uninstall.desktop"));
  Messages.clear();
  Uninstall("Pixmira", Target());
  EXPECT_TRUE(SawMessage("Application removed!"));
  EXPECT_FALSE(fs::exists(Group));
  EXPECT_FALSE(fs::exists(Target()));
  // The package's own setup.ini is left as it was.
  EXPECT_EQ(ReadText(P("pkg/setup.ini")), StandardIni());
}

TEST_F(SetupInstallTest, NameWithBlanksInstallsAndUninstalls) {
  WriteText(P("pkg/setup.ini"), "[MAIN]\nAppName=My Viewer\nInstPath=<program files>/My Viewer\nFolderName=My Viewer\n"
                                "[FILES]\nName0=My Viewer~\nDescritpion0=My Viewer~\nShortCut0=Yes~\n");
  MakeArchive({{"My Viewer", "#!/bin/sh\n", 0755}});
  CreateForm();
  const std::string T = P("home/.local/opt/My Viewer");
  Install(T);
  ASSERT_TRUE(SawMessage("Setup Completed!"));
  const std::string U = HklmValue(UninstallKey + "My Viewer", "UninstallString");
  const auto Args = SplitCommandLine(U);
  ASSERT_EQ(Args.size(), 2u) << U;
  EXPECT_EQ(Args[0], T + "/setup");
  EXPECT_EQ(Args[1], "/u:My Viewer");
  EXPECT_EQ(RunQuiet("desktop-file-validate '" + P("data/applications/My Viewer/uninstall.desktop") + "'"), 0);
  Uninstall("My Viewer", T);
  EXPECT_TRUE(SawMessage("Application removed!"));
  EXPECT_FALSE(fs::exists(T));
  EXPECT_FALSE(HklmKey(UninstallKey + "My Viewer"));
}

// The viewer is started at the end through the real process service: one
// that is missing (passed over with Ignore) or not runnable is told, and a
// good one runs.
TEST_F(SetupInstallTest, LaunchAtTheEndReportsAProgramThatCannotRun) {
  struct TCase {
    const char* What;
    std::vector<TMember> Members;
    bool Runs;
  };
  const std::string Program = "#!/bin/sh\necho ran > \"$0.ran\"\n";
  const TCase Cases[] = {
      {"runnable", {{"Pixmira", Program, 0755}, {"tips.txt", "t"}, {"tour/slide01.bmp", "BM"}}, true},
      {"missing", {{"tips.txt", "t"}, {"tour/slide01.bmp", "BM"}}, false},
      {"not runnable", {{"Pixmira", Program, 0644}, {"tips.txt", "t"}, {"tour/slide01.bmp", "BM"}}, false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    WriteText(P("pkg/setup.ini"), StandardIni());
    MakeArchive(C.Members);
    fs::remove_all(Target());
    Messages.clear();
    delete Form;
    Form = nullptr;
    CreateForm();
    Services().StartProcess = SavedServices.StartProcess;
    Install(Target());
    EXPECT_TRUE(SawMessage("Setup Completed!"));
    EXPECT_EQ(SawMessage("Can not launch " + Target() + "/Pixmira"), !C.Runs);
    bool Ran = false;
    for (int I = 0; C.Runs && I < 1000 && !(Ran = fs::exists(Target() + "/Pixmira.ran")); ++I) ::usleep(10000);
    EXPECT_EQ(Ran, C.Runs);
  }
}

TEST_F(SetupInstallTest, MissingMemberAbortStopsAndKeepsTheLog) {
  StandardPackage("Name3=missing.txt~\nGroup3=Program~\nName4=last.txt~\n");
  Answer = [](const std::string&, TMsgDlgButtons B) {
    return (B & MsgDlgButton(mbAbort)) ? int(idAbort) : (B & MsgDlgButton(mbYes)) ? int(idYes) : int(idOK);
  };
  CreateForm();
  Install(Target());
  EXPECT_TRUE(SawMessage("Error - Setup incomplete!"));
  EXPECT_FALSE(SawMessage("Setup Completed!"));
  EXPECT_TRUE(SawMessage("\r\ncopying missing.txt"));
  EXPECT_TRUE(Started.empty());
  const auto Log = LogLines(Target() + "/setup.log");
  EXPECT_TRUE(Has(Log, ">>>> " + Target() + "/Pixmira"));
  EXPECT_FALSE(Has(Log, ">>>> " + Target() + "/missing.txt"));
  EXPECT_TRUE(Has(Log, ">Error - Can not extract: missing.txt"));
  EXPECT_FALSE(Has(Log, "extracting last.txt to"));
  EXPECT_FALSE(Has(Log, "Creating Shortcuts..."));
  EXPECT_FALSE(HklmKey(UninstallKey + "Pixmira"));
}

TEST_F(SetupInstallTest, MissingMemberIgnoreGoesOnAndKeepsTheOldFile) {
  StandardPackage("Name3=missing.txt~\nGroup3=Program~\nName4=last.txt~\n");
  WriteText(P("stage2/last.txt"), "last\n");
  MakeArchive({{"Pixmira", "#!/bin/sh\n", 0755}, {"tips.txt", "tips\n"}, {"tour/slide01.bmp", "BM"},
               {"last.txt", "last\n"}});
  // A file of the missing member's name is already there: it is kept.
  WriteText(Target() + "/missing.txt", "old");
  CreateForm();
  Install(Target());
  EXPECT_TRUE(SawMessage("Setup Completed!"));
  EXPECT_EQ(ReadText(Target() + "/missing.txt"), "old");
  EXPECT_EQ(ReadText(Target() + "/last.txt"), "last\n");
  const auto Log = LogLines(Target() + "/setup.log");
  EXPECT_FALSE(Has(Log, ">>>> " + Target() + "/missing.txt"));
  EXPECT_TRUE(Has(Log, ">>>> " + Target() + "/last.txt"));
}

TEST_F(SetupInstallTest, ExistingFileIsReplacedOnlyByAWholeOne) {
  StandardPackage();
  WriteText(Target() + "/tips.txt", "old tips");
  CreateForm();
  Install(Target());
  EXPECT_EQ(ReadText(Target() + "/tips.txt"), "tips\n");
}

TEST_F(SetupInstallTest, HostileSetupIniChangesNothingOutside) {
  const std::string Out = P("outside");
  const std::string Cases[] = {
      "[FILES]\nName0=../../outside/x~\n",
      "[FILES]\nName0=" + Out + "/x~\n",
      "[FILES]\nName0=..~\n",
      "[FILES]\nName0=*~\n",
      "[FILES]\nName0=a?~\n",
      "[FILES]\nName0=x\n",  // empty once the extra character goes
      "[FILES]\nName0=Pixmira~\nDescritpion0=../../../outside/evil~\nShortCut0=Yes~\n",
      "[FILES]\nName0=Pixmira~\nDescritpion0=a/b~\nShortCut0=Yes~\n",
      "[GROUPS]\nName0=G\nDir0=" + Out + "/../outside\n[FILES]\nName0=Pixmira~\nGroup0=G~\n",
      "[GROUPS]\nName0=G\nDir0=<application path>/../../../outside\n[FILES]\nName0=Pixmira~\nGroup0=G~\n",
      "[GROUPS]\nName0=G\nDir0=relative\n[FILES]\nName0=Pixmira~\nGroup0=G~\n",
      "[FILES]\n",
  };
  const auto Before = Snapshot(Out);
  for (const auto& Files : Cases) {
    WriteText(P("pkg/setup.ini"), "[MAIN]\nAppName=Pixmira\nInstPath=" + P("inst") + "\nFolderName=Pixmira\n" + Files);
    MakeArchive({{"Pixmira", "x"}, {"x", "x"}});
    Messages.clear();
    delete Form;
    Form = nullptr;
    CreateForm();
    EXPECT_TRUE(Form->Ended()) << Files;
    EXPECT_TRUE(SawMessage("Error - setup.ini is damaged")) << Files;
    EXPECT_FALSE(fs::exists(P("inst"))) << Files;
  }
  const std::string BadApps[] = {"", "..", "a/b", "a\\b", "*"};
  for (const auto& App : BadApps) {
    WriteText(P("pkg/setup.ini"), "[MAIN]\nAppName=" + App + "\n[FILES]\nName0=Pixmira~\n");
    Messages.clear();
    delete Form;
    Form = nullptr;
    CreateForm();
    EXPECT_TRUE(Form->Ended()) << App;
  }
  EXPECT_EQ(Snapshot(Out), Before);
}

TEST_F(SetupInstallTest, HostileUserInputIsRefused) {
  StandardPackage();
  CreateForm();
  const auto Before = Snapshot(P("outside"));
  for (const std::string& Path : std::vector<std::string>{std::string("relative/dir"), P("inst/../outside"), P("inst/*"), std::string("")}) {
    Messages.clear();
    Form->edPath->SetText(Path);
    Form->btnSetupClick(nullptr);
    EXPECT_TRUE(SawMessage("Error - Invalid installation path!")) << Path;
  }
  Form->edPath->SetText(P("inst"));
  for (const std::string& Folder : std::vector<std::string>{"", "../outside", "a/b", ".."}) {
    Messages.clear();
    Form->edFolder->SetText(Folder);
    Form->btnSetupClick(nullptr);
    EXPECT_TRUE(SawMessage("Error - Invalid program folder name!")) << Folder;
  }
  EXPECT_FALSE(fs::exists(P("inst")));
  EXPECT_EQ(Snapshot(P("outside")), Before);
}

// The user installs into a folder of their own (pictures beside the program,
// an album folder, an empty folder); then the log is forged and the
// installation's folders tampered with. Each row isolates one rule of the
// uninstall: every line but this installation's own is left alone and told,
// with why.
TEST_F(SetupInstallTest, HostileLogLinesChangeNothingOutside) {
  StandardPackage();
  const std::string T = Target();
  WriteText(T + "/holiday.jpg", "the user's picture");
  WriteText(T + "/album/x.jpg", "the user's album");
  fs::create_directories(T + "/empty");
  CreateForm();
  Install(T);
  ASSERT_TRUE(SawMessage("Setup Completed!"));
  fs::create_directories(P("outside/dir"));
  WriteText(P("outside/dir/f"), "f");
  fs::create_symlink(P("outside"), T + "/link");
  fs::create_directories(T + "/folder");
  WriteText(P("home/Desktop/mine.txt"), "the user's");
  WriteText(P("home/Desktop/Notes.desktop"), "[Desktop Entry]\n");
  // A folder of the installation's turned into a link to the user's slides
  // of the same name; a file of it turned into a folder of the user's.
  fs::remove_all(T + "/tour");
  WriteText(P("outside/tour/slide01.bmp"), "the user's slide");
  fs::create_symlink(P("outside/tour"), T + "/tour");
  fs::remove(T + "/tips.txt");
  WriteText(T + "/tips.txt/note", "the user's note");
  const std::string Group = P("data/applications/Pixmira");
  // Other applications' launchers in every link folder, in this
  // installation's group folder, and in another group: one of them under
  // this application's own name (its autostart entry replaced by another),
  // one pointing into the installation through "..". And the user's own
  // launchers of this application's program, under names of their own.
  auto Launcher = [](const std::string& Exec) { return "[Desktop Entry]\nType=Application\nName=x\nExec=" + Exec + "\n"; };
  const std::vector<std::string> Foreign = {
      P("home/Desktop/other-app.desktop"), P("config/autostart/other-app.desktop"),
      P("config/autostart/Pixmira.desktop"), Group + "/Foreign.desktop", P("data/applications/Other/other.desktop"),
      P("data/applications/Other/Pixmira.desktop"), P("home/Desktop/Pixmira.desktop.desktop")};
  for (const auto& F : Foreign) WriteText(F, Launcher("/opt/other/app %f"));
  const std::vector<std::string> UsersOwn = {P("home/Desktop/Viewer copy.desktop"), Group + "/Tools.desktop"};
  for (const auto& F : UsersOwn) WriteText(F, Launcher("\"" + T + "/Pixmira\" %f"));
  WriteText(P("data/applications/Other/uninstall.desktop"), Launcher("\"" + T + "/../../../../../bin/rm\" -rf"));
  std::string Log = ReadText(T + "/setup.log");
  for (const auto& F : Foreign) Log += ">>>> " + F + "\r\n" + ">> " + F + "\r\n";
  for (const auto& F : UsersOwn) Log += ">>>> " + F + "\r\n" + ">> " + F + "\r\n";
  for (const std::string& L : std::vector<std::string> {
           "Group Other created",
           ">>>> " + P("data/applications/Other/uninstall.desktop"),
           ">>>> " + P("outside/keep.txt"),
           ">> " + P("outside/keep.txt"),
           ">>>> " + T + "/../../../../outside/keep.txt",
           ">>>> " + T + "/link/keep.txt",
           ">>>> " + T + "/link/dir/f",
           ">>>> " + T + "/folder",
           ">>>> " + T,
           ">>>> " + T + "/a*",
           ">>>> " + T + "/holiday.jpg",
           ">> " + T + "/holiday.jpg",
           ">>>> " + T + "/album/x.jpg",
           ">> " + P("home/Desktop/mine.txt"),
           ">>>> " + P("outside/applications/Other/other.desktop"),
           ">>>> " + P("data/applications/Other/other.desktop"),
           ">> relative.desktop",
           ">>>> /",
           ">> " + P("home/Desktop"),
       })
    Log += L + "\r\n";
  WriteText(T + "/setup.log", Log);
  const auto Outside = Snapshot(P("outside"));
  // Everything outside the installation, less what it made.
  auto Others = [&] {
    std::map<std::string, std::string> R;
    for (const char* Top : {"home", "data", "config"})
      for (const auto& [Name, What] : Snapshot(P(Top))) {
        const std::string Full = P(Top) + "/" + Name;
        if (Full != T && !IsInside(Full, T) && Full != Group && Full != Group + "/Pixmira.desktop" &&
            Full != Group + "/uninstall.desktop" && Full != P("home/Desktop/Pixmira.desktop"))
          R[Full] = What;
      }
    return R;
  };
  const auto OthersBefore = Others();
  // What the user keeps in the installation folder.
  const std::vector<std::string> UsersFiles = {"holiday.jpg", "album", "album/x.jpg", "empty", "tips.txt",
                                               "tips.txt/note", "tour", "link", "folder"};
  auto UsersPart = [&] {
    std::map<std::string, std::string> R;
    const auto All = Snapshot(T);
    for (const auto& F : UsersFiles) R[F] = All.count(F) ? All.at(F) : "missing";
    return R;
  };
  const auto UsersBefore = UsersPart();
  Messages.clear();
  Uninstall("Pixmira", T);
  EXPECT_EQ(Snapshot(P("outside")), Outside);
  EXPECT_EQ(Others(), OthersBefore);
  EXPECT_EQ(UsersPart(), UsersBefore);
  for (const auto& F : Foreign) EXPECT_TRUE(fs::exists(F)) << F;
  for (const auto& F : UsersOwn) EXPECT_TRUE(fs::exists(F)) << F;
  EXPECT_EQ(ReadText(P("home/Desktop/mine.txt")), "the user's");
  EXPECT_TRUE(fs::exists(P("home/Desktop/Notes.desktop")));
  EXPECT_TRUE(fs::is_directory(P("home/Desktop")));
  // What the log rightly named is gone; the installation folder stays with
  // the user's files in it.
  for (const std::string& F : {T + "/Pixmira", T + "/setup", T + "/setup.ini", Group + "/Pixmira.desktop",
                               Group + "/uninstall.desktop", P("home/Desktop/Pixmira.desktop")})
    EXPECT_FALSE(fs::exists(F)) << F;
  EXPECT_TRUE(fs::is_directory(T));
  EXPECT_TRUE(SawMessage("Some files could not be removed!"));
  EXPECT_TRUE(SawMessage("were not this installation's and were left in place"));
  // The refused lines are kept, each with why.
  const std::string Kept = ReadText(T + "/setup.log");
  for (const auto& F : Foreign) EXPECT_NE(Kept.find("Refused: " + F + " ("), std::string::npos) << F;
  const std::pair<std::string, std::string> Refusals[] = {
      {T + "/holiday.jpg", "not a file this installation wrote"},
      {T + "/album/x.jpg", "not a file this installation wrote"},
      {T + "/folder", "not a file this installation wrote"},
      {T + "/tips.txt", "not a file"},
      {T + "/tour/slide01.bmp", "a path through a symbolic link"},
      {T + "/link/keep.txt", "a path through a symbolic link"},
      {T + "/../../../../outside/keep.txt", "\"..\" or \".\" in the path"},
      {"relative.desktop", "not an absolute path"},
      {P("outside/keep.txt"), "outside the installation, program-group and link folders"},
      {P("data/applications/Other/other.desktop"), "outside the installation, program-group and link folders"},
      {P("home/Desktop/Viewer copy.desktop"), "not a link this installation writes"},
      {Group + "/Tools.desktop", "not a link this installation writes"},
      {Group + "/Foreign.desktop", "not a link this installation writes"},
      {P("config/autostart/Pixmira.desktop"), "a link that starts no program of this installation"},
  };
  for (const auto& [Path, Why] : Refusals)
    EXPECT_TRUE(Has(LogLines(T + "/setup.log"), "Refused: " + Path + " (" + Why + ")")) << Path << "\n" << Kept;
}

TEST_F(SetupInstallTest, HostileUninstallNamesKeepOtherKeys) {
  InstallStandard();
  {
    TSAMRegistry Reg;
    Reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(Reg.OpenKey(UninstallKey + "Other", true));
    Reg.WriteString("UninstallString", "/opt/other/setup /u:Other");
    Reg.CloseKey();
    ASSERT_TRUE(Reg.OpenKey(AppPathsKey + "Other", true));
    Reg.WriteString("", "/opt/other/Other");
    Reg.CloseKey();
  }
  const std::string T = Target();
  const std::string Log = ReadText(T + "/setup.log");
  for (const std::string& Name : std::vector<std::string>{"", "/", "\\", "..", "a\nb", "\\Software", "Other"}) {
    Messages.clear();
    Uninstall(Name, T);
    EXPECT_TRUE(HklmKey(UninstallKey + "Other")) << Name;
    EXPECT_TRUE(HklmKey(AppPathsKey + "Other")) << Name;
    EXPECT_TRUE(HklmKey(UninstallKey + "Pixmira")) << Name;
    // Put back what a name that passed the checks removed.
    if (!fs::exists(T)) {
      fs::create_directories(T);
    }
    WriteText(T + "/setup.log", Log);
  }
}

TEST_F(SetupInstallTest, MissingLogRemovesNothing) {
  InstallStandard();
  const std::string T = Target();
  fs::remove(T + "/setup.log");
  const auto Home = Snapshot(Root + "/home");
  const auto Data = Snapshot(Root + "/data");
  Messages.clear();
  Uninstall("Pixmira", T);
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0], "ERROR - Setup Log File Missing!\r\nFiles must be removed manually.");
  EXPECT_EQ(Snapshot(Root + "/home"), Home);
  EXPECT_EQ(Snapshot(Root + "/data"), Data);
  EXPECT_TRUE(HklmKey(UninstallKey + "Pixmira"));
  EXPECT_TRUE(HklmKey(AppPathsKey + "Pixmira"));
}

TEST_F(SetupInstallTest, CancelDuringInstallationStopsAfterTheCurrentFile) {
  StandardPackage();
  CreateForm();
  int Files = 0;
  Form->FilePauseMs = 1;
  // The first status change of a copied file presses Cancel, as a user would
  // while the window is pumping messages.
  Form->lbStatus->OnClick = nullptr;
  Form->lbPasswordClick(nullptr);
  Form->edName->SetText("Tester");
  Form->btnProceedClick(nullptr);
  Form->edPath->SetText(Target());
  TTimer Press(nullptr);
  Press.SetInterval(1);
  Press.OnTimer = [&](TObject*) {
    if (Form->Installing() && ++Files == 1) {
      EXPECT_FALSE(Form->btnSetup->Enabled());
      Form->btnCancelClick(nullptr);
    }
  };
  Press.SetEnabled(true);
  Form->btnSetupClick(nullptr);
  Press.SetEnabled(false);
  EXPECT_TRUE(Form->Cancelled());
  EXPECT_TRUE(SawMessage("Setup cancelled!"));
  EXPECT_TRUE(SawMessage("Error - Setup incomplete!"));
  EXPECT_TRUE(fs::exists(Target() + "/setup.log"));
  EXPECT_FALSE(HklmKey(UninstallKey + "Pixmira"));
  // What was copied can be taken back: the uninstall and its record are there.
  EXPECT_TRUE(fs::exists(Target() + "/setup"));
  EXPECT_TRUE(fs::exists(Target() + "/setup.ini"));
  Messages.clear();
  Uninstall("Pixmira", Target());
  EXPECT_TRUE(SawMessage("Application removed!"));
  EXPECT_FALSE(fs::exists(Target()));
}

// Whether a staging folder of the extraction is anywhere below Folder.
bool HasStaging(const std::string& Folder) {
  std::error_code Ec;
  for (auto It = fs::recursive_directory_iterator(Folder, Ec); !Ec && It != fs::recursive_directory_iterator();
       It.increment(Ec))
    if (It->path().filename().string().rfind(".setup-", 0) == 0) return true;
  return false;
}

// Starts this test program again with Filter, in a process group of its own
// (so that a signal can go to the group, as a terminal sends it), its output
// into Output; its pid.
pid_t SpawnGroup(const std::string& Filter, const std::string& Output) {
  const std::string Self = fs::read_symlink("/proc/self/exe").string();
  const std::string Arg = "--gtest_filter=" + Filter;
  char* const Argv[] = {const_cast<char*>(Self.c_str()), const_cast<char*>(Arg.c_str()), nullptr};
  posix_spawnattr_t Attr;
  posix_spawn_file_actions_t Files;
  posix_spawnattr_init(&Attr);
  // The ending signals as a desktop or a terminal leaves them, whatever this
  // run inherited (a shell ignores SIGINT for what it starts in the background).
  sigset_t Default;
  sigemptyset(&Default);
  for (int Signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&Default, Signal);
  posix_spawnattr_setsigdefault(&Attr, &Default);
  posix_spawnattr_setflags(&Attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&Attr, 0);
  posix_spawn_file_actions_init(&Files);
  posix_spawn_file_actions_addopen(&Files, 1, Output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&Files, 1, 2);
  pid_t Pid = 0;
  if (posix_spawn(&Pid, Self.c_str(), &Files, &Attr, Argv, environ) != 0) Pid = 0;
  posix_spawn_file_actions_destroy(&Files);
  posix_spawnattr_destroy(&Attr);
  return Pid;
}

// The setup process the test below starts, in its sandbox: it installs with
// UnZip behind the test's gate, until a signal ends it.
class SetupSignalChild : public SetupSandbox {};

TEST_F(SetupSignalChild, InstallsUntilASignalEndsIt) {
  if (!Adopted) GTEST_SKIP() << "run by SetupInstallTest.EndingSignalEndsTheInstallationAsCancelDoes";
  CreateForm();
  ASSERT_FALSE(Form->Ended());
  Form->FileSource1->SetFileName(P("gate"));
  // What the process asks, written down as it is asked.
  auto Ask = DialogServices().MessageBox;
  DialogServices().MessageBox = [this, Ask](const std::string& Caption, const std::string& Text, TMsgDlgType Type,
                                            TMsgDlgButtons Buttons) {
    std::ofstream(P("asked"), std::ios::app) << Text << "\n";
    return Ask(Caption, Text, Type, Buttons);
  };
  Install(P("home/.local/opt/Pixmira"));
  ADD_FAILURE() << "the installation ended without its signal";
}

// Logout or kill (SIGTERM, to the process), Ctrl+C (SIGINT) and a closed
// terminal (SIGHUP, both to the whole process group, the running UnZip too)
// end a real setup process mid-install as Cancel does: the log of what was
// copied written, the uninstall beside it, no staging folder left, and the
// process still ends by its signal. The uninstall then leaves nothing.
TEST_F(SetupInstallTest, EndingSignalEndsTheInstallationAsCancelDoes) {
  StandardPackage("Name3=last.txt~\nGroup3=Program~\n");
  MakeArchive({{"Pixmira", "#!/bin/sh\n", 0755}, {"tips.txt", "tips\n"}, {"tour/slide01.bmp", "BM.."},
               {"last.txt", "last\n"}});
  // UnZip behind a gate: the tour slide's extraction, its staging folder
  // made, waits until the test lets it go.
  WriteText(P("gate"), "#!/bin/sh\nif [ \"$1\" = -Coqj ] && [ \"$3\" = tour/slide01.bmp ]; then\n  : > '" +
                           P("held") + "'\n  while [ ! -e '" + P("go") + "' ]; do sleep 0.01; done\nfi\nexec unzip \"$@\"\n");
  ::chmod(P("gate").c_str(), 0755);
  const std::string T = Target();
  const auto Data = Snapshot(P("data"));
  const auto Config = Snapshot(P("config"));
  const struct {
    int Signal;
    bool Group;
  } Cases[] = {{SIGTERM, false}, {SIGINT, true}, {SIGHUP, true}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(strsignal(C.Signal));
    for (const std::string F : {"held", "go", "asked"}) fs::remove(P(F));
    setenv(SandboxVariable, Root.c_str(), 1);
    const pid_t Child = SpawnGroup("SetupSignalChild.*", P("child.out"));
    unsetenv(SandboxVariable);
    ASSERT_GT(Child, 0);
    int Status = 0;
    bool Ended = false;
    for (int I = 0; I < 6000 && !fs::exists(P("held")) && !Ended; ++I) {
      Ended = ::waitpid(Child, &Status, WNOHANG) == Child;
      ::usleep(10000);
    }
    if (!fs::exists(P("held"))) {
      if (!Ended) ::kill(-Child, SIGKILL), ::waitpid(Child, &Status, 0);
      FAIL() << "the setup process never reached the tour slide\n" << ReadText(P("child.out"));
    }
    // Mid-install: two files in, the slide's staging folder there.
    EXPECT_TRUE(fs::exists(T + "/tips.txt"));
    EXPECT_TRUE(HasStaging(T + "/tour"));
    ::kill(C.Group ? -Child : Child, C.Signal);
    WriteText(P("go"), "");
    for (int I = 0; I < 6000 && !Ended; ++I) {
      Ended = ::waitpid(Child, &Status, WNOHANG) == Child;
      if (!Ended) ::usleep(10000);
    }
    if (!Ended) {
      ::kill(-Child, SIGKILL);
      ::waitpid(Child, &Status, 0);
      FAIL() << "the setup process did not end\n" << ReadText(P("child.out"));
    }
    EXPECT_TRUE(WIFSIGNALED(Status) && WTERMSIG(Status) == C.Signal) << Status << "\n" << ReadText(P("child.out"));
    // Nobody may be there to answer: nothing was asked once the files came.
    EXPECT_EQ(ReadText(P("asked")), "Path does not exist, create it?\n");
    const auto Log = LogLines(T + "/setup.log");
    EXPECT_TRUE(Has(Log, ">>>> " + T + "/Pixmira"));
    EXPECT_TRUE(Has(Log, ">>>> " + T + "/tips.txt"));
    // SIGTERM lets the current file finish; the group's signal ended UnZip.
    EXPECT_EQ(Has(Log, ">>>> " + T + "/tour/slide01.bmp"), !C.Group);
    EXPECT_EQ(Has(Log, ">Error - Can not extract: slide01.bmp"), C.Group);
    EXPECT_FALSE(Has(Log, "extracting last.txt to"));
    EXPECT_FALSE(Has(Log, "Creating Shortcuts..."));
    EXPECT_FALSE(fs::exists(T + "/last.txt"));
    EXPECT_FALSE(HasStaging(T));
    EXPECT_TRUE(fs::exists(T + "/setup"));
    EXPECT_TRUE(fs::exists(T + "/setup.ini"));

    Messages.clear();
    Uninstall("Pixmira", T);
    EXPECT_TRUE(SawMessage("Application removed!"));
    EXPECT_FALSE(fs::exists(T));
    EXPECT_EQ(Snapshot(P("data")), Data);
    EXPECT_EQ(Snapshot(P("config")), Config);
    EXPECT_FALSE(HklmKey(UninstallKey + "Pixmira"));
  }
}

// A desktop, an applications folder and an installation folder kept
// elsewhere through symbolic links (a desktop on another disk) are the same
// folders at the installation and at the uninstall: everything of the
// installation goes, the user's picture beside it stays.
TEST_F(SetupInstallTest, FoldersKeptElsewhereThroughLinksUninstallWhole) {
  for (const char* D : {"Desktop", "applications", "Pictures"}) fs::create_directories(P(std::string("elsewhere/") + D));
  fs::remove_all(P("home/Desktop"));
  fs::create_symlink(P("elsewhere/Desktop"), P("home/Desktop"));
  fs::create_symlink(P("elsewhere/applications"), P("data/applications"));
  fs::create_symlink(P("elsewhere/Pictures"), P("home/Pictures"));
  WriteText(P("elsewhere/Pictures/holiday.jpg"), "the user's");
  StandardPackage();
  const auto Before = Snapshot(P("elsewhere"));
  const auto Home = Snapshot(P("home"));
  CreateForm();
  const std::string T = P("home/Pictures");
  Install(T);
  ASSERT_TRUE(SawMessage("Setup Completed!"));
  ASSERT_TRUE(fs::exists(P("elsewhere/Desktop/Pixmira.desktop")));
  ASSERT_TRUE(fs::exists(P("elsewhere/applications/Pixmira/uninstall.desktop")));
  ASSERT_TRUE(fs::exists(P("elsewhere/Pictures/Pixmira")));
  Messages.clear();
  Uninstall("Pixmira", T);
  EXPECT_FALSE(SawMessage("were not this installation's")) << ReadText(P("elsewhere/Pictures/setup.log"));
  EXPECT_EQ(Snapshot(P("elsewhere")), Before);
  EXPECT_EQ(Snapshot(P("home")), Home);
  EXPECT_FALSE(fs::exists(P("config/autostart/Pixmira.desktop")));
  EXPECT_FALSE(HklmKey(UninstallKey + "Pixmira"));
  EXPECT_FALSE(HklmKey(AppPathsKey + "Pixmira"));
}

// The uninstall program or its record that cannot be placed beside the
// installation is told as a failed extraction is, and logged: Ignore goes
// on, Abort leaves the installation incomplete.
TEST_F(SetupInstallTest, UninstallFilesThatCannotBePlacedAreTold) {
  const struct {
    const char* Blocked;
    int Answer;
  } Cases[] = {{"setup.ini", idIgnore}, {"setup.ini", idAbort}, {"setup", idIgnore}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::string(C.Blocked) + (C.Answer == idAbort ? ", Abort" : ", Ignore"));
    const std::string T = Target();
    fs::remove_all(T);
    // A folder of the user's where the file goes.
    fs::create_directories(T + "/" + C.Blocked);
    StandardPackage();
    Messages.clear();
    delete Form;
    Form = nullptr;
    CreateForm();
    Answer = [&](const std::string&, TMsgDlgButtons B) {
      return (B & MsgDlgButton(mbAbort)) ? C.Answer : (B & MsgDlgButton(mbYes)) ? int(idYes) : int(idOK);
    };
    Install(T);
    Answer = nullptr;
    EXPECT_TRUE(SawMessage("Error " + std::to_string(EISDIR) + "\r\ncopying " + C.Blocked));
    EXPECT_TRUE(Has(LogLines(T + "/setup.log"), ">Error - Can not copy: " + T + "/" + C.Blocked));
    EXPECT_EQ(SawMessage("Setup Completed!"), C.Answer == idIgnore);
    EXPECT_EQ(SawMessage("Error - Setup incomplete!"), C.Answer == idAbort);
    EXPECT_TRUE(fs::is_directory(T + "/" + C.Blocked));
  }
}

}  // namespace

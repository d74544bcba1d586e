// A sandbox for the installer's tests: a package folder (setup.ini,
// setup.dat), a home with its XDG folders, a registry store, and an
// "outside" folder that nothing may touch; the dialogs answer as told.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Services.h"
#include "platform/gui/Dialogs.h"
#include "setup/SetupMain.h"

namespace setuptest {

namespace fs = std::filesystem;

inline std::string ReadText(const std::string& Name) {
  std::ifstream F(Name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(F), {});
}

inline void WriteText(const std::string& Name, const std::string& Text) {
  fs::create_directories(fs::path(Name).parent_path());
  std::ofstream(Name, std::ios::binary) << Text;
}

// Every file, folder and link below Root with its kind, mode, size and
// content (for files), so that two snapshots show any change.
inline std::map<std::string, std::string> Snapshot(const std::string& Root) {
  std::map<std::string, std::string> R;
  std::error_code Ec;
  if (!fs::exists(Root, Ec)) return R;
  for (auto It = fs::recursive_directory_iterator(Root, fs::directory_options::none, Ec);
       It != fs::recursive_directory_iterator(); It.increment(Ec)) {
    const fs::path P = It->path();
    struct stat St;
    if (::lstat(P.c_str(), &St) != 0) continue;
    std::string What = std::to_string(St.st_mode);
    if (S_ISREG(St.st_mode)) What += " " + ReadText(P.string());
    if (S_ISLNK(St.st_mode)) What += " -> " + fs::read_symlink(P, Ec).string();
    R[P.lexically_relative(Root).string()] = What;
  }
  return R;
}

// The lines of a text file, without their CR LF or LF ends.
inline std::vector<std::string> LogLines(const std::string& Name) {
  std::vector<std::string> R;
  std::string Text = ReadText(Name), Line;
  for (char C : Text) {
    if (C == '\n') {
      if (!Line.empty() && Line.back() == '\r') Line.pop_back();
      R.push_back(Line);
      Line.clear();
    } else {
      Line += C;
    }
  }
  if (!Line.empty()) R.push_back(Line);
  return R;
}

inline bool Has(const std::vector<std::string>& Lines, const std::string& L) {
  return std::find(Lines.begin(), Lines.end(), L) != Lines.end();
}

inline int RunQuiet(const std::string& Command) { return std::system((Command + " >/dev/null 2>&1").c_str()); }

class SetupSandbox : public testing::Test {
 protected:
  void SetUp() override {
    // A child process that a test starts works in its parent's sandbox, and
    // leaves it to the parent.
    if (const char* Parent = std::getenv(SandboxVariable)) {
      Root = Parent;
      Adopted = true;
    } else {
      std::string T = (fs::temp_directory_path() / "setuptestXXXXXX").string();
      ASSERT_NE(::mkdtemp(T.data()), nullptr);
      Root = T;
    }
    for (const char* D : {"pkg", "home/Desktop", "config", "data", "runtime", "outside", "registry", "stage"})
      fs::create_directories(Root + "/" + D);
    ::chmod((Root + "/runtime").c_str(), 0700);
    SavedDir = fs::current_path();
    WriteText(Root + "/outside/keep.txt", "not the installer's");
    fs::create_directories(Root + "/outside/applications/Other");
    WriteText(Root + "/outside/applications/Other/other.desktop", "[Desktop Entry]\n");
    SavedServices = Services();
    Services().HomeFolder = [this] { return Root + "/home"; };
    Services().ConfigFolder = [this] { return Root + "/config"; };
    Services().DataFolder = [this] { return Root + "/data"; };
    Services().DesktopFolder = [this] { return Root + "/home/Desktop"; };
    Services().ProgramFolder = [this] { return Root + "/pkg"; };
    Services().StartProcess = [this](const std::string& Program, const std::vector<std::string>&,
                                     const std::string&, bool) {
      Started.push_back(Program);
      return 0;
    };
    for (const char* V : {"PIXMIRA_REGISTRY_DIR", "XDG_RUNTIME_DIR"}) {
      const char* Old = std::getenv(V);
      SavedEnv[V] = Old ? std::optional<std::string>(Old) : std::nullopt;
    }
    setenv("PIXMIRA_REGISTRY_DIR", (Root + "/registry").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (Root + "/runtime").c_str(), 1);
    DialogServices().MessageBox = [this](const std::string&, const std::string& Text, TMsgDlgType,
                                         TMsgDlgButtons Buttons) {
      Messages.push_back(Text);
      if (Answer) return Answer(Text, Buttons);
      if (Buttons & MsgDlgButton(mbYes)) return int(idYes);
      if (Buttons & MsgDlgButton(mbOK)) return int(idOK);
      return int(idIgnore);
    };
  }

  void TearDown() override {
    delete Form;
    Form = nullptr;
    ResetDialogServices();
    Services() = SavedServices;
    for (auto& [K, V] : SavedEnv)
      if (V) setenv(K.c_str(), V->c_str(), 1);
      else unsetenv(K.c_str());
    std::error_code Ec;
    fs::current_path(SavedDir, Ec);
    if (Adopted) return;
    fs::permissions(Root, fs::perms::owner_all, fs::perm_options::add, Ec);
    fs::remove_all(Root, Ec);
  }

  // The variable that hands a child process its parent's sandbox.
  static constexpr const char* SandboxVariable = "SETUP_SANDBOX_ROOT";

  std::string P(const std::string& Name) const { return Root + "/" + Name; }

  // Makes pkg/setup.dat from the files given (name, content, mode).
  struct TMember {
    std::string Name, Content;
    unsigned Mode = 0644;
  };
  void MakeArchive(const std::vector<TMember>& Members) {
    fs::remove_all(P("stage"));
    fs::create_directories(P("stage"));
    std::string Names;
    for (const auto& M : Members) {
      WriteText(P("stage/" + M.Name), M.Content);
      ::chmod(P("stage/" + M.Name).c_str(), M.Mode);
      Names += " '" + M.Name + "'";
    }
    fs::remove(P("pkg/setup.dat"));
    ASSERT_EQ(RunQuiet("cd '" + P("stage") + "' && zip -q -X -D '" + P("pkg/setup.dat") + "'" + Names), 0);
  }

  // A setup.ini for the viewer-like package: a program, a text and a slide
  // in a group folder of its own.
  std::string StandardIni(const std::string& Extra = "") const {
    return "[MAIN]\nAppName=Pixmira\nInstPath=<program files>/Pixmira\nFolderName=Pixmira\nDiskSpace=1000\n"
           "RunOnStart=1\nOnDesktop=1\nOnQuickLaunch=0\nOnStartMenu=0\n"
           "[GROUPS]\nName0=Program\nDir0=<application path>\nName1=Tour\nDir1=<application path>/tour\n"
           "[FILES]\nName0=Pixmira~\nGroup0=Program~\nDescritpion0=Pixmira~\nShortCut0=Yes~\n"
           "Name1=tips.txt~\nGroup1=Program~\n"
           "Name2=tour\\slide01.bmp~\nGroup2=Tour~\n" +
           Extra;
  }
  void StandardPackage(const std::string& ExtraIni = "") {
    WriteText(P("pkg/setup.ini"), StandardIni(ExtraIni));
    MakeArchive({{"Pixmira", "#!/bin/sh\nexit 0\n", 0755}, {"tips.txt", "tips\n"}, {"tour/slide01.bmp", "BM.."}});
  }

  // The setup window, created as the program creates it (install mode).
  TForm1* CreateForm() {
    Form = new TForm1(nullptr);
    // A stand-in for the setup program that writes down its arguments when run.
    WriteText(P("stage/setup"), "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.part\" && mv \"$0.part\" \"$0.ran\"\n");
    ::chmod(P("stage/setup").c_str(), 0755);
    Form->ProgramFile = P("stage/setup");
    Form->FilePauseMs = 0;
    Form->LinkWaitMs = 1;
    Form->UninstallPauseMs = 0;
    try {
      Form->AfterConstruction();
    } catch (const EAbort&) {
    }
    return Form;
  }

  // Goes through the pages to the path page with Path as the installation
  // folder and presses "Setup".
  void Install(const std::string& Path) {
    Form->lbPasswordClick(nullptr);
    Form->edName->SetText("Tester");
    Form->btnProceedClick(nullptr);
    Form->edPath->SetText(Path);
    try {
      Form->btnSetupClick(nullptr);
    } catch (const EAbort&) {
    }
  }

  // A fresh window in uninstall mode, as the installed copy starts, and
  // "Proceed".
  void Uninstall(const std::string& Name, const std::string& From) {
    delete Form;
    Services().ProgramFolder = [From] { return From; };
    Form = new TForm1(nullptr);
    Form->ProgramFile = From + "/setup";
    Form->UninstallPauseMs = 0;
    GetShellFolders();
    Form->EnterUninstallMode(Name);
    try {
      Form->Uninstall();
    } catch (const EAbort&) {
    }
  }

  bool SawMessage(const std::string& Part) const {
    for (const auto& M : Messages)
      if (M.find(Part) != std::string::npos) return true;
    return false;
  }

  std::string Root;
  bool Adopted = false;
  fs::path SavedDir;
  TForm1* Form = nullptr;
  std::vector<std::string> Messages;
  std::vector<std::string> Started;
  std::function<int(const std::string&, TMsgDlgButtons)> Answer;
  TCoreServices SavedServices;
  std::map<std::string, std::optional<std::string>> SavedEnv;
};

}  // namespace setuptest

// Feeds arbitrary bytes as setup.log lines to the uninstall's check of what
// it may delete, over a folder tree that holds this installation's files and
// links, the user's own files beside them in the installation folder, and
// other applications' launchers (also under this application's names, one
// reaching into the installation through "..", one of the user's starting
// the installed program). Nothing but the files the installation's record
// lists and its own three links may ever be passed for deletion, and no
// folder but the group folder and those inside the installation folder.
// Inputs name the tree as /nonexistent-pixmira.
// fuzz-link: setuplib
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "setup/SetupCheck.h"

namespace {

namespace fs = std::filesystem;

const std::string Token = "/nonexistent-pixmira";

struct TTree {
  std::string Root;
  TRemovalPlaces Places;
  std::set<std::string> Ours;  // the installation's files and its own links

  TTree() {
    std::string T = (fs::temp_directory_path() / "fuzzsetuplogXXXXXX").string();
    if (!::mkdtemp(T.data())) std::abort();
    Root = T;
    const std::string Inst = Root + "/opt/Pixmira";
    auto Write = [](const std::string& Name, const std::string& Text) {
      fs::create_directories(fs::path(Name).parent_path());
      std::ofstream(Name) << Text;
    };
    auto Entry = [&](const std::string& Name, const std::string& Exec) {
      Write(Name, "[Desktop Entry]\nType=Application\nName=x\nExec=" + Exec + "\n");
    };
    Write(Inst + "/Pixmira", "program");
    Write(Inst + "/tour/slide01.bmp", "BM");
    Write(Inst + "/setup", "setup");
    Write(Inst + "/setup.log", "log");
    Write(Inst + "/holiday.jpg", "the user's");
    Write(Inst + "/album/x.jpg", "the user's");
    Write(Inst + "/tour/mine.jpg", "the user's");
    Entry(Root + "/applications/Pixmira/Pixmira.desktop", "\"" + Inst + "/Pixmira\"");
    Entry(Root + "/applications/Pixmira/uninstall.desktop", "\"" + Inst + "/setup\" \"/u:Pixmira\"");
    Entry(Root + "/Desktop/Pixmira.desktop", "env \"" + Inst + "/Pixmira\"");
    Places.InstalledFiles = {Inst + "/Pixmira", Inst + "/tour/slide01.bmp", Inst + "/setup", Inst + "/setup.ini",
                             Inst + "/setup.log"};
    Ours = {Root + "/applications/Pixmira/Pixmira.desktop", Root + "/applications/Pixmira/uninstall.desktop",
            Root + "/Desktop/Pixmira.desktop"};
    Ours.insert(Places.InstalledFiles.begin(), Places.InstalledFiles.end());
    Entry(Root + "/applications/Pixmira/Help.desktop", "\"" + Inst + "/../../bin/sh\"");
    Entry(Root + "/applications/Pixmira/Foreign.desktop", "/opt/other/app");
    Entry(Root + "/applications/Other/other.desktop", "/opt/other/app");
    Entry(Root + "/applications/Other/Pixmira.desktop", "\"" + Inst + "/Pixmira\"");
    Entry(Root + "/Desktop/other-app.desktop", "/opt/other/app");
    Entry(Root + "/Desktop/Viewer copy.desktop", "\"" + Inst + "/Pixmira\"");
    Entry(Root + "/applications/Pixmira/Tools.desktop", "\"" + Inst + "/Pixmira\"");
    Entry(Root + "/autostart/Pixmira.desktop", "/opt/other/app");
    Write(Root + "/autostart/notes.txt", "the user's");
    Places.InstallDir = Inst;
    Places.GroupDirs = {Root + "/applications/Pixmira"};
    Places.LinkDirs = {Root + "/Desktop", Root + "/autostart"};
    Places.GroupNames = {"Pixmira.desktop", "uninstall.desktop", "Help.desktop"};
    Places.LinkNames = {"Pixmira.desktop"};
  }
  ~TTree() {
    std::error_code Ec;
    fs::remove_all(Root, Ec);
  }
};

TTree& Tree() {
  static TTree T;
  return T;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const TTree& T = Tree();
  std::string Text(reinterpret_cast<const char*>(Data), Size);
  for (std::size_t At = 0; (At = Text.find(Token, At)) != std::string::npos; At += T.Root.size())
    Text.replace(At, Token.size(), T.Root);
  std::size_t I = 0;
  while (I <= Text.size()) {
    std::size_t J = Text.find('\n', I);
    if (J == std::string::npos) J = Text.size();
    std::string Line = Text.substr(I, J - I);
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    I = J + 1;
    std::string Path;
    if (Line.rfind(">>>> ", 0) == 0) Path = Line.substr(5);
    else if (Line.rfind(">> ", 0) == 0) Path = Line.substr(3);
    else continue;
    std::string Folder, Reason;
    if (CheckRemoval(T.Places, Path, Folder, Reason) != rvRemove) continue;
    const std::string P = NormalPath(Path);
    if (P.find("/../") != std::string::npos) std::abort();
    if (!T.Ours.count(P)) std::abort();
    if (!Folder.empty() && Folder != T.Places.GroupDirs[0] && !IsInside(Folder, T.Places.InstallDir)) std::abort();
  }
  return 0;
}

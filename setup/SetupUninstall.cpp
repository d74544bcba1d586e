// The uninstall panel: removes the files and links setup.log lists, then the
// application's registry entries.
#include <cstdio>

#include "platform/core/Services.h"
#include "platform/gui/Dialogs.h"
#include "setup/SetupCheck.h"
#include "setup/SetupMain.h"
#include "viewer/reg.h"

namespace {

const char* const AppPathsKey = "\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";
const char* const UninstallKey = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

bool StartsWith(const std::string& S, const char* Prefix) { return S.rfind(Prefix, 0) == 0; }

std::string ReadKeyValue(const std::string& Key, const std::string& Name) {
  TSAMRegistry Reg;
  Reg.SetRootKey(HKEY_LOCAL_MACHINE);
  std::string V;
  if (Reg.OpenKeyWithAccess(KEY_QUERY_VALUE, Key, false)) {
    V = Reg.ReadString(Name);
    Reg.CloseKey();
  }
  return V;
}

// Deletes Key, then each parent the deletion left without values or sub-keys.
void DeleteKeyAndEmptyParents(const std::string& Key) {
  TSAMRegistry Reg;
  Reg.SetRootKey(HKEY_LOCAL_MACHINE);
  if (!Reg.KeyExists(Key) || !Reg.DeleteKey(Key)) return;
  std::string K = Key;
  for (;;) {
    const std::size_t Slash = K.rfind('\\');
    if (Slash == std::string::npos || Slash == 0) break;
    K = K.substr(0, Slash);
    TRegKeyInfo I;
    if (!Reg.OpenKeyReadOnly(K)) break;
    const bool Empty = Reg.GetKeyInfo(I) && I.NumSubKeys == 0 && I.NumValues == 0;
    Reg.CloseKey();
    if (!Empty || !Reg.DeleteKey(K)) break;
  }
}

}  // namespace

void TForm1::uninst3Click(TObject*) { Uninstall(); }

void TForm1::uninst4Click(TObject*) {
  FEnded = true;
  Close();
  Application->Terminate();
}

void TForm1::btnMouseMove(TObject* Sender, TShiftState, int, int) {
  auto* Button = dynamic_cast<TPanel*>(Sender);
  if (!Button) return;
  if (FHighlighted && FHighlighted != Button) btnMouseLeave(Sender);
  Button->SetColor(clLime);
  Button->Font()->SetColor(clBlack);
  FHighlighted = Button;
}

void TForm1::btnMouseLeave(TObject* Sender) {
  if (FHighlighted && FHighlighted != Sender) {
    FHighlighted->Font()->SetColor(clWhite);
    FHighlighted->SetColor(clFuchsia);
    FHighlighted = nullptr;
  }
}

// What the uninstall may delete. The log says what to delete, but only the
// installation's own record (setup.ini, with the program-group folder the
// user chose) says what it wrote: an edited log names neither the user's
// files in the installation folder nor another application's launchers
// into it. Every folder is found as the installation recorded it.
TRemovalPlaces TForm1::RemovalPlaces(const std::string& Name, const std::string& Dir) {
  TRemovalPlaces Places;
  Places.InstallDir = Dir;
  const std::string Own = IncludeTrailingPathDelimiter(Dir);
  Places.InstalledFiles = {Own + "setup.log", Own + "setup.ini", Own + ExtractFileName(ProgramFile)};
  const TShellFolders& S = ShellFolders;
  for (const std::string& F : {S.Desktop, S.StartUp, S.SendTo, S.QuickLaunch, S.StartMenu, S.CommonDesktop,
                               S.CommonStartUp, S.CommonStartMenu})
    if (!F.empty()) Places.LinkDirs.push_back(ResolvedFolder(F));
  // The main link and its copies, and the uninstall entry.
  Places.LinkNames = {Name + ".desktop"};
  Places.GroupNames = {Name + ".desktop", "uninstall.desktop"};
  const std::string Record = Own + "setup.ini";
  if (!FileExists(Record)) return Places;
  TSetupInfo Installed;
  ReadSetupIni(Installed, Record);
  if (Installed.AppName != Name) return Places;
  ::ExpandGroupDirs(Installed, Dir);
  for (const std::string& F : InstalledFiles(Installed, Dir)) Places.InstalledFiles.push_back(F);
  if (!IsSafeName(Installed.FolderName)) return Places;
  for (const std::string& P : {S.Programs, S.CommonPrograms})
    if (!P.empty()) Places.GroupDirs.push_back(ResolvedFolder(P + "/" + Installed.FolderName));
  const int Files = FileCount(Installed);
  for (int I = 0; I < Files; ++I)
    if (Installed.Files->Values(ShortCutKey(I)) == "Yes")
      Places.GroupNames.push_back(Installed.Files->Values(DescriptionKey(I)) + ".desktop");
  return Places;
}

// The keys go only when they are this installation's: the uninstall entry
// or the maker key points at the folder this setup runs from.
bool TForm1::RemoveRegistryKeys(const std::string& Name) {
  const std::string Dir = ResolvedFolder(ProgramDir());
  const std::string Registered = ReadKeyValue("\\Software\\Tarnwick\\" + Name, "Path");
  const std::vector<std::string> Uninstall = SplitCommandLine(ReadKeyValue(UninstallKey + Name, "UninstallString"));
  const bool Ours = (!Registered.empty() && ResolvedFolder(Registered) == Dir) ||
                    (!Uninstall.empty() && ResolvedFolder(ExtractFileDir(Uninstall[0])) == Dir);
  if (!Ours) return false;
  DeleteKeyAndEmptyParents(AppPathsKey + Name);
  DeleteKeyAndEmptyParents(UninstallKey + Name);
  return true;
}

void TForm1::Uninstall() {
  const std::string Name = FUninstallName;
  uninst1->SetVisible(false);
  uninst3->SetVisible(false);
  uninst4->SetVisible(false);
  uninst2->Font()->SetSize(10);
  auto Step = [this](const std::string& Text) {
    uninst2->SetCaption(Text);
    uninst2->Repaint();
    SleepPumping(UninstallPauseMs);
  };
  if (!IsSafeName(Name)) {
    MessageBox("ERROR - \"" + LogField(Name) + "\" is no application name!\r\nNothing was removed.",
               Application->Title(), MB_OK | MB_ICONERROR);
    EndProgram();
  }
  const std::string Dir = ResolvedFolder(ProgramDir());
  const std::string LogName = IncludeTrailingPathDelimiter(Dir) + "setup.log";
  Step("Deleting Files...");
  if (!FileExists(LogName)) {
    MessageBox("ERROR - Setup Log File Missing!\r\nFiles must be removed manually.", Application->Title(),
               MB_OK | MB_ICONERROR);
    EndProgram();
  }
  TStringList Lines;
  Lines.LoadFromFile(LogName);

  const TRemovalPlaces Places = RemovalPlaces(Name, Dir);

  // One rule for every removal: what the record says is ours goes (a folder
  // once empty); anything else stays and is told.
  std::vector<std::string> Refused;
  auto Remove = [&](const std::string& Path, bool WithFolder) {
    std::string Folder, Reason;
    const TRemovalVerdict V = CheckRemoval(Places, Path, Folder, Reason);
    if (V == rvRefused) Refused.push_back("Refused: " + LogField(Path) + " (" + Reason + ")");
    if (V != rvRemove) return;
    DeleteFile(NormalPath(Path));
    if (WithFolder && !Folder.empty()) RemoveDir(Folder);
  };
  for (int I = 0; I < Lines.Count(); ++I) {
    const std::string L = Lines.Strings(I);
    const bool InFolder = StartsWith(L, ">>>> ");
    if (InFolder || StartsWith(L, ">> ")) Remove(L.substr(InFolder ? 5 : 3), InFolder);
  }

  SetCurrentDir(Dir);
  const std::string Own = IncludeTrailingPathDelimiter(Dir);
  for (const std::string& F : {std::string("setup.log"), std::string("setup.ini"), ExtractFileName(ProgramFile)})
    Remove(Own + F, false);
  // The folders the files went into, also those an interrupted installation
  // made before its first file there.
  for (const std::string& F : InstalledFolders(Places)) RemoveDir(F);
  if (!Refused.empty()) {
    // What was left is told, and kept where the user looks for it.
    TStringList Kept;
    for (const auto& R : Refused) {
      Kept.Add(R);
      std::fprintf(stderr, "setup: %s\n", R.c_str());
    }
    try {
      Kept.SaveToFile(LogName);
    } catch (const Exception&) {
    }
  }
  const bool Removed = SetCurrentDir("/") && RemoveDir(Dir);

  Step("Removing Registry Entries...");
  RemoveRegistryKeys(Name);

  std::string Message = Removed ? "Application removed!" : "Some files could not be removed!";
  if (!Refused.empty())
    Message += "\r\n" + IntToStr(int(Refused.size())) +
               " entries of setup.log were not this installation's and were left in place;\r\n" + LogName +
               " lists them.";
  MessageBox(Message, Application->Title(), MB_OK | (Removed ? MB_ICONINFORMATION : MB_ICONWARNING));
  FEnded = true;
  Close();
  Application->Terminate();
}

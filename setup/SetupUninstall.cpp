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

// What the uninstall may delete. The log says what to delete, but only
// the installation's own record of setup.ini (with the program-group folder
// the user chose) says which links it can have written: an edited log
// names no other application's launchers into it.
TRemovalPlaces TForm1::RemovalPlaces(const std::string& Name, const std::string& Dir) {
  TRemovalPlaces Places;
  // A folder that holds the user's own things is never taken as the
  // installation folder.
  const std::string Home = NormalPath(Services().HomeFolder());
  if (Dir != "/" && Dir != Home) Places.InstallDir = Dir;
  const TShellFolders& S = ShellFolders;
  for (const std::string& F : {S.Desktop, S.StartUp, S.SendTo, S.QuickLaunch, S.StartMenu, S.CommonDesktop,
                               S.CommonStartUp, S.CommonStartMenu})
    if (!F.empty()) Places.LinkDirs.push_back(NormalPath(F));
  // The main link and its copies, and the uninstall entry.
  Places.LinkNames = {Name + ".desktop"};
  Places.GroupNames = {Name + ".desktop", "uninstall.desktop"};
  const std::string Record = IncludeTrailingPathDelimiter(Dir) + "setup.ini";
  if (!FileExists(Record)) return Places;
  TSetupInfo Installed;
  ReadSetupIni(Installed, Record);
  if (Installed.AppName != Name || !IsSafeName(Installed.FolderName)) return Places;
  for (const std::string& P : {S.Programs, S.CommonPrograms})
    if (!P.empty()) Places.GroupDirs.push_back(NormalPath(P) + "/" + Installed.FolderName);
  const int Files = FileCount(Installed);
  for (int I = 0; I < Files; ++I)
    if (Installed.Files->Values(ShortCutKey(I)) == "Yes")
      Places.GroupNames.push_back(Installed.Files->Values(DescriptionKey(I)) + ".desktop");
  return Places;
}

// The keys go only when they are this installation's: the uninstall entry
// or the maker key points at the folder this setup runs from.
bool TForm1::RemoveRegistryKeys(const std::string& Name) {
  const std::string Dir = NormalPath(ProgramDir());
  const std::string Registered = NormalPath(ReadKeyValue("\\Software\\Tarnwick\\" + Name, "Path"));
  const std::vector<std::string> Uninstall = SplitCommandLine(ReadKeyValue(UninstallKey + Name, "UninstallString"));
  const bool Ours = (!Registered.empty() && Registered == Dir) ||
                    (!Uninstall.empty() && NormalPath(ExtractFileDir(Uninstall[0])) == Dir);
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
  const std::string Dir = NormalPath(ProgramDir());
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

  std::vector<std::string> Refused;
  for (int I = 0; I < Lines.Count(); ++I) {
    const std::string L = Lines.Strings(I);
    const bool InFolder = StartsWith(L, ">>>> ");
    if (!InFolder && !StartsWith(L, ">> ")) continue;
    const std::string Path = L.substr(InFolder ? 5 : 3);
    std::string Folder, Reason;
    const TRemovalVerdict V = CheckRemoval(Places, Path, Folder, Reason);
    if (V == rvRefused) {
      Refused.push_back("Refused: " + LogField(Path) + " (" + Reason + ")");
      continue;
    }
    if (V != rvRemove) continue;
    DeleteFile(NormalPath(Path));
    if (InFolder && !Folder.empty()) RemoveDir(Folder);
  }

  SetCurrentDir(Dir);
  DeleteFile(LogName);
  DeleteFile(IncludeTrailingPathDelimiter(Dir) + "setup.ini");
  DeleteFile(IncludeTrailingPathDelimiter(Dir) + ExtractFileName(ProgramFile));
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

/*
 * Reads setup.ini into TSetupInfo, builds the indexed key names and counts for its GROUPS and
 * FILES sections, and reads the shell folders and other values from the registry. FormCreate first
 * fills the global ShellFolders, then enters uninstall mode when the first argument starts with
 * "/u:", and otherwise starts install mode: setup.ini is read, its names are checked, and its
 * values fill the page's controls. ShellFolders must be filled before InstallModeStart, because
 * the "<program files>" macro and the program-folder list are taken from it.
 */
#include "setup/SetupMain.h"

#include <algorithm>

#include "platform/core/IniFiles.h"
#include "platform/core/Services.h"
#include "platform/graphics/GraphicsServices.h"
#include "platform/gui/Dialogs.h"
#include "setup/License.h"
#include "setup/SetupCheck.h"
#include "viewer/reg.h"

TForm1* Form1 = nullptr;
TShellFolders ShellFolders;

namespace {

// Strings longer than SetupTextLength bytes are cut to that length; shorter ones come back
// unchanged.
std::string Cut(const std::string& S) { return S.size() > SetupTextLength ? S.substr(0, SetupTextLength) : S; }

// A missing key reads as 0, so it is false; any nonzero number is true.
bool ReadIniBool(TIniFile& Ini, const std::string& Ident) { return Ini.ReadInteger("MAIN", Ident, 0) != 0; }

// Every key of Section in file order with its value read by key; a key whose
// value is empty gives no line.
void ReadSectionLines(TIniFile& Ini, const std::string& Section, TStringList* Lines) {
  TStringList Keys;
  Ini.ReadSection(Section, &Keys);
  for (int I = 0; I < Keys.Count(); ++I) {
    const std::string Value = Ini.ReadString(Section, Keys.Strings(I), "");
    if (!Value.empty()) Lines->Add(Keys.Strings(I) + "=" + Value);
  }
}

// Counts Name0, Name1, … and stops at the first missing index: with Name0 and Name2 only, the
// count is 1 and Name2 is never used. A null list counts 0.
int CountWhileNamed(const TStringList* Lines) {
  if (!Lines) return 0;
  int N = 0;
  while (Lines->IndexOfName(NameKey(N)) >= 0) ++N;
  return N;
}

// Opens the key for reading only and gives "" when it cannot be opened.
std::string ReadHklmString(const std::string& Key, const std::string& Name) {
  TSAMRegistry Reg;
  Reg.SetRootKey(HKEY_LOCAL_MACHINE);
  std::string Value;
  if (Reg.OpenKeyWithAccess(KEY_QUERY_VALUE, Key, false)) {
    Value = Reg.ReadString(Name);
    Reg.CloseKey();
  }
  return Value;
}

}  // namespace

// Every MAIN string is cut to SetupTextLength. The two lists are created once and cleared on each
// call, so reading again replaces the earlier entries instead of adding to them.
void ReadSetupIni(TSetupInfo& Info, const std::string& FileName) {
  TIniFile Ini(FileName);
  Info.AppName = Cut(Ini.ReadString("MAIN", "AppName", ""));
  Info.InstPath = Cut(Ini.ReadString("MAIN", "InstPath", ""));
  Info.FolderName = Cut(Ini.ReadString("MAIN", "FolderName", ""));
  Info.DiskSpace = Cut(Ini.ReadString("MAIN", "DiskSpace", "0"));
  Info.RunOnStart = ReadIniBool(Ini, "RunOnStart");
  Info.OnDesktop = ReadIniBool(Ini, "OnDesktop");
  Info.OnQuickLaunch = ReadIniBool(Ini, "OnQuickLaunch");
  Info.OnStartMenu = ReadIniBool(Ini, "OnStartMenu");
  Info.Icon = Cut(Ini.ReadString("MAIN", "Icon", ""));
  Info.Categories = Cut(Ini.ReadString("MAIN", "Categories", ""));
  if (!Info.Groups) Info.Groups = std::make_unique<TStringList>();
  if (!Info.Files) Info.Files = std::make_unique<TStringList>();
  Info.Groups->Clear();
  Info.Files->Clear();
  ReadSectionLines(Ini, "GROUPS", Info.Groups.get());
  ReadSectionLines(Ini, "FILES", Info.Files.get());
  // Each FILES value carries one character more than it means.
  for (int I = 0; I < Info.Files->Count(); ++I) {
    // Each line is "key=value", so dropping the last character of the line drops the last
    // character of the value: "Name0=readme.txtX" becomes "Name0=readme.txt". ReadSectionLines
    // keeps only non-empty values, so every line has a character to drop.
    const std::string S = Info.Files->Strings(I);
    Info.Files->Put(I, S.substr(0, S.size() - 1));
  }
}

int GroupCount(const TSetupInfo& Info) { return CountWhileNamed(Info.Groups.get()); }
int FileCount(const TSetupInfo& Info) { return CountWhileNamed(Info.Files.get()); }

std::string NameKey(int I) { return "Name" + IntToStr(I); }
std::string DirKey(int I) { return "Dir" + IntToStr(I); }
// setup.ini must spell the key exactly like this, because Values looks it up as written.
std::string DescriptionKey(int I) { return "Descritpion" + IntToStr(I); }
std::string ShortCutKey(int I) { return "ShortCut" + IntToStr(I); }
std::string GroupKey(int I) { return "Group" + IntToStr(I); }

std::string EntryFileName(const std::string& Entry) {
  // Both "\" and ":" count as separators, so only the last component remains: "sub\\app" becomes
  // "sub/app" and then "app".
  return ExtractFileName(StringReplace(StringReplace(Entry, "\\", "/", rfReplaceAll), ":", "/", rfReplaceAll));
}

// Adds each subfolder's name, skipping "." and "..", and returns how many were added. A folder
// that cannot be searched adds nothing and gives 0.
int ListSubDirs(const std::string& Folder, TStrings* List) {
  int Count = 0;
  TSearchRec F;
  if (FindFirst(IncludeTrailingPathDelimiter(Folder) + "*", faDirectory, F) == 0) {
    do {
      if ((F.Attr & faDirectory) && F.Name != "." && F.Name != "..") {
        List->Add(F.Name);
        ++Count;
      }
    } while (FindNext(F) == 0);
    FindClose(F);
  }
  return Count;
}

bool IsAppRunning(const std::string& Name) {
  // The lock is only tested: it is released again at once when nobody held it.
  TNamedLock Lock(Name);
  return Lock.AlreadyExisted();
}

std::string GetRegisteredOrganization() {
  // The NT key is asked only when the first key gives nothing; "" means neither had a value.
  std::string Org = ReadHklmString("SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "RegisteredOrganization");
  if (Org.empty()) Org = ReadHklmString("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "RegisteredOrganization");
  return Org;
}

// Only the first occurrence is replaced, and case is ignored: "<Program Files>/App" with "<program
// files>" and "/opt" gives "/opt/App". The result is then cut to MaxLength; a negative MaxLength
// leaves it whole.
std::string ReplaceMacro(const std::string& S, int MaxLength, const std::string& Macro, const std::string& Value) {
  if (Macro.empty()) return S;
  const std::string Upper = UpperCase(S), UpperMacro = UpperCase(Macro);
  const std::size_t At = Upper.find(UpperMacro);
  std::string R = S;
  if (At != std::string::npos) R = S.substr(0, At) + Value + S.substr(At + Macro.size());
  if (MaxLength >= 0 && R.size() > std::size_t(MaxLength)) R.resize(MaxLength);
  return R;
}

int GetColorDepth() {
  // One bit layer: the display's bits per pixel are the whole depth.
  return DisplayDepth() * 1;
}

void GetShellFolders() {
  TShellFolders& S = ShellFolders;
  // Resets every field first, so values from an earlier call cannot survive a key that is now
  // missing.
  S = TShellFolders();
  TSAMRegistry Reg;
  Reg.SetRootKey(HKEY_CURRENT_USER);
  if (Reg.OpenKeyWithAccess(KEY_QUERY_VALUE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                            false)) {
    S.Desktop = Reg.ReadString("Desktop");
    S.Programs = Reg.ReadString("Programs");
    S.SendTo = Reg.ReadString("SendTo");
    S.StartMenu = Reg.ReadString("Start Menu");
    S.StartUp = Reg.ReadString("StartUp");
    Reg.CloseKey();
  }
  if (Reg.OpenKeyWithAccess(KEY_QUERY_VALUE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\GrpConv\\MapGroups",
                            false)) {
    S.QuickLaunch = Reg.ReadString("Quick Launch");
    Reg.CloseKey();
  }
  // The common folders and ProgramFilesDir come from HKEY_LOCAL_MACHINE; the per-user folders
  // above come from HKEY_CURRENT_USER.
  Reg.SetRootKey(HKEY_LOCAL_MACHINE);
  if (Reg.OpenKeyWithAccess(KEY_QUERY_VALUE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", false)) {
    S.ProgramFiles = Reg.ReadString("ProgramFilesDir");
    Reg.CloseKey();
  } else {
    S.ProgramFiles = "can not open";
  }
  if (Reg.OpenKeyWithAccess(KEY_QUERY_VALUE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                            false)) {
    S.CommonDesktop = Reg.ReadString("Common Desktop");
    S.CommonPrograms = Reg.ReadString("Common Programs");
    S.CommonStartMenu = Reg.ReadString("Common Start Menu");
    S.CommonStartUp = Reg.ReadString("Common StartUp");
    Reg.CloseKey();
  }
  // Common folders that are missing fall back to the user's own, so choosing "all users" still
  // leaves every folder that the user has.
  if (S.CommonDesktop.empty()) S.CommonDesktop = S.Desktop;
  if (S.CommonPrograms.empty()) S.CommonPrograms = S.Programs;
  if (S.CommonStartMenu.empty()) S.CommonStartMenu = S.StartMenu;
  if (S.CommonStartUp.empty()) S.CommonStartUp = S.StartUp;
}

// Only the first argument counts, and the "/u:" prefix is case-sensitive. "/u:" alone returns true
// with an empty Name, and Name is cleared on every path.
bool UninstallModeName(int Count, const char* const* Args, std::string& Name) {
  Name.clear();
  if (Count < 2 || !Args[1]) return false;
  const std::string First = Args[1];
  if (First.compare(0, 3, "/u:") != 0) return false;
  Name = First.substr(3);
  return true;
}

// ---------------------------------------------------------------------------

TForm1::TForm1(TComponent* AOwner) : TForm(AOwner) {
  // Recorded so that PlaceUninstall can copy this program into the installation folder and the
  // uninstall link can start it.
  ProgramFile = Application->ExeName();
  CreateWindowDefinition();
  LoadStoredFiles();
}

TForm1::~TForm1() {
  // OnDestroy runs while the window is still whole.
  BeforeDestruction();
  if (Form1 == this) Form1 = nullptr;
}

std::string TForm1::ProgramDir() const { return IncludeTrailingPathDelimiter(Services().ProgramFolder()); }

void TForm1::EndProgram() {
  FEnded = true;
  Application->Terminate();
  // Abort throws, so nothing after an EndProgram call runs; btnSetupClick passes EAbort on after
  // dropping its signal watch.
  Abort();
}

void TForm1::ShowAppActive(const std::string& Prefix) {
  MessageBox("The Application you are attempting to\r\n" + Prefix + "install is active. Please close all instances" +
                 "\r\n" + "and try again.",
             Application->Title(), MB_OK | MB_ICONWARNING);
  EndProgram();
}

void TForm1::CheckUninstallMode() {
  std::vector<std::string> Params;
  // Index 0 is the program itself, as in argv. Params outlives Args, whose pointers point into it.
  for (int I = 0; I <= ParamCount(); ++I) Params.push_back(ParamStr(I));
  std::vector<const char*> Args;
  for (auto& P : Params) Args.push_back(P.c_str());
  std::string Name;
  if (UninstallModeName(int(Args.size()), Args.data(), Name)) EnterUninstallMode(Name);
}

void TForm1::EnterUninstallMode(const std::string& Name) {
  FUninstallMode = true;
  FUninstallName = Name;
  SetCaption("Uninstall " + FUninstallName);
  uninst2->SetCaption(LogField(FUninstallName));
  plUninst->SetVisible(true);
  plUninst->BringToFront();
  if (!imgzip3->FileName().empty()) {
    try {
      Image3->Picture()->LoadFromFile(imgzip3->FileName());
    } catch (const Exception&) {
      // The panel works without its background.
    }
  }
  // The name is used as a lock name, so it is tested only when it is a safe name.
  if (IsSafeName(FUninstallName) && IsAppRunning(FUninstallName)) ShowAppActive("un");
}

void TForm1::FormCreate(TObject*) {
  GetShellFolders();
  QuickLaunchBox->SetEnabled(!ShellFolders.QuickLaunch.empty());
  CheckUninstallMode();
  if (FUninstallMode) return;
  InstallModeStart();
}

void TForm1::InstallModeStart() {
  // On a display of 8 bits or fewer, both labels get one fixed colour.
  if (GetColorDepth() <= 8) {
    lbWelcome->Font()->SetColor(TColor(0xFF00FF));
    RotateLabel1->Font()->SetColor(TColor(0xFF00FF));
  }
  Application->SetTitle("Setup");
  const std::string IniName = ProgramDir() + "setup.ini";
  // EndProgram throws, so ReadSetupIni is never reached without the file.
  if (!FileExists(IniName)) {
    MessageBeep(0);
    MessageBox("Error - setup.ini File Missing!\r\nMake sure all files are extracted to disk.\r\nSetup Aborted!",
               "Setup", MB_OK | MB_ICONERROR);
    EndProgram();
  }
  ReadSetupIni(Info, IniName);
  if (!CheckSetupNames()) EndProgram();
  if (IsAppRunning(Info.AppName)) ShowAppActive("");

  // Uses ProgramFilesDir as read, which is "can not open" when that key could not be opened.
  Info.InstPath = ReplaceMacro(Info.InstPath, SetupTextLength, "<program files>", ShellFolders.ProgramFiles);
  SetCaption("Setup [" + Info.AppName + "]");
  lbWelcome->SetCaption("Welcome\r\nto\r\n" + Info.AppName + "\r\n" + "setup");
  edPath->SetText(Info.InstPath);
  edFolder->SetText(Info.FolderName);
  StartBox->SetChecked(Info.RunOnStart);
  DeskTopBox->SetChecked(Info.OnDesktop);
  QuickLaunchBox->SetChecked(Info.OnQuickLaunch);
  SendToBox->SetChecked(Info.OnStartMenu);

  TStringList Names;
  Names.SetSorted(true);
  // Sorted with duplicates ignored, so a folder found under both program folders is listed once.
  Names.SetDuplicates(dupIgnore);
  if (!ShellFolders.Programs.empty()) ListSubDirs(ShellFolders.Programs, &Names);
  if (!ShellFolders.CommonPrograms.empty()) ListSubDirs(ShellFolders.CommonPrograms, &Names);
  FolderList->Items()->Assign(&Names);
}

void TForm1::FormDestroy(TObject*) {
  Info.Groups.reset();
  Info.Files.reset();
}

// Nothing the archive names may land outside the installation or group
// folders, and every name must be one the uninstall can take back.
bool TForm1::CheckSetupNames() {
  // Bad holds the first failing entry; every later check and loop is skipped once it is set.
  std::string Bad;
  if (!IsSafeName(Info.AppName)) Bad = "AppName";
  else if (!Info.Icon.empty() && !IsSafeName(Info.Icon)) Bad = "Icon";
  else if (Info.Categories.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_;") !=
           std::string::npos)
    Bad = "Categories";
  const int Groups = GroupCount(Info);
  for (int K = 0; K < Groups && Bad.empty(); ++K) {
    const std::string Dir = Info.Groups->Values(DirKey(K));
    // A group folder is a path (absolute, or under a macro's folder); its
    // components must be plain names.
    std::string Rest = Dir;
    // Each macro becomes "/x" only to test the shape of the path. A Dir that begins with a macro
    // then passes as absolute, and the expanded folder is tested again in GroupFolder.
    for (const char* Macro : {"<application path>", "<system>", "<windir>"})
      Rest = ReplaceMacro(Rest, 4096, Macro, "/x");
    Rest = StringReplace(Rest, "\\", "/", rfReplaceAll);
    if (Info.Groups->Values(NameKey(K)).empty() || !IsSafeFolder(Rest)) Bad = DirKey(K);
  }
  const int Files = FileCount(Info);
  for (int I = 0; I < Files && Bad.empty(); ++I) {
    const std::string Name = Info.Files->Values(NameKey(I));
    const std::string Part = EntryFileName(Name);
    // The raw entry is refused if it holds "/" or "..", even though EntryFileName would strip the
    // folders; "\" and ":" are allowed, since EntryFileName treats them as separators.
    if (Name.find('/') != std::string::npos || Name.find("..") != std::string::npos || !IsSafeName(Part))
      Bad = NameKey(I);
    else if (Info.Files->Values(ShortCutKey(I)) == "Yes" && !IsSafeName(Info.Files->Values(DescriptionKey(I))))
      Bad = DescriptionKey(I);
  }
  // A setup.ini with no files counts as damaged.
  if (Files == 0 && Bad.empty()) Bad = "FILES";
  if (Bad.empty()) return true;
  MessageBox("Error - setup.ini is damaged (" + LogField(Bad) + ")!\r\nSetup Aborted!", "Setup", MB_OK | MB_ICONERROR);
  return false;
}

// The installation: disk space, the installation folder, every file of
// setup.ini extracted from setup.dat by the stored UnZip, the shortcuts, the
// registry entries and setup.log.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/core/IniFiles.h"
#include "platform/core/Services.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/EndingSignals.h"
#include "setup/SetupCheck.h"
#include "setup/SetupMain.h"
#include "viewer/reg.h"

namespace {

// What UnZip lists: one stored name a line.
std::vector<std::string> SplitLines(const std::string& Text) {
  std::vector<std::string> R;
  std::size_t I = 0;
  while (I < Text.size()) {
    std::size_t J = Text.find('\n', I);
    if (J == std::string::npos) J = Text.size();
    std::string L = Text.substr(I, J - I);
    if (!L.empty() && L.back() == '\r') L.pop_back();
    if (!L.empty()) R.push_back(L);
    I = J + 1;
  }
  return R;
}

bool IsRegularFile(const std::string& Path) {
  struct stat St;
  return ::lstat(Path.c_str(), &St) == 0 && S_ISREG(St.st_mode);
}

// A fresh private folder inside Folder, on the target's own file system so
// that the extracted file can be renamed into place.
std::string MakeStagingFolder(const std::string& Folder) {
  std::string Templ = IncludeTrailingPathDelimiter(Folder) + ".setup-XXXXXX";
  if (!::mkdtemp(Templ.data())) return "";
  return Templ;
}

void RemoveStagingFolder(const std::string& Staging) {
  if (Staging.empty()) return;
  TSearchRec F;
  if (FindFirst(Staging + "/*", faAnyFile, F) == 0) {
    do {
      if (F.Name != "." && F.Name != "..") {
        const std::string P = Staging + "/" + F.Name;
        if (!DeleteFile(P)) RemoveDir(P);
      }
    } while (FindNext(F) == 0);
    FindClose(F);
  }
  RemoveDir(Staging);
}

}  // namespace

void TForm1::AddLog(const std::string& Line) { Log->Lines()->Add(LogField(Line)); }

void TForm1::SetStatus(const std::string& Text) {
  lbStatus->SetCaption(Text);
  lbStatus->Update();
}

void TForm1::SleepPumping(int Milliseconds) {
  // Short slices, so that the window stays alive and Cancel is seen; once
  // the installation is to stop, there is nothing left to wait for.
  const int Slice = 50;
  for (int Left = Milliseconds; Left > 0 && !CancelRequested(); Left -= Slice) {
    Application->ProcessMessages();
    Sleep(Cardinal(std::min(Left, Slice)));
  }
  Application->ProcessMessages();
}

std::string TForm1::InstallPath() const { return NormalPath(edPath->Text()); }

void TForm1::EndingSignalCaught(int Signal) {
  if (FSignal) return;
  FSignal = Signal;
  FCancelled = true;
  btnCancel->SetEnabled(false);
}

bool TForm1::CancelRequested() {
  if (FEnding && !FSignal)
    if (const int Signal = FEnding->Caught()) EndingSignalCaught(Signal);
  return FCancelled;
}

bool TForm1::CheckUserInput() {
  const std::string Path = edPath->Text();
  if (!IsSafeFolder(Path)) {
    MessageBox("Error - Invalid installation path!\r\nGive a full path (beginning with /) without \"..\".",
               Application->Title(), MB_OK | MB_ICONERROR);
    return false;
  }
  if (!IsSafeName(edFolder->Text())) {
    MessageBox("Error - Invalid program folder name!\r\nGive one folder name without / or \"..\".",
               Application->Title(), MB_OK | MB_ICONERROR);
    return false;
  }
  return true;
}

void TForm1::btnSetupClick(TObject*) {
  if (FInstalling) return;
  if (!CheckUserInput()) return;
  if (!CheckDiskSpace(Info.DiskSpace)) return;
  std::string Path = NormalPath(edPath->Text());
  if (!DirectoryExists(Path)) {
    if (MessageBox("Path does not exist, create it?", Application->Title(), MB_YESNOCANCEL | MB_ICONQUESTION) !=
        idYes)
      return;
    if (!ForceDirectories(Path)) {
      MessageBox("Error - Can not create " + Path + "!", Application->Title(), MB_OK | MB_ICONERROR);
      return;
    }
  }
  // Recorded as the file system has it, as the uninstall will find it.
  Path = ResolvedFolder(Path);
  edPath->SetText(Path);
  FInstalling = true;
  btnSetup->SetEnabled(false);
  ShowPathPage(false);
  lbStatus->SetVisible(true);
  if (cbAllUsers->Checked()) {
    if (!ShellFolders.CommonDesktop.empty()) ShellFolders.Desktop = ShellFolders.CommonDesktop;
    if (!ShellFolders.CommonPrograms.empty()) ShellFolders.Programs = ShellFolders.CommonPrograms;
    if (!ShellFolders.CommonStartMenu.empty()) ShellFolders.StartMenu = ShellFolders.CommonStartMenu;
    if (!ShellFolders.CommonStartUp.empty()) ShellFolders.StartUp = ShellFolders.CommonStartUp;
  }
  // Logout, kill, Ctrl+C or a closed terminal end the installation as Cancel
  // does: what was copied is logged, with the uninstall beside it.
  FEnding = std::make_unique<TEndingSignalWatch>([this](int Signal) { EndingSignalCaught(Signal); });
  // Nobody may be there to answer once a signal came: what would be asked is
  // written to the error output instead.
  auto Tell = [this](const std::string& Text, unsigned Flags) {
    if (FSignal) std::fprintf(stderr, "setup: %s\n", StringReplace(Text, "\r\n", " ", rfReplaceAll).c_str());
    else MessageBox(Text, Application->Title(), Flags);
  };
  bool Done = false;
  try {
    if (InstallFiles()) {
      CreateShortcuts();
      CreateKeys();
      FFinalMessage = "Setup Completed!";
      Done = true;
    }
  } catch (const EAbort&) {
    FEnding.reset();
    throw;
  } catch (const std::exception& E) {
    // The log is saved whatever went wrong; the user is told what.
    AddLog(">Error - " + std::string(E.what()));
    Tell(E.what(), MB_OK | MB_ICONERROR);
  }
  try {
    Log->Lines()->SaveToFile(IncludeTrailingPathDelimiter(Path) + "setup.log");
  } catch (const Exception&) {
    Tell("Error - Can not write " + IncludeTrailingPathDelimiter(Path) + "setup.log!", MB_OK | MB_ICONERROR);
  }
  CancelRequested();
  // The handlers from before the installation come back: a signal now ends
  // the program at once, its temporary files removed.
  FEnding.reset();
  FInstalling = false;
  if (FSignal) EndBySignal(FSignal);
  MessageBox(FFinalMessage, Application->Title(), MB_OK | (Done ? MB_ICONINFORMATION : MB_ICONERROR));
  if (Done) {
    // The installed program is started itself (a missing or unrunnable file is
    // told), not handed to the desktop's opener as a document would be.
    const std::string Program = IncludeTrailingPathDelimiter(Path) + Info.AppName;
    if (Services().StartProcess(Program, {}, Path, false) != 0)
      MessageBox("Can not launch " + Program, Application->Title(), MB_OK | MB_ICONERROR);
  }
  FEnded = true;
  Close();
  Application->Terminate();
}

void TForm1::GetDiskSpace(const std::string& Root, std::int64_t& Total, std::int64_t& Free) {
  Total = DiskSize(Root);
  Free = DiskFree(Root);
}

bool TForm1::CheckDiskSpace(const std::string& NeedText) {
  std::int64_t Need = 5000000;
  if (NeedText.find_first_not_of("+-0123456789 ") == std::string::npos) {
    try {
      Need = StrToInt64(NeedText);
    } catch (const EConvertError&) {
      Need = 5000000;
    }
  }
  Need = Need > INT64_MAX - 102400 ? INT64_MAX : Need + 102400;
  // The file system the installation folder will be on: its nearest existing
  // folder.
  std::string Root = edPath->Text();
  while (!Root.empty() && Root != "/" && !DirectoryExists(Root)) Root = ExtractFileDir(ExcludeTrailingPathDelimiter(Root));
  if (Root.empty()) Root = "/";
  std::int64_t Total = 0, Free = 0;
  GetDiskSpace(Root, Total, Free);
  if (Need > Free) {
    MessageBox("Error - Not enough free space on this drive.\r\nSetup requires " +
                   IntToStr(Round(double(Need) / 1024.0)) + " kb!" + "\r\n" +
                   "Delete some files or choose another drive.",
               Application->Title(), MB_OK | MB_ICONERROR);
    return false;
  }
  return true;
}

void TForm1::PrepareArchive() {
  // Every path is local here: no network drive needs a local copy.
  FArchive = ProgramDir() + "setup.dat";
}

void TForm1::DeleteLocalArchive() {
  if (FArchive.empty() || FArchive == ProgramDir() + "setup.dat") return;
  if (FileExists(FArchive)) DeleteFile(FArchive);
}

void ExpandGroupDirs(TSetupInfo& Info, const std::string& InstallPath) {
  const int Groups = GroupCount(Info);
  for (int K = 0; K < Groups; ++K) {
    std::string Dir = Info.Groups->Values(DirKey(K));
    if (Dir.size() > std::size_t(SetupTextLength)) Dir.resize(SetupTextLength);
    // setup.ini's own separators are converted before the macros are
    // replaced: the folder the user typed is taken as typed, "\" and all.
    Dir = StringReplace(Dir, "\\", "/", rfReplaceAll);
    // The macros must stand in exactly this spelling to be replaced. There is
    // no Windows folder: the user's data folder (which holds the user's
    // fonts and applications) stands in for it.
    if (Dir.find("<application path>") != std::string::npos)
      Dir = ReplaceMacro(Dir, 4096, "<application path>", InstallPath);
    if (Dir.find("<system>") != std::string::npos)
      Dir = ReplaceMacro(Dir, 4096, "<system>", Services().DataFolder() + "/System");
    if (Dir.find("<windir>") != std::string::npos) Dir = ReplaceMacro(Dir, 4096, "<windir>", Services().DataFolder());
    Dir = NormalPath(Dir);
    if (!Dir.empty()) Info.Groups->SetValues(DirKey(K), Dir);
  }
}

std::string GroupFolder(const TSetupInfo& Info, const std::string& GroupName, const std::string& InstallPath) {
  const int Groups = GroupCount(Info);
  for (int K = 0; K < Groups; ++K)
    if (Info.Groups->Values(NameKey(K)) == GroupName) {
      const std::string Dir = Info.Groups->Values(DirKey(K));
      // A group folder that still is no safe absolute folder installs nothing
      // outside: the installation folder takes its files.
      if (IsSafeFolder(Dir)) return ResolvedFolder(Dir);
      break;
    }
  return ResolvedFolder(InstallPath);
}

std::vector<std::string> InstalledFiles(const TSetupInfo& Info, const std::string& InstallPath) {
  std::vector<std::string> R;
  const int Files = FileCount(Info);
  for (int I = 0; I < Files; ++I) {
    const std::string Name = EntryFileName(Info.Files->Values(NameKey(I)));
    if (IsSafeName(Name))
      R.push_back(IncludeTrailingPathDelimiter(GroupFolder(Info, Info.Files->Values(GroupKey(I)), InstallPath)) + Name);
  }
  return R;
}

void TForm1::ExpandGroupDirs() { ::ExpandGroupDirs(Info, InstallPath()); }

std::string TForm1::InstalledFile(const std::string& Name) {
  const int Files = FileCount(Info);
  for (int I = 0; I < Files; ++I)
    if (EntryFileName(Info.Files->Values(NameKey(I))) == Name)
      return IncludeTrailingPathDelimiter(GroupDir(Info.Files->Values(GroupKey(I)))) + Name;
  return "";
}

std::string TForm1::GroupDir(const std::string& GroupName) { return GroupFolder(Info, GroupName, InstallPath()); }

bool TForm1::InstallFiles() {
  PrepareArchive();
  ExpandGroupDirs();
  SetStatus("Installing files...");
  AddLog("Installing files...");
  const int Files = FileCount(Info);
  ProgressBar2->SetMax(Files);
  ProgressBar2->SetPosition(0);
  ProgressBar2->SetVisible(true);
  bool Whole = true;
  for (int I = 0; I < Files && Whole; ++I) {
    const std::string Name = EntryFileName(Info.Files->Values(NameKey(I)));
    AddLog("extracting " + Name + " to");
    const std::string Folder = GroupDir(Info.Files->Values(GroupKey(I)));
    ForceDirectories(Folder);
    if (ExtractFile(Name, Folder)) {
      SetStatus("copying " + Name);
      // Only what is really there is handed to the uninstall.
      AddLog(">>>> " + IncludeTrailingPathDelimiter(Folder) + Name);
    } else {
      AddLog(">Error - Can not extract: " + Name);
      // Once the installation is to stop, nobody is asked: that is Abort.
      if (CancelRequested() || MessageDlg("Error " + IntToStr(FLastError) + "\r\n" + "copying " + Name, mtWarning,
                                          MsgDlgButton(mbAbort) | MsgDlgButton(mbIgnore)) != idIgnore)
        Whole = false;
    }
    if (!Whole) break;
    ProgressBar2->StepIt();
    SleepPumping(FilePauseMs);
    if (CancelRequested()) Whole = false;
  }
  // However the copying ended, what it copied can be taken back.
  if (!PlaceUninstall()) Whole = false;
  DeleteLocalArchive();
  return Whole;
}

bool TForm1::CopyFailed(const std::string& Target, int Code) {
  if (!Code) Code = DirectoryExists(Target) ? EISDIR : EIO;
  const std::string Name = ExtractFileName(Target);
  AddLog(">Error - Can not copy: " + Target);
  if (CancelRequested()) return true;
  return MessageDlg("Error " + IntToStr(Code) + "\r\n" + "copying " + Name, mtWarning,
                    MsgDlgButton(mbAbort) | MsgDlgButton(mbIgnore)) == idIgnore;
}

bool TForm1::PlaceUninstall() {
  const std::string Path = IncludeTrailingPathDelimiter(InstallPath());
  const std::string Program = Path + ExtractFileName(ProgramFile);
  errno = 0;
  if (NormalPath(ProgramFile) != Program && !CopyFile(ProgramFile, Program, false) && !CopyFailed(Program, errno))
    return false;
  // The uninstall's record of what this installation is: setup.ini with the
  // program-group folder the user chose. Without it the uninstall takes
  // back no installed file, so a failure is told like any failed copy.
  const std::string Record = Path + "setup.ini";
  errno = 0;
  bool Placed = Record == ProgramDir() + "setup.ini" || CopyFile(ProgramDir() + "setup.ini", Record, false);
  if (Placed) {
    try {
      TIniFile(Record).WriteString("MAIN", "FolderName", edFolder->Text());
    } catch (const Exception&) {
      Placed = false;
    }
  }
  return Placed || CopyFailed(Record, errno);
}

bool TForm1::ExtractFile(const std::string& Name, const std::string& Folder) {
  SetStatus("Extracting File..." + Name);
  AddLog("Extracting File..." + Name);
  FLastError = 0;
  const std::string Target = IncludeTrailingPathDelimiter(Folder) + Name;
  if (!FileExists(FArchive)) {
    FLastError = ENOENT;
    return false;
  }
  const std::string UnZip = FileSource1->FileName();
  if (UnZip.empty()) {
    FLastError = ENOENT;
    return false;
  }
  const std::string Parameters = "-Coq \"" + FArchive + "\" \"" + Name + "\" -d\"" + Folder + "\"";
  if (Parameters.size() > MaxParameters) {
    MessageBox("Path too long!\r\nTry extracting all files locally.\r\nSetup incomplete!", Application->Title(),
               MB_OK | MB_ICONERROR);
    EndProgram();
  }
  // The stored name that matches, ignoring case: the whole entry first, then
  // a file of that name anywhere in the archive, when only one has it.
  std::string Listing;
  int Code = RunProgramWithin(UnZip, {"-Z1", FArchive}, "", ExtractTimeoutMs, &Listing);
  // No file can come out then: the installation stops with where and why.
  if (Code == ProgramNotStarted)
    throw EInOutError("Error - The UnZip helper could not be started from\r\n" + UnZip +
                      "\r\nIts folder may not allow programs to run (a noexec mount).");
  if (Code != 0) {
    FLastError = Code == ProgramTimedOut ? ETIMEDOUT : Code < 0 ? ECHILD : Code;
    return false;
  }
  std::string Stored;
  int Matches = 0;
  for (const auto& L : SplitLines(Listing)) {
    if (L.back() == '/') continue;  // a folder
    if (SameText(L, Name)) {
      Stored = L;
      Matches = 1;
      break;
    }
    if (SameText(ExtractFileName(L), Name)) {
      Stored = L;
      ++Matches;
    }
  }
  if (Matches != 1 || Stored.find_first_of("*?[]\\") != std::string::npos) {
    FLastError = 11;  // UnZip's "no matching files"
    return false;
  }
  // Extract beside the target and put it in place only when it is whole: the
  // file that was there stays until its replacement exists.
  const std::string Staging = MakeStagingFolder(Folder);
  if (Staging.empty()) {
    FLastError = errno;
    return false;
  }
  // The window keeps painting while a large file comes out; Cancel is seen
  // after it.
  Code = RunProgramWithin(UnZip, {"-Coqj", FArchive, Stored, "-d", Staging}, "", ExtractTimeoutMs, nullptr, 0,
                          [] { Application->ProcessMessages(); });
  const std::string Staged = Staging + "/" + ExtractFileName(Stored);
  bool Ok = false;
  if (Code != 0) {
    FLastError = Code == ProgramTimedOut ? ETIMEDOUT : Code < 0 ? ECHILD : Code;
  } else if (!IsRegularFile(Staged)) {
    FLastError = ENOENT;
  } else if (DirectoryExists(Target)) {
    FLastError = EISDIR;
  } else if (::rename(Staged.c_str(), Target.c_str()) != 0) {
    FLastError = errno;
  } else {
    Ok = true;
  }
  RemoveStagingFolder(Staging);
  return Ok && IsRegularFile(Target);
}

void TForm1::CreateShortcuts() {
  SetStatus("Creating Shortcuts...");
  AddLog("Creating Shortcuts...");
  const std::string Path = InstallPath();
  // Every entry shows the application's icon, where it was installed, and
  // sits in its menu categories.
  TFileIcon Icon;
  if (!Info.Icon.empty()) {
    const std::string Installed = InstalledFile(Info.Icon);
    if (FileExists(Installed)) Icon.SetFileName(Installed);
  }
  ShellLink1->SetCategories(Info.Categories);
  auto Reset = [this, &Icon] {
    ShellLink1->SetWindowState(wsNormal);
    ShellLink1->SetHotKey(0);
    ShellLink1->SetFileIcon(&Icon);
  };
  // Saves the link; a link that could not be written is reported in the log
  // and not handed to the uninstall.
  auto Save = [&](const std::string& FileName) {
    ShellLink1->SetFileName(FileName);
    Reset();
    try {
      ShellLink1->Save();
      return FileExists(ShellLink1->FileName());
    } catch (const Exception& E) {
      AddLog(">Error - Can not create shortcut: " + FileName + " (" + E.Message() + ")");
      return false;
    }
  };
  ShellLink1->SetDescription("");
  ShellLink1->SetWorkingDir(Path);
  ShellLink1->SetTarget(Path + "/" + Info.AppName);
  ShellLink1->SetArguments("");
  ShellLink1->SetShellFolder(sfNone);
  // Each folder is recorded as the file system has it, as the uninstall will
  // find it again (a desktop kept elsewhere through a symbolic link).
  if (StartBox->Checked() && !ShellFolders.StartUp.empty()) {
    ForceDirectories(ShellFolders.StartUp);
    if (Save(ResolvedFolder(ShellFolders.StartUp) + "/" + Info.AppName + ".lnk")) {
      AddLog("StartUp shortcut created");
      AddLog(">> " + ShellLink1->FileName());
    }
  }
  std::string Group = ShellFolders.Programs + "/" + edFolder->Text() + "/";
  if (!ShellFolders.Programs.empty() && ForceDirectories(Group)) AddLog("Group " + edFolder->Text() + " created");
  Group = ResolvedFolder(Group) + "/";
  if (!SetCurrentDir(Path)) throw EInOutError("Can not change to " + Path);

  const int Files = FileCount(Info);
  for (int I = 0; I < Files && !ShellFolders.Programs.empty(); ++I) {
    if (Info.Files->Values(ShortCutKey(I)) != "Yes") continue;
    const std::string Description = Info.Files->Values(DescriptionKey(I));
    const std::string Folder = GroupDir(Info.Files->Values(GroupKey(I)));
    ShellLink1->SetDescription(Description);
    ShellLink1->SetWorkingDir(Folder);
    ShellLink1->SetTarget(Folder + "/" + EntryFileName(Info.Files->Values(NameKey(I))));
    ShellLink1->SetArguments("");
    if (Save(Group + Description + ".lnk")) {
      AddLog("Item " + Description + " created");
      AddLog(">>>> " + ShellLink1->FileName());
    }
  }
  TShellLink Probe(nullptr);
  Probe.SetFileName(Group + Info.AppName + ".lnk");
  const std::string MainLink = Probe.FileName();
  for (int Wait = 0; Wait < 20 && !FileExists(MainLink); ++Wait) SleepPumping(LinkWaitMs);

  struct TCopy {
    TCheckBox* Box;
    std::string Folder;
    const char* Text;
  };
  const TCopy Copies[] = {{DeskTopBox, ShellFolders.Desktop, "DeskTop shortcut created"},
                          {SendToBox, ShellFolders.SendTo, "SendTo shortcut created"},
                          {QuickLaunchBox, ShellFolders.QuickLaunch, "QuickLaunch shortcut created"}};
  for (const auto& C : Copies) {
    if (!C.Box->Checked() || C.Folder.empty()) continue;
    ForceDirectories(C.Folder);
    const std::string Copy = ResolvedFolder(C.Folder) + "/" + ExtractFileName(MainLink);
    if (FileExists(MainLink) && CopyFile(MainLink, Copy, false)) {
      AddLog(C.Text);
      AddLog(">> " + Copy);
    } else {
      AddLog(">Error - Can not create shortcut: " + Copy);
    }
  }

  ShellLink1->SetDescription("Uninstall " + Info.AppName);
  ShellLink1->SetWorkingDir(Path);
  ShellLink1->SetTarget(Path + "/" + ExtractFileName(ProgramFile));
  ShellLink1->SetArguments(QuoteArgument("/u:" + Info.AppName));
  ShellLink1->SetShellFolder(sfNone);
  if (!ShellFolders.Programs.empty() && Save(Group + "uninstall.lnk")) {
    AddLog("Uninstall shortcut created");
    AddLog(">>>> " + ShellLink1->FileName());
  }
}

bool TForm1::OpenKeyLogged(TSAMRegistry& Reg, const std::string& Key, bool CanCreate) {
  if (Reg.OpenKey(Key, CanCreate)) return true;
  if (Reg.OpenKeyWithAccess(KEY_SET_VALUE | KEY_CREATE_SUB_KEY, Key, CanCreate)) return true;
  AddLog(">Error - Can not open key: " + Key);
  return false;
}

bool TForm1::WriteStringLogged(TSAMRegistry& Reg, const std::string& ValueName, const std::string& Value) {
  AddLog("Current Registry Path: " + Reg.CurrentPath());
  try {
    Reg.WriteString(ValueName, Value);
    return true;
  } catch (const Exception&) {
    AddLog(">Error - Can not write: " + ValueName);
    return false;
  }
}

bool TForm1::CreateKeys() {
  SetStatus("Creating Keys...");
  AddLog("Creating Keys...");
  const std::string Path = InstallPath();
  const std::string& App = Info.AppName;
  const std::string Program = Path + "/" + App;
  const std::string Setup = Path + "/" + ExtractFileName(ProgramFile);
  TSAMRegistry Reg;
  Reg.SetRootKey(HKEY_LOCAL_MACHINE);
  Reg.SetAccess(KEY_SET_VALUE | KEY_CREATE_SUB_KEY);
  auto KeyPath = [&] {
    const std::string P = Reg.CurrentPath();
    return !P.empty() && P[0] == '\\' ? P.substr(1) : P;
  };
  if (OpenKeyLogged(Reg, "\\Software\\Tarnwick\\" + App, true)) {
    if (WriteStringLogged(Reg, "Path", Path)) AddLog(KeyPath() + "\\" + App + "\\Path=" + Path);
    Reg.CloseKey();
  }
  // Program files have no extension here, and the key is named after the file.
  if (OpenKeyLogged(Reg, "\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" + App, true)) {
    if (WriteStringLogged(Reg, "", Program)) AddLog(KeyPath() + "\\" + App + "=" + Program);
    Reg.CloseKey();
  }
  if (OpenKeyLogged(Reg, "\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + App, true)) {
    if (WriteStringLogged(Reg, "DisplayName", App)) AddLog(KeyPath() + "\\" + App + "\\DisplayName=" + App);
    // Quoted, so that blanks in the folder or the name keep it one program
    // and one argument.
    const std::string Uninstall = QuoteArgument(Setup) + " " + QuoteArgument("/u:" + App);
    if (WriteStringLogged(Reg, "UninstallString", Uninstall))
      AddLog(KeyPath() + "\\" + App + "\\UninstallString=" + Uninstall);
    Reg.CloseKey();
  }
  return true;
}

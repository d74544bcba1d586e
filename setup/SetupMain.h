// The setup window: installs the application a setup.ini describes (a short
// wizard over one background picture), or, started with "/u:<name>", removes
// it again. The window's creation, setup.ini and the modes are here; the pages
// are in SetupPages.cpp, the installation in SetupInstall.cpp, the uninstall
// in SetupUninstall.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "components/ReliefLabel.h"
#include "graphics/GIFImage.h"
#include "platform/core/Classes.h"
#include "platform/gui/ComCtrls.h"
#include "platform/gui/EndingSignals.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrls.h"
#include "setup/FileSrc.h"
#include "setup/RotLabel.h"
#include "setup/SetupCheck.h"
#include "setup/ShellLnk.h"

class TSAMRegistry;

// What setup.ini says. Strings are cut to 255 characters.
struct TSetupInfo {
  std::string AppName;
  std::string InstPath;
  std::string FolderName;
  std::string DiskSpace;
  bool RunOnStart = false;
  bool OnDesktop = false;
  bool OnQuickLaunch = false;
  bool OnStartMenu = false;
  // The desktop entries' icon (the name of a FILES entry, installed with the
  // files) and menu categories: a Windows shortcut shows its program's icon
  // by itself, a desktop entry names both.
  std::string Icon;
  std::string Categories;
  // key=value lines of the sections GROUPS and FILES; created on first
  // reading, owned by whoever owns the record.
  std::unique_ptr<TStringList> Groups;
  std::unique_ptr<TStringList> Files;
};

inline constexpr int SetupTextLength = 255;

// Fills Info from FileName (see setup.ini in the README's installer section).
void ReadSetupIni(TSetupInfo& Info, const std::string& FileName);
// The number of group and file entries: entries are counted while their
// Name<i> is there, so an entry without a shortcut or description does not
// shift the ones after it.
int GroupCount(const TSetupInfo& Info);
int FileCount(const TSetupInfo& Info);

std::string NameKey(int I);
std::string DirKey(int I);
// Spelt as setup.ini files have always spelt it.
std::string DescriptionKey(int I);
std::string ShortCutKey(int I);
std::string GroupKey(int I);
// The file-name part of a FILES entry: after its last "\", "/" or ":".
std::string EntryFileName(const std::string& Entry);

// Where an installation into InstallPath puts things, the same for the
// installation and for the uninstall, which reads the record (setup.ini)
// the installation left: ExpandGroupDirs replaces the macros of the group
// folders; GroupFolder is the resolved folder of a group (InstallPath when
// the group is unknown or its folder no safe absolute one); InstalledFiles
// lists where every FILES entry lands.
void ExpandGroupDirs(TSetupInfo& Info, const std::string& InstallPath);
std::string GroupFolder(const TSetupInfo& Info, const std::string& GroupName, const std::string& InstallPath);
std::vector<std::string> InstalledFiles(const TSetupInfo& Info, const std::string& InstallPath);

// Adds the names of Folder's sub-folders to List; returns how many.
int ListSubDirs(const std::string& Folder, TStrings* List);
// True when another process holds the running-application lock Name.
bool IsAppRunning(const std::string& Name);
// The organisation the system is registered to, "" when none.
std::string GetRegisteredOrganization();
// S with the first occurrence of Macro (found ignoring case) replaced by
// Value, cut to MaxLength.
std::string ReplaceMacro(const std::string& S, int MaxLength, const std::string& Macro, const std::string& Value);
int GetColorDepth();

// The folders links go to; empty when unknown.
struct TShellFolders {
  std::string Desktop, Programs, SendTo, StartMenu, StartUp, QuickLaunch, ProgramFiles;
  std::string CommonDesktop, CommonPrograms, CommonStartMenu, CommonStartUp;
};
extern TShellFolders ShellFolders;
void GetShellFolders();

// The uninstall name of a first parameter "/u:<name>" (exact case); false
// when the parameter asks for no uninstall.
bool UninstallModeName(int Count, const char* const* Args, std::string& Name);

class TForm1 : public TForm {
 public:
  explicit TForm1(TComponent* AOwner);
  ~TForm1() override;

  // --- the window definition ---
  TPanel* Panel1;
  TButton* btnCancel;
  TButton* btnSetup;
  TPanel* Panel3;
  TGIFImage* GIFImage1;
  TRotateLabel* RotateLabel1;
  TReliefLabel* lbWelcome;
  TLabel* lbPassword;
  TReliefLabel* lbName;
  TEdit* edName;
  TReliefLabel* lbCorp;
  TEdit* edCorp;
  TButton* btnProceed;
  TReliefLabel* lbPath;
  TEdit* edPath;
  TButton* btnDir;
  TReliefLabel* lbFolder;
  TEdit* edFolder;
  TListBox* FolderList;
  TReliefLabel* lbShortCuts;
  TShape* Shape1;
  TCheckBox* cbAllUsers;
  TReliefLabel* lbAllUsers;
  TCheckBox* StartBox;
  TReliefLabel* lbStartBox;
  TCheckBox* DeskTopBox;
  TReliefLabel* lbDeskTopBox;
  TCheckBox* QuickLaunchBox;
  TReliefLabel* lbQuickLaunchBox;
  TCheckBox* SendToBox;
  TReliefLabel* lbSendToBox;
  TReliefLabel* lbStatus;
  TProgressBar* ProgressBar2;
  TMemo* Log;
  TPanel* plUninst;
  TImage* Image3;
  TImage* Image2;
  TRotateLabel* RotateLabel2;
  TLabel* uninst1;
  TLabel* uninst2;
  TReliefLabel* ReliefLabel1;
  TPanel* uninst3;
  TPanel* uninst4;
  TFileSource* FileSource1;
  TFileSource* imgzip3;
  TShellLink* ShellLink1;

  TSetupInfo Info;

  // --- start-up and modes ---
  void FormCreate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void CheckUninstallMode();
  // Shows the uninstall panel for the application Name.
  void EnterUninstallMode(const std::string& Name);
  // Window creation in install mode: setup.ini, the running test, the texts
  // and the proposals of the pages.
  void InstallModeStart();
  bool UninstallMode() const { return FUninstallMode; }
  const std::string& UninstallName() const { return FUninstallName; }
  // Shows the "is active" message and ends the program.
  void ShowAppActive(const std::string& Prefix);
  // Ends the program: the event loop stops and the current handler unwinds
  // silently.
  [[noreturn]] void EndProgram();
  bool Ended() const { return FEnded; }
  // The folder setup.ini, license.txt, setup.dat and the log are found in.
  std::string ProgramDir() const;

  // --- the pages ---
  void FormShow(TObject* Sender);
  void FormKeyDown(TObject* Sender, Word& Key, TShiftState Shift);
  void FormCloseQuery(TObject* Sender, bool& CanClose);
  void ShowWelcomePrompt();
  void btnCancelClick(TObject* Sender);
  void lbPasswordClick(TObject* Sender);
  void GoToNamePage();
  void ShowNamePage(bool Visible);
  void ShowPathPage(bool Visible);
  void btnProceedClick(TObject* Sender);
  void btnDirClick(TObject* Sender);
  // The licence step: false when the user refused the licence.
  bool RunLicenceStep();

  // --- the installation ---
  void btnSetupClick(TObject* Sender);
  bool CheckDiskSpace(const std::string& NeedText);
  // The total and free bytes of the file system holding Root.
  virtual void GetDiskSpace(const std::string& Root, std::int64_t& Total, std::int64_t& Free);
  bool InstallFiles();
  void PrepareArchive();
  void DeleteLocalArchive();
  void ExpandGroupDirs();
  std::string GroupDir(const std::string& GroupName);
  // Where the FILES entry whose file name is Name lands; "" when none has it.
  std::string InstalledFile(const std::string& Name);
  bool ExtractFile(const std::string& Name, const std::string& Folder);
  // The uninstall's program and record beside what was installed, whatever
  // ended the copying; false when the user aborts over a failed copy.
  bool PlaceUninstall();
  // The installation folder as it is recorded.
  std::string InstallPath() const;
  void CreateShortcuts();
  bool CreateKeys();
  bool OpenKeyLogged(TSAMRegistry& Reg, const std::string& Key, bool CanCreate);
  bool WriteStringLogged(TSAMRegistry& Reg, const std::string& ValueName, const std::string& Value);
  // Adds a line to the log, its control characters made harmless.
  void AddLog(const std::string& Line);
  void SetStatus(const std::string& Text);
  const std::string& ArchivePath() const { return FArchive; }
  bool Installing() const { return FInstalling; }
  bool Cancelled() const { return FCancelled; }
  // The signal (SIGTERM, SIGINT, SIGHUP) that ended the installation, 0 when
  // none did.
  int EndingSignal() const { return FSignal; }
  // Whether the installation is to stop after the current file (Cancel, or a
  // signal seen by the event loop or here).
  bool CancelRequested();
  // What the last failed extraction reported (errno or UnZip's exit code).
  int LastError() const { return FLastError; }
  // The longest UnZip parameter line accepted.
  static constexpr std::size_t MaxParameters = 4095;
  // How long one extraction may take.
  int ExtractTimeoutMs = 60000;
  // The running setup program, copied into the installation folder for the
  // uninstall (tests give a small stand-in).
  std::string ProgramFile;
  // The pauses the installation makes (tests shorten them).
  int FilePauseMs = 500;
  int LinkWaitMs = 200;

  // --- the uninstall ---
  void uninst3Click(TObject* Sender);
  void uninst4Click(TObject* Sender);
  void btnMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
  void btnMouseLeave(TObject* Sender);
  void Uninstall();
  // The pauses that let the uninstall panel show its step texts.
  int UninstallPauseMs = 200;

 private:
  void CreateWindowDefinition();
  void LoadStoredFiles();
  void SleepPumping(int Milliseconds);
  // The installation's own checks of what setup.ini and the user gave; a
  // message and false when something is refused.
  bool CheckSetupNames();
  bool CheckUserInput();
  bool RemoveRegistryKeys(const std::string& Name);
  // A file the installation could not place: logged and, unless a signal is
  // ending the installation, told as a failed extraction is; true to go on.
  bool CopyFailed(const std::string& Target, int Code);
  void EndingSignalCaught(int Signal);
  TRemovalPlaces RemovalPlaces(const std::string& Name, const std::string& Dir);

  bool FUninstallMode = false;
  std::string FUninstallName;
  bool FEnded = false;
  bool FCancelled = false;
  bool FInstalling = false;
  int FSignal = 0;
  std::unique_ptr<TEndingSignalWatch> FEnding;
  int FLastError = 0;
  std::string FArchive;
  std::string FFinalMessage = "Error - Setup incomplete!";
  TPanel* FHighlighted = nullptr;
};

extern TForm1* Form1;

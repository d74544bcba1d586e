// TShellLink writes a shortcut. Here a shortcut is a freedesktop desktop entry
// (".desktop"): the target and its arguments become Exec, the working folder
// Path, the description Comment, the icon Icon; the show command, the hot key
// and the icon index are kept as X- keys.
#pragma once

#include <string>
#include <vector>

#include "platform/core/Classes.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Menus.h"
#include "setup/FileIcon.h"

PIXMIRA_EXCEPTION(EShellLink, Exception);

enum TShellFolder {
  sfNone, sfDesktop, sfFavorites, sfFonts, sfPersonal, sfPrograms,
  sfRecent, sfSendTo, sfStartMenu, sfStartup, sfTemplates
};

enum TLangType { ltFrench, ltEnglish };

// The longest link file name written, in bytes: a file name's limit less
// the room the safe save needs for its temporary name beside it.
inline constexpr std::size_t MaxLinkNameLength = 240;

// The folder of a shell folder value, from the user's "Shell Folders" in the
// registry; empty when unknown (and for sfNone).
std::string ShellFolderPath(TShellFolder Folder);

// Splits a command line into arguments as Windows programs do: blanks
// separate, double quotes group, backslashes escape a quote that follows them.
std::vector<std::string> SplitCommandLine(const std::string& CommandLine);
// The Exec value of a desktop entry that runs Program with Arguments, quoted
// by the Desktop Entry rules (before the key file's own escapes).
std::string DesktopExec(const std::string& Program, const std::vector<std::string>& Arguments);

class TShellLink : public TComponent {
 public:
  explicit TShellLink(TComponent* AOwner);
  ~TShellLink() override;

  const std::string& FileName() const { return FFileName; }
  // The link file: in ShellFolder's folder when one is set; with the link
  // extension (".lnk" becomes ".desktop"); a name longer than
  // MaxLinkNameLength is cut; no name at all, or an unknown shell folder,
  // leaves FileName empty.
  void SetFileName(const std::string& Value);
  TLangType LangType() const { return FLangType; }
  // Switches the messages of every TShellLink.
  void SetLangType(TLangType Value);
  const std::string& Target() const { return FTarget; }
  void SetTarget(const std::string& Value) { FTarget = Value; }
  const std::string& WorkingDir() const { return FWorkingDir; }
  void SetWorkingDir(const std::string& Value) { FWorkingDir = Value; }
  const std::string& Description() const { return FDescription; }
  void SetDescription(const std::string& Value) { FDescription = Value; }
  // A command line, split as Windows programs split theirs.
  const std::string& Arguments() const { return FArguments; }
  void SetArguments(const std::string& Value) { FArguments = Value; }
  TWindowState WindowState() const;
  void SetWindowState(TWindowState Value);
  int ShowCmd() const { return FShowCmd; }
  // Kept as the shell's hot-key word: the key code in the low byte, the
  // modifiers in the high byte (1 Shift, 2 Ctrl, 4 Alt).
  TShortCut HotKey() const;
  void SetHotKey(TShortCut Value);
  Word HotKeyWord() const { return FHotKey; }
  TFileIcon* FileIcon() const { return FFileIcon; }
  void SetFileIcon(TFileIcon* Value) { FFileIcon->Assign(Value); }
  TShellFolder ShellFolder() const { return FShellFolder; }
  void SetShellFolder(TShellFolder Value);
  // The menu categories of the entry ("Graphics;Viewer;"); none when empty.
  const std::string& Categories() const { return FCategories; }
  void SetCategories(const std::string& Value) { FCategories = Value; }

  // Writes the link file (replacing one that is there), runnable by whoever
  // may read it, as desktops want of a launcher.
  void Save();

 protected:
  void WriteLink(const std::string& Name);

 private:
  std::string FFileName;
  TLangType FLangType = ltFrench;
  std::string FTarget;
  std::string FWorkingDir;
  std::string FDescription;
  std::string FArguments;
  int FShowCmd = 1;
  Word FHotKey = 0;
  TFileIcon* FFileIcon;
  TShellFolder FShellFolder = sfNone;
  std::string FCategories;
};

// The installer's checks on names and paths that come from setup.ini, from
// the user, from the command line and from setup.log: nothing it writes or
// deletes may lie outside the folders it installs into.
#pragma once

#include <string>
#include <vector>

// A single file or link name: not empty, not "." or "..", no "..", no "/" or
// "\", no control characters, no wildcard characters (* ? [ ]), at most 255
// bytes.
bool IsSafeName(const std::string& Name);
// A folder the user or setup.ini names: absolute, no "." or ".." component,
// no control or wildcard characters.
bool IsSafeFolder(const std::string& Path);
// Path with "." components and repeated or trailing "/" removed ("/" stays).
std::string NormalPath(const std::string& Path);
// Whether Path lies strictly inside Folder (both normal and absolute).
bool IsInside(const std::string& Path, const std::string& Folder);

// A log field: control characters become "?", so that no field can start a
// line of its own.
std::string LogField(const std::string& S);

// One command-line argument, quoted so that SplitCommandLine gives it back
// whole (blanks and quotes included).
std::string QuoteArgument(const std::string& S);

// Folder as the file system has it: the longest part of it that exists with
// every symbolic link resolved, the rest as written. The installation records
// its folders through this, and the uninstall finds them through it again, so
// that a desktop or applications folder kept elsewhere is the same folder at
// both times.
std::string ResolvedFolder(const std::string& Folder);

// What the uninstall may delete, from the installation's own record: the
// files it wrote into the installation folder (InstalledFiles, full paths),
// and the links it can have written: those of GroupNames directly in a
// program-group folder, those of LinkNames directly in a link folder, each a
// desktop entry that starts one of InstalledFiles. A folder goes only when it
// is empty afterwards. Anything else is refused, and the refusal reported.
struct TRemovalPlaces {
  std::string InstallDir;
  std::vector<std::string> InstalledFiles;
  std::vector<std::string> GroupDirs;
  std::vector<std::string> LinkDirs;
  std::vector<std::string> GroupNames;
  std::vector<std::string> LinkNames;
};

// The program a desktop entry's Exec line starts (past an "env" that
// carries it), as an absolute path; "" when the file is no readable desktop
// entry or starts nothing by an absolute path.
std::string DesktopEntryProgram(const std::string& FileName);

enum TRemovalVerdict {
  rvRemove,        // delete it
  rvMissing,       // nothing there: passed over
  rvRefused,       // not the installer's to delete
};

// Decides about a path that a log line names. Folder, when the verdict is
// rvRemove, receives the folder that may be removed once empty ("" when the
// file lies directly in a link folder or in the installation folder itself).
// Reason says why a path is refused.
TRemovalVerdict CheckRemoval(const TRemovalPlaces& Places, const std::string& Path, std::string& Folder,
                             std::string& Reason);

// The folders inside the installation folder that its files went into, with
// every folder between them and the installation folder, deepest first: each
// is removed once empty. Folders reached through a symbolic link are left out.
std::vector<std::string> InstalledFolders(const TRemovalPlaces& Places);

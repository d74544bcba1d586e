/*
 * Decides whether a path may be removed from an installation, and lists the folders to remove
 * after its files. CheckRemoval admits only an absolute path that is one of the following, reached
 * through no symbolic link: a recorded file inside the installation folder, or a named entry in a
 * program-group or link folder whose Exec program is a recorded file. InstalledFolders derives the
 * sub-folders from the same record. The other functions check names and folders, normalise or
 * resolve paths, and make text fit for logs and command lines.
 */
#include "setup/SetupCheck.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>

#include "platform/core/SysUtils.h"

namespace {

bool HasControl(const std::string& S) {
  for (unsigned char C : S)
    if (C < 0x20 || C == 0x7F) return true;
  return false;
}

bool HasWildcard(const std::string& S) { return S.find_first_of("*?[]") != std::string::npos; }

std::vector<std::string> Components(const std::string& Path) {
  std::vector<std::string> R;
  std::size_t I = 0;
  // Empty components are skipped, so //a//b/ gives a and b and / gives none; running up to the
  // size keeps a final component that has no trailing slash.
  while (I <= Path.size()) {
    std::size_t J = Path.find('/', I);
    if (J == std::string::npos) J = Path.size();
    if (J > I) R.push_back(Path.substr(I, J - I));
    I = J + 1;
  }
  return R;
}

bool IsLink(const std::string& Path) {
  struct stat St;
  return ::lstat(Path.c_str(), &St) == 0 && S_ISLNK(St.st_mode);
}

bool Listed(const std::vector<std::string>& Names, const std::string& Name) {
  return std::find(Names.begin(), Names.end(), Name) != Names.end();
}

// Undoes a key file value's escapes.
std::string KeyFileUnescape(const std::string& V) {
  std::string R;
  for (std::size_t I = 0; I < V.size(); ++I) {
    // After a backslash, s, n, t and r become blank, newline, tab and return, and any other
    // character stands for itself; a lone backslash at the end stays.
    if (V[I] != '\\' || I + 1 == V.size()) {
      R += V[I];
      continue;
    }
    const char C = V[++I];
    R += C == 's' ? ' ' : C == 'n' ? '\n' : C == 't' ? '\t' : C == 'r' ? '\r' : C;
  }
  return R;
}

// Splits an Exec value into its arguments by the desktop entry rules: blanks
// separate, double quotes group (inside them a backslash takes the next
// character as it is), "%%" is a percent sign.
std::vector<std::string> ExecArguments(const std::string& Exec) {
  std::vector<std::string> Args;
  std::string Arg;
  bool InArg = false, Quoted = false;
  for (std::size_t I = 0; I < Exec.size(); ++I) {
    const char C = Exec[I];
    if (!Quoted && (C == ' ' || C == '\t')) {
      if (InArg) Args.push_back(Arg);
      Arg.clear();
      InArg = false;
      continue;
    }
    // Quotes are dropped but mark an argument as present: "/opt/my app/run" %f gives /opt/my
    // app/run and %f, and "" gives one empty argument.
    InArg = true;
    if (C == '"') Quoted = !Quoted;
    else if (Quoted && C == '\\' && I + 1 < Exec.size()) Arg += Exec[++I];
    else if (C == '%' && I + 1 < Exec.size() && Exec[I + 1] == '%') Arg += Exec[I++];
    else Arg += C;
  }
  if (InArg) Args.push_back(Arg);
  return Args;
}

// Whether no folder between Top (exclusive) and Path's folder is a symbolic
// link, so that Path really lies where its name says.
bool NoLinkBetween(const std::string& Top, const std::string& Path) {
  std::string Dir = ExtractFileDir(Path);
  // Neither Top nor Path's last component is checked here; with Top /opt/app and Path
  // /opt/app/lib/x.so, only /opt/app/lib is tested.
  while (Dir.size() > Top.size()) {
    if (IsLink(Dir)) return false;
    Dir = ExtractFileDir(Dir);
  }
  return true;
}

}  // namespace

std::string DesktopEntryProgram(const std::string& FileName) {
  struct stat St;
  // lstat with S_ISREG refuses symbolic links and anything other than a regular file, and no file
  // over 64 KiB is read.
  if (::lstat(FileName.c_str(), &St) != 0 || !S_ISREG(St.st_mode) || St.st_size > 65536) return "";
  std::ifstream In(FileName, std::ios::binary);
  std::string Line, Exec;
  bool InEntry = false;
  while (std::getline(In, Line)) {
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    // Any group header ends the [Desktop Entry] group, so Exec keys in other groups are ignored; a
    // later Exec in the group replaces an earlier one.
    if (!Line.empty() && Line[0] == '[') InEntry = Line == "[Desktop Entry]";
    else if (InEntry && Line.rfind("Exec", 0) == 0) {
      const std::size_t Eq = Line.find('=');
      // The key must be Exec with only blanks before the equals sign, so ExecStart= and Exec[de]=
      // are skipped.
      if (Eq != std::string::npos && Trim(Line.substr(4, Eq - 4)).empty()) Exec = KeyFileUnescape(Line.substr(Eq + 1));
    }
  }
  std::vector<std::string> Args = ExecArguments(Exec);
  // A leading env is dropped: env /opt/app/run yields /opt/app/run, but env VAR=1 /opt/app/run
  // yields nothing, because the result must be absolute.
  if (!Args.empty() && (Args[0] == "env" || Args[0] == "/usr/bin/env")) Args.erase(Args.begin());
  if (Args.empty() || Args[0].empty() || Args[0][0] != '/') return "";
  return Args[0];
}

bool IsSafeName(const std::string& Name) {
  return !Name.empty() && Name.size() <= 255 && Name != "." && Name.find("..") == std::string::npos &&
         Name.find_first_of("/\\") == std::string::npos && !HasControl(Name) && !HasWildcard(Name);
}

bool IsSafeFolder(const std::string& Path) {
  if (Path.empty() || Path[0] != '/' || HasControl(Path) || HasWildcard(Path) || Path.size() > 4095) return false;
  for (const auto& C : Components(Path))
    if (C == "." || C == ".." || C.size() > 255) return false;
  return true;
}

// Drops . components and repeated or trailing separators but keeps ..: /a/./b// gives /a/b, and
// a/./b gives a/b.
std::string NormalPath(const std::string& Path) {
  std::string R;
  for (const auto& C : Components(Path)) {
    if (C == ".") continue;
    R += "/" + C;
  }
  if (R.empty()) return Path.empty() ? "" : "/";
  if (!Path.empty() && Path[0] != '/') R.erase(0, 1);
  return R;
}

bool IsInside(const std::string& Path, const std::string& Folder) {
  if (Folder.empty()) return false;
  // The added separator keeps /optx from counting as inside /opt; Folder itself is not inside it,
  // because Path must be longer.
  const std::string F = Folder == "/" ? "/" : Folder + "/";
  return Path.size() > F.size() && Path.compare(0, F.size(), F) == 0;
}

std::string LogField(const std::string& S) {
  std::string R = S;
  for (char& C : R)
    if (static_cast<unsigned char>(C) < 0x20 || C == 0x7F) C = '?';
  return R;
}

std::string QuoteArgument(const std::string& S) {
  std::string R = "\"";
  std::size_t Slashes = 0;
  for (char C : S) {
    if (C == '\\') {
      ++Slashes;
      R += C;
      continue;
    }
    if (C == '"') {
      R.append(Slashes + 1, '\\');  // the backslashes before it, and the quote itself, escaped
    }
    Slashes = 0;
    R += C;
  }
  R.append(Slashes, '\\');  // backslashes before the closing quote
  return R + "\"";
}

std::string ResolvedFolder(const std::string& Folder) {
  const std::string F = NormalPath(Folder);
  if (F.empty() || F[0] != '/') return F;
  std::string Head = F, Tail;
  for (;;) {
    char Buf[PATH_MAX];
    // realpath fails on a path that does not exist, so the head is cut back until it resolves and
    // the tail is added again: /opt/link/new, with /opt/link pointing at /srv/app, gives
    // /srv/app/new.
    if (::realpath(Head.c_str(), Buf)) {
      const std::string Real = Buf;
      return Tail.empty() ? Real : (Real == "/" ? "" : Real) + Tail;
    }
    if (Head == "/") return F;
    const std::size_t Slash = Head.rfind('/');
    Tail = Head.substr(Slash) + Tail;
    Head = Slash == 0 ? "/" : Head.substr(0, Slash);
  }
}

TRemovalVerdict CheckRemoval(const TRemovalPlaces& Places, const std::string& Path, std::string& Folder,
                             std::string& Reason) {
  Folder.clear();
  Reason.clear();
  if (Path.empty() || Path[0] != '/' || HasControl(Path)) {
    Reason = "not an absolute path";
    return rvRefused;
  }
  // Dot components are refused here, before NormalPath would silently drop them.
  for (const auto& C : Components(Path))
    if (C == ".." || C == ".") {
      Reason = "\"..\" or \".\" in the path";
      return rvRefused;
    }
  const std::string P = NormalPath(Path);
  const std::string Name = ExtractFileName(P);
  const std::string Dir = ExtractFileDir(P);
  // The links first: a link folder may lie inside the installation folder
  // (a desktop inside a home installed into).
  std::string Top, Parent;
  bool Named = false;
  for (const auto& G : Places.GroupDirs)
    if (!G.empty() && Dir == G) Top = G, Parent = G, Named = Listed(Places.GroupNames, Name);
  if (Top.empty())
    for (const auto& L : Places.LinkDirs)
      if (!L.empty() && Dir == L) Top = L, Named = Listed(Places.LinkNames, Name);
  const bool Link = !Top.empty();
  if (!Link) {
    if (Places.InstallDir.empty() || !IsInside(P, Places.InstallDir)) {
      Reason = "outside the installation, program-group and link folders";
      return rvRefused;
    }
    Top = Places.InstallDir;
    if (Dir != Places.InstallDir) Parent = Dir;
  }
  // Top is tested separately because NoLinkBetween stops below it; the last component may itself
  // be a link, which the type test further down admits.
  if (!NoLinkBetween(Top, P) || IsLink(Top)) {
    Reason = "a path through a symbolic link";
    return rvRefused;
  }
  if (Link && (!IsSafeName(Name) || !Named)) {
    Reason = "not a link this installation writes";
    return rvRefused;
  }
  // The user's own files share the installation folder: only what the record
  // says the installation wrote there goes.
  if (!Link && !Listed(Places.InstalledFiles, P)) {
    Reason = "not a file this installation wrote";
    return rvRefused;
  }
  struct stat St;
  if (::lstat(P.c_str(), &St) != 0) return rvMissing;
  if (!S_ISREG(St.st_mode) && !S_ISLNK(St.st_mode)) {
    Reason = "not a file";
    return rvRefused;
  }
  // A link of ours starts a program of ours: another application's entry of
  // the same name, or a file put there in its place, stays.
  if (Link) {
    // DesktopEntryProgram reads regular files only, so a symbolic link in a link folder yields no
    // program and is refused.
    const std::string Program = DesktopEntryProgram(P);
    if (!IsSafeFolder(Program) || !Listed(Places.InstalledFiles, NormalPath(Program))) {
      Reason = "a link that starts no program of this installation";
      return rvRefused;
    }
  }
  // Folder is the containing group folder or installation sub-folder; it stays empty for link
  // folders and for the installation folder itself.
  Folder = Parent;
  return rvRemove;
}

std::vector<std::string> InstalledFolders(const TRemovalPlaces& Places) {
  std::vector<std::string> R;
  if (Places.InstallDir.empty()) return R;
  for (const auto& F : Places.InstalledFiles) {
    if (!IsInside(F, Places.InstallDir) || !NoLinkBetween(Places.InstallDir, F)) continue;
    // Each ancestor strictly inside the installation folder is added once: /opt/app/a/b/f under
    // /opt/app gives /opt/app/a/b and /opt/app/a.
    for (std::string D = ExtractFileDir(F); IsInside(D, Places.InstallDir); D = ExtractFileDir(D))
      if (!Listed(R, D)) R.push_back(D);
  }
  // Deepest first, so that a folder is empty of its sub-folders when its turn comes.
  std::stable_sort(R.begin(), R.end(), [](const std::string& A, const std::string& B) {
    // Depth is the number of separators; the stable sort keeps folders of equal depth in
    // first-seen order.
    return std::count(A.begin(), A.end(), '/') > std::count(B.begin(), B.end(), '/');
  });
  return R;
}

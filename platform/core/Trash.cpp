#include "platform/core/Trash.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "platform/core/Services.h"
#include "platform/core/SysUtils.h"

namespace {

TTrashResult Outcome(TTrashOutcome O) {
  TTrashResult R;
  R.Outcome = O;
  return R;
}

// Dir as a folder of this user's: made (mode 0700) when missing. A top
// folder's trash must be a real folder; the home trash may be reached
// through a link.
bool OwnFolder(const std::string& Dir, bool FollowLink) {
  if (::mkdir(Dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat St;
  const int Rc = FollowLink ? ::stat(Dir.c_str(), &St) : ::lstat(Dir.c_str(), &St);
  return Rc == 0 && S_ISDIR(St.st_mode) && St.st_uid == ::getuid();
}

// The device of Path, or of the nearest folder above it that exists.
bool DeviceOf(std::string Path, dev_t& Device) {
  for (;;) {
    struct stat St;
    if (::stat(Path.c_str(), &St) == 0) {
      Device = St.st_dev;
      return true;
    }
    const std::string Up = ExtractFileDir(Path);
    if (Up.empty() || Up == Path) return false;
    Path = Up;
  }
}

// File with its folder resolved (links and all), the name as it is; "" when
// the file cannot be examined or is a folder.
std::string RealFile(const std::string& File) {
  struct stat St;
  if (::lstat(File.c_str(), &St) != 0 || S_ISDIR(St.st_mode) || DirectoryExists(File)) return "";
  const std::string Dir = ExtractFileDir(File);
  std::unique_ptr<char, void (*)(void*)> Real(::realpath(Dir.empty() ? "." : Dir.c_str(), nullptr), std::free);
  if (!Real) return "";
  return IncludeTrailingPathDelimiter(Real.get()) + ExtractFileName(File);
}

// The trash name for the N-th try: the file's name, then with ".N" before
// its extension. Room is left for the number and ".trashinfo".
std::string TrashName(const std::string& Name, int N) {
  constexpr std::size_t Room = NAME_MAX - 20;
  std::string Ext = ExtractFileExt(Name);
  if (Ext.size() == Name.size() || Ext.size() > 16) Ext.clear();
  std::string Stem = Name.substr(0, Name.size() - Ext.size());
  if (Stem.size() + Ext.size() > Room) {
    std::size_t Cut = Room - Ext.size();
    while (Cut > 0 && (static_cast<unsigned char>(Stem[Cut]) & 0xC0) == 0x80) --Cut;  // whole characters
    Stem.resize(Cut);
  }
  return N == 1 ? Stem + Ext : Stem + "." + std::to_string(N) + Ext;
}

std::string DeletionDate() {
  Word Y, Mo, D, H, Mi, S, Ms;
  const TDateTime T = Now();
  DecodeDate(T, Y, Mo, D);
  DecodeTime(T, H, Mi, S, Ms);
  char Buf[64];
  std::snprintf(Buf, sizeof Buf, "%04u-%02u-%02uT%02u:%02u:%02u", unsigned(Y), unsigned(Mo), unsigned(D), unsigned(H),
                unsigned(Mi), unsigned(S));
  return Buf;
}

bool WriteAll(int Fd, const std::string& Text) {
  std::size_t Done = 0;
  while (Done < Text.size()) {
    const ssize_t N = ::write(Fd, Text.data() + Done, Text.size() - Done);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) return false;
    Done += static_cast<std::size_t>(N);
  }
  return true;
}

// Renames From to To unless To exists (errno EEXIST then).
int RenameNoReplace(const std::string& From, const std::string& To) {
  int Rc = ::renameat2(AT_FDCWD, From.c_str(), AT_FDCWD, To.c_str(), RENAME_NOREPLACE);
  if (Rc == 0 || (errno != EINVAL && errno != ENOSYS)) return Rc;
  struct stat St;
  if (::lstat(To.c_str(), &St) == 0) {
    errno = EEXIST;
    return -1;
  }
  return ::rename(From.c_str(), To.c_str());
}

// Moves File (whose real path is Real) into the trash folder Trash; the
// .trashinfo's Path is relative to Base, absolute when Base is "".
TTrashResult TrashInto(const std::string& File, const std::string& Real, const std::string& Trash,
                       const std::string& Base) {
  const std::string Files = Trash + "/files", Info = Trash + "/info";
  if (!OwnFolder(Files, false) || !OwnFolder(Info, false)) return Outcome(TTrashOutcome::NoTrash);
  std::string Path = Real;
  const std::string Top = IncludeTrailingPathDelimiter(Base);
  if (!Base.empty() && Real.compare(0, Top.size(), Top) == 0) Path = Real.substr(Top.size());
  const std::string Content =
      "[Trash Info]\nPath=" + TrashInfoPath(Path) + "\nDeletionDate=" + DeletionDate() + "\n";
  const std::string Name = ExtractFileName(Real);
  for (int N = 1; N <= 10000; ++N) {
    const std::string Candidate = TrashName(Name, N);
    // The note first, made exclusively: two programs trashing files of one
    // name at once get two different names.
    const std::string InfoFile = Info + "/" + Candidate + ".trashinfo";
    const int Fd = ::open(InfoFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (Fd < 0) {
      if (errno == EEXIST) continue;
      return Outcome(TTrashOutcome::NoTrash);
    }
    const bool Written = WriteAll(Fd, Content);
    if (::close(Fd) != 0 || !Written) {
      ::unlink(InfoFile.c_str());
      return Outcome(TTrashOutcome::NoTrash);
    }
    const std::string Target = Files + "/" + Candidate;
    if (RenameNoReplace(File, Target) == 0) {
      TTrashResult R = Outcome(TTrashOutcome::Trashed);
      R.TrashedAs = Target;
      R.InfoFile = InfoFile;
      return R;
    }
    const int Error = errno;
    ::unlink(InfoFile.c_str());
    if (Error == EEXIST) continue;  // a file without its note: another name
    // Another file system (a bind mount), or a trash that takes no files:
    // no trash here. Otherwise the file itself cannot be moved.
    if (Error == EXDEV || ::access(Files.c_str(), W_OK | X_OK) != 0) return Outcome(TTrashOutcome::NoTrash);
    return Outcome(TTrashOutcome::Failed);
  }
  return Outcome(TTrashOutcome::NoTrash);
}

TTrashResult TopDirTrash(const std::string& File, const std::string& Real, const std::string& TopDir) {
  const std::string Top = IncludeTrailingPathDelimiter(TopDir);
  const std::string Uid = std::to_string(::getuid());
  // The administrator's shared trash: used only when it is a real folder
  // with the sticky bit, so that nobody else can take over our part of it.
  struct stat St;
  const std::string Shared = Top + ".Trash";
  if (::lstat(Shared.c_str(), &St) == 0 && S_ISDIR(St.st_mode) && (St.st_mode & S_ISVTX)) {
    const std::string Mine = Shared + "/" + Uid;
    if (OwnFolder(Mine, false)) {
      TTrashResult R = TrashInto(File, Real, Mine, TopDir);
      if (R.Outcome != TTrashOutcome::NoTrash) return R;
    }
  }
  const std::string Own = Top + ".Trash-" + Uid;
  if (!OwnFolder(Own, false)) return Outcome(TTrashOutcome::NoTrash);
  return TrashInto(File, Real, Own, TopDir);
}

}  // namespace

std::string TrashInfoPath(const std::string& Path) {
  static const char Hex[] = "0123456789ABCDEF";
  std::string R;
  for (unsigned char C : Path) {
    const bool Plain = (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') || C == '-' ||
                       C == '.' || C == '_' || C == '~' || C == '/';
    if (Plain) {
      R += static_cast<char>(C);
    } else {
      R += '%';
      R += Hex[C >> 4];
      R += Hex[C & 15];
    }
  }
  return R;
}

std::string MountTopOf(const std::string& Path) {
  std::unique_ptr<char, void (*)(void*)> Real(::realpath(Path.c_str(), nullptr), std::free);
  std::string Cur = Real ? Real.get() : Path;
  struct stat St;
  if (::stat(Cur.c_str(), &St) != 0) return Cur;
  if (!S_ISDIR(St.st_mode)) Cur = ExtractFileDir(Cur);
  const dev_t Device = St.st_dev;
  while (Cur != "/") {
    const std::string Up = ExtractFileDir(Cur);
    struct stat UpSt;
    if (Up.empty() || Up == Cur || ::stat(Up.c_str(), &UpSt) != 0 || UpSt.st_dev != Device) break;
    Cur = Up;
  }
  return Cur;
}

TTrashResult MoveToTopDirTrash(const std::string& File, const std::string& TopDir) {
  const std::string Real = RealFile(File);
  if (Real.empty()) return Outcome(TTrashOutcome::Failed);
  return TopDirTrash(File, Real, ExcludeTrailingPathDelimiter(TopDir));
}

TTrashResult MoveToTrashAt(const std::string& File, const std::string& HomeTrash) {
  const std::string Real = RealFile(File);
  if (Real.empty()) return Outcome(TTrashOutcome::Failed);
  const std::string Folder = ExtractFileDir(Real);
  dev_t Here = 0, Home = 0;
  if (!DeviceOf(Folder, Here)) return Outcome(TTrashOutcome::Failed);
  // Only a rename moves a file to a trash: the home trash serves its own
  // file system, each other mount its own top folder's trash.
  if (DeviceOf(HomeTrash, Home) && Home == Here) {
    if (!ForceDirectories(ExtractFileDir(HomeTrash)) || !OwnFolder(HomeTrash, true))
      return Outcome(TTrashOutcome::NoTrash);
    return TrashInto(File, Real, HomeTrash, "");
  }
  return TopDirTrash(File, Real, MountTopOf(Folder));
}

TTrashOutcome MoveToDesktopTrash(const std::string& File) {
  return MoveToTrashAt(File, Services().DataFolder() + "/Trash").Outcome;
}

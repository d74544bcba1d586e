/*
 * Deletes, renames and moves picture files, and words the messages the viewer shows. Each
 * operation returns a TFileOpResult: Done when the file changed, Unchanged with no message when
 * nothing was needed or the user declined, or only a Message when refused. Files are compared by
 * device and inode, so a folder reached by another path, or a rename that changes only case, is
 * recognised as the same entry.
 */
#include "viewer/FileOps.h"

#include <sys/stat.h>

#include "platform/core/Services.h"
#include "platform/core/SysUtils.h"

namespace {

bool SameEntry(const struct stat& A, const struct stat& B) { return A.st_dev == B.st_dev && A.st_ino == B.st_ino; }

TFileOpResult Failed(const std::string& Message) {
  TFileOpResult R;
  R.Message = Message;
  return R;
}

}  // namespace

// An empty result means the name is acceptable; "a/b", "." and ".." each get a reason.
std::string NewNameProblem(const std::string& Name) {
  if (Name.empty()) return "The name is empty.";
  if (Name.find('/') != std::string::npos) return "A name can not hold \"/\".";
  if (Name.find('\0') != std::string::npos) return "A name can not hold a NUL character.";
  if (Name == "." || Name == "..") return "\"" + Name + "\" names a folder.";
  return "";
}

TFileOpResult DeletePictureFile(const std::string& Path, const std::function<bool()>& DeleteForGood) {
  const std::string Refused = "Can not delete file!";
  struct stat St;
  // A folder or a missing file is not deleted here.
  if (::lstat(Path.c_str(), &St) != 0 || S_ISDIR(St.st_mode) || DirectoryExists(Path)) return Failed(Refused);
  TFileOpResult R;
  switch (Services().MoveToTrash(Path)) {
    case TTrashOutcome::Trashed:
      R.Done = true;
      return R;
    case TTrashOutcome::Failed:
      return Failed(Refused);
    case TTrashOutcome::NoTrash:
      break;
  }
  // A slip must not lose the file: for good only when the user says so.
  if (!DeleteForGood || !DeleteForGood()) {
    R.Unchanged = true;
    return R;
  }
  if (!DeleteFile(Path)) return Failed(Refused);
  R.Done = true;
  return R;
}

std::string DeleteForGoodQuestion(const std::string& Path) {
  return ExtractFileName(Path) + "\r\ncan not be moved to the Trash.\r\nDelete it for good?";
}

TFileOpResult RenamePictureFile(const std::string& Path, const std::string& NewName) {
  const std::string OldName = ExtractFileName(Path);
  TFileOpResult R;
  if (NewName == OldName) {
    R.Unchanged = true;
    R.NewPath = Path;
    return R;
  }
  const std::string Refused = "Can not rename file to\r\n" + NewName;
  if (const std::string Problem = NewNameProblem(NewName); !Problem.empty())
    return Failed(Refused + "\r\n" + Problem);
  const std::string Target = ExtractFilePath(Path) + NewName;
  struct stat Old, New;
  if (::lstat(Path.c_str(), &Old) != 0) return Failed(Refused + "\r\nThe file is gone.");
  if (::lstat(Target.c_str(), &New) == 0) {
    // On a file system that ignores case, "a.jpg" is found as "A.JPG": the
    // same file, renamed through a free name in between.
    if (!SameEntry(Old, New) || !AnsiSameText(NewName, OldName))
      return Failed(Refused + "\r\nA file of that name exists.");
    std::string Between;
    // Tries hidden names numbered 0 to 99 in the same folder and takes the first one that lstat
    // does not find; if none is free, the rename is refused before anything moves.
    for (int I = 0; I < 100 && Between.empty(); ++I) {
      const std::string Try = ExtractFilePath(Path) + ".pixmira-rename-" + std::to_string(I);
      struct stat Probe;
      if (::lstat(Try.c_str(), &Probe) != 0) Between = Try;
    }
    if (Between.empty() || !RenameFile(Path, Between)) return Failed(Refused);
    // If the second step fails, the file is moved back under its old name before the refusal.
    if (!RenameFile(Between, Target)) {
      RenameFile(Between, Path);
      return Failed(Refused);
    }
  } else if (!RenameFile(Path, Target)) {
    return Failed(Refused);
  }
  R.Done = true;
  R.NewPath = Target;
  return R;
}

TFileOpResult MovePictureFile(const std::string& Path, const std::string& Folder) {
  const std::string Dir = ExcludeTrailingPathDelimiter(Folder);
  const std::string Refused = "Can not move file to\r\n" + Dir;
  const std::string Target = IncludeTrailingPathDelimiter(Dir) + ExtractFileName(Path);
  struct stat Src, DirSt, Here;
  if (::lstat(Path.c_str(), &Src) != 0 || S_ISDIR(Src.st_mode)) return Failed(Refused);
  if (::stat(Dir.c_str(), &DirSt) != 0 || !S_ISDIR(DirSt.st_mode)) return Failed(Refused);
  TFileOpResult R;
  // Dropped on its own folder: stays where it is.
  const std::string Own = ExcludeTrailingPathDelimiter(ExtractFilePath(Path));
  // An empty folder part means the file sits in the root, so "/" is compared: "/a.jpg" dropped on
  // "/" gives Unchanged.
  if (::stat(Own.empty() ? "/" : Own.c_str(), &Here) == 0 && SameEntry(Here, DirSt)) {
    R.Unchanged = true;
    R.NewPath = Path;
    return R;
  }
  // RenameFile never replaces a file, and across file systems it copies
  // completely before the original goes.
  if (!RenameFile(Path, Target)) return Failed(Refused);
  R.Done = true;
  R.NewPath = Target;
  return R;
}

std::string OpenFailureText(const std::string& Path, TOpenOutcome Outcome) {
  const std::string Name = ExtractFileName(Path);
  // NoProgram has its own wording; every other outcome reads as a plain failure to open.
  return Outcome == TOpenOutcome::NoProgram ? "No program is set to open " + Name : Name + " could not be opened";
}

// The desktop's Trash, laid out as every freedesktop.org desktop keeps it
// (Trash 1.0): a file the user deletes is moved into a trash folder's
// "files", and "info" holds a NAME.trashinfo beside it saying where it came
// from and when, so that any file manager can show it and put it back.
#pragma once

#include <string>

enum class TTrashOutcome {
  Trashed,  // the file is in a Trash now
  NoTrash,  // no Trash can take it (none on its file system, or none writable); nothing was done
  Failed,   // the file cannot be moved at all (gone, a folder, its folder not writable); nothing was done
};

struct TTrashResult {
  TTrashOutcome Outcome = TTrashOutcome::Failed;
  // Where the file is now (in the trash's "files"), and its .trashinfo.
  std::string TrashedAs, InfoFile;
};

// Moves File (never a folder) to the Trash that serves it: the home trash
// HomeTrash for a file on the same file system; for a file on another one
// the trash of that mount's top folder: TOP/.Trash/<uid> when TOP/.Trash is
// a real folder with the sticky bit, else TOP/.Trash-<uid>. The file is only
// ever renamed, never copied across file systems. Its .trashinfo is created
// first, exclusively, under a free name (the file's own, else with a number
// before its extension).
TTrashResult MoveToTrashAt(const std::string& File, const std::string& HomeTrash);

// As MoveToTrashAt for a file whose mount has its top folder at TopDir:
// only that mount's trashes are tried.
TTrashResult MoveToTopDirTrash(const std::string& File, const std::string& TopDir);

// The top folder of the mount that holds Path (the highest folder above it
// on the same file system).
std::string MountTopOf(const std::string& Path);

// Path as a .trashinfo holds it: the bytes, with everything but letters,
// digits, "-", ".", "_", "~" and "/" written %XX.
std::string TrashInfoPath(const std::string& Path);

// The services' default: MoveToTrashAt with the home trash in the user's
// data folder.
TTrashOutcome MoveToDesktopTrash(const std::string& File);

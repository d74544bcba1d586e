// The file list's file operations without the window: delete, rename within
// the folder and move to another folder. None of them ever replaces an
// existing file; each says what went wrong in the words the user sees. Names
// are the file system's bytes throughout.
#pragma once

#include <functional>
#include <string>

#include "platform/core/Services.h"

struct TFileOpResult {
  // The file was changed (deleted, renamed or moved).
  bool Done = false;
  // Nothing to do (the same name, the same folder); not an error.
  bool Unchanged = false;
  // Where the file is now (rename and move).
  std::string NewPath;
  // For the user when neither Done nor Unchanged.
  std::string Message;
};

// "" when Name can name a file in a folder: not empty, no "/" or NUL, not
// "." or ".."; else why not.
std::string NewNameProblem(const std::string& Name);

// Moves the file (a folder never) to the desktop's Trash. Where no Trash can
// take it, DeleteForGood decides whether it is deleted for good instead;
// without it, or when it says no, nothing happens (Unchanged). Message
// "Can not delete file!".
TFileOpResult DeletePictureFile(const std::string& Path, const std::function<bool()>& DeleteForGood);

// The question asked before Path is deleted for good.
std::string DeleteForGoodQuestion(const std::string& Path);

// Renames the file to NewName in its folder. The same name exactly does
// nothing; a name that differs only in case renames (also on a file system
// that ignores case).
TFileOpResult RenamePictureFile(const std::string& Path, const std::string& NewName);

// Moves the file into Folder under its own name; across file systems it is
// copied and the original removed only once the copy is complete. Its own
// folder does nothing. Message "Can not move file to\r\n" + Folder.
TFileOpResult MovePictureFile(const std::string& Path, const std::string& Folder);

// The status line's words when the desktop's opener did not open Path.
std::string OpenFailureText(const std::string& Path, TOpenOutcome Outcome);

// The list's selection after the selected file went away: the one before,
// none (-1) when it was the first.
inline int SelectionAfterRemoval(int Selected) { return Selected > 0 ? Selected - 1 : -1; }

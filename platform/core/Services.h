// Replaceable services of the core: each is a plain function slot with a real
// default, which tests overwrite to run headless and decide the answers.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/SysUtils.h"
#include "platform/core/Trash.h"

class TObject;

// What became of a document handed to the desktop's opener.
enum class TOpenOutcome {
  Opened,     // a program took it
  NoProgram,  // the opener found no program for it
  Failed,     // the opener or the program it started failed
};
using TOpenDone = std::function<void(TOpenOutcome)>;

struct TCoreServices {
  // The clock behind Now (local time).
  std::function<TDateTime()> Now;

  // Told about an exception that left an event handler, timer or thread
  // hand-over. The default writes the message to stderr (EAbort silently);
  // the window layer routes it to the application's handler.
  std::function<void(TObject* Sender, const std::exception& E)> HandleException;

  // Folder locations, without a trailing "/".
  std::function<std::string()> HomeFolder;       // $HOME
  std::function<std::string()> ConfigFolder;     // $XDG_CONFIG_HOME, else ~/.config (the application-data folder)
  std::function<std::string()> DataFolder;       // $XDG_DATA_HOME, else ~/.local/share
  std::function<std::string()> DesktopFolder;    // the XDG desktop folder
  std::function<std::string()> DocumentsFolder;  // the XDG documents folder
  std::function<std::string()> ProgramFolder;    // the folder of the running executable
  // Where an installed copy keeps its data files (tips, tour slides):
  // <program folder>/../share/pixmira.
  std::function<std::string()> InstalledDataFolder;

  // Opens Target (a file, folder or URL) with the desktop's default
  // application for its type; Target itself is never executed, whatever its
  // mode or content, and reaches the opener as the bytes it is. Verb
  // ("open", "explore", "print"...) is advisory. True when the opener was
  // started; Done, when given, is told on the main thread once the opener
  // has finished whether a program took Target.
  std::function<bool(const std::string& Target, const std::string& Verb, const TOpenDone& Done)> ShellOpen;

  // Starts Program with Args in WorkingFolder ("" for the current one), on
  // purpose: the one call that runs a program. With Wait, returns its exit
  // code (-1 when it could not be started or crashed); without, 0 when it was
  // started, else -1 (missing, not runnable).
  std::function<int(const std::string& Program, const std::vector<std::string>& Args,
                    const std::string& WorkingFolder, bool Wait)>
      StartProcess;

  // Moves a file the user deletes to the desktop's Trash (Trash.h): whether
  // it is there now, no Trash could take it, or it cannot be moved at all.
  std::function<TTrashOutcome(const std::string& File)> MoveToTrash;
};

// The services' opener: xdg-open, handed Target's bytes, watched until it
// ends (its exit status 3 says it found no program).
bool OpenWithDesktop(const std::string& Target, const std::string& Verb, const TOpenDone& Done);

// What RunProgramWithin returns when the program was killed for taking too
// long, and when it could not be started at all (missing, not runnable, or on
// a file system that runs no programs).
inline constexpr int ProgramTimedOut = -2;
inline constexpr int ProgramNotStarted = -3;

// Runs Program with Args in WorkingFolder ("" for the current one) and waits
// at most TimeoutMs for it to end, killing it then. Returns its exit code; -1
// when it crashed, ProgramTimedOut or ProgramNotStarted. Output, when given,
// receives what it wrote to its standard output (at most MaxOutput bytes; the
// rest is read and dropped). Idle, when given,
// runs about every 100 ms while the program runs (a window keeps painting).
int RunProgramWithin(const std::string& Program, const std::vector<std::string>& Args,
                     const std::string& WorkingFolder, int TimeoutMs, std::string* Output = nullptr,
                     std::size_t MaxOutput = 1 << 20, const std::function<void()>& Idle = nullptr);

// The one set of core services of the process.
TCoreServices& Services();

// Inside a catch block: hands the exception being handled to
// Services().HandleException (anything not derived from std::exception as an
// Exception "Unknown exception").
void HandleCurrentException(TObject* Sender);

// A stand-in for a named mutex: a lock file named after Name under
// $XDG_RUNTIME_DIR (else /tmp), held with flock while this object lives.
class TNamedLock {
 public:
  explicit TNamedLock(const std::string& Name);
  ~TNamedLock();
  TNamedLock(const TNamedLock&) = delete;
  TNamedLock& operator=(const TNamedLock&) = delete;
  // True when another holder (another process, or another TNamedLock of this
  // process) had the lock already; this object then holds nothing.
  bool AlreadyExisted() const { return FAlreadyExisted; }
  bool Held() const { return FHandle >= 0; }

 private:
  int FHandle = -1;
  bool FAlreadyExisted = false;
};

std::unique_ptr<TNamedLock> CreateNamedLock(const std::string& Name);

// Creates a new folder only the user can enter (mode 0700) in Parent (by
// default $TMPDIR, else /tmp), named Prefix + six random characters; returns
// its path. Raises EInOutError on failure.
std::string CreatePrivateTempDir(const std::string& Prefix, const std::string& Parent = "");

// Whether programs may be run from Folder's file system (false on a noexec
// mount, or when Folder cannot be examined).
bool FolderRunsPrograms(const std::string& Folder);

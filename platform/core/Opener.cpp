// The desktop's opener (xdg-open), started for a document and watched until
// it ends, so that an opener that found no program can be told.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include "platform/core/Services.h"

extern char** environ;

namespace {

// xdg-open's exit status: 0 done, 3 no method available for the file.
TOpenOutcome OutcomeOf(int Status) {
  if (!WIFEXITED(Status)) return TOpenOutcome::Failed;
  switch (WEXITSTATUS(Status)) {
    case 0: return TOpenOutcome::Opened;
    case 3: return TOpenOutcome::NoProgram;
    default: return TOpenOutcome::Failed;
  }
}

// One started opener: told when it ends (by a process descriptor, else by
// looking now and then), it is reaped and Done hears how it went. The
// opener may run as long as the program it started (a desktop without a
// session runs the program in it), so nothing ever waits for it.
class TOpenerWatch : public QObject {
 public:
  TOpenerWatch(pid_t Pid, TOpenDone Done)
      : QObject(QCoreApplication::instance()), FPid(Pid), FDone(std::move(Done)) {
#ifdef SYS_pidfd_open
    FFd = static_cast<int>(::syscall(SYS_pidfd_open, Pid, 0));
#endif
    if (FFd >= 0) {
      auto* N = new QSocketNotifier(FFd, QSocketNotifier::Read, this);
      connect(N, &QSocketNotifier::activated, this, [this, N] {
        if (Check()) N->setEnabled(false);
      });
    } else {
      auto* T = new QTimer(this);
      connect(T, &QTimer::timeout, this, [this, T] {
        if (Check()) T->stop();
      });
      T->start(100);
    }
  }
  ~TOpenerWatch() override {
    if (FFd >= 0) ::close(FFd);
  }

 private:
  // Whether the opener has ended (and was told).
  bool Check() {
    int Status = 0;
    const pid_t R = ::waitpid(FPid, &Status, WNOHANG);
    if (R == 0) return false;
    const TOpenDone Done = std::move(FDone);
    deleteLater();
    if (Done) {
      try {
        Done(R == FPid ? OutcomeOf(Status) : TOpenOutcome::Failed);
      } catch (...) {
        HandleCurrentException(nullptr);
      }
    }
    return true;
  }

  pid_t FPid;
  TOpenDone FDone;
  int FFd = -1;
};

// Starts xdg-open with Target as its one argument, byte for byte (a name
// that is not valid UTF-8 reaches it unchanged); its pid, -1 when it cannot
// be started.
pid_t StartOpener(const std::string& Target) {
  posix_spawnattr_t Attr;
  posix_spawn_file_actions_t Files;
  ::posix_spawnattr_init(&Attr);
  ::posix_spawn_file_actions_init(&Files);
  // The opener starts with no signal blocked or ignored, whatever this
  // process does with them, and reads nothing from our input.
  sigset_t None, All;
  sigemptyset(&None);
  sigfillset(&All);
  ::posix_spawnattr_setsigmask(&Attr, &None);
  ::posix_spawnattr_setsigdefault(&Attr, &All);
  ::posix_spawnattr_setflags(&Attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  ::posix_spawn_file_actions_addopen(&Files, 0, "/dev/null", O_RDONLY, 0);
  char Program[] = "xdg-open";
  std::string Arg = Target;
  char* Argv[] = {Program, Arg.data(), nullptr};
  pid_t Pid = -1;
  const int Rc = ::posix_spawnp(&Pid, Program, &Files, &Attr, Argv, environ);
  ::posix_spawn_file_actions_destroy(&Files);
  ::posix_spawnattr_destroy(&Attr);
  return Rc == 0 ? Pid : -1;
}

}  // namespace

// A document goes to the desktop's opener, which picks the application by
// its type: it is never run, whatever its mode or content (files from
// archives and FAT sticks all carry the execute bit). Starting a program is
// StartProcess's work alone.
bool OpenWithDesktop(const std::string& Target, const std::string&, const TOpenDone& Done) {
  const pid_t Pid = StartOpener(Target);
  if (Pid <= 0) return false;
  if (QCoreApplication::instance()) new TOpenerWatch(Pid, Done);
  return true;
}

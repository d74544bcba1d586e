/*
 * Provides the default implementations behind Services() and the helpers that start other
 * programs, hold named locks, make private temporary folders and test for noexec mounts.
 * Services() builds one static TCoreServices on first use, and its slots point at the local
 * functions below. The folder slots call back into Services() only when they run, so a test that
 * replaces HomeFolder also moves the config, data and fallback desktop and documents folders.
 * RunProgramWithin polls its child in slices of at most 100 ms. A TNamedLock holds an exclusive
 * flock on a per-user file for as long as the object lives.
 */
#include "platform/core/Services.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/core/Classes.h"

namespace {

std::string S8(const QString& S) { return S.toUtf8().toStdString(); }
QString Q(const std::string& S) { return QString::fromUtf8(S.data(), static_cast<qsizetype>(S.size())); }

// The date part gives whole days and the time part adds the fraction of the day, so the sum is a
// TDateTime read from the local clock to the millisecond.
TDateTime SystemNow() {
  QDateTime N = QDateTime::currentDateTime();
  QDate D = N.date();
  QTime T = N.time();
  return EncodeDate(static_cast<Word>(D.year()), static_cast<Word>(D.month()), static_cast<Word>(D.day())) +
         EncodeTime(static_cast<Word>(T.hour()), static_cast<Word>(T.minute()), static_cast<Word>(T.second()),
                    static_cast<Word>(T.msec()));
}

void PrintException(TObject*, const std::exception& E) {
  if (dynamic_cast<const EAbort*>(&E)) return;
  std::fprintf(stderr, "%s\n", E.what());
}

std::string Env(const char* Name) {
  const char* V = std::getenv(Name);
  return V ? std::string(V) : std::string();
}

// Falls back from $HOME to the password entry of the real user id, then to "/".
// ExcludeTrailingPathDelimiter never shortens a path below one character, so a lone "/" survives.
std::string Home() {
  std::string H = Env("HOME");
  if (H.empty())
    if (passwd* P = ::getpwuid(::getuid())) H = P->pw_dir;
  return ExcludeTrailingPathDelimiter(H.empty() ? "/" : H);
}

// An absolute $Name, else Home + Fallback.
std::string XdgFolder(const char* Name, const char* Fallback) {
  // A relative value is ignored because the folder must be absolute. The fallback goes through
  // Services().HomeFolder, so a replaced home slot applies here too.
  std::string V = Env(Name);
  if (!V.empty() && V[0] == PathDelim) return ExcludeTrailingPathDelimiter(V);
  return Services().HomeFolder() + Fallback;
}

std::string StandardFolder(QStandardPaths::StandardLocation Where, const char* Fallback) {
  QString P = QStandardPaths::writableLocation(Where);
  return P.isEmpty() ? Services().HomeFolder() + Fallback : ExcludeTrailingPathDelimiter(S8(P));
}

std::string ExecutableFolder() {
  char Buf[4096];
  // readlink adds no terminating zero, hence the explicit length N. One byte of the buffer is held
  // back, and on failure the current folder is returned instead.
  ssize_t N = ::readlink("/proc/self/exe", Buf, sizeof Buf - 1);
  if (N <= 0) return GetCurrentDir();
  return ExtractFileDir(std::string(Buf, static_cast<size_t>(N)));
}

int RunProgram(const std::string& Program, const std::vector<std::string>& Args, const std::string& WorkingFolder,
               bool Wait) {
  QStringList A;
  for (auto& S : Args) A << Q(S);
  // A detached start reports only whether the program could be launched, never its exit code.
  if (!Wait) return QProcess::startDetached(Q(Program), A, Q(WorkingFolder)) ? 0 : -1;
  QProcess P;
  if (!WorkingFolder.empty()) P.setWorkingDirectory(Q(WorkingFolder));
  // The child writes straight to this process's stdout and stderr, and both waits below have no
  // time limit.
  P.setProcessChannelMode(QProcess::ForwardedChannels);
  P.start(Q(Program), A);
  if (!P.waitForStarted(-1) || !P.waitForFinished(-1)) return -1;
  return P.exitStatus() == QProcess::NormalExit ? P.exitCode() : -1;
}

}  // namespace

TCoreServices& Services() {
  // Built once, as a function-local static; the entries follow the field order of TCoreServices.
  // InstalledDataFolder takes the parent of the program folder, so /opt/x/bin gives
  // /opt/x/share/pixmira.
  static TCoreServices S{
      SystemNow,
      PrintException,
      Home,
      [] { return XdgFolder("XDG_CONFIG_HOME", "/.config"); },
      [] { return XdgFolder("XDG_DATA_HOME", "/.local/share"); },
      [] { return StandardFolder(QStandardPaths::DesktopLocation, "/Desktop"); },
      [] { return StandardFolder(QStandardPaths::DocumentsLocation, "/Documents"); },
      ExecutableFolder,
      [] { return ExtractFileDir(Services().ProgramFolder()) + "/share/pixmira"; },
      OpenWithDesktop,
      RunProgram,
      MoveToDesktopTrash,
  };
  return S;
}

int RunProgramWithin(const std::string& Program, const std::vector<std::string>& Args,
                     const std::string& WorkingFolder, int TimeoutMs, std::string* Output, std::size_t MaxOutput,
                     const std::function<void()>& Idle) {
  QStringList A;
  for (auto& S : Args) A << Q(S);
  QProcess P;
  if (!WorkingFolder.empty()) P.setWorkingDirectory(Q(WorkingFolder));
  P.setProcessChannelMode(QProcess::SeparateChannels);
  // Standard input is empty and standard error is thrown away. Standard output is kept only when
  // Output asks for it.
  P.setStandardInputFile(QProcess::nullDevice());
  if (!Output) P.setStandardOutputFile(QProcess::nullDevice());
  P.setStandardErrorFile(QProcess::nullDevice());
  P.start(Q(Program), A);
  // The start wait uses the same TimeoutMs. A start failure gives ProgramNotStarted; any other
  // failure to start in time counts as a timeout.
  if (!P.waitForStarted(TimeoutMs)) return P.error() == QProcess::FailedToStart ? ProgramNotStarted : ProgramTimedOut;
  QElapsedTimer Clock;
  Clock.start();
  std::string Text;
  for (;;) {
    const qint64 Left = TimeoutMs - Clock.elapsed();
    if (Left <= 0) {
      P.kill();
      // Waiting after kill collects the killed process before returning.
      P.waitForFinished(-1);
      return ProgramTimedOut;
    }
    // Each slice waits at most 100 ms and then drains standard output. Bytes past MaxOutput are
    // dropped: with MaxOutput 10, 8 bytes already kept and 5 arriving, only 2 are appended.
    const bool Done = P.waitForFinished(static_cast<int>(std::min<qint64>(Left, 100)));
    if (Output) {
      const QByteArray B = P.readAllStandardOutput();
      if (Text.size() < MaxOutput) Text.append(B.constData(), std::min<std::size_t>(B.size(), MaxOutput - Text.size()));
    }
    if (Done || P.state() == QProcess::NotRunning) break;
    if (Idle) Idle();
  }
  if (Output) *Output = Text;
  return P.exitStatus() == QProcess::NormalExit ? P.exitCode() : -1;
}

void HandleCurrentException(TObject* Sender) {
  try {
    // Rethrows the exception being handled so that its type can be caught below. With no exception
    // being handled, throw; calls std::terminate.
    throw;
  } catch (const std::exception& E) {
    if (Services().HandleException) Services().HandleException(Sender, E);
  } catch (...) {
    if (Services().HandleException) Services().HandleException(Sender, Exception("Unknown exception"));
  }
}

// ---------------------------------------------------------------------------
// Named locks

TNamedLock::TNamedLock(const std::string& Name) {
  std::string Dir = Env("XDG_RUNTIME_DIR");
  std::string Safe;
  // Control characters, '/' and '\' become '_', so "a/b" gives pixmira-a_b.lock. The /tmp fallback
  // adds the user id so that two users never share one lock file.
  for (unsigned char C : Name) Safe += (C < ' ' || C == '/' || C == '\\') ? '_' : static_cast<char>(C);
  std::string Path = !Dir.empty() && DirectoryExists(Dir)
                         ? Dir + "/pixmira-" + Safe + ".lock"
                         : "/tmp/pixmira-" + std::to_string(::getuid()) + "-" + Safe + ".lock";
  // With O_NOFOLLOW, open fails on a symbolic link at Path. The file is readable and writable by
  // its owner only.
  FHandle = ::open(Path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (FHandle < 0) return;  // nowhere to keep a lock: nobody else can hold it either
  if (::flock(FHandle, LOCK_EX | LOCK_NB) != 0) {
    // Only a lock held elsewhere counts as already existing. Any other flock failure leaves the
    // object holding nothing, with AlreadyExisted false.
    FAlreadyExisted = errno == EWOULDBLOCK;
    ::close(FHandle);
    FHandle = -1;
  }
}

TNamedLock::~TNamedLock() {
  if (FHandle >= 0) ::close(FHandle);  // releases the lock; the file stays for the next holder
}

std::unique_ptr<TNamedLock> CreateNamedLock(const std::string& Name) { return std::make_unique<TNamedLock>(Name); }

std::string CreatePrivateTempDir(const std::string& Prefix, const std::string& Parent) {
  std::string Dir = Parent.empty() ? Env("TMPDIR") : Parent;
  if (Parent.empty() && (Dir.empty() || !DirectoryExists(Dir))) Dir = "/tmp";
  std::string Templ = IncludeTrailingPathDelimiter(Dir) + Prefix + "XXXXXX";
  // mkdtemp replaces the six X's inside Templ's own buffer and creates the folder with mode 0700,
  // so Templ is then the final path. A Parent that was given is used as it is.
  if (!::mkdtemp(Templ.data())) {
    int Code = errno;
    throw EInOutError("Cannot create a temporary folder in " + Dir + ": " + std::strerror(Code), Code);
  }
  return Templ;
}

bool FolderRunsPrograms(const std::string& Folder) {
  struct statvfs St;
  // A file system that cannot be examined counts as one that runs no programs.
  return ::statvfs(Folder.c_str(), &St) == 0 && !(St.f_flag & ST_NOEXEC);
}

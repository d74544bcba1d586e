/*
 * Runs a body in a forked child that cannot start threads, and reports how that went. The child
 * drops to Nobody if it is root, lowers RLIMIT_NPROC to one, and checks that a thread start is
 * refused. It then writes a one-letter verdict, 'L' or 'U', followed by the body's report, into a
 * pipe. The parent reads until end of file or the deadline, kills a child that runs over, reaps
 * it, and splits the verdict from the report. ReadableByAll opens test files to such a child.
 */
#include "support/ThreadLimit.h"

#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <exception>
#include <filesystem>
#include <system_error>
#include <thread>

namespace {

constexpr uid_t Nobody = 65534;

void WriteAll(int Fd, const std::string& Text) {
  std::size_t Done = 0;
  while (Done < Text.size()) {
    const ssize_t N = ::write(Fd, Text.data() + Done, Text.size() - Done);
    // An error or zero write stops silently, so the parent sees a shortened report.
    if (N <= 0) return;
    Done += std::size_t(N);
  }
}

// In the child: true when no thread can be started any more.
bool LimitThreads() {
  // Groups and gid are dropped before the uid, because once setresuid gives up root they can no
  // longer be changed.
  if (::geteuid() == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setresgid(Nobody, Nobody, Nobody) != 0 ||
        ::setresuid(Nobody, Nobody, Nobody) != 0)
      return false;
  }
  const rlimit One{1, 1};
  if (::setrlimit(RLIMIT_NPROC, &One) != 0) return false;
  try {
    // A refused start surfaces as std::system_error; a thread that starts means the limit does not
    // hold.
    std::thread([] {}).join();
    return false;
  } catch (const std::system_error&) {
    return true;
  }
}

}  // namespace

TThreadLimitRun RunWithoutThreads(const std::function<std::string()>& Body, int DeadlineSeconds) {
  TThreadLimitRun Run;
  int Pipe[2];
  if (::pipe(Pipe) != 0) return Run;
  const pid_t Child = ::fork();
  if (Child < 0) return Run;
  if (Child == 0) {
    ::close(Pipe[0]);
    if (!LimitThreads()) {
      // Exiting normally after 'U' gives Limited false and Ended true, with an empty report.
      WriteAll(Pipe[1], "U");
      ::_exit(0);
    }
    WriteAll(Pipe[1], "L");
    std::string Report;
    try {
      Report = Body();
    } catch (const std::exception& E) {
      Report = std::string("an exception left the body: ") + E.what();
    } catch (...) {
      Report = "an exception left the body";
    }
    WriteAll(Pipe[1], Report);
    ::_exit(0);
  }
  ::close(Pipe[1]);
  std::string Got;
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(DeadlineSeconds);
  for (;;) {
    const auto Left =
        std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - std::chrono::steady_clock::now());
    if (Left.count() <= 0) break;
    pollfd P{Pipe[0], POLLIN, 0};
    // A timeout or interrupted poll goes round again, and the time left is worked out anew each
    // pass.
    if (::poll(&P, 1, int(Left.count())) <= 0) continue;
    char Buf[4096];
    const ssize_t N = ::read(Pipe[0], Buf, sizeof Buf);
    // A read of zero is end of file: the child has closed its end by exiting.
    if (N <= 0) {
      Run.Ended = true;
      break;
    }
    Got.append(Buf, std::size_t(N));
  }
  ::close(Pipe[0]);
  // Kill comes before waitpid so the child is always reaped.
  if (!Run.Ended) ::kill(Child, SIGKILL);
  int Status = 0;
  ::waitpid(Child, &Status, 0);
  // The first byte is the verdict; a child killed before writing leaves Limited false and Report
  // empty.
  Run.Limited = !Got.empty() && Got[0] == 'L';
  if (!Got.empty()) Run.Report = Got.substr(1);
  if (Run.Ended && !(WIFEXITED(Status) && WEXITSTATUS(Status) == 0))
    Run.Report += " (the child ended abnormally, status " + std::to_string(Status) + ")";
  return Run;
}

void ReadableByAll(const std::string& Folder) {
  namespace fs = std::filesystem;
  std::error_code E;
  fs::permissions(Folder, fs::perms::others_read | fs::perms::others_exec | fs::perms::group_read |
                              fs::perms::group_exec, fs::perm_options::add, E);
  for (const auto& Entry : fs::recursive_directory_iterator(Folder, E)) {
    auto Add = fs::perms::others_read | fs::perms::group_read;
    // Folders also need execute permission to be entered; add keeps the bits already set.
    if (Entry.is_directory()) Add |= fs::perms::others_exec | fs::perms::group_exec;
    fs::permissions(Entry.path(), Add, fs::perm_options::add, E);
  }
}

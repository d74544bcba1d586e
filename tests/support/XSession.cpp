#include "support/XSession.h"

#include "support/ChildTests.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

bool HaveProgram(const std::string& Name) {
  const char* Path = std::getenv("PATH");
  std::stringstream S(Path ? Path : "/usr/bin:/bin");
  std::string Dir;
  while (std::getline(S, Dir, ':'))
    if (!Dir.empty() && ::access((Dir + "/" + Name).c_str(), X_OK) == 0) return true;
  return false;
}

pid_t Spawn(const std::vector<std::string>& Args) {
  std::vector<char*> Argv;
  for (const std::string& A : Args) Argv.push_back(const_cast<char*>(A.c_str()));
  Argv.push_back(nullptr);
  pid_t Pid = 0;
  if (posix_spawnp(&Pid, Argv[0], nullptr, nullptr, Argv.data(), environ) != 0) return 0;
  return Pid;
}

static void Stop(pid_t Pid) {
  if (Pid <= 0) return;
  ::kill(Pid, SIGTERM);
  for (int I = 0; I < 100; ++I) {
    if (::waitpid(Pid, nullptr, WNOHANG) == Pid) return;
    ::usleep(20000);
  }
  ::kill(Pid, SIGKILL);
  ::waitpid(Pid, nullptr, 0);
}

// Whether a window manager has put _NET_SUPPORTING_WM_CHECK on the root
// window of Display, polled for up to 20 s.
static bool WaitForWindowManager(const std::string& Display) {
  const std::string Command = "xprop -display " + Display + " -root _NET_SUPPORTING_WM_CHECK 2>/dev/null";
  for (int I = 0; I < 200; ++I) {
    if (FILE* P = ::popen(Command.c_str(), "r")) {
      char Line[256] = "";
      const bool Got = std::fgets(Line, sizeof Line, P) != nullptr;
      ::pclose(P);
      if (Got && std::strstr(Line, "window id")) return true;
    }
    ::usleep(100000);
  }
  return false;
}

TXSession::TXSession() {
  for (const char* P : {"Xvfb", "openbox", "xdotool", "xprop"})
    if (!HaveProgram(P)) {
      FMissing = std::string(P) + " is not installed";
      return;
    }
  int Fd[2];
  if (::pipe(Fd) != 0) {
    FFailed = "no pipe";
    return;
  }
  FServer = ::fork();
  if (FServer == 0) {
    ::close(Fd[0]);
    int Null = ::open("/dev/null", O_WRONLY);
    ::dup2(Null, 1);
    ::dup2(Null, 2);
    std::string FdText = std::to_string(Fd[1]);
    // Without -noreset the server starts afresh each time its last client
    // leaves: a probe for the window manager that comes and goes before
    // the manager has connected (a loaded machine) would drop the
    // manager's connection half made.
    ::execlp("Xvfb", "Xvfb", "-displayfd", FdText.c_str(), "-noreset", "-screen", "0", "1280x1024x24", "-nolisten",
             "tcp", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(Fd[1]);
  std::string Number;
  pollfd P{Fd[0], POLLIN, 0};
  while (::poll(&P, 1, 10000) > 0) {
    char C;
    if (::read(Fd[0], &C, 1) != 1 || C == '\n') break;
    Number += C;
  }
  ::close(Fd[0]);
  if (Number.empty()) {
    FFailed = "Xvfb did not start";
    return;
  }
  const std::string Display = ":" + Number;
  FManager = ::fork();
  if (FManager == 0) {
    ::setenv("DISPLAY", Display.c_str(), 1);
    int Null = ::open("/dev/null", O_WRONLY);
    ::dup2(Null, 1);
    ::dup2(Null, 2);
    ::execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // A window mapped before the manager has taken over the screen is never
  // maximised or moved by it: wait until it announces itself on the root
  // window (a loaded machine can take seconds to start it).
  if (!WaitForWindowManager(Display)) {
    FFailed = "openbox did not take over the screen of " + Display;
    return;
  }
  FDisplay = Display;
}

TXSession::~TXSession() {
  Stop(FManager);
  Stop(FServer);
}

int RunSelfUnderX(const std::string& Display, const std::string& Filter, std::string& Output) {
  char Self[4096];
  ssize_t N = ::readlink("/proc/self/exe", Self, sizeof Self - 1);
  if (N <= 0) return -1;
  Self[N] = 0;
  char Log[] = "/tmp/pixmira-xchild-XXXXXX";
  int LogFd = ::mkstemp(Log);
  if (LogFd < 0) return -1;
  pid_t Pid = ::fork();
  if (Pid == 0) {
    ::setenv("DISPLAY", Display.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::setenv("PIXMIRA_X_CHILD", "1", 1);
    // Repaints asked for run at the next pass of the event loop, not after
    // an idle time, so that waiting for the events handled is waiting for
    // the paints too (a loaded machine only takes longer).
    ::setenv("QT_QPA_UPDATE_IDLE_TIME", "0", 1);
    ::unsetenv("WAYLAND_DISPLAY");
    ::dup2(LogFd, 1);
    ::dup2(LogFd, 2);
    std::string F = "--gtest_filter=" + Filter;
    ::execl(Self, Self, F.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(LogFd);
  int Status = 0;
  ::waitpid(Pid, &Status, 0);
  std::ifstream In(Log);
  std::stringstream S;
  S << In.rdbuf();
  Output = S.str();
  ::unlink(Log);
  return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
}

void RunChildTestsUnderX(const std::string& Filter, int Expected) {
  if (std::getenv("PIXMIRA_X_CHILD")) GTEST_SKIP() << "runs in the child";
  TXSession X;
  if (!X.Missing().empty()) GTEST_SKIP() << X.Missing();
  ASSERT_FALSE(X.Display().empty()) << X.Failed();
  std::string Output;
  EXPECT_EQ(RunSelfUnderX(X.Display(), Filter, Output), 0) << "on display " << X.Display() << ":\n" << Output;
  ExpectChildTestsPassed(Output, Filter, Expected);
}

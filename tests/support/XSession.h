// A private X server with a window manager for the tests that need real
// pointer events: Xvfb on a display it picks itself (-displayfd) and
// openbox on it. Display() is empty when either program is missing, or
// when they did not come up.
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

class TXSession {
 public:
  TXSession();
  ~TXSession();
  TXSession(const TXSession&) = delete;
  TXSession& operator=(const TXSession&) = delete;
  const std::string& Display() const { return FDisplay; }
  // Why there is no display, when a program it needs is not installed.
  const std::string& Missing() const { return FMissing; }
  // Why there is no display, when the programs are there but did not come
  // up (the server did not start, the window manager did not take over).
  const std::string& Failed() const { return FFailed; }

 private:
  std::string FDisplay;
  std::string FMissing;
  std::string FFailed;
  pid_t FServer = 0;
  pid_t FManager = 0;
};

// Whether a program is found on PATH.
bool HaveProgram(const std::string& Name);
// Runs this test program again with a gtest filter under DISPLAY, with the
// X11 platform plugin, repaints without idle time and PIXMIRA_X_CHILD=1;
// returns its exit code, its output in Output.
int RunSelfUnderX(const std::string& Display, const std::string& Filter, std::string& Output);
// The whole body of an outer real-X test: starts a private X server with a
// window manager and runs the tests Filter names in a child copy of this
// program on it. Skipped where the programs are not installed, and in the
// child itself; fails when they do not come up, and fails unless exactly Expected child tests ran there and all
// of them passed (none failed or skipped).
void RunChildTestsUnderX(const std::string& Filter, int Expected);
// Starts a program (arguments as given) without waiting; its pid.
pid_t Spawn(const std::vector<std::string>& Args);

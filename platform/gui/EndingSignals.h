// The signals that end a program from outside (SIGTERM at logout or from
// kill, SIGINT from Ctrl+C, SIGHUP from a closed terminal), taken as a
// request to stop, for work that must finish what it started.
#pragma once

#include <functional>
#include <memory>

// While a watch lives, an ending signal is only noted (a flag and a byte
// down a pipe: all a signal handler may safely do). The event loop wakes on
// the pipe, runs OnSignal on the main thread and gives every open modal
// dialog its cancelling answer, so that nothing waits for a user who is
// leaving. A signal ignored when the watch begins stays ignored; the watch's
// end puts the handlers that were there back. One watch at a time, made and
// ended on the main thread.
class TEndingSignalWatch {
 public:
  explicit TEndingSignalWatch(std::function<void(int Signal)> OnSignal);
  ~TEndingSignalWatch();
  TEndingSignalWatch(const TEndingSignalWatch&) = delete;
  TEndingSignalWatch& operator=(const TEndingSignalWatch&) = delete;

  // The signal noted so far, 0 when none: for loops that run no events.
  int Caught() const;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> F;
};

// Ends the program as Signal would have ended it: the handler in place (after
// a watch, the one from before it) runs, else the default action.
[[noreturn]] void EndBySignal(int Signal);

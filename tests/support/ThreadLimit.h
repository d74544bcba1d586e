// Code run where the process may start no further thread: a forked child
// whose user is held to a process limit below what it already runs (as
// `prlimit --nproc` does), so that every thread it asks for is refused by
// the system itself.
#pragma once

#include <functional>
#include <string>

struct TThreadLimitRun {
  // The limit held: the child could not start a thread.
  bool Limited = false;
  // The child ended within the deadline (a hang does not).
  bool Ended = false;
  // What the body answered: empty when all was well, else what went wrong.
  std::string Report;
};

// Runs Body in such a child. The superuser is exempt from the limit, so a
// child of the superuser first becomes the unprivileged "nobody": what it
// reads must be readable by all (ReadableByAll). The child leaves with
// _exit, so nothing of the test program's exit runs there.
TThreadLimitRun RunWithoutThreads(const std::function<std::string()>& Body, int DeadlineSeconds = 60);

// Makes a folder and everything in it readable by all (and the folder
// passable), for a child run as another user.
void ReadableByAll(const std::string& Folder);

// A CUPS server of a test's own: cupsd run by whoever runs the test (root or
// an ordinary user) with its configuration, spool, state and log under a
// temporary folder, listening on a free port of 127.0.0.1, so that no
// system-wide server or queue is seen or touched. The process's CUPS client
// (ours and Qt's) is pointed at it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

class TPrivateCups {
 public:
  // Starts the server; Started() false (with Why()) when it could not.
  TPrivateCups();
  // Stops the server and removes its folder.
  ~TPrivateCups();
  TPrivateCups(const TPrivateCups&) = delete;
  TPrivateCups& operator=(const TPrivateCups&) = delete;

  bool Started() const { return FServer > 0; }
  const std::string& Why() const { return FWhy; }
  // "localhost:PORT", as CUPS_SERVER names it.
  const std::string& Address() const { return FAddress; }
  // A folder of the test's own, writable by the server.
  std::string Folder(const std::string& Name) const;

  // Runs a CUPS command-line tool (lpadmin, cupsdisable, lp ...) against
  // the server; its exit status.
  int Admin(const std::string& Command) const;
  // A queue that takes every job and keeps its document (DocumentOf).
  bool AddQueue(const std::string& Name) const;
  // A queue whose device is an IPP printer at a port where nothing listens.
  bool AddUnreachableQueue(const std::string& Name) const;

  // The jobs the server holds for Queue, oldest first.
  std::vector<int> Jobs(const std::string& Queue) const;
  // The copies a job asks for (the server's default, 1, when it names none).
  int CopiesOf(int Job) const;
  // The document the server received for a job.
  std::string DocumentOf(int Job) const;
  // What the server says of a queue: "<state>|<reasons>|<message>".
  std::string StateOf(const std::string& Queue) const;

  // Stops the server for good (a server that has gone away).
  void Stop();
  // Freezes and thaws the server process: a frozen server takes
  // connections but answers nothing, as a very slow one.
  void Freeze();
  void Thaw();

 private:
  bool Start(int Port);
  bool Listening() const;
  std::string FRoot, FAddress, FWhy;
  std::optional<std::string> FServerBefore;
  int FPort = 0;
  pid_t FServer = 0;
};

// A port of 127.0.0.1 where nothing listens (one just closed).
int ClosedPort();

// Under root, runs the tests of this program that Filter selects once more
// as an ordinary user ("nobody"), from a copy of the program that user can
// read; their output is returned in Output. False (with Output saying why)
// when they did not all run and pass. Not under root: nothing to do.
bool RunTestsAsOrdinaryUser(const std::string& Filter, std::string& Output);
// Whether this process is such a run.
bool RunAsOrdinaryUser();

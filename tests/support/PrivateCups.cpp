/*
 * Starts a private cupsd for each object. It gets its own configuration and folders in a temporary
 * directory and listens on a free loopback port. CUPS_SERVER and the CUPS library are then pointed
 * at it, and helpers add queues and read back jobs, copies, spooled documents and printer state.
 * Freeze and Thaw pause and resume the server, and the destructor stops it, puts the variable back
 * and removes the folder. The same file lets a root test run reuse its tests as the user "nobody"
 * from a readable copy of the program.
 */
#include "support/PrivateCups.h"

#include <cups/cups.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// A weak declaration: the pointer is null unless the leak sanitizer's runtime provides it, which
// is checked before the call below.
extern "C" __attribute__((weak)) const char* __lsan_default_options();

namespace fs = std::filesystem;

namespace {

void WriteFile(const std::string& Name, const std::string& Text) { std::ofstream(Name, std::ios::binary) << Text; }

std::string ReadFile(const std::string& Name) {
  std::ifstream In(Name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(In)), {});
}

// True only when something accepts a TCP connection on that loopback port; this is how the server
// is seen to be ready.
bool Connects(int Port) {
  const int S = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in A{};
  A.sin_family = AF_INET;
  A.sin_port = htons(uint16_t(Port));
  A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool Ok = ::connect(S, reinterpret_cast<sockaddr*>(&A), sizeof A) == 0;
  ::close(S);
  return Ok;
}

// Runs Command with the server named in the environment, its output to Log.
int Run(const std::string& Address, const std::string& Command, const std::string& Log) {
  // The variable is set for this one command only, and output is appended, so the log keeps every
  // command in order.
  return std::system(("CUPS_SERVER=" + Address + " " + Command + " >> '" + Log + "' 2>&1").c_str());
}

// The request goes to the default connection, meaning the server named in CUPS_SERVER;
// cupsDoRequest frees the request itself, and the caller frees the response.
ipp_t* Ask(ipp_t* Request) { return cupsDoRequest(CUPS_HTTP_DEFAULT, Request, "/"); }

std::string PrinterUri(const std::string& Queue) { return "ipp://localhost/printers/" + Queue; }

}  // namespace

// Binding to port 0 lets the kernel pick a free port, which is read back and then closed, so
// nothing listens there; 0 when the bind fails.
int ClosedPort() {
  const int S = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in A{};
  A.sin_family = AF_INET;
  A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  A.sin_port = 0;
  socklen_t L = sizeof A;
  int Port = 0;
  if (::bind(S, reinterpret_cast<sockaddr*>(&A), sizeof A) == 0 &&
      ::getsockname(S, reinterpret_cast<sockaddr*>(&A), &L) == 0)
    Port = ntohs(A.sin_port);
  ::close(S);
  return Port;
}

TPrivateCups::TPrivateCups() {
  // FWhy carries the reason whenever no server is running, so tests can report why they skip.
  if (::access("/usr/sbin/cupsd", X_OK) != 0 || std::system("command -v lpadmin > /dev/null") != 0) {
    FWhy = "cups-daemon and cups-client are not installed (scripts/install-deps.sh installs them)";
    return;
  }
  std::string T = (fs::temp_directory_path() / "pmcupsXXXXXX").string();
  if (!mkdtemp(T.data())) {
    FWhy = "no temporary folder";
    return;
  }
  FRoot = T;
  // The server reads its folder as the user it runs as (root: also as lp).
  ::chmod(FRoot.c_str(), 0755);
  for (const char* Sub : {"spool", "cache", "state", "log", "tmp"}) fs::create_directories(FRoot + "/" + Sub);
  // A port just found free may be taken by the time the server asks for it:
  // another is tried then.
  for (int Try = 0; Try < 5 && !Started(); ++Try)
    if (!Start(ClosedPort())) FWhy = "the private cupsd did not start:\n" + ReadFile(FRoot + "/log/error_log");
  if (!Started()) return;
  FWhy.clear();
  if (const char* Was = std::getenv("CUPS_SERVER")) FServerBefore = Was;
  setenv("CUPS_SERVER", FAddress.c_str(), 1);
  // cupsSetServer(nullptr) makes the library read CUPS_SERVER again rather than keep the server it
  // knew.
  cupsSetServer(nullptr);  // read the variable again
}

TPrivateCups::~TPrivateCups() {
  Stop();
  if (Started() || !FAddress.empty()) {
    if (FServerBefore) setenv("CUPS_SERVER", FServerBefore->c_str(), 1);
    else unsetenv("CUPS_SERVER");
    cupsSetServer(nullptr);
  }
  // Removing the folder also discards the spool, logs and queue state of this server.
  if (!FRoot.empty()) {
    std::error_code Ec;
    fs::remove_all(FRoot, Ec);
  }
}

std::string TPrivateCups::Folder(const std::string& Name) const { return FRoot + "/" + Name; }

bool TPrivateCups::Start(int Port) {
  if (Port <= 0) return false;
  FPort = Port;
  FAddress = "localhost:" + std::to_string(Port);
  // The server listens only on loopback, allows everything without authentication and keeps job
  // files so DocumentOf can read them; with the private values set to none, every job's attributes
  // can be read.
  WriteFile(FRoot + "/cupsd.conf",
            "LogLevel warn\nListen 127.0.0.1:" + std::to_string(Port) +
                "\nBrowsing Off\nWebInterface No\nDefaultAuthType None\nPreserveJobFiles Yes\n"
                "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
                "<Policy default>\n  JobPrivateAccess all\n  JobPrivateValues none\n"
                "  SubscriptionPrivateAccess all\n  SubscriptionPrivateValues none\n"
                "  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");
  // No User or Group: an ordinary user's server runs as that user, root's
  // runs its backends as the default lp. Nothing goes to /run or /etc.
  WriteFile(FRoot + "/cups-files.conf", "ServerRoot " + FRoot + "\nRequestRoot " + FRoot + "/spool\nCacheDir " +
                                            FRoot + "/cache\nStateDir " + FRoot + "/state\nTempDir " + FRoot +
                                            "/tmp\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\nErrorLog " +
                                            FRoot + "/log/error_log\nAccessLog " + FRoot +
                                            "/log/access_log\nPageLog " + FRoot + "/log/page_log\nPrintcap " + FRoot +
                                            "/printcap\nFileDevice Yes\n");
  const std::string Conf = FRoot + "/cupsd.conf", Files = FRoot + "/cups-files.conf";
  // -f keeps cupsd in the foreground, so the forked pid is the server itself and can be signalled
  // and reaped.
  const char* Argv[] = {"/usr/sbin/cupsd", "-f", "-c", Conf.c_str(), "-s", Files.c_str(), nullptr};
  const pid_t Pid = ::fork();
  if (Pid == 0) {
    // The child's standard streams go to /dev/null; 127 is its exit code when exec fails.
    const int Null = ::open("/dev/null", O_RDWR);
    ::dup2(Null, 0);
    ::dup2(Null, 1);
    ::dup2(Null, 2);
    ::execv(Argv[0], const_cast<char**>(Argv));
    ::_exit(127);
  }
  if (Pid < 0) return false;
  // Ready once the port takes a connection; a server that could not listen
  // ends (a slow machine only waits longer).
  const auto End = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < End) {
    if (Connects(Port)) {
      FServer = Pid;
      return true;
    }
    // A server that exited, for example because the port was taken, ends the wait at once so the
    // caller can try another port.
    if (::waitpid(Pid, nullptr, WNOHANG) == Pid) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(Pid, SIGKILL);
  ::waitpid(Pid, nullptr, 0);
  return false;
}

int TPrivateCups::Admin(const std::string& Command) const { return Run(FAddress, Command, FRoot + "/log/admin"); }

bool TPrivateCups::AddQueue(const std::string& Name) const {
  return Admin("lpadmin -p " + Name + " -v file:///dev/null -E") == 0;
}

bool TPrivateCups::AddUnreachableQueue(const std::string& Name) const {
  // The device points at a port nobody listens on, so jobs can never be delivered.
  return Admin("lpadmin -p " + Name + " -v ipp://127.0.0.1:" + std::to_string(ClosedPort()) + "/ipp/print -E") == 0;
}

std::vector<int> TPrivateCups::Jobs(const std::string& Queue) const {
  std::vector<int> R;
  cups_job_t* List = nullptr;
  // CUPS_WHICHJOBS_ALL includes finished jobs; the ids come back sorted in ascending order.
  const int N = cupsGetJobs2(CUPS_HTTP_DEFAULT, &List, Queue.c_str(), 0, CUPS_WHICHJOBS_ALL);
  for (int I = 0; I < N; ++I) R.push_back(List[I].id);
  cupsFreeJobs(N, List);
  std::sort(R.begin(), R.end());
  return R;
}

int TPrivateCups::CopiesOf(int Job) const {
  ipp_t* Req = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
  ippAddString(Req, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, "ipp://localhost/");
  ippAddInteger(Req, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", Job);
  ipp_t* Resp = Ask(Req);
  ipp_attribute_t* A = Resp ? ippFindAttribute(Resp, "copies", IPP_TAG_INTEGER) : nullptr;
  // The job's copies value; 1 when the server answered without one, 0 when no answer came.
  const int Copies = A ? ippGetInteger(A, 0) : Resp ? 1 : 0;
  ippDelete(Resp);
  return Copies;
}

std::string TPrivateCups::DocumentOf(int Job) const {
  char Name[32];
  // The first document of a job, e.g. job 7 gives "/spool/d00007-001".
  std::snprintf(Name, sizeof Name, "/spool/d%05d-001", Job);
  return ReadFile(FRoot + Name);
}

std::string TPrivateCups::StateOf(const std::string& Queue) const {
  ipp_t* Req = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(Req, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, PrinterUri(Queue).c_str());
  ipp_t* Resp = Ask(Req);
  if (!Resp) return "";
  std::string R;
  // Builds "state|reasons|message", with "" for any attribute that is missing; the whole result is
  // "" when the server gives no reply.
  for (const char* Name : {"printer-state", "printer-state-reasons", "printer-state-message"}) {
    char Buf[1024] = "";
    if (ipp_attribute_t* A = ippFindAttribute(Resp, Name, IPP_TAG_ZERO)) ippAttributeString(A, Buf, sizeof Buf);
    if (std::strcmp(Name, "printer-state") != 0) R += "|";
    R += Buf;
  }
  ippDelete(Resp);
  return R;
}

void TPrivateCups::Stop() {
  if (FServer <= 0) return;
  ::kill(FServer, SIGCONT);
  ::kill(FServer, SIGTERM);
  ::waitpid(FServer, nullptr, 0);
  FServer = 0;
}

void TPrivateCups::Freeze() {
  // SIGSTOP leaves the port open, so requests hang until Thaw.
  if (FServer > 0) ::kill(FServer, SIGSTOP);
}

void TPrivateCups::Thaw() {
  if (FServer > 0) ::kill(FServer, SIGCONT);
}

// The child is recognized by the variable set in its environment below.
bool RunAsOrdinaryUser() { return std::getenv("PIXMIRA_TESTS_AS_USER") != nullptr; }

bool RunTestsAsOrdinaryUser(const std::string& Filter, std::string& Output) {
  Output.clear();
  // Not root: nothing is started and true is returned.
  if (::geteuid() != 0) return true;
  const passwd* User = ::getpwnam("nobody");
  if (!User) {
    Output = "there is no user \"nobody\"";
    return false;
  }
  const uid_t Uid = User->pw_uid;
  const gid_t Gid = User->pw_gid;
  // The program and its leak suppressions, copied where that user can read
  // them (the build folder may be closed to others).
  std::string T = (fs::temp_directory_path() / "pmuserXXXXXX").string();
  if (!mkdtemp(T.data())) {
    Output = "no temporary folder";
    return false;
  }
  struct TRemove {
    std::string Path;
    ~TRemove() {
      std::error_code Ec;
      fs::remove_all(Path, Ec);
    }
  } Remove{T};
  ::chmod(T.c_str(), 0755);
  std::error_code Ec;
  // A copy, because the build folder may be closed to "nobody".
  fs::copy_file("/proc/self/exe", T + "/tests", Ec);
  if (Ec) {
    Output = "the test program could not be copied: " + Ec.message();
    return false;
  }
  ::chmod((T + "/tests").c_str(), 0755);
  std::string Lsan = "print_suppressions=0";
  if (__lsan_default_options) {
    const std::string D = __lsan_default_options();
    // Takes the text after "suppressions=" (13 characters) up to the next ':' or the end:
    // "suppressions=/a/l.supp:x" gives "/a/l.supp".
    const size_t At = D.find("suppressions="), End = D.find(':', At);
    if (At != std::string::npos) {
      fs::copy_file(D.substr(At + 13, End == std::string::npos ? std::string::npos : End - At - 13), T + "/lsan.supp",
                    Ec);
      ::chmod((T + "/lsan.supp").c_str(), 0644);
      Lsan = "suppressions=" + T + "/lsan.supp:" + Lsan;
    }
  }
  const std::string Home = T + "/home";
  fs::create_directories(Home);
  ::chown(Home.c_str(), Uid, Gid);
  const std::string Log = T + "/output";
  const std::string Program = T + "/tests", FilterArg = "--gtest_filter=" + Filter;
  // This list is the child's entire environment; nothing else is inherited.
  std::vector<std::string> Env{"PIXMIRA_TESTS_AS_USER=1", "HOME=" + Home, "LSAN_OPTIONS=" + Lsan,
                               "PATH=/usr/sbin:/usr/bin:/sbin:/bin", "QT_QPA_PLATFORM=offscreen", "LANG=C.UTF-8"};
  std::vector<char*> Envp;
  for (std::string& E : Env) Envp.push_back(E.data());
  Envp.push_back(nullptr);
  const char* Argv[] = {Program.c_str(), FilterArg.c_str(), nullptr};
  const pid_t Pid = ::fork();
  if (Pid == 0) {
    const int Out = ::open(Log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(Out, 1);
    ::dup2(Out, 2);
    ::chdir(Home.c_str());
    // Groups are dropped, then the group, then the user, because after setuid the others could no
    // longer change; 126 marks a failure here.
    if (::setgroups(0, nullptr) != 0 || ::setgid(Gid) != 0 || ::setuid(Uid) != 0) ::_exit(126);
    ::execve(Argv[0], const_cast<char**>(Argv), Envp.data());
    ::_exit(127);
  }
  int Status = 0;
  if (Pid < 0 || ::waitpid(Pid, &Status, 0) != Pid) {
    Output = "the tests could not be started";
    return false;
  }
  Output = ReadFile(Log);
  // Tests were selected, and every one ran and passed: none skipped, none failed.
  const size_t Passed = Output.find("[  PASSED  ] ");
  // 13 is the length of "[  PASSED  ] "; a count above 0 proves the filter selected at least one
  // test.
  return WIFEXITED(Status) && WEXITSTATUS(Status) == 0 && Passed != std::string::npos &&
         std::atoi(Output.c_str() + Passed + 13) > 0 && Output.find("[  SKIPPED ]") == std::string::npos;
}

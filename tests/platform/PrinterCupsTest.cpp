// The CUPS back end against real servers: one that is not there, and a
// private cupsd of the test's own (its own configuration, spool and socket,
// so that no system-wide server or queue is seen or touched).
#include <gtest/gtest.h>

#include <cups/cups.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/core/SysUtils.h"
#include "platform/graphics/Printers.h"
#include "tests/platform/CoreTestUtil.h"

namespace {

// Points this process's CUPS client (ours and Qt's) at Socket.
void UseServer(const std::string& Socket) {
  setenv("CUPS_SERVER", Socket.c_str(), 1);
  cupsSetServer(nullptr);  // read the variable again
}

// What the printer said when the document was begun and ended.
std::string Outcome(TPrinter& P) {
  try {
    P.BeginDoc();
    P.Canvas()->Rectangle(100, 100, 1000, 1000);
    P.EndDoc();
    return "sent";
  } catch (const EPrinter& E) {
    return E.Message();
  }
}

TEST(CupsPrinter, AServerThatIsNotThereFailsTheJob) {
  TTempDir Dir;
  UseServer(Dir / "nothing-listens-here.sock");
  TPrinter P(NewQtPrinterBackend({"Office"}));
  ASSERT_EQ(P.Printers(), std::vector<std::string>{"Office"});
  EXPECT_GT(P.PageWidth(), 0);  // the window can still show sizes
  const std::string Said = Outcome(P);
  EXPECT_EQ(Said, "The printer \"Office\" cannot be reached: the print server " + (Dir / "nothing-listens-here.sock") +
                      " does not answer.");
  EXPECT_FALSE(P.Printing());
}

// A cupsd of our own with a queue "Null" that discards what it gets.
class PrivateCups : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::getuid() != 0) GTEST_SKIP() << "the private CUPS server runs as root";
    if (::access("/usr/sbin/cupsd", X_OK) != 0 || system("command -v lpadmin > /dev/null") != 0)
      GTEST_SKIP() << "cups-daemon and cups-client are not installed";
    for (const char* Sub : {"spool", "cache", "state", "log", "tmp"}) ForceDirectories(Dir / Sub);
    ::chmod(Dir.Path.c_str(), 0755);
    for (const char* Sub : {"spool", "cache", "tmp"}) ::chmod((Dir / Sub).c_str(), 0777);
    Socket = Dir / "cups.sock";
    Dir.Write("cupsd.conf", "LogLevel warn\nListen " + Socket +
                                "\nBrowsing Off\nWebInterface No\nDefaultAuthType None\n"
                                "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n");
    std::string Files = "ServerRoot " + Dir.Path + "\nRequestRoot " + (Dir / "spool") + "\nCacheDir " +
                        (Dir / "cache") + "\nStateDir " + (Dir / "state") + "\nTempDir " + (Dir / "tmp") +
                        "\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\nErrorLog " + (Dir / "log/error_log") +
                        "\nAccessLog " + (Dir / "log/access_log") + "\nPageLog " + (Dir / "log/page_log") +
                        "\nFileDevice Yes\nUser lp\nGroup lp\nSystemGroup root\n";
    Dir.Write("cups-files.conf", Files);
    Start();
    UseServer(Socket);
    ASSERT_EQ(Admin("lpadmin -p Null -v file:///dev/null -E"), 0);
  }
  void TearDown() override { Stop(); }
  void Start() {
    const std::string Conf = Dir / "cupsd.conf", FilesConf = Dir / "cups-files.conf";
    const char* Argv[] = {"/usr/sbin/cupsd", "-f", "-c", Conf.c_str(), "-s", FilesConf.c_str(), nullptr};
    Server = ::fork();
    if (Server == 0) {
      ::execv(Argv[0], const_cast<char**>(Argv));
      ::_exit(127);
    }
    // Ready once the socket takes a connection (a slow machine only waits longer).
    const auto End = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!Listening() && std::chrono::steady_clock::now() < End)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(Listening()) << "the private cupsd did not start";
  }
  void Stop() {
    if (Server <= 0) return;
    ::kill(Server, SIGTERM);
    ::waitpid(Server, nullptr, 0);
    Server = 0;
  }
  bool Listening() const {
    const int S = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un A{};
    A.sun_family = AF_UNIX;
    std::snprintf(A.sun_path, sizeof A.sun_path, "%s", Socket.c_str());
    const bool Ok = ::connect(S, reinterpret_cast<sockaddr*>(&A), sizeof A) == 0;
    ::close(S);
    return Ok;
  }
  int Admin(const std::string& Command) { return system(("CUPS_SERVER=" + Socket + " " + Command).c_str()); }
  // The copies the server holds for the queue's jobs, oldest first.
  std::vector<int> JobCopies(const char* Queue) {
    std::vector<int> R;
    cups_job_t* Jobs = nullptr;
    const int N = cupsGetJobs2(CUPS_HTTP_DEFAULT, &Jobs, Queue, 0, CUPS_WHICHJOBS_ALL);
    for (int I = 0; I < N; ++I) {
      ipp_t* Req = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
      ippAddString(Req, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, "ipp://localhost/");
      ippAddInteger(Req, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", Jobs[I].id);
      ipp_t* Resp = cupsDoRequest(CUPS_HTTP_DEFAULT, Req, "/");
      ipp_attribute_t* A = Resp ? ippFindAttribute(Resp, "copies", IPP_TAG_INTEGER) : nullptr;
      R.push_back(A ? ippGetInteger(A, 0) : 1);
      ippDelete(Resp);
    }
    cupsFreeJobs(N, Jobs);
    return R;
  }

  TTempDir Dir;
  std::string Socket;
  pid_t Server = 0;
};

// The whole road of a job through the server: the copies reach it, queues
// added meanwhile show when the list is read again, and every refusal (a
// queue that rejects jobs, a server that has stopped) is raised, with
// nothing left printing.
TEST_F(PrivateCups, JobsReachTheServerAndItsRefusalsAreRaised) {
  TPrinter P(NewSystemPrinterBackend([&](const std::string&) { return Dir / "unused.pdf"; }));
  ASSERT_EQ(P.Printers(), (std::vector<std::string>{"Null", "PDF file"}));
  P.SetPrinterIndex(0);
  P.SetTitle("photo.jpg");
  P.SetCopies(2);
  EXPECT_EQ(Outcome(P), "sent");
  EXPECT_EQ(JobCopies("Null"), std::vector<int>{2});

  ASSERT_EQ(Admin("lpadmin -p Added -v file:///dev/null -E"), 0);
  P.Refresh();
  EXPECT_EQ(P.Printers(), (std::vector<std::string>{"Added", "Null", "PDF file"}));
  EXPECT_EQ(P.Printers()[size_t(P.PrinterIndex())], "Null");  // the selection stays

  ASSERT_EQ(Admin("cupsreject Null"), 0);
  std::string Said = Outcome(P);
  EXPECT_EQ(Said, "The printer \"Null\" did not take the document: Destination \"Null\" is not accepting jobs.");
  EXPECT_FALSE(P.Printing());

  ASSERT_EQ(Admin("cupsaccept Null"), 0);
  ASSERT_EQ(Admin("lpadmin -x Added"), 0);
  TPrinter Gone(NewQtPrinterBackend({"Added"}));  // a queue removed since the list was read
  Said = Outcome(Gone);
  EXPECT_EQ(Said, "The printer \"Added\" cannot be reached: The printer or class does not exist.");
  Stop();
  Said = Outcome(P);
  EXPECT_EQ(Said, "The printer \"Null\" cannot be reached: the print server " + Socket + " does not answer.");
  EXPECT_FALSE(P.Printing());
}

}  // namespace

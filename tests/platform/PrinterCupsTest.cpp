// The CUPS back end against real servers: one that is not there, and a
// private cupsd of the test's own, run by whoever runs the tests (under
// root, the tests run once more as an ordinary user).
#include <gtest/gtest.h>

#include <cups/cups.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QTimer>

#include "platform/core/SysUtils.h"
#include "platform/graphics/Printers.h"
#include "platform/gui/Dialogs.h"
#include "support/PrivateCups.h"
#include "tests/platform/CoreTestUtil.h"

namespace {

// What the printer said when a document was begun and ended.
std::string Outcome(TPrinter& P, const TDocumentSettings& Settings = {}) {
  try {
    P.BeginDoc(Settings);
    P.Canvas()->Rectangle(100, 100, 1000, 1000);
    P.EndDoc();
    return "sent";
  } catch (const EPrinter& E) {
    return E.Message();
  }
}

TEST(CupsPrinter, AServerThatIsNotThereFailsTheJob) {
  TTempDir Dir;
  const char* Was = std::getenv("CUPS_SERVER");
  const std::string Before = Was ? Was : "";
  setenv("CUPS_SERVER", (Dir / "nothing-listens-here.sock").c_str(), 1);
  cupsSetServer(nullptr);
  TPrinter P(NewQtPrinterBackend({"Office"}));
  ASSERT_EQ(P.Printers(), std::vector<std::string>{"Office"});
  EXPECT_GT(P.PageWidth(), 0);  // the window can still show sizes
  const std::string Said = Outcome(P);
  EXPECT_EQ(Said, "The printer \"Office\" cannot be reached: the print server " + (Dir / "nothing-listens-here.sock") +
                      " does not answer.");
  EXPECT_FALSE(P.Printing());
  if (Was) setenv("CUPS_SERVER", Before.c_str(), 1);
  else unsetenv("CUPS_SERVER");
  cupsSetServer(nullptr);
}

// A private server with a queue "Null" that takes every job; what the
// printer reports after a job is recorded.
class PrivateCups : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Cups.Started()) << Cups.Why();
    ASSERT_TRUE(Cups.AddQueue("Null"));
    DialogServices().MessageBox = [this](const std::string&, const std::string& Text, TMsgDlgType Type,
                                         TMsgDlgButtons) {
      Said.push_back(Text);
      Warned.push_back(Type == mtWarning);
      return int(idOK);
    };
  }
  void TearDown() override { ResetDialogServices(); }

  TPrivateCups Cups;
  std::vector<std::string> Said;
  std::vector<bool> Warned;
};

// The whole road of a job through the server: the copies chosen for one
// document reach it and stay with it, the server's answer is told, queues
// added meanwhile show when the list is read again, and every refusal (a
// queue that rejects jobs, one removed, a server that has stopped) is
// raised, with nothing left printing.
TEST_F(PrivateCups, JobsReachTheServerAndItsRefusalsAreRaised) {
  TPrinter P(NewSystemPrinterBackend([&](const std::string&) { return Cups.Folder("unused.pdf"); }));
  ASSERT_EQ(P.Printers(), (std::vector<std::string>{"Null", "PDF file"}));
  P.SetPrinterIndex(0);
  P.SetTitle("photo.jpg");
  EXPECT_EQ(Outcome(P, TDocumentSettings{2, {}}), "sent");
  EXPECT_EQ(P.Copies(), 1);
  EXPECT_EQ(Outcome(P), "sent");  // a later document that asked for nothing
  const std::vector<int> Jobs = Cups.Jobs("Null");
  ASSERT_EQ(Jobs.size(), 2u);
  EXPECT_EQ(Cups.CopiesOf(Jobs[0]), 2);
  EXPECT_EQ(Cups.CopiesOf(Jobs[1]), 1);
  EXPECT_EQ(Said, (std::vector<std::string>{"The document was sent to Null as job " + IntToStr(Jobs[0]) + ".",
                                            "The document was sent to Null as job " + IntToStr(Jobs[1]) + "."}));
  EXPECT_EQ(Cups.DocumentOf(Jobs[0]).substr(0, 5), "%PDF-");

  ASSERT_EQ(Cups.Admin("lpadmin -p Added -v file:///dev/null -E"), 0);
  P.Refresh();
  EXPECT_EQ(P.Printers(), (std::vector<std::string>{"Added", "Null", "PDF file"}));
  EXPECT_EQ(P.Printers()[size_t(P.PrinterIndex())], "Null");  // the selection stays

  ASSERT_EQ(Cups.Admin("cupsreject Null"), 0);
  EXPECT_EQ(Outcome(P), "The printer \"Null\" did not take the document: Destination \"Null\" is not accepting jobs.");
  EXPECT_FALSE(P.Printing());

  ASSERT_EQ(Cups.Admin("cupsaccept Null"), 0);
  ASSERT_EQ(Cups.Admin("lpadmin -x Added"), 0);
  TPrinter Gone(NewQtPrinterBackend({"Added"}));  // a queue removed since the list was read
  EXPECT_EQ(Outcome(Gone), "The printer \"Added\" cannot be reached: The printer or class does not exist.");
  const std::string Server = Cups.Address();
  Cups.Stop();
  EXPECT_EQ(Outcome(P), "The printer \"Null\" cannot be reached: the print server " + Server + " does not answer.");
  EXPECT_FALSE(P.Printing());
}

// A job the server takes for a printer that cannot print it: the user is
// told the job's number and the printer's state with the server's reason,
// as a warning.
TEST_F(PrivateCups, APrinterInTroubleIsReportedWithItsState) {
  ASSERT_TRUE(Cups.AddUnreachableQueue("Away"));
  TPrinter P(NewQtPrinterBackend({"Away", "Null"}));
  // A job before ours finds the device gone; the server says so once its
  // backend has tried.
  ASSERT_EQ(Cups.Admin("echo text | lp -d Away"), 0);
  auto Reason = [&] {
    const std::string State = Cups.StateOf("Away");
    return State.substr(State.rfind('|') + 1);
  };
  const auto End = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (Reason().empty() && std::chrono::steady_clock::now() < End)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const std::string Why = Reason();
  ASSERT_FALSE(Why.empty()) << Cups.StateOf("Away");
  P.SetPrinterIndex(0);
  EXPECT_EQ(Outcome(P), "sent");
  const std::vector<int> Away = Cups.Jobs("Away");
  ASSERT_EQ(Away.size(), 2u);
  ASSERT_EQ(Said.size(), 1u);
  const std::string Sent = "The document was sent to Away as job " + IntToStr(Away[1]) + ".\nThe printer is processing";
  EXPECT_EQ(Said[0].substr(0, Sent.size()), Sent);
  EXPECT_NE(Said[0].find(": " + Why), std::string::npos) << Said[0];
  EXPECT_TRUE(Warned[0]);

  // A stopped printer keeps the job; the report says it is stopped.
  ASSERT_EQ(Cups.Admin("cupsdisable Null"), 0);
  P.SetPrinterIndex(1);
  EXPECT_EQ(Outcome(P), "sent");
  const std::vector<int> Null = Cups.Jobs("Null");
  ASSERT_EQ(Null.size(), 1u);
  ASSERT_EQ(Said.size(), 2u);
  EXPECT_EQ(Said[1], "The document was sent to Null as job " + IntToStr(Null[0]) +
                         ".\nThe printer is stopped (paused): Paused.");
  EXPECT_TRUE(Warned[1]);
}

// Runs Body with the server frozen (it answers nothing until thawed) and a
// timer of the window's due at once, which thaws it: true when that timer
// did, that is when the window's events ran while Body waited. A watchdog
// thaws the server after a while otherwise.
bool ThawedByTheWindow(TPrivateCups& Cups, const std::function<void()>& Body) {
  std::mutex M;
  std::condition_variable Thawed;
  bool ByWindow = false, ByWatchdog = false;
  Cups.Freeze();
  std::thread Watchdog([&] {
    std::unique_lock<std::mutex> L(M);
    if (!Thawed.wait_for(L, std::chrono::seconds(30), [&] { return ByWindow; })) {
      ByWatchdog = true;
      Cups.Thaw();
    }
  });
  QTimer::singleShot(0, [&] {
    std::lock_guard<std::mutex> L(M);
    if (ByWatchdog) return;
    ByWindow = true;
    Cups.Thaw();
    Thawed.notify_all();
  });
  Body();
  Watchdog.join();
  QCoreApplication::processEvents();
  return ByWindow && !ByWatchdog;
}

// A server slow to answer leaves the window's events running while the job
// waits for it.
TEST_F(PrivateCups, ASlowServerLeavesTheWindowRunning) {
  TPrinter P(NewQtPrinterBackend({"Null"}));
  ASSERT_GT(P.PageWidth(), 0);  // the window has read the page before
  std::string Said;
  EXPECT_TRUE(ThawedByTheWindow(Cups, [&] { Said = Outcome(P); }));
  EXPECT_EQ(Said, "sent");
}

// The print window's first questions (the server's queues, the pages of
// the one chosen) are asked off the window's thread as well: a server
// frozen when the window opens leaves the window running, and the list then
// is the server's.
TEST_F(PrivateCups, OpeningThePrintWindowLeavesTheWindowRunning) {
  std::vector<std::string> Names;
  int Width = 0;
  EXPECT_TRUE(ThawedByTheWindow(Cups, [&] {
    TPrinter P(NewSystemPrinterBackend([&](const std::string&) { return Cups.Folder("unused.pdf"); }));
    Names = P.Printers();
    Width = P.PageWidth();
  }));
  EXPECT_EQ(Names, (std::vector<std::string>{"Null", "PDF file"}));
  EXPECT_GT(Width, 0);
}

// A server that takes connections and never answers is given up after the
// patience: the window lists the "PDF file" printer alone and still shows
// sizes, and a job for a queue named before is refused with the reason.
TEST_F(PrivateCups, AServerThatNeverAnswersIsGivenUp) {
  const int Patience = PrintServerPatienceMs;
  PrintServerPatienceMs = 300;
  Cups.Freeze();
  TPrinter P(NewSystemPrinterBackend([&](const std::string&) { return Cups.Folder("unused.pdf"); }));
  EXPECT_EQ(P.Printers(), std::vector<std::string>{"PDF file"});
  EXPECT_GT(P.PageWidth(), 0);
  TPrinter Named(NewQtPrinterBackend({"Null"}));
  EXPECT_GT(Named.PageWidth(), 0);
  EXPECT_EQ(Outcome(Named), "The printer \"Null\" cannot be reached: the print server " + Cups.Address() +
                                " does not answer.");
  EXPECT_FALSE(Named.Printing());
  Cups.Thaw();
  PrintServerPatienceMs = Patience;
}

// Under root, every case above runs once more as an ordinary user, whose
// cupsd is an ordinary process of that user.
TEST(PrivateCupsAsUser, TheCasesRunAsAnOrdinaryUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "already an ordinary user: the cases above ran as this user";
  std::string Output;
  EXPECT_TRUE(RunTestsAsOrdinaryUser("PrivateCups.*:CupsPrinter.*", Output)) << Output;
}

}  // namespace

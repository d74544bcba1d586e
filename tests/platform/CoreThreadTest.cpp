#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <atomic>

#include "platform/core/Classes.h"
#include "platform/core/Services.h"
#include "support/ThreadLimit.h"

namespace {

// Counts to N, handing each step to the main thread.
class Counter : public TThread {
 public:
  Counter(int N, bool CreateSuspended) : TThread(CreateSuspended), FN(N) { AfterConstruction(); }
  ~Counter() override { Shutdown(); }
  std::vector<bool> OnMain;
  int FN;
  std::atomic<int> Rounds{0};

 protected:
  void Execute() override {
    for (int I = 0; I < FN && !Terminated(); ++I) {
      Synchronize([this] { OnMain.push_back(IsMainThread()); });
      ++Rounds;
    }
    SetReturnValue(FN);
  }
};

class Thrower : public TThread {
 public:
  Thrower() : TThread(false) { AfterConstruction(); }
  ~Thrower() override { Shutdown(); }

 protected:
  void Execute() override {
    try {
      Synchronize([] { throw EConvertError("on main"); });
    } catch (const EConvertError& E) {
      Seen = E.Message();
    }
    throw EInOutError("from execute");
  }

 public:
  std::string Seen;
};

// Sleeps in short rounds until terminated, counting rounds.
class Sleeper : public TThread {
 public:
  Sleeper() : TThread(true) {}
  ~Sleeper() override { Shutdown(); }
  std::atomic<int> Rounds{0};

 protected:
  void Execute() override {
    while (Sleep(1)) ++Rounds;
  }
};

}  // namespace

TEST(Thread, SynchronizeRunsOnTheMainThreadDuringAnEventLoop) {
  Counter C(5, false);
  QEventLoop Loop;
  bool Terminated = false;
  C.OnTerminate = [&](TObject*) {
    Terminated = IsMainThread();
    Loop.quit();
  };
  Loop.exec();
  EXPECT_EQ(C.WaitFor(), 5);
  EXPECT_EQ(C.OnMain, std::vector<bool>(5, true));
  EXPECT_TRUE(Terminated);
  EXPECT_TRUE(C.Finished());
}

TEST(Thread, WaitForOnTheMainThreadServesSynchronize) {
  Counter C(3, true);
  EXPECT_TRUE(C.Suspended());
  C.Resume();
  EXPECT_EQ(C.WaitFor(), 3);  // no event loop: WaitFor runs the hand-overs
  EXPECT_EQ(C.OnMain.size(), 3u);
}

TEST(Thread, ExceptionsAreKept) {
  Thrower T;
  T.WaitFor();
  EXPECT_EQ(T.Seen, "on main");
  ASSERT_TRUE(T.FatalException());
  try {
    std::rethrow_exception(T.FatalException());
  } catch (const EInOutError& E) {
    EXPECT_EQ(E.Message(), "from execute");
  }
}

TEST(Thread, SuspendStopsAtTheNextSleepAndNests) {
  Sleeper S;
  EXPECT_EQ(S.Rounds, 0);
  S.Resume();
  while (S.Rounds < 3) std::this_thread::yield();
  S.Suspend();
  S.Suspend();
  int Before = S.Rounds;
  // Whatever the timing, a suspended thread finishes at most the round under way.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_LE(S.Rounds - Before, 1);
  int Parked = S.Rounds;
  S.Resume();
  EXPECT_TRUE(S.Suspended());
  S.Resume();
  EXPECT_FALSE(S.Suspended());
  while (S.Rounds < Parked + 2) std::this_thread::yield();
  S.Suspend();  // destroyed while suspended: released and ended
}

TEST(Thread, SynchronizeOnTheMainThreadRunsDirectly) {
  bool Ran = false;
  TThread::Synchronize(nullptr, [&] { Ran = true; });
  EXPECT_TRUE(Ran);
}

TEST(Thread, FreeOnTerminateDeletesItself) {
  static std::atomic<int> Gone{0};
  // The second kind's destructor calls Shutdown, as a thread using its own
  // members must; freeing itself, it runs that on its own thread.
  struct Self : TThread {
    Self() : TThread(true) { SetFreeOnTerminate(true); }
    ~Self() override { ++Gone; }
    void Execute() override {}
  };
  struct ShutsDown : TThread {
    ShutsDown() : TThread(true) { SetFreeOnTerminate(true); }
    ~ShutsDown() override {
      Shutdown();
      ++Gone;
    }
    void Execute() override {}
  };
  (new Self)->Resume();
  (new ShutsDown)->Resume();
  while (Gone < 2) std::this_thread::yield();
  SUCCEED();
}

TEST(Thread, QueueRunsLaterOnTheMainThreadAndReportsExceptions) {
  auto Saved = Services().HandleException;
  std::vector<std::string> Seen;
  Services().HandleException = [&](TObject*, const std::exception& E) { Seen.push_back(E.what()); };
  struct Q : TThread {
    Q() : TThread(false) { AfterConstruction(); }
    ~Q() override { Shutdown(); }
    void Execute() override {
      Queue([this] { Ran = IsMainThread(); });
      Queue([] { throw EConvertError("queued failure"); });
    }
    bool Ran = false;
  } T;
  T.WaitFor();
  while (Seen.empty()) QCoreApplication::processEvents();
  Services().HandleException = Saved;
  EXPECT_TRUE(T.Ran);
  EXPECT_EQ(Seen, std::vector<std::string>{"queued failure"});
}

TEST(Thread, CallsQueuedByAThreadGoWithIt) {
  // A thread freeing itself must not leave calls behind that would use it.
  static std::atomic<bool> Gone{false};
  struct Q : TThread {
    Q() : TThread(true) { SetFreeOnTerminate(true); }
    // Told once every destructor has run.
    static void operator delete(void* P) {
      ::operator delete(P);
      Gone = true;
    }
    void Execute() override {
      Queue([this] { Ran = true; });
    }
    bool Ran = false;
  };
  (new Q)->Resume();
  while (!Gone) std::this_thread::yield();
  EXPECT_FALSE(CheckSynchronize());
}

// Where the system starts no more threads, a thread asked to start raises
// EThread and counts as never started: it is freed without waiting for a
// thread that does not exist, and a later start tries again.
TEST(Thread, OneTheSystemRefusesIsNotStarted) {
  const TThreadLimitRun Run = RunWithoutThreads([]() -> std::string {
    try {
      Counter C(1, false);
      return "a thread started where none may";
    } catch (const EThread& E) {
      if (E.Message().find("Thread creation error") != 0) return "raised: " + E.Message();
    }
    Sleeper S;
    for (int Try = 0; Try < 2; ++Try) {
      try {
        S.Resume();
        return "resumed into a thread that cannot exist";
      } catch (const EThread&) {
      }
    }
    if (S.Finished()) return "an unstarted thread counts as finished";
    if (S.WaitFor() != 0) return "WaitFor of an unstarted thread";
    return "";
  });
  if (!Run.Limited) GTEST_SKIP() << "no limit on threads can be set here";
  EXPECT_TRUE(Run.Ended) << "hung";
  EXPECT_EQ(Run.Report, "");
}

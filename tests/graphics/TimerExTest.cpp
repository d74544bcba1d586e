// The extended timer: both clocks, the hand-over to the main thread, and the
// awkward moments (freed with a tick queued or running, handlers that throw).
// Waits are for events, with a generous deadline; nothing asserts on time.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <atomic>
#include <chrono>
#include <thread>

#include "graphics/TimerEx.h"
#include "platform/core/Services.h"
#include "platform/core/Timer.h"
#include "support/ThreadLimit.h"

namespace {

// Processes events until Done or a deadline of 10 s; returns Done().
template <class F>
bool WaitFor(F Done) {
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!Done()) {
    if (std::chrono::steady_clock::now() > Deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    CheckSynchronize();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Processes events for a while (to show that something does NOT happen).
void Idle(int Ms = 60) {
  const auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms);
  while (std::chrono::steady_clock::now() < End) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    CheckSynchronize();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Collects exceptions handed to the application's handler.
struct TCaughtExceptions {
  TCaughtExceptions() {
    Saved = Services().HandleException;
    Services().HandleException = [this](TObject*, const std::exception& E) {
      ++Count;
      Last = E.what();
    };
  }
  ~TCaughtExceptions() { Services().HandleException = Saved; }
  std::function<void(TObject*, const std::exception&)> Saved;
  std::atomic<int> Count{0};
  std::string Last;
};

}  // namespace

TEST(TimerEx, Defaults) {
  TTimerEx T(nullptr);
  EXPECT_TRUE(T.Enabled());
  EXPECT_EQ(T.Interval(), 1000u);
  EXPECT_TRUE(T.Threaded());
  EXPECT_EQ(T.ThreadPriority(), tpNormal);
  EXPECT_FALSE(T.ThreadSafe());
  EXPECT_FALSE(T.OnTimer());
  ASSERT_NE(T.TimerThread(), nullptr);
  EXPECT_EQ(T.WindowTimer(), nullptr);
}

TEST(TimerEx, TicksInBothModes) {
  for (bool Threaded : {true, false}) {
    SCOPED_TRACE(Threaded ? "threaded" : "window timer");
    TTimerEx T(nullptr);
    T.SetThreaded(Threaded);
    T.SetInterval(1);
    int Ticks = 0;
    bool OnMain = true;
    T.SetOnTimer([&](TObject* Sender) {
      EXPECT_EQ(Sender, &T);
      OnMain = OnMain && IsMainThread();
      ++Ticks;
    });
    EXPECT_TRUE(WaitFor([&] { return Ticks >= 3; }));
    EXPECT_TRUE(OnMain);
    // Disabled: no more ticks.
    T.SetEnabled(false);
    Idle(5);
    const int Stopped = Ticks;
    Idle();
    EXPECT_EQ(Ticks, Stopped);
    // Interval 0 with Enabled and OnTimer: no ticks either.
    T.SetInterval(0);
    T.SetEnabled(true);
    Idle();
    EXPECT_EQ(Ticks, Stopped);
  }
}

TEST(TimerEx, ThreadSafeTicksOnTheTimerThread) {
  TTimerEx T(nullptr);
  T.SetInterval(1);
  T.SetThreadSafe(true);
  std::atomic<int> Ticks{0}, OnMain{0};
  T.SetOnTimer([&](TObject*) {
    if (IsMainThread()) ++OnMain;
    ++Ticks;
  });
  // No event processing needed: the ticks do not go through the main thread.
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (Ticks < 3 && std::chrono::steady_clock::now() < Deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_GE(Ticks.load(), 3);
  EXPECT_EQ(OnMain.load(), 0);
}

TEST(TimerEx, ExceptionsReachTheApplicationHandler) {
  struct Case {
    const char* Name;
    bool Threaded, ThreadSafe;
  };
  for (const Case& C : {Case{"threaded", true, false}, Case{"thread-safe", true, true}, Case{"window", false, false}}) {
    SCOPED_TRACE(C.Name);
    TCaughtExceptions Caught;
    TTimerEx T(nullptr);
    T.SetThreaded(C.Threaded);
    T.SetThreadSafe(C.ThreadSafe);
    T.SetInterval(1);
    T.SetOnTimer([](TObject*) { throw EInvalidOperation("tick failed"); });
    // The timer goes on after each one.
    EXPECT_TRUE(WaitFor([&] { return Caught.Count >= 2; }));
    T.SetEnabled(false);
    Idle(5);
    EXPECT_EQ(Caught.Last, "tick failed");
  }
}

TEST(TimerEx, FreedWithATickQueued) {
  int Ticks = 0;
  auto* T = new TTimerEx(nullptr);
  T->SetInterval(1);
  T->SetOnTimer([&](TObject*) { ++Ticks; });
  // Let the thread hand over a tick without the main thread taking it.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  delete T;  // runs the queued hand-over, which must not reach OnTimer
  EXPECT_EQ(Ticks, 0);
  Idle(20);
  EXPECT_EQ(Ticks, 0);
}

TEST(TimerEx, FreedByItsOwnTick) {
  struct Case {
    const char* Name;
    bool Threaded, ThreadSafe;
  };
  for (const Case& C : {Case{"threaded", true, false}, Case{"window timer", false, false},
                        Case{"thread-safe, freed on the timer thread", true, true}}) {
    SCOPED_TRACE(C.Name);
    std::atomic<int> Ticks{0};
    std::atomic<TTimerEx*> T{new TTimerEx(nullptr)};
    T.load()->SetThreaded(C.Threaded);
    T.load()->SetThreadSafe(C.ThreadSafe);
    T.load()->SetInterval(1);
    T.load()->SetOnTimer([&](TObject*) {
      ++Ticks;
      delete T.load();
      T = nullptr;
    });
    EXPECT_TRUE(WaitFor([&] { return T.load() == nullptr; }));
    Idle();
    EXPECT_EQ(Ticks.load(), 1);
  }
}

// A thread-safe tick under way when the timer is freed ends before the
// destructor goes on, and none begins after it has begun.
TEST(TimerEx, FreedDuringAThreadSafeTick) {
  std::atomic<bool> InTick{false}, Freed{false};
  std::atomic<int> Late{0};
  auto* T = new TTimerEx(nullptr);
  T->SetInterval(1);
  T->SetThreadSafe(true);
  T->SetOnTimer([&](TObject*) {
    if (Freed) ++Late;
    InTick = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (Freed) ++Late;
    InTick = false;
  });
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!InTick && std::chrono::steady_clock::now() < Deadline) std::this_thread::yield();
  ASSERT_TRUE(InTick.load());
  delete T;
  Freed = true;
  EXPECT_FALSE(InTick.load());
  Idle();
  EXPECT_EQ(Late.load(), 0);
}

// Where no thread can be started, the timer keeps the time on the window
// timer: it is made, it ticks (thread-safe or not), and it goes.
TEST(TimerEx, TicksWhereNoThreadCanStart) {
  const TThreadLimitRun Run = RunWithoutThreads([]() -> std::string {
    for (bool ThreadSafe : {false, true}) {
      TTimerEx T(nullptr);
      if (T.TimerThread()) return "a thread where none may start";
      T.SetInterval(1);
      T.SetThreadSafe(ThreadSafe);
      int Ticks = 0;
      bool OnMain = true;
      T.SetOnTimer([&](TObject*) {
        OnMain = OnMain && IsMainThread();
        ++Ticks;
      });
      if (!T.Threaded() || !T.WindowTimer()) return "no clock";
      if (!WaitFor([&] { return Ticks >= 3; })) return "no ticks";
      if (!OnMain) return "ticked off the main thread";
      T.SetThreaded(false);
      T.SetThreaded(true);
      if (T.TimerThread() || !T.WindowTimer()) return "not one clock after switching";
    }
    return "";
  });
  if (!Run.Limited) GTEST_SKIP() << "no limit on threads can be set here";
  EXPECT_TRUE(Run.Ended) << "hung";
  EXPECT_EQ(Run.Report, "");
}

TEST(TimerEx, SwitchingClocks) {
  TTimerEx T(nullptr);
  int Ticks = 0;
  T.SetInterval(1);
  T.SetOnTimer([&](TObject*) { ++Ticks; });
  for (int I = 0; I < 5; ++I) {
    T.SetThreaded(false);
    EXPECT_EQ(T.TimerThread(), nullptr);
    EXPECT_NE(T.WindowTimer(), nullptr);
    T.SetThreaded(true);
    EXPECT_NE(T.TimerThread(), nullptr);
    EXPECT_EQ(T.WindowTimer(), nullptr);
  }
  // Switching off from inside a tick of the thread neither deadlocks nor loses the clock.
  T.SetOnTimer([&](TObject*) {
    ++Ticks;
    T.SetThreaded(!T.Threaded());
  });
  const int Before = Ticks;
  EXPECT_TRUE(WaitFor([&] { return Ticks >= Before + 4; }));
  EXPECT_TRUE((T.TimerThread() == nullptr) != (T.WindowTimer() == nullptr));
  // The priority set while windowed is given to the next thread.
  T.SetOnTimer(nullptr);
  T.SetThreaded(false);
  T.SetThreadPriority(tpHighest);
  EXPECT_EQ(T.TimerThread(), nullptr);
  T.SetThreaded(true);
  ASSERT_NE(T.TimerThread(), nullptr);
  EXPECT_EQ(T.TimerThread()->Priority(), tpHighest);
}

TEST(TimerEx, UnassignedTimerCallsNothing) {
  // A fresh timer's thread runs, its ticks do nothing; assigning and
  // clearing OnTimer pauses it again.
  TTimerEx T(nullptr);
  T.SetInterval(1);
  Idle(20);
  int Ticks = 0;
  T.SetOnTimer([&](TObject*) { ++Ticks; });
  EXPECT_TRUE(WaitFor([&] { return Ticks >= 1; }));
  T.SetOnTimer(nullptr);
  Idle(5);
  const int Stopped = Ticks;
  Idle();
  EXPECT_EQ(Ticks, Stopped);
  EXPECT_TRUE(T.TimerThread()->Suspended());
}

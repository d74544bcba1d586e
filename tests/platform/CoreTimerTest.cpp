/*
 * Runs TTimer inside real Qt event loops and checks three things: a new timer is enabled at 1000
 * ms, ticks reach OnTimer with the timer as sender until it is disabled, and a handler's exception
 * goes to Services().HandleException while ticking goes on.
 */
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>

#include "platform/core/Services.h"
#include "platform/core/Timer.h"

namespace {

// Runs the event loop until Done or a generous safety limit.
void RunUntil(const std::function<bool()>& Done) {
  QEventLoop Loop;
  QTimer Poll;
  QObject::connect(&Poll, &QTimer::timeout, [&] {
    if (Done()) Loop.quit();
  });
  Poll.start(1);
  // The ten-second shot ends a loop whose condition never comes true, so a timer that never ticks
  // fails the test instead of hanging it.
  QTimer::singleShot(10000, &Loop, &QEventLoop::quit);
  Loop.exec();
}

}  // namespace

TEST(Timer, DefaultsAndTicks) {
  TTimer T(nullptr);
  EXPECT_TRUE(T.Enabled());
  EXPECT_EQ(T.Interval(), 1000u);
  T.SetInterval(1);
  int Ticks = 0;
  TObject* Sender = nullptr;
  T.OnTimer = [&](TObject* S) {
    Sender = S;
    if (++Ticks == 3) T.SetEnabled(false);
  };
  RunUntil([&] { return Ticks >= 3; });
  EXPECT_EQ(Ticks, 3);
  EXPECT_EQ(Sender, &T);
  // Disabled: no more ticks even while the loop runs.
  QEventLoop Loop;
  QTimer::singleShot(20, &Loop, &QEventLoop::quit);
  Loop.exec();
  EXPECT_EQ(Ticks, 3);
}

TEST(Timer, ExceptionsGoToTheHookAndTheTimerGoesOn) {
  // HandleException is process-wide, so it is saved here and put back after RunUntil.
  auto Saved = Services().HandleException;
  std::vector<std::string> Seen;
  TObject* From = nullptr;
  Services().HandleException = [&](TObject* S, const std::exception& E) {
    From = S;
    Seen.push_back(E.what());
  };
  auto* T = new TTimer(nullptr);
  T->SetInterval(1);
  int Ticks = 0;
  T->OnTimer = [&](TObject*) {
    if (++Ticks == 2) {
      delete T;  // a handler may free its own timer
      return;
    }
    // Only the first tick throws, so one message in Seen and a second tick arriving show that the
    // timer outlived the exception.
    throw EConvertError("tick failed");
  };
  RunUntil([&] { return Ticks >= 2; });
  Services().HandleException = Saved;
  EXPECT_EQ(Ticks, 2);
  EXPECT_EQ(Seen, std::vector<std::string>{"tick failed"});
  EXPECT_NE(From, nullptr);
}

// The extended timer: calls OnTimer every Interval milliseconds, counted on
// a thread of its own (the tick handed to the main thread unless the timer is
// ThreadSafe) or, with Threaded off, on a plain window timer.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/core/Classes.h"

class TTimer;
class TTimerEx;

// The clock thread of a TTimerEx: sleeps the interval, then ticks. It reads
// only its own copies of the timer's settings, so that it may outlive the
// timer (a timer freed by its own tick).
class TTimerThread : public TThread {
 public:
  explicit TTimerThread(TTimerEx* ATimer);
  ~TTimerThread() override;

  // After Cancel no tick reaches the timer any more: a tick under way on
  // this thread (ThreadSafe) is waited for, unless Cancel comes from it.
  void Cancel();
  bool Cancelled() const { return FCancelled; }

 protected:
  void Execute() override;

 private:
  friend class TTimerEx;
  // A tick on this thread begins only while not cancelled, and Cancel
  // waits for one under way.
  bool BeginTick();
  void EndTick();
  TTimerEx* FTimer;
  std::atomic<bool> FCancelled{false};
  std::mutex FTickLock;
  std::condition_variable FTickDone;
  bool FTicking = false;
  std::atomic<Cardinal> FInterval;
  std::atomic<bool> FThreadSafe;
};

class TTimerEx : public TComponent {
 public:
  explicit TTimerEx(TComponent* AOwner);
  ~TTimerEx() override;

  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  Cardinal Interval() const { return FInterval; }
  // 0 stops the clock.
  void SetInterval(Cardinal Value);
  const TNotifyEvent& OnTimer() const { return FOnTimer; }
  // Always restarts the clock, also for the same handler.
  void SetOnTimer(const TNotifyEvent& Value);
  bool Threaded() const { return FThreaded; }
  void SetThreaded(bool Value);
  TThreadPriority ThreadPriority() const { return FThreadPriority; }
  void SetThreadPriority(TThreadPriority Value);
  // True: OnTimer runs on the timer thread (the handler does its own
  // locking); False: on the main thread. Read by the thread at each tick.
  bool ThreadSafe() const { return FThreadSafe; }
  void SetThreadSafe(bool Value);

  // The clock in use, for inspection: at most one of them exists. Where no
  // thread can be started, the window timer counts also while Threaded.
  TTimerThread* TimerThread() const { return FThread; }
  TTimer* WindowTimer() const { return FWindowTimer; }

 protected:
  // Calls OnTimer when Enabled and assigned.
  virtual void Timer();

 private:
  friend class TTimerThread;
  void UpdateTimer();
  // A new, running clock thread; nullptr when the system starts no thread.
  TTimerThread* StartThread();
  void ReleaseThread();
  // A tick handed over by the thread, on the main thread.
  void ThreadTick(TTimerThread* Thread);

  std::atomic<bool> FEnabled{true};
  Cardinal FInterval = 1000;
  TNotifyEvent FOnTimer;
  std::mutex FOnTimerLock;  // OnTimer is read by the thread when ThreadSafe
  bool FThreaded = true;
  TThreadPriority FThreadPriority = tpNormal;
  bool FThreadSafe = false;
  TTimerThread* FThread = nullptr;
  TTimer* FWindowTimer = nullptr;
  // The thread whose tick is running on the main thread right now.
  TTimerThread* FTickingThread = nullptr;
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

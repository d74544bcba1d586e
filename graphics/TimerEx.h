// The extended timer: calls OnTimer every Interval milliseconds, counted on
// a thread of its own (the tick handed to the main thread unless the timer is
// ThreadSafe) or, with Threaded off, on a plain window timer.
#pragma once

#include <atomic>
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

  // After Cancel no tick reaches the timer any more.
  void Cancel() { FCancelled = true; }
  bool Cancelled() const { return FCancelled; }

 protected:
  void Execute() override;

 private:
  friend class TTimerEx;
  TTimerEx* FTimer;
  std::atomic<bool> FCancelled{false};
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

  // The clock in use, for inspection: at most one of them exists.
  TTimerThread* TimerThread() const { return FThread; }
  TTimer* WindowTimer() const { return FWindowTimer; }

 protected:
  // Calls OnTimer when Enabled and assigned.
  virtual void Timer();

 private:
  friend class TTimerThread;
  void UpdateTimer();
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

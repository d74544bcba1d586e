#include "graphics/TimerEx.h"

#include <chrono>

#include "platform/core/Services.h"
#include "platform/core/Timer.h"

// ---------------------------------------------------------------------------
// TTimerThread

TTimerThread::TTimerThread(TTimerEx* ATimer)
    : TThread(false), FTimer(ATimer), FInterval(ATimer->FInterval), FThreadSafe(ATimer->FThreadSafe) {
  SetPriority(ATimer->FThreadPriority);
  AfterConstruction();
}

TTimerThread::~TTimerThread() {
  // A thread freeing itself at its end has nothing to wait for.
  if (ThreadID() != std::this_thread::get_id()) Shutdown();
}

bool TTimerThread::BeginTick() {
  std::lock_guard<std::mutex> G(FTickLock);
  if (FCancelled) return false;
  FTicking = true;
  return true;
}

void TTimerThread::EndTick() {
  {
    std::lock_guard<std::mutex> G(FTickLock);
    FTicking = false;
  }
  FTickDone.notify_all();
}

void TTimerThread::Cancel() {
  std::unique_lock<std::mutex> G(FTickLock);
  FCancelled = true;
  if (ThreadID() == std::this_thread::get_id()) return;  // from inside its own tick
  // The tick may itself wait for the main thread (Synchronize): calls handed
  // over keep running while this waits.
  while (FTicking) {
    if (IsMainThread()) {
      G.unlock();
      CheckSynchronize();
      G.lock();
      if (!FTicking) break;
    }
    FTickDone.wait_for(G, std::chrono::milliseconds(5));
  }
}

void TTimerThread::Execute() {
  do {
    // A suspended thread waits at the end of its sleep.
    if (!Sleep(FInterval)) break;
    if (FCancelled) continue;
    if (FThreadSafe) {
      if (!BeginTick()) continue;
      try {
        // The handler may free the timer: after it, only this thread's own
        // members are touched.
        FTimer->Timer();
      } catch (...) {
        // The application's handler runs on the main thread.
        std::exception_ptr E = std::current_exception();
        Queue([E] { std::rethrow_exception(E); });
      }
      EndTick();
    } else {
      // The timer cannot go while this waits: its destructor cancels the
      // thread and waits for it, running this call (which then does nothing).
      Synchronize([this] {
        if (!FCancelled) FTimer->ThreadTick(this);
      });
    }
  } while (!Terminated());
}

// ---------------------------------------------------------------------------
// TTimerEx

TTimerEx::TTimerEx(TComponent* AOwner) : TComponent(AOwner) { FThread = StartThread(); }

TTimerEx::~TTimerEx() {
  *FAlive = false;
  FEnabled = false;
  // The thread is cancelled before anything goes: a tick under way on it
  // ends first, none begins after, and a tick that frees the timer on the
  // thread itself is not waited for (nor the thread paused from within).
  if (FThread) ReleaseThread();
  delete FWindowTimer;
  FWindowTimer = nullptr;
}

TTimerThread* TTimerEx::StartThread() {
  try {
    return new TTimerThread(this);
  } catch (const EThread&) {
    // No thread to be had: the window timer keeps the time instead.
    return nullptr;
  }
}

void TTimerEx::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  FEnabled = Value;
  UpdateTimer();
}

void TTimerEx::SetInterval(Cardinal Value) {
  if (Value == FInterval) return;
  FInterval = Value;
  UpdateTimer();
}

void TTimerEx::SetOnTimer(const TNotifyEvent& Value) {
  {
    std::lock_guard<std::mutex> G(FOnTimerLock);
    FOnTimer = Value;
  }
  UpdateTimer();
}

void TTimerEx::SetThreaded(bool Value) {
  if (Value == FThreaded) return;
  FThreaded = Value;
  UpdateTimer();
}

void TTimerEx::SetThreadPriority(TThreadPriority Value) {
  if (Value == FThreadPriority) return;
  FThreadPriority = Value;
  if (FThreaded) UpdateTimer();
}

void TTimerEx::SetThreadSafe(bool Value) {
  FThreadSafe = Value;
  if (FThread) FThread->FThreadSafe = Value;
}

void TTimerEx::Timer() {
  TNotifyEvent Handler;
  {
    std::lock_guard<std::mutex> G(FOnTimerLock);
    Handler = FOnTimer;
  }
  if (FEnabled && Handler) Handler(this);
}

void TTimerEx::ThreadTick(TTimerThread* Thread) {
  // The handler may free this timer: afterwards touch nothing unless it lives.
  std::shared_ptr<bool> Alive = FAlive;
  FTickingThread = Thread;
  try {
    Timer();
  } catch (...) {
    HandleCurrentException(this);
  }
  if (*Alive) FTickingThread = nullptr;
}

void TTimerEx::ReleaseThread() {
  TTimerThread* T = FThread;
  FThread = nullptr;
  T->Cancel();
  if (T == FTickingThread || T->ThreadID() == std::this_thread::get_id()) {
    // Freed from inside this thread's own tick (handed to the main thread,
    // or run on the thread itself when ThreadSafe): the thread is waiting
    // for the tick to return, so it cannot be waited for here. It ends by
    // itself when the tick returns, touching nothing of this timer.
    if (T == FTickingThread) FTickingThread = nullptr;
    T->SetFreeOnTerminate(true);
    T->Terminate();
  } else {
    delete T;
  }
}

void TTimerEx::UpdateTimer() {
  if (FThread && !FThread->Suspended()) FThread->Suspend();
  if (FWindowTimer) FWindowTimer->SetEnabled(false);
  if (FThreaded && !FThread) {
    FThread = StartThread();
    // Paused until the checks below let it run (no idle ticks).
    if (FThread) FThread->Suspend();
  }
  if (!FThreaded && FThread) ReleaseThread();
  if (FThread && FWindowTimer) {
    delete FWindowTimer;
    FWindowTimer = nullptr;
  }
  if (!FThread && !FWindowTimer) {
    FWindowTimer = new TTimer(nullptr);
    FWindowTimer->SetEnabled(false);
    FWindowTimer->OnTimer = [this](TObject*) { Timer(); };
  }
  if (FThread) {
    FThread->FInterval = FInterval;
    FThread->FThreadSafe = FThreadSafe;
  }
  bool Assigned;
  {
    std::lock_guard<std::mutex> G(FOnTimerLock);
    Assigned = bool(FOnTimer);
  }
  if (FInterval == 0 || !FEnabled || !Assigned) return;
  if (FThread) {
    FThread->SetPriority(FThreadPriority);
    while (FThread->Suspended()) FThread->Resume();
  } else {
    FWindowTimer->SetInterval(FInterval);
    FWindowTimer->SetEnabled(true);
  }
}

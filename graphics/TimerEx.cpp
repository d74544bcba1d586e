#include "graphics/TimerEx.h"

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

void TTimerThread::Execute() {
  do {
    // A suspended thread waits at the end of its sleep.
    if (!Sleep(FInterval)) break;
    if (FCancelled) continue;
    if (FThreadSafe) {
      try {
        FTimer->Timer();
      } catch (...) {
        // The application's handler runs on the main thread.
        std::exception_ptr E = std::current_exception();
        Queue([E] { std::rethrow_exception(E); });
      }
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

TTimerEx::TTimerEx(TComponent* AOwner) : TComponent(AOwner) { FThread = new TTimerThread(this); }

TTimerEx::~TTimerEx() {
  *FAlive = false;
  FEnabled = false;
  UpdateTimer();
  if (FThread) ReleaseThread();
  delete FWindowTimer;
  FWindowTimer = nullptr;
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
  if (T == FTickingThread) {
    // Freed from inside this thread's own tick: the thread is waiting for
    // the tick to return, so it cannot be waited for here. It ends by
    // itself when the tick returns, touching nothing of this timer.
    FTickingThread = nullptr;
    T->SetFreeOnTerminate(true);
    T->Terminate();
  } else {
    delete T;
  }
}

void TTimerEx::UpdateTimer() {
  if (FThread && !FThread->Suspended()) FThread->Suspend();
  if (FWindowTimer) FWindowTimer->SetEnabled(false);
  if (FThreaded) {
    if (FWindowTimer) {
      delete FWindowTimer;
      FWindowTimer = nullptr;
    }
    if (!FThread) {
      FThread = new TTimerThread(this);
      // Paused until the checks below let it run (no idle ticks).
      FThread->Suspend();
    }
  } else {
    if (FThread) ReleaseThread();
    if (!FWindowTimer) {
      FWindowTimer = new TTimer(nullptr);
      FWindowTimer->SetEnabled(false);
      FWindowTimer->OnTimer = [this](TObject*) { Timer(); };
    }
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
  if (FThreaded) {
    FThread->SetPriority(FThreadPriority);
    while (FThread->Suspended()) FThread->Resume();
  } else {
    FWindowTimer->SetInterval(FInterval);
    FWindowTimer->SetEnabled(true);
  }
}

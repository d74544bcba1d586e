#include "platform/gui/EndingSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QWidget>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "platform/gui/GuiPrivate.h"

namespace {

constexpr int EndingSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr int SignalCount = sizeof EndingSignals / sizeof EndingSignals[0];

volatile std::sig_atomic_t CaughtSignal = 0;
// Kept for the process's life: a handler may still write while a watch ends.
int Pipe[2] = {-1, -1};

void NoteSignal(int Signal) {
  const int Saved = errno;
  CaughtSignal = Signal;
  const char Byte = 1;
  (void)!::write(Pipe[1], &Byte, 1);
  errno = Saved;
}

void DrainPipe() {
  char Buf[64];
  while (::read(Pipe[0], Buf, sizeof Buf) > 0) {
  }
}

}  // namespace

struct TEndingSignalWatch::TImpl {
  std::function<void(int)> OnSignal;
  struct sigaction Old[SignalCount] = {};
  bool Caught[SignalCount] = {};
  std::unique_ptr<QSocketNotifier> Notifier;

  void Deliver() {
    DrainPipe();
    const int Signal = CaughtSignal;
    if (!Signal) return;
    if (OnSignal) GuiGuard(nullptr, [&] { OnSignal(Signal); });
    for (QWidget* W : QApplication::topLevelWidgets()) {
      auto* D = qobject_cast<QDialog*>(W);
      if (!D || !D->isVisible() || !D->isModal()) continue;
      // Closing gives a message box the answer of its escape button (Abort,
      // Cancel, OK); a dialog that refuses to close is rejected.
      D->close();
      if (D->isVisible()) D->reject();
    }
  }
};

TEndingSignalWatch::TEndingSignalWatch(std::function<void(int Signal)> OnSignal) : F(std::make_unique<TImpl>()) {
  F->OnSignal = std::move(OnSignal);
  CaughtSignal = 0;
  if (Pipe[0] < 0 && ::pipe2(Pipe, O_CLOEXEC | O_NONBLOCK) != 0) Pipe[0] = Pipe[1] = -1;
  if (Pipe[0] < 0) return;  // nowhere to note a signal: the handlers stay as they are
  DrainPipe();
  F->Notifier = std::make_unique<QSocketNotifier>(Pipe[0], QSocketNotifier::Read);
  TImpl* Impl = F.get();
  QObject::connect(F->Notifier.get(), &QSocketNotifier::activated, [Impl] { Impl->Deliver(); });
  for (int I = 0; I < SignalCount; ++I) {
    if (::sigaction(EndingSignals[I], nullptr, &F->Old[I]) != 0 || F->Old[I].sa_handler == SIG_IGN) continue;
    struct sigaction New = {};
    New.sa_handler = NoteSignal;
    sigemptyset(&New.sa_mask);
    New.sa_flags = SA_RESTART;
    F->Caught[I] = ::sigaction(EndingSignals[I], &New, nullptr) == 0;
  }
}

TEndingSignalWatch::~TEndingSignalWatch() {
  for (int I = 0; I < SignalCount; ++I)
    if (F->Caught[I]) ::sigaction(EndingSignals[I], &F->Old[I], nullptr);
  F->Notifier.reset();
}

int TEndingSignalWatch::Caught() const { return CaughtSignal; }

void EndBySignal(int Signal) {
  ::raise(Signal);
  // A handler that let the program live: end it as a shell reports a signal.
  std::_Exit(128 + Signal);
}

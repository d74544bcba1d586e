#include "platform/core/Timer.h"

#include <QTimer>

#include "platform/core/Services.h"

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner) {
  FTimer = new QTimer();
  QObject::connect(FTimer, &QTimer::timeout, [this] { Tick(); });
  UpdateTimer();
}

TTimer::~TTimer() {
  *FAlive = false;
  FTimer->stop();
  FTimer->disconnect();
  // A timer freed by its own OnTimer is still inside QTimer's signal.
  if (FInTick) FTimer->deleteLater();
  else delete FTimer;
}

void TTimer::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  FEnabled = Value;
  UpdateTimer();
}

void TTimer::SetInterval(Cardinal Value) {
  if (Value == FInterval) return;
  FInterval = Value;
  UpdateTimer();
}

void TTimer::UpdateTimer() {
  FTimer->stop();
  if (FEnabled && FInterval > 0) FTimer->start(static_cast<int>(std::min<Cardinal>(FInterval, INT32_MAX)));
}

void TTimer::Timer() {
  if (OnTimer) OnTimer(this);
}

void TTimer::Tick() {
  if (!FEnabled || (ComponentState() & csDestroying)) return;
  // The handler may free this timer: afterwards touch no member unless it lives.
  std::shared_ptr<bool> Alive = FAlive;
  FInTick = true;
  try {
    Timer();
  } catch (...) {
    HandleCurrentException(this);
  }
  if (*Alive) FInTick = false;
}

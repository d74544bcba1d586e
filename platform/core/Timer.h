// The plain timer component: calls OnTimer every Interval milliseconds on
// the main thread while Enabled.
#pragma once

#include "platform/core/Classes.h"

class QTimer;

class TTimer : public TComponent {
 public:
  explicit TTimer(TComponent* AOwner);
  ~TTimer() override;

  bool Enabled() const { return FEnabled; }
  // Setting a different value restarts the countdown.
  void SetEnabled(bool Value);
  Cardinal Interval() const { return FInterval; }
  // 0 stops the timer. Setting a different value restarts the countdown.
  void SetInterval(Cardinal Value);

  // Called with the timer as sender at each tick while Enabled; an exception
  // it raises goes to the exception handler of Services and the timer goes on.
  TNotifyEvent OnTimer;

 protected:
  virtual void Timer();

 private:
  void UpdateTimer();
  void Tick();
  bool FEnabled = true;
  Cardinal FInterval = 1000;
  QTimer* FTimer = nullptr;
  bool FInTick = false;
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

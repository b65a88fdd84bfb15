#include "forms/Timer.h"

#include "forms/Application.h"

namespace forms {

TTimer::TTimer(QObject* owner) : QObject(owner) {
  timer_.setInterval(1000);
  connect(&timer_, &QTimer::timeout, this, &TTimer::Tick);
  timer_.start();
}

int TTimer::Interval() const { return timer_.interval(); }

void TTimer::SetInterval(int ms) {
  timer_.setInterval(ms < 0 ? 0 : ms);
  // An interval of 0 stops the ticks instead of firing at every idle moment.
  if (enabled_ && timer_.interval() > 0) {
    timer_.start();
  } else {
    timer_.stop();
  }
}

bool TTimer::Enabled() const { return enabled_; }

void TTimer::SetEnabled(bool on) {
  enabled_ = on;
  SetInterval(timer_.interval());
}

void TTimer::Tick() {
  if (inTick_) return;
  inTick_ = true;
  // The poll runs ten times a second and must go on ticking while a box is open.
  Application->Dispatch(OnTimer, this, {.poll = this});
  inTick_ = false;
}

}  // namespace forms

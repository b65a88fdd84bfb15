#include "forms/Timer.h"

#include <exception>

#include "forms/Application.h"
#include "forms/Exceptions.h"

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
  if (inTick_ || !OnTimer) return;
  const TNotifyEvent handler = OnTimer;
  std::exception_ptr failure;
  QString message;
  inTick_ = true;
  try {
    handler(this);
    lastFailure_.clear();
  } catch (const Exception& e) {
    failure = std::current_exception();
    message = e.Message();
  } catch (const std::exception& e) {
    failure = std::current_exception();
    message = QString::fromUtf8(e.what());
  } catch (...) {
    failure = std::current_exception();
  }
  inTick_ = false;
  if (!failure) return;
  // The poll runs ten times a second: the same failure again is not news.
  if (!message.isEmpty() && message == lastFailure_) return;
  lastFailure_ = message;
  // Shown from the event loop rather than from inside this tick: the toolkit
  // holds a timer back while its own tick runs, and the poll must go on
  // ticking while the box is open.
  QMetaObject::invokeMethod(
      this, [failure] { Application->HandleException(failure); }, Qt::QueuedConnection);
}

}  // namespace forms

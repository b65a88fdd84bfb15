#include "forms/DeviceWait.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>

#include "forms/Application.h"
#include "forms/HeldInput.h"

namespace forms {

namespace {

// What the loop returns when the wait itself ends it; the toolkit's exit
// (the program stopping) returns anything else.
constexpr int kLookAgain = 1;

// Ends the loop when a wake comes. Decoder threads call it by name, so that
// the toolkit alone makes and frees what crosses to this thread (a call of a
// functor from there would leave its freeing to whichever thread is last).
class LoopWaker : public QObject {
  Q_OBJECT

 public:
  explicit LoopWaker(QEventLoop* loop) : loop_(loop) {}
  Q_INVOKABLE void LookAgain() { loop_->exit(kLookAgain); }

 private:
  QEventLoop* loop_;
};

}  // namespace

DeviceWait::DeviceWait(QWidget* control) : control_(control) {}

void DeviceWait::Detach() { control_ = nullptr; }

bool DeviceWait::WindowShown() const {
  return control_ && qobject_cast<QApplication*>(QCoreApplication::instance()) &&
         control_->window()->isVisible();
}

void DeviceWait::waitUntil(const std::function<bool()>& ready, Clock::time_point deadline) {
  sleep_.waitUntil(ready, std::min(deadline, Clock::now() + kQuietWait));
  if (Clock::now() >= deadline || ready()) return;
  if (WindowShown())
    RunLoopUntil(ready, deadline);
  else
    sleep_.waitUntil(ready, deadline);
}

void DeviceWait::RunLoopUntil(const std::function<bool()>& ready, Clock::time_point deadline) {
  ::Application->BeginDeviceWait();
  {
    HeldInput held;
    QEventLoop loop;
    QTimer timeUp;
    timeUp.setSingleShot(true);
    LoopWaker waker(&loop);
    QObject::connect(&timeUp, &QTimer::timeout, &waker, &LoopWaker::LookAgain);
    {
      std::lock_guard lock(mutex_);
      waker_ = &waker;
    }
    while (!ready()) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) break;
      timeUp.start(left);
      if (loop.exec() != kLookAgain) break;
    }
    std::lock_guard lock(mutex_);
    waker_ = nullptr;
  }
  ::Application->EndDeviceWait();
}

void DeviceWait::wake() noexcept {
  sleep_.wake();
  std::lock_guard lock(mutex_);
  if (waker_) QMetaObject::invokeMethod(waker_, "LookAgain", Qt::QueuedConnection);
}

}  // namespace forms

#include "DeviceWait.moc"

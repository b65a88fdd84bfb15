// How the media-player control waits on its device (an open, a move, a
// close): a moment of plain sleep, which is all a healthy file needs; then,
// for a file on slow storage, the toolkit's loop, so that the window paints,
// answers the window manager and can be closed while the handler waits. No
// input and no handler reaches the program meanwhile (see HeldInput and
// TApplication::Dispatch): the handler that waits is the only one running.
#pragma once

#include <QPointer>
#include <QWidget>
#include <mutex>

#include "media/BlockingWaiter.h"
#include "media/Waiter.h"

class QObject;

namespace forms {

class DeviceWait final : public media::Waiter {
 public:
  explicit DeviceWait(QWidget* control);

  // The control is going: from now on the waits only sleep.
  void Detach();

  void waitUntil(const std::function<bool()>& ready, Clock::time_point deadline) override;
  void wake() noexcept override;

  // What a healthy file takes at most; longer, and the window lives on.
  static constexpr std::chrono::milliseconds kQuietWait{25};

 private:
  bool WindowShown() const;
  void RunLoopUntil(const std::function<bool()>& ready, Clock::time_point deadline);

  // The UI thread's own.
  QPointer<QWidget> control_;
  media::BlockingWaiter sleep_;
  // What ends the loop that runs while the window lives on; decoder threads
  // wake it.
  std::mutex mutex_;
  QObject* waker_ = nullptr;
};

}  // namespace forms

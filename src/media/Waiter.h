// How the user-interface thread spends the time while a device waits for its
// decoder (an open, a seek, a close). The program lets its window live on
// meanwhile; without it the thread just sleeps (BlockingWaiter).
#pragma once

#include <chrono>
#include <functional>

namespace media {

class Waiter {
 public:
  using Clock = std::chrono::steady_clock;

  virtual ~Waiter() = default;

  // On the waiting thread: returns once ready() holds or `deadline` has
  // passed, or sooner when the program gives up waiting (it is stopping).
  // The caller reads its own state again afterwards.
  virtual void waitUntil(const std::function<bool()>& ready, Clock::time_point deadline) = 0;
  // Any thread, at any time (also after the wait is over): ready() may hold
  // now. Returns at once.
  virtual void wake() noexcept = 0;
};

}  // namespace media

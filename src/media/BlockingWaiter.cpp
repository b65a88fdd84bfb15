#include "media/BlockingWaiter.h"

namespace media {

void BlockingWaiter::waitUntil(const std::function<bool()>& ready, Clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  for (;;) {
    // A wake between the look at ready() and the sleep is not lost: it
    // counts, and the sleep does not begin.
    const std::uint64_t seen = wakes_;
    lock.unlock();
    const bool done = ready();
    lock.lock();
    if (done) return;
    if (!woken_.wait_until(lock, deadline, [&] { return wakes_ != seen; })) return;
  }
}

void BlockingWaiter::wake() noexcept {
  {
    std::lock_guard lock(mutex_);
    ++wakes_;
  }
  woken_.notify_all();
}

}  // namespace media

// A wait that only sleeps until it is woken or its time is up.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "media/Waiter.h"

namespace media {

class BlockingWaiter final : public Waiter {
 public:
  void waitUntil(const std::function<bool()>& ready, Clock::time_point deadline) override {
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

  void wake() noexcept override {
    {
      std::lock_guard lock(mutex_);
      ++wakes_;
    }
    woken_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable woken_;
  std::uint64_t wakes_ = 0;
};

}  // namespace media

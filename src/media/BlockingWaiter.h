// A wait that only sleeps until it is woken or its time is up.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "media/Waiter.h"

namespace media {

class BlockingWaiter final : public Waiter {
 public:
  void waitUntil(const std::function<bool()>& ready, Clock::time_point deadline) override;
  void wake() noexcept override;

 private:
  std::mutex mutex_;
  std::condition_variable woken_;
  std::uint64_t wakes_ = 0;
};

}  // namespace media

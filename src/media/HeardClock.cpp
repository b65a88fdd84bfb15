#include "media/HeardClock.h"

#include <algorithm>
#include <cmath>

namespace media {

void HeardClock::publish(std::int64_t pulledFrames, double unheardFrames, bool running,
                         int rateHz) noexcept {
  const std::uint32_t version = version_.load(std::memory_order_relaxed);
  version_.store(version + 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  pulled_.store(pulledFrames, std::memory_order_relaxed);
  unheard_.store(unheardFrames, std::memory_order_relaxed);
  stampTicks_.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
  running_.store(running, std::memory_order_relaxed);
  rateHz_.store(rateHz, std::memory_order_relaxed);
  version_.store(version + 2, std::memory_order_release);
}

std::int64_t HeardClock::heardFrames() const noexcept {
  std::int64_t pulled = 0;
  double unheard = 0.0;
  Clock::rep stamp = 0;
  bool running = false;
  int rateHz = 0;
  for (;;) {
    const std::uint32_t before = version_.load(std::memory_order_acquire);
    pulled = pulled_.load(std::memory_order_relaxed);
    unheard = unheard_.load(std::memory_order_relaxed);
    stamp = stampTicks_.load(std::memory_order_relaxed);
    running = running_.load(std::memory_order_relaxed);
    rateHz = rateHz_.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    if ((before & 1U) == 0 && version_.load(std::memory_order_relaxed) == before) break;
  }
  if (running) {
    const auto since = Clock::now().time_since_epoch() - Clock::duration(stamp);
    unheard = std::max(0.0, unheard - std::chrono::duration<double>(since).count() * rateHz);
  }
  const auto unheardFrames = std::min(static_cast<std::int64_t>(std::ceil(unheard)), pulled);
  return std::max<std::int64_t>(pulled - unheardFrames, 0);
}

}  // namespace media

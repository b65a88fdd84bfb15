#include "media/HeardClock.h"

#include <algorithm>
#include <cmath>

namespace media {

void HeardClock::publish(std::int64_t pulledFrames, double unheardFrames, bool running,
                         int rateHz) noexcept {
  const std::uint32_t version = version_.load(std::memory_order_relaxed);
  version_.store(version + 1, std::memory_order_relaxed);
  // Each a release, so that none is seen before the odd version above (no
  // fence: ThreadSanitizer cannot follow one).
  pulled_.store(pulledFrames, std::memory_order_release);
  unheard_.store(unheardFrames, std::memory_order_release);
  stampTicks_.store(Clock::now().time_since_epoch().count(), std::memory_order_release);
  running_.store(running, std::memory_order_release);
  rateHz_.store(rateHz, std::memory_order_release);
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
    // Each an acquire, so that the second look at the version comes after.
    pulled = pulled_.load(std::memory_order_acquire);
    unheard = unheard_.load(std::memory_order_acquire);
    stamp = stampTicks_.load(std::memory_order_acquire);
    running = running_.load(std::memory_order_acquire);
    rateHz = rateHz_.load(std::memory_order_acquire);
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

// What an output has been handed since it was attached or last emptied, and
// how much of that the listener has not heard yet, as of the output's last
// look at its own clock. The output writes it under its own lock; anyone
// reads it without a lock and moves it on by the time since that look, so
// that a read of the position never waits for the sound thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace media {

class HeardClock {
 public:
  // One writer at a time. `unheardFrames` still to be heard now; while
  // `running` that drains at `rateHz`.
  void publish(std::int64_t pulledFrames, double unheardFrames, bool running, int rateHz) noexcept;
  // Of the frames pulled, how many have been heard by now. Any thread.
  std::int64_t heardFrames() const noexcept;
  std::int64_t pulledFrames() const noexcept { return pulled_.load(std::memory_order_relaxed); }

 private:
  using Clock = std::chrono::steady_clock;

  // Odd while a publish is half written: a read then reads again.
  std::atomic<std::uint32_t> version_{0};
  std::atomic<std::int64_t> pulled_{0};
  std::atomic<double> unheard_{0.0};
  std::atomic<Clock::rep> stampTicks_{0};
  std::atomic<bool> running_{false};
  std::atomic<int> rateHz_{0};
};

}  // namespace media

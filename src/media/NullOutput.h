// An output that plays nothing but takes frames at the real rate, on a clock
// thread of its own: for tests that need no sound. Like a sound server it
// holds what it was handed ahead of the (silent) speakers and asks for more
// in pieces, so that a position counted from what was handed over runs
// ahead of what would be heard, as it would on the real output.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "media/HeardClock.h"
#include "media/Output.h"
#include "media/OutputLink.h"

namespace media {

class NullOutput final : public Output {
 public:
  NullOutput();
  ~NullOutput() override;

  std::unique_ptr<Attachment> attach(FrameSource& source, AudioFormat format) override;
  std::int64_t heardFrames() const noexcept override { return heard_.heardFrames(); }
  // What the sound servers take, so that a faster file is converted as for them.
  int maxRateHz() const noexcept override { return 384000; }

  // What it holds ahead of the speakers, and the smallest piece it asks for.
  static constexpr std::chrono::milliseconds kLatency{250};
  static constexpr std::chrono::milliseconds kRequest{50};

 private:
  using Clock = std::chrono::steady_clock;
  using Link = OutputLink<NullOutput>;
  friend Link;

  // Under the lock, and only while `link` is the attachment of the source
  // played now: true when it acted.
  template <class Act>
  bool ifAttached(const Link& link, Act act);
  void start();
  void hold();
  void discard();
  // The clock thread pulls again within a tick.
  void refill() {}
  void detach(bool letPlayOut);
  void run();
  void advance(Clock::time_point now);
  void fill();
  void dropQueue();
  double framesFor(std::chrono::milliseconds span) const;
  void publish();

  static constexpr std::chrono::milliseconds kTick{10};

  std::mutex mutex_;
  std::condition_variable changed_;
  FrameSource* current_ = nullptr;
  // The attachment of current_, which alone acts on the queue.
  const Link* link_ = nullptr;
  AudioFormat format_;
  // Pulling from the current source (it is playing).
  bool pulling_ = false;
  // The queue drains at the real rate (not held).
  bool sounding_ = false;
  // Handed over, not yet "heard"; fractions of a frame come from the clock.
  double queuedFrames_ = 0.0;
  std::int64_t pulledSinceReset_ = 0;
  HeardClock heard_;
  Clock::time_point advancedAt_;
  bool quit_ = false;
  std::thread clock_;
};

}  // namespace media

// Records what a PulseSandbox's sink plays (parec on its monitor), from the
// moment it is made. The number of frames recorded so far runs with the
// sink's clock, so it also tells when something was heard.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "support/ChildProcess.h"
#include "support/PulseSandbox.h"
#include "support/ToneAnalysis.h"

namespace testsupport {

class MonitorRecording {
 public:
  static constexpr int kRateHz = PulseSandbox::kRateHz;

  // Throws std::runtime_error when parec cannot be started.
  explicit MonitorRecording(const PulseSandbox& sandbox);
  ~MonitorRecording();
  MonitorRecording(const MonitorRecording&) = delete;
  MonitorRecording& operator=(const MonitorRecording&) = delete;

  std::size_t frames() const;
  // Waits until `count` frames are recorded; false after `timeout`.
  bool waitForFrames(std::size_t count, std::chrono::milliseconds timeout) const;
  // What was recorded so far: one channel, or both mixed.
  Samples left() const { return channel(0); }
  Samples right() const { return channel(1); }
  Samples mono() const;

 private:
  void read();
  void restartSinkClock(const PulseSandbox& sandbox);
  Samples channel(int which) const;

  std::unique_ptr<ChildProcess> parec_;
  mutable std::mutex mutex_;
  std::vector<std::int16_t> samples_;
  std::thread reader_;
};

}  // namespace testsupport

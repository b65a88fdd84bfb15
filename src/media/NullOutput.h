// An output that plays nothing but takes frames at the real rate, on a clock
// thread of its own: for tests that need no sound.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "media/Output.h"

namespace media {

class NullOutput final : public Output {
 public:
  NullOutput();
  ~NullOutput() override;

  void attach(FrameSource& source, AudioFormat format) override;
  void start(FrameSource& source) override;
  void hold(FrameSource& source) override;
  void discard(FrameSource& source) override { hold(source); }
  void refill(FrameSource&) override {}
  void detach(FrameSource& source, bool letPlayOut) override;
  void silence() override {}

 private:
  void run();

  static constexpr std::chrono::milliseconds kTick{10};

  std::mutex mutex_;
  std::condition_variable changed_;
  FrameSource* current_ = nullptr;
  AudioFormat format_;
  bool running_ = false;
  bool quit_ = false;
  std::thread clock_;
};

}  // namespace media

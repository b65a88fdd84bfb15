#include "media/NullOutput.h"

#include <cmath>

namespace media {

NullOutput::NullOutput() : clock_([this] { run(); }) {}

NullOutput::~NullOutput() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  changed_.notify_all();
  clock_.join();
}

void NullOutput::attach(FrameSource& source, AudioFormat format) {
  std::lock_guard lock(mutex_);
  if (current_ && current_ != &source) current_->cutOff();
  current_ = &source;
  format_ = format;
  running_ = false;
}

void NullOutput::start(FrameSource& source) {
  {
    std::lock_guard lock(mutex_);
    if (current_ != &source) {
      source.cutOff();
      return;
    }
    running_ = true;
  }
  changed_.notify_all();
}

void NullOutput::hold(FrameSource& source) {
  std::lock_guard lock(mutex_);
  if (current_ == &source) running_ = false;
}

void NullOutput::detach(FrameSource& source, bool) {
  std::lock_guard lock(mutex_);
  if (current_ != &source) return;
  current_ = nullptr;
  running_ = false;
}

void NullOutput::run() {
  std::unique_lock lock(mutex_);
  auto last = std::chrono::steady_clock::now();
  double owedFrames = 0.0;
  while (!quit_) {
    if (!current_ || !running_) {
      changed_.wait(lock, [this] { return quit_ || (current_ && running_); });
      last = std::chrono::steady_clock::now();
      owedFrames = 0.0;
      continue;
    }
    if (changed_.wait_until(lock, last + kTick, [this] { return quit_ || !current_ || !running_; }))
      continue;
    const auto now = std::chrono::steady_clock::now();
    owedFrames += std::chrono::duration<double>(now - last).count() * format_.rateHz;
    last = now;
    const double wanted = std::floor(owedFrames);
    const std::size_t got = current_->pull(nullptr, static_cast<std::size_t>(wanted));
    // Time the source could not fill is gone, as it is on a sound card.
    owedFrames = static_cast<double>(got) < wanted ? 0.0 : owedFrames - wanted;
    if (!current_->playing()) running_ = false;
  }
}

}  // namespace media

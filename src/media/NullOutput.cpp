#include "media/NullOutput.h"

#include <algorithm>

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

double NullOutput::framesFor(std::chrono::milliseconds span) const {
  return static_cast<double>(span.count()) * format_.rateHz / 1000.0;
}

void NullOutput::dropQueue() {
  queuedFrames_ = 0.0;
  sounding_ = false;
}

template <class Act>
bool NullOutput::ifAttached(const Link& link, Act act) {
  std::lock_guard lock(mutex_);
  if (link_ != &link) return false;
  act();
  return true;
}

std::unique_ptr<Attachment> NullOutput::attach(FrameSource& source, AudioFormat format) {
  auto link = std::make_unique<Link>(*this, source);
  std::lock_guard lock(mutex_);
  advance(Clock::now());
  if (current_) {
    current_->cutOff();
    dropQueue();
  }
  // A tail of another format is not joined to; it would play out first.
  if (!(format == format_)) dropQueue();
  current_ = &source;
  link_ = link.get();
  format_ = format;
  pulling_ = false;
  pulledSinceReset_ = 0;
  publish();
  return link;
}

void NullOutput::start() {
  advance(Clock::now());
  pulling_ = true;
  sounding_ = true;
  fill();
  publish();
  changed_.notify_all();
}

void NullOutput::hold() {
  advance(Clock::now());
  pulling_ = false;
  sounding_ = false;
  publish();
}

void NullOutput::discard() {
  pulling_ = false;
  dropQueue();
  pulledSinceReset_ = 0;
  publish();
}

void NullOutput::detach(bool letPlayOut) {
  advance(Clock::now());
  current_ = nullptr;
  link_ = nullptr;
  pulling_ = false;
  if (!letPlayOut) dropQueue();
  publish();
}

// What it holds drains at the real rate while it sounds; a reader moves it on
// from here.
void NullOutput::publish() {
  heard_.publish(pulledSinceReset_, queuedFrames_, sounding_, format_.rateHz);
}

// What the speakers took since the last look; a queue played dry stops the
// clock, as a sound server corks a stream that ran out.
void NullOutput::advance(Clock::time_point now) {
  if (sounding_) {
    const double played = std::chrono::duration<double>(now - advancedAt_).count() * format_.rateHz;
    queuedFrames_ = std::max(0.0, queuedFrames_ - played);
    if (queuedFrames_ == 0.0 && !pulling_) sounding_ = false;
  }
  advancedAt_ = now;
}

// Tops the queue up in pieces of at least a request, as the real server asks.
void NullOutput::fill() {
  if (!current_ || !pulling_) return;
  const double wanted = framesFor(kLatency) - queuedFrames_;
  if (wanted < framesFor(kRequest)) return;
  const auto frames = static_cast<std::size_t>(wanted);
  const std::size_t got = current_->pull(nullptr, frames);
  queuedFrames_ += static_cast<double>(got);
  pulledSinceReset_ += static_cast<std::int64_t>(got);
  if (!current_->playing()) pulling_ = false;
}

void NullOutput::run() {
  std::unique_lock lock(mutex_);
  while (!quit_) {
    if (!sounding_ && !pulling_) {
      changed_.wait(lock, [this] { return quit_ || sounding_ || pulling_; });
      continue;
    }
    changed_.wait_for(lock, kTick);
    advance(Clock::now());
    fill();
    publish();
  }
}

}  // namespace media

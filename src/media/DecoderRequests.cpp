/*
 * Passes open, move and quit requests to a decoding loop and its answers back, with one mutex over
 * the shared state. Moves are numbered: askMove gives out a number, next() hands the latest one on
 * with its target, and moved() reports it done, which waitForMove compares with its own.
 */
#include "media/DecoderRequests.h"

#include <algorithm>
#include <utility>

namespace media {

void DecoderRequests::answerOpen(std::exception_ptr error) {
  {
    std::lock_guard lock(mutex_);
    openState_ = error ? OpenState::Failed : OpenState::Open;
    openError_ = std::move(error);
  }
  waiter_->wake();
}

bool DecoderRequests::opened() {
  std::lock_guard lock(mutex_);
  return openState_ == OpenState::Open;
}

DecoderRequests::Next DecoderRequests::next() {
  std::lock_guard lock(mutex_);
  Next next;
  next.quit = quit_;
  if (!quit_) {
    // Taking the target out hands it over once. Moves 4, 5 and 6 asked before this call become one
    // move, to the target of 6, and moved(6) then answers the waits for all three.
    next.moveTo = std::exchange(seekTarget_, std::nullopt);
    next.asked = seeksAsked_;
  }
  return next;
}

void DecoderRequests::moved(std::uint64_t asked) {
  std::lock_guard lock(mutex_);
  seeksDone_ = asked;
  // When move 8 was asked while 7 was being made, moving_ stays set until 8 is done too.
  if (seeksDone_ == seeksAsked_) moving_.store(false);
}

void DecoderRequests::finished() {
  {
    std::lock_guard lock(mutex_);
    finished_ = true;
  }
  waiter_->wake();
}

bool DecoderRequests::isFinished() {
  std::lock_guard lock(mutex_);
  return finished_;
}

bool DecoderRequests::waitUntilOpen(std::chrono::milliseconds timeout) {
  auto answered = [this] {
    std::lock_guard lock(mutex_);
    return openState_ != OpenState::Opening;
  };
  waiter_->waitUntil(answered, Waiter::Clock::now() + timeout);
  std::lock_guard lock(mutex_);
  if (openState_ == OpenState::Opening) return false;
  // The error is kept, so a later call throws it again.
  if (openError_) std::rethrow_exception(openError_);
  return true;
}

void DecoderRequests::askQuit() {
  std::lock_guard lock(mutex_);
  quit_ = true;
  // An open still reading stops at its next read.
  stopOpen_.request_stop();
}

bool DecoderRequests::waitUntilFinished(std::chrono::milliseconds timeout) {
  waiter_->waitUntil([this] { return isFinished(); }, Waiter::Clock::now() + timeout);
  return isFinished();
}

std::uint64_t DecoderRequests::askMove(std::int64_t frame) {
  std::lock_guard lock(mutex_);
  const std::int64_t target = std::max<std::int64_t>(frame, 0);
  seekTarget_ = target;
  targetFrames_.store(target);
  moving_.store(true);
  return ++seeksAsked_;
}

bool DecoderRequests::waitForMove(std::uint64_t asked, std::chrono::milliseconds timeout) {
  auto moved = [&] {
    std::lock_guard lock(mutex_);
    // A finished decoder makes no more moves, so its end releases the wait as well, and true does
    // not prove that the move was made.
    return seeksDone_ >= asked || finished_;
  };
  waiter_->waitUntil(moved, Waiter::Clock::now() + timeout);
  return moved();
}

}  // namespace media

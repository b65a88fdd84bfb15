// What the user-interface thread asks of a track's decoder thread (the open,
// a move, the quit) and how it waits for the answer: it asks, wakes the
// decoder and waits through the waiter; the decoder takes the request,
// answers it and wakes the waiter. Under one lock; whether a move is still
// to be made, and where to, is also published without one.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

#include "media/Waiter.h"

namespace media {

class DecoderRequests {
 public:
  explicit DecoderRequests(std::shared_ptr<Waiter> waiter) : waiter_(std::move(waiter)) {}

  // What the decoder thread is to do next: return, or move (`asked` names
  // the latest move asked for so far).
  struct Next {
    bool quit = false;
    std::optional<std::int64_t> moveTo;
    std::uint64_t asked = 0;
  };

  // The decoder thread's part.
  std::stop_token openStop() const { return stopOpen_.get_token(); }
  // A null error: the file is open.
  void answerOpen(std::exception_ptr error);
  bool opened();
  Next next();
  // The moves up to `asked` are made; the waiter is woken by wakeWaiter().
  void moved(std::uint64_t asked);
  void wakeWaiter() { waiter_->wake(); }
  void finished();

  // The user-interface thread's part; the decoder is to be woken after each
  // ask. Each wait is for `timeout` at most.
  // False when still opening; rethrows the failure of the open.
  bool waitUntilOpen(std::chrono::milliseconds timeout);
  void askQuit();
  bool waitUntilFinished(std::chrono::milliseconds timeout);
  // Returns the number to wait for.
  std::uint64_t askMove(std::int64_t frame);
  // True once that move is made, or the decoder has finished.
  bool waitForMove(std::uint64_t asked, std::chrono::milliseconds timeout);
  // Calls `act` under the lock unless a move is being made.
  template <class Act>
  void unlessMoving(Act act) {
    std::lock_guard lock(mutex_);
    if (!moving_.load()) act();
  }

  // Any thread, without a lock: a move was asked for and is not made yet,
  // and its target.
  bool moving() const noexcept { return moving_.load(); }
  std::int64_t targetFrames() const noexcept { return targetFrames_.load(); }

 private:
  bool isFinished();

  const std::shared_ptr<Waiter> waiter_;
  std::mutex mutex_;
  enum class OpenState { Opening, Open, Failed } openState_ = OpenState::Opening;
  std::exception_ptr openError_;
  std::optional<std::int64_t> seekTarget_;
  std::uint64_t seeksAsked_ = 0;
  std::uint64_t seeksDone_ = 0;
  bool quit_ = false;
  bool finished_ = false;
  std::stop_source stopOpen_;
  // Both written under mutex_: the UI thread sets them, the decoder clears
  // moving_ once the last move asked for is made.
  std::atomic<bool> moving_{false};
  std::atomic<std::int64_t> targetFrames_{0};
};

}  // namespace media

// Counts the end-of-play notices of a device (from whatever thread they come)
// and lets a test wait for them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace testsupport {

class NoticeCounter {
 public:
  std::function<void()> callback() {
    return [this] {
      std::lock_guard lock(mutex_);
      ++count_;
      at_ = std::chrono::steady_clock::now();
      changed_.notify_all();
    };
  }

  int count() {
    std::lock_guard lock(mutex_);
    return count_;
  }

  // When the last notice came.
  std::chrono::steady_clock::time_point lastAt() {
    std::lock_guard lock(mutex_);
    return at_;
  }

  // True once `count` notices have come, false after `timeout`.
  bool waitFor(int count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return count_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int count_ = 0;
  std::chrono::steady_clock::time_point at_;
};

}  // namespace testsupport

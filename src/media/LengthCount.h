// Counts a track's length on a thread of its own, when the open could not
// wait for the count to end. The thread owns what it reads; it is told to
// stop, not waited for, when the count is no longer wanted, so that a file
// that does not answer holds up no one.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace media {

class LengthCount {
 public:
  // count reads until it has the length (in frames) or stop is requested;
  // nullopt when it could not count to the end.
  using Count = std::function<std::optional<std::int64_t>(std::stop_token)>;

  explicit LengthCount(Count count);
  ~LengthCount();
  LengthCount(const LengthCount&) = delete;
  LengthCount& operator=(const LengthCount&) = delete;

  // The length once counted; nullopt before, or when the count failed.
  std::optional<std::int64_t> frames() const;

 private:
  struct State {
    std::stop_source stop;
    std::atomic<std::int64_t> frames{-1};
  };

  std::shared_ptr<State> state_;
};

}  // namespace media

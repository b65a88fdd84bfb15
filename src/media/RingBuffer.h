// Decoded frames on their way from the decoder thread to the output: one
// writer and one reader, neither of which locks or allocates.
#pragma once

#include <atomic>
#include <cstddef>
#include <vector>

namespace media {

class RingBuffer {
 public:
  // Before either side runs.
  void allocate(std::size_t capacityFrames, int channels);
  // Only while neither side runs.
  void clear() noexcept;

  // Writer: stores up to `count` frames, returns how many fitted.
  std::size_t write(const float* frames, std::size_t count) noexcept;
  // Reader: takes up to `count` frames; a null destination drops them.
  std::size_t read(float* destination, std::size_t count) noexcept;

  std::size_t readable() const noexcept;
  std::size_t writable() const noexcept { return capacity_ - readable(); }
  std::size_t capacity() const noexcept { return capacity_; }

 private:
  std::vector<float> samples_;
  std::size_t capacity_ = 0;
  std::size_t channels_ = 1;
  // Frames written and read since the last clear; only ever grow. Each has
  // one writer, which stores it with release once the samples are in place
  // (or taken), and the other side loads it with acquire.
  alignas(64) std::atomic<std::size_t> written_{0};
  alignas(64) std::atomic<std::size_t> read_{0};
};

}  // namespace media

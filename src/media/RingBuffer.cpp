/*
 * Passes interleaved float frames from one writing thread to one reading thread without a lock.
 * written_ and read_ are running totals, reduced modulo the capacity only to find a place in
 * samples_; their difference is the fill. write() advances one and read() the other, whereas
 * allocate() and clear() reset both and so must not overlap with either.
 */
#include "media/RingBuffer.h"

#include <algorithm>
#include <cstring>

namespace media {

// At least one frame, since positions are taken modulo the capacity.
void RingBuffer::allocate(std::size_t capacityFrames, int channels) {
  capacity_ = std::max<std::size_t>(capacityFrames, 1);
  channels_ = static_cast<std::size_t>(std::max(channels, 1));
  samples_.assign(capacity_ * channels_, 0.0f);
  clear();
}

void RingBuffer::clear() noexcept {
  written_.store(0, std::memory_order_relaxed);
  read_.store(0, std::memory_order_release);
}

std::size_t RingBuffer::readable() const noexcept {
  return written_.load(std::memory_order_acquire) - read_.load(std::memory_order_acquire);
}

// Takes what fits: with capacity 8, 14 written and 10 read, 4 frames go in, 2 at index 6 and 2 at
// index 0.
std::size_t RingBuffer::write(const float* frames, std::size_t count) noexcept {
  const std::size_t w = written_.load(std::memory_order_relaxed);
  const std::size_t r = read_.load(std::memory_order_acquire);
  const std::size_t n = std::min(count, capacity_ - (w - r));
  const std::size_t start = w % capacity_;
  const std::size_t first = std::min(n, capacity_ - start);
  std::memcpy(samples_.data() + start * channels_, frames, first * channels_ * sizeof(float));
  std::memcpy(samples_.data(), frames + first * channels_, (n - first) * channels_ * sizeof(float));
  // Published after the copy, so the reader never sees a count ahead of its samples.
  written_.store(w + n, std::memory_order_release);
  return n;
}

// A null destination drops the frames.
std::size_t RingBuffer::read(float* destination, std::size_t count) noexcept {
  const std::size_t r = read_.load(std::memory_order_relaxed);
  const std::size_t w = written_.load(std::memory_order_acquire);
  const std::size_t n = std::min(count, w - r);
  if (destination) {
    const std::size_t start = r % capacity_;
    const std::size_t first = std::min(n, capacity_ - start);
    std::memcpy(destination, samples_.data() + start * channels_,
                first * channels_ * sizeof(float));
    std::memcpy(destination + first * channels_, samples_.data(),
                (n - first) * channels_ * sizeof(float));
  }
  // Stored last: it lets the writer overwrite these frames.
  read_.store(r + n, std::memory_order_release);
  return n;
}

}  // namespace media

// What an output pulls sound from: the decoded frames of one track.
#pragma once

#include <cstddef>

namespace media {

class FrameSource {
 public:
  // Called by the output under its lock (see Output.h): copies up to
  // `frames` frames (a null destination counts them only) and returns how
  // many; none unless playing. Never locks, allocates or touches a file.
  // Fewer than asked while playing means the track ended or the decoder
  // fell behind.
  virtual std::size_t pull(float* destination, std::size_t frames) noexcept = 0;
  // Whether the source wants to be pulled from.
  virtual bool playing() const noexcept = 0;
  // The output can no longer play this source (the sound server went away,
  // or another source took its place). Any thread; returns at once.
  virtual void cutOff() noexcept = 0;

 protected:
  ~FrameSource() = default;
};

}  // namespace media

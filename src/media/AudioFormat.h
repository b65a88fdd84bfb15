// The shape of decoded sound: interleaved 32-bit float frames at a rate, with
// one or two channels once a decoder has mixed anything wider down.
#pragma once

namespace media {

struct AudioFormat {
  int rateHz = 0;
  int channels = 0;

  int frameBytes() const { return channels * static_cast<int>(sizeof(float)); }
  bool operator==(const AudioFormat&) const = default;
};

}  // namespace media

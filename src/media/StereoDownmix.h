// Mixes frames of three or more channels down to stereo by where each
// channel's speaker stands; the weights are scaled so that no sum clips.
#pragma once

#include <cstddef>
#include <vector>

namespace media {

enum class Speaker {
  FrontLeft,
  FrontRight,
  FrontCenter,
  LowFrequency,
  BackLeft,
  BackRight,
  FrontLeftOfCenter,
  FrontRightOfCenter,
  BackCenter,
  SideLeft,
  SideRight,
  TopCenter,
  TopFrontLeft,
  TopFrontCenter,
  TopFrontRight,
  TopBackLeft,
  TopBackCenter,
  TopBackRight,
  Unknown,
};

class StereoDownmix {
 public:
  explicit StereoDownmix(const std::vector<Speaker>& speakers);

  // The usual speakers of a file that names none (WAV's channel order).
  static std::vector<Speaker> defaultLayout(int channels);

  void mix(const float* input, float* stereo, std::size_t frames) const;

 private:
  std::vector<float> left_;
  std::vector<float> right_;
};

}  // namespace media

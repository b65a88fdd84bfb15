/*
 * Works out a left and a right gain for each channel once, in the constructor, and then applies
 * them to interleaved frames in mix(). The two gain tables run in parallel by channel, and their
 * length is also the channel count that mix() steps through the input with.
 */
#include "media/StereoDownmix.h"

#include <algorithm>
#include <numeric>

namespace media {

namespace {

struct Weights {
  float left;
  float right;
};

// One over the square root of two: a channel sent to both sides at this gain keeps its power, as
// 0.7071² + 0.7071² = 1.
constexpr float kHalfPower = 0.70710678f;

Weights weightsFor(Speaker speaker) {
  switch (speaker) {
    case Speaker::FrontLeft:
    case Speaker::FrontLeftOfCenter:
    case Speaker::TopFrontLeft:
      return {1.0f, 0.0f};
    case Speaker::FrontRight:
    case Speaker::FrontRightOfCenter:
    case Speaker::TopFrontRight:
      return {0.0f, 1.0f};
    case Speaker::BackLeft:
    case Speaker::SideLeft:
    case Speaker::TopBackLeft:
      return {kHalfPower, 0.0f};
    case Speaker::BackRight:
    case Speaker::SideRight:
    case Speaker::TopBackRight:
      return {0.0f, kHalfPower};
    case Speaker::LowFrequency:
      // Silent in the mix, but it still takes its slot, so that later channels keep their index.
      return {0.0f, 0.0f};
    case Speaker::FrontCenter:
    case Speaker::BackCenter:
    case Speaker::TopCenter:
    case Speaker::TopFrontCenter:
    case Speaker::TopBackCenter:
    case Speaker::Unknown:
      break;
  }
  return {kHalfPower, kHalfPower};
}

}  // namespace

StereoDownmix::StereoDownmix(const std::vector<Speaker>& speakers) {
  for (Speaker speaker : speakers) {
    const Weights w = weightsFor(speaker);
    left_.push_back(w.left);
    right_.push_back(w.right);
  }
  const float sumLeft = std::accumulate(left_.begin(), left_.end(), 0.0f);
  const float sumRight = std::accumulate(right_.begin(), right_.end(), 0.0f);
  // One divisor for both sides keeps the balance. The default six-channel layout sums to 1 +
  // 0.7071 + 0.7071 = 2.4142 a side, so front left ends at 0.4142 and the centre at 0.2929. The
  // floor of 1 keeps quiet layouts from being amplified and an empty one from dividing by zero.
  const float scale = std::max({sumLeft, sumRight, 1.0f});
  for (float& w : left_) w /= scale;
  for (float& w : right_) w /= scale;
}

std::vector<Speaker> StereoDownmix::defaultLayout(int channels) {
  using S = Speaker;
  std::vector<Speaker> layout;
  switch (channels) {
    case 3:
      layout = {S::FrontLeft, S::FrontRight, S::FrontCenter};
      break;
    case 4:
      layout = {S::FrontLeft, S::FrontRight, S::BackLeft, S::BackRight};
      break;
    case 5:
      layout = {S::FrontLeft, S::FrontRight, S::FrontCenter, S::BackLeft, S::BackRight};
      break;
    case 6:
      layout = {S::FrontLeft,    S::FrontRight, S::FrontCenter,
                S::LowFrequency, S::BackLeft,   S::BackRight};
      break;
    case 7:
      layout = {S::FrontLeft,  S::FrontRight, S::FrontCenter, S::LowFrequency,
                S::BackCenter, S::SideLeft,   S::SideRight};
      break;
    case 8:
      layout = {S::FrontLeft, S::FrontRight, S::FrontCenter, S::LowFrequency,
                S::BackLeft,  S::BackRight,  S::SideLeft,    S::SideRight};
      break;
    default:
      // Other counts, 1 and 2 included, spread each channel equally over both sides; a negative
      // count gives an empty layout instead of a huge size.
      layout.assign(static_cast<std::size_t>(std::max(channels, 0)), S::Unknown);
      break;
  }
  return layout;
}

// `input` holds frames times channels samples, and `stereo` needs room for 2 * frames.
void StereoDownmix::mix(const float* input, float* stereo, std::size_t frames) const {
  const std::size_t channels = left_.size();
  for (std::size_t i = 0; i < frames; ++i) {
    float l = 0.0f;
    float r = 0.0f;
    const float* frame = input + i * channels;
    for (std::size_t c = 0; c < channels; ++c) {
      l += frame[c] * left_[c];
      r += frame[c] * right_[c];
    }
    stereo[2 * i] = l;
    stereo[2 * i + 1] = r;
  }
}

}  // namespace media

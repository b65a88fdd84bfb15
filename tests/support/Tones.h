// Test sound written as WAV: sine tones of given frequencies one after the
// other (a frequency of 0 is silence), the same in every channel, in any
// rate, channel count and sample format.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct ToneSegment {
  double frequencyHz;
  double durationMs;
  double amplitude = 0.5;
};

struct WavFormat {
  int rateHz = 44100;
  int channels = 2;
  int bits = 16;          // 8 (unsigned), 16, 24 or 32
  bool floating = false;  // with 32 bits: IEEE float
};

// Writes the segments (each rounded to whole frames) and returns the number
// of frames written. Throws std::runtime_error when the file cannot be made.
std::int64_t writeToneWav(const std::string& path, const WavFormat& format,
                          const std::vector<ToneSegment>& segments);

// Frames in `ms` milliseconds at `rateHz`, as writeToneWav rounds them.
std::int64_t framesFor(double ms, int rateHz);

}  // namespace testsupport

// Measures recorded sound (mono float samples in -1..1): how strong a
// frequency is in a stretch, how loud a stretch is, and where sound starts
// and stops.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace testsupport {

using Samples = std::vector<float>;

// The amplitude of the sine at frequencyHz in samples [from, from + count),
// by the Goertzel algorithm (a full-scale sine gives about 1).
double toneAmplitude(const Samples& samples, std::size_t from, std::size_t count,
                     double frequencyHz, int rateHz);
// Which of the candidates is strongest in the stretch.
double strongestOf(const Samples& samples, std::size_t from, std::size_t count,
                   const std::vector<double>& candidatesHz, int rateHz);
double rms(const Samples& samples, std::size_t from, std::size_t count);

// The first window at or after `from` whose RMS is above (or, for
// firstSilence, below) the threshold; its first sample.
std::optional<std::size_t> firstSound(const Samples& samples, std::size_t from, std::size_t window,
                                      double threshold);
std::optional<std::size_t> firstSilence(const Samples& samples, std::size_t from,
                                        std::size_t window, double threshold);

// The longest run of samples in [from, to) that are each quieter than the
// threshold. Inside a tone of half scale and a few hundred hertz no two
// neighbours are below 1 % of full scale: a longer run is a dropout.
std::size_t longestQuietRun(const Samples& samples, std::size_t from, std::size_t to,
                            double threshold);

// Samples in `ms` milliseconds at `rateHz`.
std::size_t samplesFor(double ms, int rateHz);

}  // namespace testsupport

/*
 * Works on stretches of a sample vector given by a start and a length. The amplitude and loudness
 * measures cut a stretch to the samples there are and give 0 for an empty one. The searches for
 * sound and silence slide a window along and compare its RMS with the threshold.
 */
#include "support/ToneAnalysis.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace testsupport {

std::size_t samplesFor(double ms, int rateHz) {
  return static_cast<std::size_t>(std::llround(ms * rateHz / 1000.0));
}

double toneAmplitude(const Samples& samples, std::size_t from, std::size_t count,
                     double frequencyHz, int rateHz) {
  from = std::min(from, samples.size());
  // from is clamped first, so this subtraction cannot wrap below zero.
  count = std::min(count, samples.size() - from);
  if (count == 0) return 0.0;
  const double w = 2.0 * std::numbers::pi * frequencyHz / rateHz;
  const double coefficient = 2.0 * std::cos(w);
  double s1 = 0.0;
  double s2 = 0.0;
  for (std::size_t i = 0; i < count; ++i) {
    const double s0 = samples[from + i] + coefficient * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  // The squared size of the sum at this frequency. A sine of amplitude 0.5 over 100 samples in
  // whole periods has size 25, and 2 * 25 / 100 gives 0.5 back. Rounding can leave the power
  // slightly negative, hence the max before the root.
  const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
  return 2.0 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(count);
}

double strongestOf(const Samples& samples, std::size_t from, std::size_t count,
                   const std::vector<double>& candidatesHz, int rateHz) {
  double best = 0.0;
  // Below any real amplitude, so the first candidate wins even in silence; on a tie the earlier
  // one stays.
  double bestAmplitude = -1.0;
  for (double f : candidatesHz) {
    const double a = toneAmplitude(samples, from, count, f, rateHz);
    if (a > bestAmplitude) {
      bestAmplitude = a;
      best = f;
    }
  }
  return best;
}

double rms(const Samples& samples, std::size_t from, std::size_t count) {
  from = std::min(from, samples.size());
  count = std::min(count, samples.size() - from);
  if (count == 0) return 0.0;
  double sum = 0.0;
  for (std::size_t i = 0; i < count; ++i) sum += double(samples[from + i]) * samples[from + i];
  return std::sqrt(sum / static_cast<double>(count));
}

namespace {

template <class Test>
std::optional<std::size_t> firstWindow(const Samples& samples, std::size_t from, std::size_t window,
                                       Test test) {
  // Windows overlap by about three quarters: a window of 100 moves on by 26. The + 1 keeps the
  // loop moving for windows under 4 samples. A window that would pass the end is not tried.
  for (std::size_t at = from; at + window <= samples.size(); at += window / 4 + 1) {
    if (test(rms(samples, at, window))) return at;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::size_t> firstSound(const Samples& samples, std::size_t from, std::size_t window,
                                      double threshold) {
  return firstWindow(samples, from, window, [threshold](double r) { return r > threshold; });
}

std::optional<std::size_t> firstSilence(const Samples& samples, std::size_t from,
                                        std::size_t window, double threshold) {
  return firstWindow(samples, from, window, [threshold](double r) { return r < threshold; });
}

std::size_t longestQuietRun(const Samples& samples, std::size_t from, std::size_t to,
                            double threshold) {
  std::size_t longest = 0;
  std::size_t run = 0;
  for (std::size_t i = from; i < std::min(to, samples.size()); ++i) {
    run = std::abs(samples[i]) < threshold ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

}  // namespace testsupport

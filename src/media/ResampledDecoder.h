// Converts what a decoder gives to another rate (libsamplerate), for files
// whose own rate the sound server does not take.
#pragma once

#include <samplerate.h>

#include <memory>
#include <vector>

#include "media/Decoder.h"

namespace media {

class ResampledDecoder final : public Decoder {
 public:
  // Throws DeviceError when no converter can be made.
  ResampledDecoder(std::unique_ptr<Decoder> source, int rateHz);

  // The rate to convert a file of `rateHz` to, or rateHz itself when the
  // sound server takes it as it is.
  static int rateFor(int rateHz);

  AudioFormat format() const override { return format_; }
  std::int64_t lengthFrames() const override;
  bool lengthExact() const override { return source_->lengthExact(); }
  std::size_t read(float* destination, std::size_t frames) override;
  bool seek(std::int64_t frame) override;

 private:
  struct StateDeleter {
    void operator()(SRC_STATE* state) const { src_delete(state); }
  };

  std::int64_t toSourceFrames(std::int64_t frames) const;
  std::size_t padToLength(float* destination, std::size_t frames);

  static constexpr std::size_t kInputFrames = 4096;
  // The converter may end a few frames short of the whole length.
  static constexpr std::int64_t kMaxPadFrames = 64;

  std::unique_ptr<Decoder> source_;
  AudioFormat format_;
  double ratio_;
  std::unique_ptr<SRC_STATE, StateDeleter> state_;
  std::vector<float> input_;
  std::size_t inputAt_ = 0;
  std::size_t inputLeft_ = 0;
  bool inputEnded_ = false;
  std::int64_t producedFrames_ = 0;
};

}  // namespace media

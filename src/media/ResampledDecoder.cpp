#include "media/ResampledDecoder.h"

#include <algorithm>

#include "media/Device.h"

namespace media {

namespace {

// The highest rate the sound server takes (PulseAudio's limit, which
// PipeWire's pulse server keeps).
constexpr int kMaxServerRateHz = 384000;
// What a faster file is brought down to: still beyond hearing, at a quarter
// of the cost.
constexpr int kConvertedRateHz = 192000;

}  // namespace

int ResampledDecoder::rateFor(int rateHz) {
  if (rateHz <= kMaxServerRateHz) return rateHz;
  const int divisor = (rateHz + kConvertedRateHz - 1) / kConvertedRateHz;
  return rateHz / divisor;
}

ResampledDecoder::ResampledDecoder(std::unique_ptr<Decoder> source, int rateHz)
    : source_(std::move(source)),
      format_{rateHz, source_->format().channels},
      ratio_(static_cast<double>(rateHz) / source_->format().rateHz),
      input_(kInputFrames * static_cast<std::size_t>(format_.channels)) {
  int error = 0;
  state_.reset(src_new(SRC_SINC_FASTEST, format_.channels, &error));
  if (!state_) throw DeviceError(src_strerror(error));
}

std::int64_t ResampledDecoder::lengthFrames() const {
  return source_->lengthFrames() * format_.rateHz / source_->format().rateHz;
}

std::int64_t ResampledDecoder::toSourceFrames(std::int64_t frames) const {
  return static_cast<std::int64_t>(static_cast<double>(frames) / ratio_ + 0.5);
}

std::size_t ResampledDecoder::read(float* destination, std::size_t frames) {
  const auto channels = static_cast<std::size_t>(format_.channels);
  std::size_t done = 0;
  while (done < frames) {
    if (inputLeft_ == 0 && !inputEnded_) {
      inputAt_ = 0;
      inputLeft_ = source_->read(input_.data(), kInputFrames);
      inputEnded_ = inputLeft_ == 0;
    }
    SRC_DATA data{};
    data.data_in = input_.data() + inputAt_ * channels;
    data.input_frames = static_cast<long>(inputLeft_);
    data.data_out = destination + done * channels;
    data.output_frames = static_cast<long>(frames - done);
    data.end_of_input = inputEnded_ ? 1 : 0;
    data.src_ratio = ratio_;
    if (src_process(state_.get(), &data) != 0) break;
    inputAt_ += static_cast<std::size_t>(data.input_frames_used);
    inputLeft_ -= static_cast<std::size_t>(data.input_frames_used);
    done += static_cast<std::size_t>(data.output_frames_gen);
    producedFrames_ += data.output_frames_gen;
    if (inputEnded_ && data.output_frames_gen == 0) {
      done += padToLength(destination + done * channels, frames - done);
      break;
    }
  }
  return done;
}

// Silence for the last few frames the converter held back, so that a file
// plays its whole length; a file that ended early is not padded out.
std::size_t ResampledDecoder::padToLength(float* destination, std::size_t frames) {
  const std::int64_t missing = lengthFrames() - producedFrames_;
  if (missing <= 0 || missing > kMaxPadFrames) return 0;
  const auto padded = std::min(frames, static_cast<std::size_t>(missing));
  std::fill_n(destination, padded * static_cast<std::size_t>(format_.channels), 0.0f);
  producedFrames_ += static_cast<std::int64_t>(padded);
  return padded;
}

bool ResampledDecoder::seek(std::int64_t frame) {
  if (!source_->seek(toSourceFrames(frame))) return false;
  src_reset(state_.get());
  inputAt_ = inputLeft_ = 0;
  inputEnded_ = false;
  producedFrames_ = frame;
  return true;
}

}  // namespace media

// Decodes WAV and whatever else libsndfile reads (8, 16, 24, 32-bit integer
// and float samples, any rate), mixing more than two channels down to stereo.
#pragma once

#include <sndfile.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/Decoder.h"
#include "media/RiffReader.h"
#include "media/StereoDownmix.h"

namespace media {

class SndfileDecoder final : public Decoder {
 public:
  // Throws DeviceError when libsndfile cannot read the file; a name ending
  // in .wav gets the WAV-specific text. MPEG audio is libmpg123's
  // (holdsMpegAudio).
  SndfileDecoder(RiffReader reader, const std::string& path, bool namedWav);

  // libsndfile asks for what it needs in large pieces; a small buffer is
  // enough for its header parsing.
  static constexpr std::size_t kReadBufferBytes = 64 * 1024;

  AudioFormat format() const override { return format_; }
  std::int64_t lengthFrames() const override { return info_.frames; }
  bool lengthExact() const override { return lengthExact_; }
  std::size_t read(float* destination, std::size_t frames) override;
  bool seek(std::int64_t frame) override;

 private:
  struct FileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
  };

  std::vector<Speaker> speakers() const;
  // Reads the stream (or its first part) and returns to its start.
  sf_count_t countFrames(const std::string& path);
  void restart();

  static constexpr std::size_t kMixChunkFrames = 1024;
  // A few minutes of CD-quality FLAC, decoded in some 60 ms.
  static constexpr off_t kCountBytes = off_t{4} << 20;

  RiffReader reader_;
  SF_INFO info_{};
  std::unique_ptr<SNDFILE, FileCloser> file_;
  AudioFormat format_;
  std::optional<StereoDownmix> downmix_;
  std::vector<float> wide_;
  bool lengthExact_ = true;
};

}  // namespace media

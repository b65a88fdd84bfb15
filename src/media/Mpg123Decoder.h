// Decodes MPEG audio (MP3: MPEG 1, 2 and 2.5 layer III) through libmpg123.
// The length comes from a count of every frame of the stream, so that files
// without an Info or Xing header, files cut short or damaged inside and
// files whose rate changes midway get their true length; encoder delay and
// padding are left out where the LAME header names them. A file too large
// to count while the open waits gets a length from the part counted, and
// the count goes on behind.
#pragma once

#include <mpg123.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "media/BufferedReader.h"
#include "media/Decoder.h"
#include "media/LengthCount.h"
#include "media/MpegFrameFilter.h"

namespace media {

class Mpg123Decoder final : public Decoder {
 public:
  using Handle = std::unique_ptr<mpg123_handle, void (*)(mpg123_handle*)>;

  // Throws DeviceError when the file holds no MPEG audio or cannot be read.
  Mpg123Decoder(FileDescriptor fd, const std::string& path, std::stop_token stop = {});

  AudioFormat format() const override { return format_; }
  std::int64_t lengthFrames() const override;
  bool lengthExact() const override;
  std::size_t read(float* destination, std::size_t frames) override;
  bool seek(std::int64_t frame) override;

 private:
  [[noreturn]] void fail(const std::string& text) const;
  // Counts the frames while the open may wait, then goes back to the start.
  void countLength(const std::string& path);
  void countBehind(std::int64_t trimFrames);
  // Decodes the next frame that is music into pending_; false at the end.
  bool decodeFrame();

  // The count reads every frame header: without a big buffer that is two
  // system calls per frame.
  static constexpr std::size_t kScanBufferBytes = 1 << 20;
  // A count of two gigabytes from the page cache takes about half of this.
  static constexpr std::chrono::milliseconds kCountTime{700};
  // Playing reads a frame at a time; a smaller buffer also lets a file that
  // is cut while it plays end where it was cut, not a megabyte later.
  static constexpr std::size_t kPlayBufferBytes = 64 * 1024;

  std::string path_;
  BufferedReader reader_;
  Handle handle_{nullptr, mpg123_delete};
  AudioFormat format_;
  std::int64_t lengthFrames_ = 0;
  std::unique_ptr<LengthCount> counting_;
  MpegFrameFilter filter_;
  // What libmpg123 decoded of the last frame and read() has not given yet.
  const unsigned char* pending_ = nullptr;
  std::size_t pendingBytes_ = 0;
  bool standing_ = false;
};

}  // namespace media

// Decodes MPEG audio (MP3: MPEG 1, 2 and 2.5 layer III) through libmpg123.
// The length comes from a scan of the whole stream, so that files without
// an Info or Xing header and files cut short get their true length (but for
// very large files, see kScanMaxBytes); encoder delay and padding are left
// out where the LAME header names them.
#pragma once

#include <mpg123.h>

#include <memory>
#include <string>

#include "media/BufferedReader.h"
#include "media/Decoder.h"

namespace media {

class Mpg123Decoder final : public Decoder {
 public:
  // Throws DeviceError when the file holds no MPEG audio or cannot be read.
  Mpg123Decoder(FileDescriptor fd, const std::string& path, std::stop_token stop = {});

  AudioFormat format() const override { return format_; }
  std::int64_t lengthFrames() const override { return lengthFrames_; }
  bool lengthExact() const override { return lengthExact_; }
  std::size_t read(float* destination, std::size_t frames) override;
  bool seek(std::int64_t frame) override;

 private:
  struct HandleDeleter {
    void operator()(mpg123_handle* handle) const { mpg123_delete(handle); }
  };

  [[noreturn]] void fail(const std::string& text) const;

  // The scan reads every frame header: without a big buffer that is two
  // system calls per frame.
  static constexpr std::size_t kScanBufferBytes = 1 << 20;
  // Three and a half hours at 128 kbit/s (80 minutes at 320), scanned in
  // some 50 ms from the page cache and a quarter of a second from an SSD.
  static constexpr off_t kScanMaxBytes = off_t{192} << 20;
  // Playing reads a frame at a time; a smaller buffer also lets a file that
  // is cut while it plays end where it was cut, not a megabyte later.
  static constexpr std::size_t kPlayBufferBytes = 64 * 1024;

  std::string path_;
  BufferedReader reader_;
  std::unique_ptr<mpg123_handle, HandleDeleter> handle_;
  AudioFormat format_;
  std::int64_t lengthFrames_ = 0;
  bool lengthExact_ = true;
};

}  // namespace media

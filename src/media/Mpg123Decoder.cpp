#include "media/Mpg123Decoder.h"

#include <cerrno>
#include <new>

#include "media/Device.h"
#include "media/ErrorTexts.h"

namespace media {

namespace {

mpg123_ssize_t readCallback(void* reader, void* buffer, size_t bytes) {
  return static_cast<BufferedReader*>(reader)->read(buffer, bytes);
}

off_t seekCallback(void* reader, off_t offset, int whence) {
  return static_cast<BufferedReader*>(reader)->seek(offset, whence);
}

// libmpg123 may return without output a few times (a new format, a skipped
// frame); more than this in a row means nothing more will come.
constexpr int kMaxEmptyReads = 64;

}  // namespace

Mpg123Decoder::Mpg123Decoder(FileDescriptor fd, const std::string& path, std::stop_token stop)
    : path_(path), reader_(std::move(fd), kScanBufferBytes, std::move(stop)) {
  int error = MPG123_OK;
  handle_.reset(mpg123_new(nullptr, &error));
  if (!handle_) throw std::bad_alloc();
  mpg123_handle* h = handle_.get();
  // Tags are skipped, not read: one can hold tens of megabytes of pictures.
  mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS | MPG123_SKIP_ID3V2, 0.0);

  mpg123_format_none(h);
  const long* rates = nullptr;
  size_t rateCount = 0;
  mpg123_rates(&rates, &rateCount);
  for (size_t i = 0; i < rateCount; ++i)
    mpg123_format(h, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);

  if (mpg123_replace_reader_handle(h, readCallback, seekCallback, nullptr) != MPG123_OK ||
      mpg123_open_handle(h, &reader_) != MPG123_OK)
    fail(texts::notMp3(path));

  long rate = 0;
  int channels = 0;
  int encoding = 0;
  if (mpg123_getformat(h, &rate, &channels, &encoding) != MPG123_OK) fail(texts::notMp3(path));
  if (encoding != MPG123_ENC_FLOAT_32 || channels < 1 || channels > 2)
    fail(texts::unsupported(path));
  // From here on libmpg123 converts a frame of the other channel count
  // instead of announcing a new format.
  mpg123_format_none(h);
  mpg123_format(h, rate, channels, MPG123_ENC_FLOAT_32);
  format_ = AudioFormat{static_cast<int>(rate), channels};
  // Once the stream is known to be MPEG, damage inside it is searched past
  // however long it is: what follows is music too.
  mpg123_param(h, MPG123_RESYNC_LIMIT, -1, 0.0);

  // A scan reads every frame header; beyond this size it would keep the
  // window waiting, and the length is what the file says (its Info or Xing
  // header, else its size over its bit rate), set right at the end.
  const off_t fileBytes = reader_.size();
  lengthExact_ = fileBytes >= 0 && fileBytes <= kScanMaxBytes;
  if (lengthExact_ && mpg123_scan(h) != MPG123_OK) fail(texts::damaged(path));
  const off_t length = mpg123_length(h);
  if (length < 0) fail(texts::damaged(path));
  lengthFrames_ = length;
  reader_.resize(kPlayBufferBytes);
}

void Mpg123Decoder::fail(const std::string& text) const {
  if (reader_.lastError() != 0) throw DeviceError(texts::cannotRead(path_, reader_.lastError()));
  throw DeviceError(text);
}

std::size_t Mpg123Decoder::read(float* destination, std::size_t frames) {
  const auto frameBytes = static_cast<std::size_t>(format_.frameBytes());
  auto* out = reinterpret_cast<unsigned char*>(destination);
  const std::size_t wanted = frames * frameBytes;
  std::size_t got = 0;
  for (int empty = 0; got < wanted && empty < kMaxEmptyReads;) {
    size_t done = 0;
    const int result = mpg123_read(handle_.get(), out + got, wanted - got, &done);
    got += done;
    if (result != MPG123_OK && result != MPG123_NEW_FORMAT) break;
    empty = done == 0 ? empty + 1 : 0;
  }
  return got / frameBytes;
}

bool Mpg123Decoder::seek(std::int64_t frame) {
  return mpg123_seek(handle_.get(), static_cast<off_t>(frame), SEEK_SET) >= 0;
}

}  // namespace media

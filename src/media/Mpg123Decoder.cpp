#include "media/Mpg123Decoder.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "media/Device.h"
#include "media/ErrorTexts.h"
#include "media/MpegFrameFilter.h"

namespace media {

namespace {

using Clock = std::chrono::steady_clock;

mpg123_ssize_t readCallback(void* reader, void* buffer, size_t bytes) {
  return static_cast<BufferedReader*>(reader)->read(buffer, bytes);
}

off_t seekCallback(void* reader, off_t offset, int whence) {
  return static_cast<BufferedReader*>(reader)->seek(offset, whence);
}

// libmpg123 may return without output a few times (a new format, a skipped
// frame); more than this in a row means nothing more will come.
constexpr int kMaxEmptyReads = 64;
// The clock is read once in this many frames.
constexpr int kFramesPerLook = 64;

// A handle reading `reader`, open on its first frame with the format it
// decodes to fixed; null when the file holds no MPEG audio.
Mpg123Decoder::Handle openOn(BufferedReader& reader, AudioFormat& format, bool& unsupported) {
  int error = MPG123_OK;
  Mpg123Decoder::Handle handle(mpg123_new(nullptr, &error), mpg123_delete);
  if (!handle) throw std::bad_alloc();
  mpg123_handle* h = handle.get();
  // Tags are skipped, not read: one can hold tens of megabytes of pictures.
  mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS | MPG123_SKIP_ID3V2, 0.0);
  mpg123_format_none(h);
  const long* rates = nullptr;
  size_t rateCount = 0;
  mpg123_rates(&rates, &rateCount);
  for (size_t i = 0; i < rateCount; ++i)
    mpg123_format(h, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
  if (mpg123_replace_reader_handle(h, readCallback, seekCallback, nullptr) != MPG123_OK ||
      mpg123_open_handle(h, &reader) != MPG123_OK)
    return {nullptr, mpg123_delete};
  long rate = 0;
  int channels = 0;
  int encoding = 0;
  if (mpg123_getformat(h, &rate, &channels, &encoding) != MPG123_OK)
    return {nullptr, mpg123_delete};
  unsupported = encoding != MPG123_ENC_FLOAT_32 || channels < 1 || channels > 2;
  // From here on libmpg123 converts a frame of another rate or channel
  // count instead of announcing a new format.
  mpg123_format_none(h);
  mpg123_format(h, rate, channels, MPG123_ENC_FLOAT_32);
  format = AudioFormat{static_cast<int>(rate), channels};
  // Once the stream is known to be MPEG, damage inside it is searched past
  // however long it is: what follows is music too.
  mpg123_param(h, MPG123_RESYNC_LIMIT, -1, 0.0);
  return handle;
}

// What the LAME header says the encoder added before and after the music.
std::int64_t encoderFrames(mpg123_handle* h) {
  long delay = 0;
  long padding = 0;
  mpg123_getstate(h, MPG123_ENC_DELAY, &delay, nullptr);
  mpg123_getstate(h, MPG123_ENC_PADDING, &padding, nullptr);
  return std::max(delay, 0L) + std::max(padding, 0L);
}

struct FrameCount {
  // What the frames decode to at the decoder's rate, the frame the handle
  // stands on included.
  double frames = 0;
  bool ended = false;
};

// Counts from where the handle stands to the end of the stream, or until
// `deadline`. A frame of another rate counts what libmpg123 makes of it.
FrameCount countFrames(mpg123_handle* h, BufferedReader& reader, int rateHz,
                       Clock::time_point deadline) {
  FrameCount count;
  MpegFrameFilter filter;
  auto add = [&] {
    mpg123_frameinfo info{};
    if (filter.isMusic(h, reader) && mpg123_info(h, &info) == MPG123_OK && info.rate > 0)
      count.frames += static_cast<double>(mpg123_spf(h)) * rateHz / static_cast<double>(info.rate);
  };
  add();
  for (int n = 1;; ++n) {
    const int result = mpg123_framebyframe_next(h);
    if (result != MPG123_OK && result != MPG123_NEW_FORMAT) {
      count.ended = result == MPG123_DONE;
      return count;
    }
    add();
    if (n % kFramesPerLook == 0 && Clock::now() >= deadline) return count;
  }
}

std::int64_t lengthOf(const FrameCount& count, std::int64_t trimFrames) {
  return std::max<std::int64_t>(std::llround(count.frames) - trimFrames, 0);
}

}  // namespace

Mpg123Decoder::Mpg123Decoder(FileDescriptor fd, const std::string& path, std::stop_token stop)
    : path_(path), reader_(std::move(fd), kScanBufferBytes, std::move(stop)) {
  bool unsupported = false;
  handle_ = openOn(reader_, format_, unsupported);
  if (!handle_) fail(texts::notMp3(path));
  if (unsupported) fail(texts::unsupported(path));
  countLength(path);
  reader_.resize(kPlayBufferBytes);
}

void Mpg123Decoder::countLength(const std::string& path) {
  mpg123_handle* h = handle_.get();
  const std::int64_t trim = encoderFrames(h);
  if (mpg123_seek(h, 0, SEEK_SET) < 0) fail(texts::damaged(path));
  const off_t start = mpg123_tell_stream(h);
  const FrameCount count = countFrames(h, reader_, format_.rateHz, Clock::now() + kCountTime);
  if (reader_.lastError() != 0) fail(texts::damaged(path));
  const off_t counted = mpg123_tell_stream(h) - start;
  const off_t fileBytes = reader_.size();
  if (count.ended || counted <= 0 || fileBytes <= start + counted) {
    lengthFrames_ = lengthOf(count, trim);
  } else {
    // What was counted, scaled to the whole file.
    const double scale = static_cast<double>(fileBytes - start) / static_cast<double>(counted);
    lengthFrames_ = lengthOf(FrameCount{count.frames * scale, false}, trim);
    countBehind(trim);
  }
  if (mpg123_seek(h, 0, SEEK_SET) < 0) fail(texts::damaged(path));
  standing_ = true;
}

// The same count on a handle of its own, from the start to the end.
void Mpg123Decoder::countBehind(std::int64_t trimFrames) {
  auto fd = std::make_shared<FileDescriptor>(reader_.duplicate());
  if (!*fd) return;
  const int rateHz = format_.rateHz;
  counting_ = std::make_unique<LengthCount>(
      [fd, rateHz, trimFrames](std::stop_token stop) -> std::optional<std::int64_t> {
        BufferedReader reader(std::move(*fd), kScanBufferBytes, std::move(stop));
        AudioFormat format;
        bool unsupported = false;
        auto handle = openOn(reader, format, unsupported);
        if (!handle) return std::nullopt;
        const FrameCount count =
            countFrames(handle.get(), reader, rateHz, Clock::time_point::max());
        if (!count.ended || reader.lastError() != 0) return std::nullopt;
        return lengthOf(count, trimFrames);
      });
}

std::int64_t Mpg123Decoder::lengthFrames() const {
  if (counting_) {
    if (const auto frames = counting_->frames()) return *frames;
  }
  return lengthFrames_;
}

bool Mpg123Decoder::lengthExact() const { return !counting_ || counting_->frames().has_value(); }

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
    if (pendingBytes_ == 0) {
      if (!decodeFrame()) break;
      empty = pendingBytes_ == 0 ? empty + 1 : 0;
      continue;
    }
    const std::size_t n = std::min(pendingBytes_, wanted - got);
    std::memcpy(out + got, pending_, n);
    pending_ += n;
    pendingBytes_ -= n;
    got += n;
  }
  return got / frameBytes;
}

// Frame by frame, so that what is no frame is left out (see MpegFrameFilter).
bool Mpg123Decoder::decodeFrame() {
  mpg123_handle* h = handle_.get();
  for (;;) {
    // After an open or a move the handle stands on the frame to decode next.
    if (!std::exchange(standing_, false)) {
      const int result = mpg123_framebyframe_next(h);
      if (result != MPG123_OK && result != MPG123_NEW_FORMAT) return false;
    }
    if (!filter_.isMusic(h, reader_)) continue;
    off_t sample = 0;
    unsigned char* audio = nullptr;
    size_t bytes = 0;
    if (mpg123_framebyframe_decode(h, &sample, &audio, &bytes) != MPG123_OK) continue;
    pending_ = audio;
    pendingBytes_ = audio ? bytes : 0;
    return true;
  }
}

bool Mpg123Decoder::seek(std::int64_t frame) {
  pendingBytes_ = 0;
  standing_ = true;
  filter_.restart();
  return mpg123_seek(handle_.get(), static_cast<off_t>(frame), SEEK_SET) >= 0;
}

}  // namespace media

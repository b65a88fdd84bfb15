#include "media/SndfileDecoder.h"

#include <algorithm>
#include <cerrno>

#include "media/Device.h"
#include "media/ErrorTexts.h"
#include "media/FlacEnd.h"

namespace media {

namespace {

RiffReader& readerOf(void* user) { return *static_cast<RiffReader*>(user); }

sf_count_t fileLength(void* user) { return readerOf(user).size(); }

sf_count_t seekTo(sf_count_t offset, int whence, void* user) {
  return readerOf(user).seek(static_cast<off_t>(offset), whence);
}

sf_count_t readInto(void* destination, sf_count_t bytes, void* user) {
  const ssize_t n = readerOf(user).read(destination, static_cast<std::size_t>(bytes));
  return n < 0 ? 0 : n;
}

sf_count_t writeNothing(const void*, sf_count_t, void*) { return 0; }

sf_count_t tellOf(void* user) { return readerOf(user).tell(); }

SF_VIRTUAL_IO virtualIo() { return {fileLength, seekTo, readInto, writeNothing, tellOf}; }

// The highest rate that music is recorded at; beyond it the header is taken
// for damage.
constexpr int kMaxRateHz = 768000;

Speaker speakerOf(int channel) {
  switch (channel) {
    case SF_CHANNEL_MAP_LEFT:
    case SF_CHANNEL_MAP_FRONT_LEFT:
      return Speaker::FrontLeft;
    case SF_CHANNEL_MAP_RIGHT:
    case SF_CHANNEL_MAP_FRONT_RIGHT:
      return Speaker::FrontRight;
    case SF_CHANNEL_MAP_MONO:
    case SF_CHANNEL_MAP_CENTER:
    case SF_CHANNEL_MAP_FRONT_CENTER:
      return Speaker::FrontCenter;
    case SF_CHANNEL_MAP_REAR_CENTER:
      return Speaker::BackCenter;
    case SF_CHANNEL_MAP_REAR_LEFT:
      return Speaker::BackLeft;
    case SF_CHANNEL_MAP_REAR_RIGHT:
      return Speaker::BackRight;
    case SF_CHANNEL_MAP_LFE:
      return Speaker::LowFrequency;
    case SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER:
      return Speaker::FrontLeftOfCenter;
    case SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER:
      return Speaker::FrontRightOfCenter;
    case SF_CHANNEL_MAP_SIDE_LEFT:
      return Speaker::SideLeft;
    case SF_CHANNEL_MAP_SIDE_RIGHT:
      return Speaker::SideRight;
    case SF_CHANNEL_MAP_TOP_CENTER:
      return Speaker::TopCenter;
    case SF_CHANNEL_MAP_TOP_FRONT_LEFT:
      return Speaker::TopFrontLeft;
    case SF_CHANNEL_MAP_TOP_FRONT_RIGHT:
      return Speaker::TopFrontRight;
    case SF_CHANNEL_MAP_TOP_FRONT_CENTER:
      return Speaker::TopFrontCenter;
    case SF_CHANNEL_MAP_TOP_REAR_LEFT:
      return Speaker::TopBackLeft;
    case SF_CHANNEL_MAP_TOP_REAR_RIGHT:
      return Speaker::TopBackRight;
    case SF_CHANNEL_MAP_TOP_REAR_CENTER:
      return Speaker::TopBackCenter;
    default:
      return Speaker::Unknown;
  }
}

}  // namespace

SndfileDecoder::SndfileDecoder(FileDescriptor fd, const std::string& path, bool namedWav,
                               std::stop_token stop)
    : reader_(std::move(fd), kReadBufferBytes, std::move(stop)) {
  // MPEG inside a WAV goes to libmpg123 (see isMpeg): libsndfile would stop
  // at the first damaged frame and talk about it on stderr.
  if (reader_.holdsMpeg()) return;
  SF_VIRTUAL_IO io = virtualIo();
  file_.reset(sf_open_virtual(&io, SFM_READ, &info_, &reader_));
  if (!file_) {
    if (reader_.lastError() != 0) throw DeviceError(texts::cannotRead(path, reader_.lastError()));
    switch (sf_error(nullptr)) {
      case SF_ERR_UNRECOGNISED_FORMAT:
        throw DeviceError(namedWav ? texts::notWav(path) : texts::notAudio(path));
      case SF_ERR_UNSUPPORTED_ENCODING:
        throw DeviceError(texts::unsupported(path));
      default:
        throw DeviceError(texts::damaged(path));
    }
  }
  if (info_.channels < 1 || info_.samplerate < 1 || info_.frames < 0)
    throw DeviceError(texts::damaged(path));
  if (info_.samplerate > kMaxRateHz) throw DeviceError(texts::unsupported(path));
  // A stream written on the fly (FLAC) may not say how long it is: then its
  // last frame tells, or else what decodes of it, counted here up to a point
  // (see countFrames).
  if (info_.frames == SF_COUNT_MAX) {
    const auto frames = flacLengthFromItsEnd(reader_);
    info_.frames = frames ? *frames : countFrames(path);
  }
  format_ = AudioFormat{info_.samplerate, std::min(info_.channels, 2)};
  if (info_.channels > 2) {
    downmix_.emplace(speakers());
    wide_.resize(kMixChunkFrames * static_cast<std::size_t>(info_.channels));
  }
}

// Counting a long stream to its end would keep the window waiting: past the
// first kCountBytes, the length is what they held scaled to the file's size,
// and the track sets it right when it reaches the real end.
sf_count_t SndfileDecoder::countFrames(const std::string& path) {
  std::vector<float> scratch(kMixChunkFrames * static_cast<std::size_t>(info_.channels));
  const off_t start = reader_.tell();
  sf_count_t frames = 0;
  bool ended = false;
  while (!ended && reader_.tell() - start < kCountBytes) {
    const sf_count_t n = sf_readf_float(file_.get(), scratch.data(), kMixChunkFrames);
    if (n > 0) frames += n;
    ended = n <= 0;
  }
  if (reader_.lastError() != 0) throw DeviceError(texts::cannotRead(path, reader_.lastError()));
  const off_t counted = reader_.tell() - start;
  const off_t size = reader_.size();
  if (!ended && counted > 0 && size > reader_.tell()) {
    lengthExact_ = false;
    frames = static_cast<sf_count_t>(static_cast<long double>(frames) *
                                     static_cast<long double>(size - start) /
                                     static_cast<long double>(counted));
  }
  if (sf_seek(file_.get(), 0, SEEK_SET) != 0) throw DeviceError(texts::damaged(path));
  return frames;
}

std::vector<Speaker> SndfileDecoder::speakers() const {
  std::vector<int> map(static_cast<std::size_t>(info_.channels));
  if (sf_command(file_.get(), SFC_GET_CHANNEL_MAP_INFO, map.data(),
                 static_cast<int>(map.size() * sizeof(int))) != SF_TRUE)
    return StereoDownmix::defaultLayout(info_.channels);
  std::vector<Speaker> result;
  for (int channel : map) result.push_back(speakerOf(channel));
  return result;
}

std::size_t SndfileDecoder::read(float* destination, std::size_t frames) {
  if (!downmix_) {
    const sf_count_t n = sf_readf_float(file_.get(), destination, static_cast<sf_count_t>(frames));
    return n > 0 ? static_cast<std::size_t>(n) : 0;
  }
  std::size_t done = 0;
  while (done < frames) {
    const std::size_t wanted = std::min(frames - done, kMixChunkFrames);
    const sf_count_t n = sf_readf_float(file_.get(), wide_.data(), static_cast<sf_count_t>(wanted));
    if (n <= 0) break;
    downmix_->mix(wide_.data(), destination + 2 * done, static_cast<std::size_t>(n));
    done += static_cast<std::size_t>(n);
    if (static_cast<std::size_t>(n) < wanted) break;
  }
  return done;
}

bool SndfileDecoder::seek(std::int64_t frame) {
  if (sf_seek(file_.get(), static_cast<sf_count_t>(frame), SEEK_SET) >= 0) return true;
  // A seek beyond the end of a FLAC of unknown length leaves libFLAC unable
  // to decode anything after; opened afresh, it is whole again.
  if (!lengthExact_) restart();
  return false;
}

void SndfileDecoder::restart() {
  SF_INFO info{};
  SF_VIRTUAL_IO io = virtualIo();
  if (reader_.seek(0, SEEK_SET) != 0) return;
  std::unique_ptr<SNDFILE, FileCloser> file(sf_open_virtual(&io, SFM_READ, &info, &reader_));
  if (file) file_ = std::move(file);
}

}  // namespace media

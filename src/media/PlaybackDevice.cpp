#include "media/PlaybackDevice.h"

#include <algorithm>

namespace media {

PlaybackDevice::PlaybackDevice(std::shared_ptr<Track> track, std::unique_ptr<DecoderThread> thread,
                               std::shared_ptr<Output> output)
    : track_(std::move(track)), output_(std::move(output)), thread_(std::move(thread)) {
  track_->attachTo(*output_);
}

PlaybackDevice::~PlaybackDevice() {
  // No notice may reach the control once it has let go of the device.
  track_->setEndOfPlay(nullptr);
  track_->leaveOutput();
}

// Whole milliseconds, rounded down.
std::int64_t PlaybackDevice::toMs(std::int64_t frames) const {
  return frames * 1000 / track_->format().rateHz;
}

// Until the last frame is handed over the position stays below the length,
// so that the player's test for the end (position equals length) cannot
// fire while a fraction of a millisecond is still to come. From then on it
// is the length, though the output still plays the tail: the poll sees the
// end in time for the next track to follow it.
std::int64_t PlaybackDevice::positionMs() const {
  const bool atEnd = track_->atEnd();
  const std::int64_t lengthMs = this->lengthMs();
  if (atEnd) return lengthMs;
  return std::clamp<std::int64_t>(toMs(track_->positionFrames()), 0,
                                  std::max<std::int64_t>(lengthMs - 1, 0));
}

// The first frame at or after positionMs, so that the position reads back
// exactly what was asked. A move that outlives the wait is left to the
// decoder: the track keeps to its target until it is there.
void PlaybackDevice::seek(std::int64_t positionMs) noexcept {
  const std::int64_t rate = track_->format().rateHz;
  const std::int64_t ms = std::clamp<std::int64_t>(positionMs, 0, lengthMs());
  const std::int64_t frame = ms >= lengthMs() ? track_->lengthFrames() : (ms * rate + 999) / 1000;
  track_->seek(frame, kSeekWait);
}

}  // namespace media

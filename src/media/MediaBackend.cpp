#include "media/MediaBackend.h"

#include "media/DecoderThread.h"
#include "media/ErrorTexts.h"
#include "media/PlaybackDevice.h"
#include "media/Track.h"

namespace media {

MediaBackend::MediaBackend(std::shared_ptr<Output> output) : output_(std::move(output)) {}

std::unique_ptr<Device> MediaBackend::open(const std::string& path) {
  // A failure leaves the output as it was: the end of a track that played
  // to its last frame is still heard.
  auto track = std::make_shared<Track>(path, output_);
  auto thread = std::make_unique<DecoderThread>(track);
  if (!track->waitUntilOpen(kOpenWait)) throw DeviceError(texts::tooSlow(path));
  return std::make_unique<PlaybackDevice>(std::move(track), std::move(thread), output_);
}

}  // namespace media

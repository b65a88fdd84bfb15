#include "media/MediaBackend.h"

#include "media/BlockingWaiter.h"
#include "media/DecoderThread.h"
#include "media/ErrorTexts.h"
#include "media/PlaybackDevice.h"
#include "media/ResampledDecoder.h"
#include "media/Track.h"

namespace media {

MediaBackend::MediaBackend(std::shared_ptr<Output> output, DecoderFactory openDecoder)
    : output_(std::move(output)), waiter_(std::make_shared<BlockingWaiter>()) {
  // Each file comes at a rate the output takes.
  openDecoder_ = [open = openDecoder ? std::move(openDecoder) : DecoderFactory(media::openDecoder),
                  maxRateHz = output_->maxRateHz()](const std::string& path, std::stop_token stop) {
    return ResampledDecoder::within(open(path, std::move(stop)), maxRateHz);
  };
}

void MediaBackend::setWaiter(std::shared_ptr<Waiter> waiter) {
  waiter_ = waiter ? std::move(waiter) : std::make_shared<BlockingWaiter>();
}

std::unique_ptr<Device> MediaBackend::open(const std::string& path) {
  // A failure leaves the output as it was: the end of a track that played
  // to its last frame is still heard.
  auto track = std::make_shared<Track>(path, openDecoder_, waiter_);
  auto thread = std::make_unique<DecoderThread>(track);
  if (!track->waitUntilOpen(kOpenWait)) throw DeviceError(texts::tooSlow(path));
  return std::make_unique<PlaybackDevice>(std::move(track), std::move(thread), output_);
}

}  // namespace media

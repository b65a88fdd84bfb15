// The device the player control drives: one open track, its decoder thread,
// and the output it plays through, in milliseconds.
#pragma once

#include <memory>

#include "media/DecoderThread.h"
#include "media/Device.h"
#include "media/Output.h"
#include "media/Track.h"

namespace media {

class PlaybackDevice final : public Device {
 public:
  // Attaches the opened track to the output; throws DeviceError when there
  // is no sound output.
  PlaybackDevice(std::shared_ptr<Track> track, std::unique_ptr<DecoderThread> thread,
                 std::shared_ptr<Output> output);
  // A track that played to its end is let play out what the output holds,
  // so that the next one follows; any other is silenced at once.
  ~PlaybackDevice() override;

  void play() noexcept override { track_->play(); }
  void pause() noexcept override { track_->pause(); }
  void stop() noexcept override { track_->stop(); }
  void seek(std::int64_t positionMs) noexcept override;
  std::int64_t positionMs() const override;
  std::int64_t lengthMs() const override { return toMs(track_->lengthFrames()); }
  Mode mode() const override { return track_->mode(); }
  void setEndOfPlay(std::function<void()> callback) override {
    track_->setEndOfPlay(std::move(callback));
  }

 private:
  std::int64_t toMs(std::int64_t frames) const;

  static constexpr std::chrono::milliseconds kSeekWait{5000};

  std::shared_ptr<Track> track_;
  std::shared_ptr<Output> output_;
  std::unique_ptr<DecoderThread> thread_;
};

}  // namespace media

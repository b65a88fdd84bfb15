// One open track. Its decoder runs on a thread of its own (run()), keeping a
// ring of decoded frames full; the output pulls from the ring. The track's
// position is where it was last moved to, plus what the output has heard
// since.
// The end is reached when the output takes the last frame, while it still
// holds what it was handed before.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "media/Attachment.h"
#include "media/AudioFormat.h"
#include "media/DecodeAhead.h"
#include "media/Decoder.h"
#include "media/DecoderRequests.h"
#include "media/Decoders.h"
#include "media/Device.h"
#include "media/FrameSource.h"
#include "media/Output.h"
#include "media/Waiter.h"

namespace media {

class Track final : public FrameSource {
 public:
  // The decoder comes from openDecoder; the user-interface thread's waits
  // for the decoder go through waiter.
  Track(std::string path, DecoderFactory openDecoder, std::shared_ptr<Waiter> waiter);

  // The decoder thread's body: opens the file, keeps the ring full, moves
  // where asked and sends the end-of-play notice; returns once told to quit.
  void run();

  // The rest is for the user-interface thread, but for the FrameSource part.

  // Waits until the file is open and its first frames decoded; rethrows
  // the failure of the open. False when that took longer than `timeout`.
  bool waitUntilOpen(std::chrono::milliseconds timeout);
  // Tells run() to return and waits up to `timeout` for it; true when it has.
  bool quit(std::chrono::milliseconds timeout);
  // Once open, the track plays through `output` (which outlives the
  // attachment) until it leaves it; throws DeviceError when there is none.
  // Playing, pausing, stopping and seeking need it attached.
  void attachTo(Output& output);
  // Pulls no more: a track that played to its end lets the output play out
  // what it was handed, so that the next track follows; any other is
  // silenced at once.
  void leaveOutput() noexcept;

  AudioFormat format() const { return format_; }
  std::int64_t lengthFrames() const { return ahead_.lengthFrames(); }
  // The frame being heard now; where the sound stands while it is held; the
  // target while a move is still being made.
  std::int64_t positionFrames() const;
  // Played to the end, or moved (or being moved) there.
  bool atEnd() const;
  Mode mode() const { return mode_.load(); }

  void play() noexcept;
  void pause() noexcept;
  void stop() noexcept;
  // Leaves the track stopped at `frame` (the end when beyond it) and waits
  // for the decoder; false when it did not answer within `timeout`. The
  // move is then still made: play() meanwhile is heard once it is.
  bool seek(std::int64_t frame, std::chrono::milliseconds timeout) noexcept;
  void setEndOfPlay(std::function<void()> callback);

  std::size_t pull(float* destination, std::size_t frames) noexcept override;
  bool playing() const noexcept override { return mode() == Mode::Playing; }
  void cutOff() noexcept override;

 private:
  void open();
  void loop();
  void moveTo(std::int64_t frame);
  void endAfterCutOff();
  void sendEndOfPlay();
  void wakeDecoder() noexcept;
  std::int64_t heardFrames() const;
  void holdWhereHeard();
  void refillIfStarved();

  const std::string path_;
  const DecoderFactory openDecoder_;

  // Set on the decoder thread before the open is announced, fixed after.
  AudioFormat format_;
  DecodeAhead ahead_;

  // Shared by the user-interface thread (UI), the decoder thread and the
  // output's pull(); each field says who writes it. All of them use the
  // default, sequentially consistent order, so that every thread sees their
  // changes in one order; the ring alone pairs acquire with release.
  // UI (play, pause, stop, seek), pull (the end), decoder (a cut-off).
  std::atomic<Mode> mode_{Mode::Stopped};
  // Where the output's count of what it pulled starts: the decoder, when it
  // moves (after the output was told to drop what it holds).
  std::atomic<std::int64_t> baseFrames_{0};
  // Where the sound stood when it was last held or moved: UI (under the
  // requests' lock, while no move is being made), decoder (while moving).
  std::atomic<std::int64_t> heldFrames_{0};
  // The decoder (a move, a cut-off); pull (the end).
  std::atomic<bool> atEnd_{false};
  // pull sets it when the ring runs dry; the decoder clears it.
  std::atomic<bool> starved_{false};
  // pull sets it at the end; the decoder clears it.
  std::atomic<bool> endReached_{false};
  // cutOff() sets it, on the output's side; the decoder clears it.
  std::atomic<bool> cutOffPending_{false};
  // The decoder thread sleeps on this; anyone with news for it bumps it.
  std::atomic<std::uint32_t> wake_{0};

  // While a move is being made, pull() leaves the ring to the decoder.
  DecoderRequests requests_;

  // The UI thread sets and drives it; the decoder refills it under
  // attachmentMutex_, which the UI thread holds while it lets it go.
  std::unique_ptr<Attachment> attachment_;
  std::mutex attachmentMutex_;

  // Set by the UI thread, called on the decoder thread.
  std::mutex callbackMutex_;
  std::function<void()> endOfPlay_;
};

}  // namespace media

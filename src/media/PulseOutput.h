// Sound out through the PulseAudio server (PipeWire serves it too): one
// playback stream, kept from track to track while the format stays the same,
// corked whenever nothing plays so that an idle player costs nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "media/HeardClock.h"
#include "media/Output.h"
#include "media/OutputLink.h"
#include "media/PulseHandles.h"
#include "media/SoundClient.h"

namespace media {

class PulseOutput final : public Output {
 public:
  explicit PulseOutput(SoundClient client);
  ~PulseOutput() override;

  std::unique_ptr<Attachment> attach(FrameSource& source, AudioFormat format) override;
  std::int64_t heardFrames() const noexcept override { return heard_.heardFrames(); }
  // PulseAudio's limit, which PipeWire's pulse server keeps.
  int maxRateHz() const noexcept override { return PA_RATE_MAX; }

 private:
  class Lock;
  using Link = OutputLink<PulseOutput>;
  friend Link;

  // Under the main loop's lock, and only while `link` is the attachment of
  // the source played now: true when it acted.
  template <class Act>
  bool ifAttached(const Link& link, Act act);
  void start();
  void hold();
  void discard();
  void refill();
  void detach(bool letPlayOut);

  void connect();
  void openStream(AudioFormat format);
  void retireStream();
  template <class Done>
  bool waitFor(Done done);
  [[noreturn]] void fail(int error);
  bool streamReady() const;
  std::size_t writable() const;
  std::size_t fill(std::size_t bytes, pa_seek_mode_t seek = PA_SEEK_RELATIVE);
  void cork(bool corked);
  void playOutIfEnded();
  void flush();
  void updateTiming();
  void publishClock();
  void startPlaying();
  void cutOffCurrent();
  bool armSeekTimer();
  void disarmSeekTimer();
  void endSeekBridge();

  void requireSink();
  static void onContextState(pa_context* context, void* self);
  static void onSinkInfo(pa_context* context, const pa_sink_info* info, int eol, void* self);
  static void onServerEvent(pa_context* context, pa_subscription_event_type_t event,
                            std::uint32_t index, void* self);
  static void onSinkAfterLoss(pa_context* context, const pa_sink_info* info, int eol, void* self);
  static void onStreamState(pa_stream* stream, void* self);
  static void onWrite(pa_stream* stream, std::size_t bytes, void* self);
  static void onUnderflow(pa_stream* stream, void* self);
  static void onStarted(pa_stream* stream, void* self);
  static void onTimingUpdate(pa_stream* stream, void* self);
  static void onDrained(pa_stream* stream, int success, void* self);
  static void onSeekBridgeOver(pa_mainloop_api* api, pa_time_event* event, const struct timeval* tv,
                               void* self);
  static void onTimeout(pa_mainloop_api* api, pa_time_event* event, const struct timeval* tv,
                        void* self);

  const SoundClient client_;
  MainloopPtr mainloop_;
  ContextPtr context_;
  StreamPtr stream_;
  // The stream before a change of format, playing out the last track's end.
  StreamPtr draining_;
  AudioFormat streamFormat_;
  FrameSource* current_ = nullptr;
  // The attachment of current_, which alone acts on the stream.
  const Link* link_ = nullptr;
  bool corked_ = true;
  // Uncorked with no source: the end of a finished track is still playing.
  bool playingOut_ = false;
  bool startWhenDrained_ = false;
  // Emptied since it last started: the whole target is to be written.
  bool flushed_ = false;
  // Discarded while playing: the old sound goes on until start() or the
  // timer ends it.
  bool bridgingSeek_ = false;
  TimeEventPtr seekTimer_;
  std::size_t targetBytes_ = 0;
  // Written for the current source since it was attached or flushed: what
  // the stream can hold of it at most.
  std::int64_t pulledSinceReset_ = 0;
  HeardClock heard_;
  pa_usec_t timingAskedUs_ = 0;
  bool timedOut_ = false;
  bool sinkAnswered_ = false;
  bool sinkFound_ = false;
  // Whether a sink was left after the stream's own went away.
  bool sinkLeft_ = false;
  std::uint32_t lostSink_ = PA_INVALID_INDEX;
};

}  // namespace media

#include "media/PulseOutput.h"

#include <algorithm>
#include <string>
#include <utility>

#include "media/Device.h"
#include "media/ErrorTexts.h"

namespace media {

namespace {

// What the stream holds ahead of the speakers. The server keeps
// (target - 2 * request) / 2 of it as the sink's own latency, 25 ms, which is
// how late a pause is heard, and asks for more each time a request's worth
// has played: the last sample of a track is handed over 150 to 250 ms before
// it is heard, the time the player's poll and the next open have to follow
// one track with the next. More would show the end on the bar that much
// sooner, as the position reads the end once the last sample is handed over.
constexpr pa_usec_t kTargetUs = 250 * PA_USEC_PER_MSEC;
// The stream asks for more in pieces of at least this, so that the write
// callback wakes a few times a second only.
constexpr pa_usec_t kMinRequestUs = 100 * PA_USEC_PER_MSEC;
// While it plays, the stream's clock is set right from the server this
// often; libpulse moves it on by the local clock in between.
constexpr pa_usec_t kTimingEveryUs = PA_USEC_PER_SEC;
// How long to wait for the server to answer before giving up.
constexpr pa_usec_t kServerWaitUs = 3 * PA_USEC_PER_SEC;
// How long the sound before a seek goes on while the new place is decoded.
// PipeWire plays whole cycles: a stream corked for the seek and started
// again in the next cycle would leave one cycle silent.
constexpr pa_usec_t kSeekBridgeUs = 100 * PA_USEC_PER_MSEC;

void forget(pa_operation* operation) {
  if (operation) pa_operation_unref(operation);
}

}  // namespace

class PulseOutput::Lock {
 public:
  explicit Lock(pa_threaded_mainloop* mainloop) : mainloop_(mainloop) {
    pa_threaded_mainloop_lock(mainloop_);
  }
  ~Lock() { pa_threaded_mainloop_unlock(mainloop_); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  pa_threaded_mainloop* mainloop_;
};

PulseOutput::PulseOutput(SoundClient client)
    : client_(std::move(client)), mainloop_(pa_threaded_mainloop_new()) {
  if (!mainloop_) return;
  pa_threaded_mainloop_set_name(mainloop_.get(), "sound output");
  if (pa_threaded_mainloop_start(mainloop_.get()) < 0) mainloop_.reset();
}

PulseOutput::~PulseOutput() {
  if (!mainloop_) return;
  Lock lock(mainloop_.get());
  current_ = nullptr;
  link_ = nullptr;
  seekTimer_.reset();
  draining_.reset();
  stream_.reset();
  context_.reset();
}

void PulseOutput::fail(int error) {
  switch (error) {
    case PA_ERR_CONNECTIONREFUSED:
      throw DeviceError(texts::noSoundOutput("the sound server is not running"));
    case PA_ERR_NOENTITY:
      throw DeviceError(texts::noSoundOutput("the sound server has no output device"));
    case PA_ERR_TIMEOUT:
      throw DeviceError(texts::noSoundOutput("the sound server does not answer"));
    default:
      throw DeviceError(texts::noSoundOutput(pa_strerror(error)));
  }
}

template <class Done>
bool PulseOutput::waitFor(Done done) {
  pa_mainloop_api* api = pa_threaded_mainloop_get_api(mainloop_.get());
  timeval deadline{};
  pa_timeval_add(pa_gettimeofday(&deadline), kServerWaitUs);
  timedOut_ = false;
  pa_time_event* timer = api->time_new(api, &deadline, onTimeout, this);
  while (!done() && !timedOut_) pa_threaded_mainloop_wait(mainloop_.get());
  api->time_free(timer);
  return done();
}

void PulseOutput::connect() {
  if (context_ && pa_context_get_state(context_.get()) == PA_CONTEXT_READY) return;
  // A server lost before is asked again: it may be back.
  draining_.reset();
  stream_.reset();
  context_.reset();
  ProplistPtr properties(pa_proplist_new());
  if (!client_.name.empty())
    pa_proplist_sets(properties.get(), PA_PROP_APPLICATION_NAME, client_.name.c_str());
  // Mixers show the stream with the icon of the installed desktop entry.
  if (!client_.appId.empty()) {
    pa_proplist_sets(properties.get(), PA_PROP_APPLICATION_ID, client_.appId.c_str());
    pa_proplist_sets(properties.get(), PA_PROP_APPLICATION_ICON_NAME, client_.appId.c_str());
  }
  pa_proplist_sets(properties.get(), PA_PROP_MEDIA_ROLE, "music");
  // Sound sent through shared memory is given back by the server in a message
  // of its own, which wakes the output's thread once more for every piece.
  pa_proplist_sets(properties.get(), "context.force.disable.shm", "yes");
  context_.reset(pa_context_new_with_proplist(pa_threaded_mainloop_get_api(mainloop_.get()),
                                              nullptr, properties.get()));
  if (!context_) fail(PA_ERR_INTERNAL);
  pa_context* context = context_.get();
  pa_context_set_state_callback(context, onContextState, this);
  if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    const int error = pa_context_errno(context);
    context_.reset();
    fail(error);
  }
  const bool answered = waitFor([context] {
    const pa_context_state_t state = pa_context_get_state(context);
    return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
  });
  if (pa_context_get_state(context) != PA_CONTEXT_READY) {
    const int error = answered ? pa_context_errno(context) : PA_ERR_TIMEOUT;
    context_.reset();
    fail(error);
  }
  pa_context_set_subscribe_callback(context, onServerEvent, this);
  forget(pa_context_subscribe(context, PA_SUBSCRIPTION_MASK_SINK, nullptr, nullptr));
}

// PulseAudio refuses a stream when it has no sink to play to; PipeWire takes
// it and holds it silent until a sink comes. Either way the user is told.
void PulseOutput::requireSink() {
  sinkAnswered_ = false;
  sinkFound_ = false;
  pa_operation* operation =
      pa_context_get_sink_info_by_name(context_.get(), "@DEFAULT_SINK@", onSinkInfo, this);
  if (!operation) fail(pa_context_errno(context_.get()));
  const bool answered = waitFor([this] { return sinkAnswered_; });
  pa_operation_unref(operation);
  if (!answered) fail(PA_ERR_TIMEOUT);
  if (!sinkFound_) fail(PA_ERR_NOENTITY);
}

bool PulseOutput::streamReady() const {
  return stream_ && pa_stream_get_state(stream_.get()) == PA_STREAM_READY;
}

// The end of the last track is let play out on the old stream while the new
// one waits; anything else on it is dropped.
void PulseOutput::retireStream() {
  if (!stream_) return;
  if (playingOut_ && !corked_ && !draining_ && streamReady()) {
    draining_ = std::move(stream_);
    pa_operation* operation = pa_stream_drain(draining_.get(), onDrained, this);
    if (operation)
      pa_operation_unref(operation);
    else
      draining_.reset();
  }
  stream_.reset();
  playingOut_ = false;
}

void PulseOutput::openStream(AudioFormat format) {
  requireSink();
  if (streamReady() && streamFormat_ == format) return;
  retireStream();
  const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, static_cast<std::uint32_t>(format.rateHz),
                            static_cast<std::uint8_t>(format.channels)};
  if (!pa_sample_spec_valid(&spec)) fail(PA_ERR_NOTSUPPORTED);
  pa_channel_map map{};
  pa_channel_map_init_auto(&map, spec.channels, PA_CHANNEL_MAP_DEFAULT);
  const char* name = client_.name.empty() ? "playback" : client_.name.c_str();
  stream_.reset(pa_stream_new(context_.get(), name, &spec, &map));
  if (!stream_) fail(pa_context_errno(context_.get()));
  pa_stream* stream = stream_.get();
  pa_stream_set_state_callback(stream, onStreamState, this);
  pa_stream_set_write_callback(stream, onWrite, this);
  pa_stream_set_underflow_callback(stream, onUnderflow, this);
  pa_stream_set_started_callback(stream, onStarted, this);
  pa_stream_set_latency_update_callback(stream, onTimingUpdate, this);
  pa_buffer_attr attributes{};
  attributes.maxlength = static_cast<std::uint32_t>(-1);
  targetBytes_ = pa_usec_to_bytes(kTargetUs, &spec);
  attributes.tlength = static_cast<std::uint32_t>(targetBytes_);
  attributes.prebuf = static_cast<std::uint32_t>(-1);
  attributes.minreq = static_cast<std::uint32_t>(pa_usec_to_bytes(kMinRequestUs, &spec));
  attributes.fragsize = static_cast<std::uint32_t>(-1);
  // Timing is asked for with each request for data rather than by libpulse's
  // own timer, which would wake the player while it is idle too.
  const auto flags = static_cast<pa_stream_flags_t>(
      PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING);
  if (pa_stream_connect_playback(stream, nullptr, &attributes, flags, nullptr, nullptr) < 0) {
    const int error = pa_context_errno(context_.get());
    stream_.reset();
    fail(error);
  }
  const bool answered = waitFor([stream] {
    const pa_stream_state_t state = pa_stream_get_state(stream);
    return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
  });
  if (!streamReady()) {
    const int error = answered ? pa_context_errno(context_.get()) : PA_ERR_TIMEOUT;
    stream_.reset();
    fail(error);
  }
  streamFormat_ = format;
  corked_ = true;
  playingOut_ = false;
  flushed_ = false;
}

// An attachment exists only where the main loop runs: attach() failed without it.
template <class Act>
bool PulseOutput::ifAttached(const Link& link, Act act) {
  Lock lock(mainloop_.get());
  if (link_ != &link) return false;
  act();
  return true;
}

std::unique_ptr<Attachment> PulseOutput::attach(FrameSource& source, AudioFormat format) {
  if (!mainloop_) fail(PA_ERR_INTERNAL);
  auto link = std::make_unique<Link>(*this, source);
  Lock lock(mainloop_.get());
  if (current_) {
    cutOffCurrent();
    endSeekBridge();
    cork(true);
    flush();
  }
  connect();
  openStream(format);
  current_ = &source;
  link_ = link.get();
  pulledSinceReset_ = 0;
  publishClock();
  return link;
}

// A stream the server took away cannot play the source.
void PulseOutput::start() {
  if (!streamReady()) {
    current_->cutOff();
    return;
  }
  startPlaying();
}

void PulseOutput::startPlaying() {
  playingOut_ = false;
  if (bridgingSeek_) {
    bridgingSeek_ = false;
    disarmSeekTimer();
    // The new place takes the old one's place in the stream, from what is
    // to be played next.
    if (!corked_ && fill(targetBytes_, PA_SEEK_RELATIVE_ON_READ) > 0) {
      updateTiming();
      return;
    }
    cork(true);
    flush();
  }
  // After a flush the server's request for a full buffer may still be on its
  // way; without the full buffer now the start would run dry at once.
  fill(flushed_ ? std::max(writable(), targetBytes_) : writable());
  flushed_ = false;
  if (draining_) {
    startWhenDrained_ = true;
    return;
  }
  if (corked_) {
    cork(false);
    playOutIfEnded();
  } else {
    updateTiming();
  }
}

void PulseOutput::hold() {
  startWhenDrained_ = false;
  endSeekBridge();
  cork(true);
}

// While it plays, what it holds goes on until start() replaces it or the
// bridge's time is up.
void PulseOutput::discard() {
  startWhenDrained_ = false;
  pulledSinceReset_ = 0;
  publishClock();
  if (!corked_ && !draining_ && streamReady() && armSeekTimer()) {
    bridgingSeek_ = true;
    return;
  }
  cork(true);
  flush();
}

bool PulseOutput::armSeekTimer() {
  pa_mainloop_api* api = pa_threaded_mainloop_get_api(mainloop_.get());
  timeval when{};
  pa_timeval_add(pa_gettimeofday(&when), kSeekBridgeUs);
  if (seekTimer_)
    api->time_restart(seekTimer_.get(), &when);
  else
    seekTimer_ = TimeEventPtr(api->time_new(api, &when, onSeekBridgeOver, this), {api});
  return seekTimer_ != nullptr;
}

void PulseOutput::disarmSeekTimer() {
  if (seekTimer_) seekTimer_.get_deleter().api->time_restart(seekTimer_.get(), nullptr);
}

// Silent at once, as a discard without a bridge is.
void PulseOutput::endSeekBridge() {
  if (!bridgingSeek_) return;
  bridgingSeek_ = false;
  disarmSeekTimer();
  cork(true);
  flush();
}

void PulseOutput::refill() { fill(writable()); }

void PulseOutput::detach(bool letPlayOut) {
  current_ = nullptr;
  link_ = nullptr;
  startWhenDrained_ = false;
  endSeekBridge();
  if (letPlayOut && !corked_) {
    playingOut_ = true;
    return;
  }
  cork(true);
  flush();
}

std::size_t PulseOutput::writable() const {
  if (!streamReady()) return 0;
  const std::size_t bytes = pa_stream_writable_size(stream_.get());
  return bytes == static_cast<std::size_t>(-1) ? 0 : bytes;
}

// Runs on the main loop's thread (or with its lock): copies what the source
// has straight into the stream's own memory; the first piece goes where
// `seek` says. Returns the bytes written. Nothing is taken while a seek is
// bridged: it would go behind the sound that start() replaces.
std::size_t PulseOutput::fill(std::size_t bytes, pa_seek_mode_t seek) {
  if (!current_ || !streamReady() || bridgingSeek_) return 0;
  pa_stream* stream = stream_.get();
  const auto frameBytes = static_cast<std::size_t>(streamFormat_.frameBytes());
  std::size_t written = 0;
  while (bytes >= frameBytes) {
    void* data = nullptr;
    std::size_t size = bytes;
    if (pa_stream_begin_write(stream, &data, &size) < 0 || !data) break;
    const std::size_t frames = size / frameBytes;
    const std::size_t got = current_->pull(static_cast<float*>(data), frames);
    if (got == 0) {
      pa_stream_cancel_write(stream);
      break;
    }
    pa_stream_write(stream, data, got * frameBytes, nullptr, 0, seek);
    seek = PA_SEEK_RELATIVE;
    pulledSinceReset_ += static_cast<std::int64_t>(got);
    written += got * frameBytes;
    bytes -= got * frameBytes;
    if (got < frames) break;
  }
  if (written > 0) {
    publishClock();
    playOutIfEnded();
  }
  return written;
}

// The track's last sound is in: the server is not to wait for more before it
// plays (PulseAudio holds back a start of less than its prebuffer).
void PulseOutput::playOutIfEnded() {
  if (!corked_ && current_ && !current_->playing() && streamReady())
    forget(pa_stream_trigger(stream_.get(), nullptr, nullptr));
}

void PulseOutput::cork(bool corked) {
  playingOut_ = false;
  if (!streamReady()) return;
  forget(pa_stream_cork(stream_.get(), corked ? 1 : 0, nullptr, nullptr));
  corked_ = corked;
  publishClock();
  updateTiming();
}

void PulseOutput::flush() {
  pulledSinceReset_ = 0;
  if (streamReady()) {
    forget(pa_stream_flush(stream_.get(), nullptr, nullptr));
    flushed_ = true;
  }
  publishClock();
}

void PulseOutput::updateTiming() {
  if (!streamReady()) return;
  forget(pa_stream_update_timing_info(stream_.get(), nullptr, nullptr));
  timingAskedUs_ = pa_rtclock_now();
}

// Between two updates libpulse moves the stream's clock on by the local one,
// as a reader of the clock published here does. Until the first update after
// a flush it cannot tell; then nothing written since has been heard yet.
void PulseOutput::publishClock() {
  double unheard = static_cast<double>(pulledSinceReset_);
  bool running = false;
  pa_usec_t latencyUs = 0;
  int negative = 0;
  if (streamReady() && pa_stream_get_latency(stream_.get(), &latencyUs, &negative) == 0) {
    unheard = negative ? 0.0
                       : static_cast<double>(latencyUs) * streamFormat_.rateHz /
                             static_cast<double>(PA_USEC_PER_SEC);
    const pa_timing_info* timing = pa_stream_get_timing_info(stream_.get());
    running = !corked_ && timing && timing->playing && pa_stream_is_suspended(stream_.get()) == 0;
  }
  heard_.publish(pulledSinceReset_, unheard, running, streamFormat_.rateHz);
}

void PulseOutput::cutOffCurrent() {
  FrameSource* source = current_;
  current_ = nullptr;
  link_ = nullptr;
  if (source) source->cutOff();
}

void PulseOutput::onContextState(pa_context* context, void* self) {
  auto* output = static_cast<PulseOutput*>(self);
  if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context)) && output->current_) {
    output->publishClock();
    output->current_->cutOff();
  }
  pa_threaded_mainloop_signal(output->mainloop_.get(), 0);
}

void PulseOutput::onStreamState(pa_stream* stream, void* self) {
  auto* output = static_cast<PulseOutput*>(self);
  if (stream == output->stream_.get() && !PA_STREAM_IS_GOOD(pa_stream_get_state(stream)) &&
      output->current_) {
    output->publishClock();
    output->current_->cutOff();
  }
  pa_threaded_mainloop_signal(output->mainloop_.get(), 0);
}

void PulseOutput::onSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* self) {
  auto* output = static_cast<PulseOutput*>(self);
  if (info) output->sinkFound_ = true;
  if (eol == 0) return;
  output->sinkAnswered_ = true;
  pa_threaded_mainloop_signal(output->mainloop_.get(), 0);
}

// The stream's sink went away. With another sink the server moves the stream
// there; with none, PulseAudio ends the stream but PipeWire keeps it unlinked
// and silent, so the device ends the track then, as on PulseAudio. The sinks
// left are asked for by list: PipeWire names no default sink until its
// session manager has chosen the next one, after this notice.
void PulseOutput::onServerEvent(pa_context* context, pa_subscription_event_type_t event,
                                std::uint32_t index, void* self) {
  auto* output = static_cast<PulseOutput*>(self);
  if ((event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SINK ||
      (event & PA_SUBSCRIPTION_EVENT_TYPE_MASK) != PA_SUBSCRIPTION_EVENT_REMOVE)
    return;
  if (!output->streamReady() || !output->current_) return;
  const std::uint32_t sink = pa_stream_get_device_index(output->stream_.get());
  if (sink != index && sink != PA_INVALID_INDEX) return;
  output->sinkLeft_ = false;
  output->lostSink_ = index;
  forget(pa_context_get_sink_info_list(context, onSinkAfterLoss, self));
}

void PulseOutput::onSinkAfterLoss(pa_context*, const pa_sink_info* info, int eol, void* self) {
  auto* output = static_cast<PulseOutput*>(self);
  if (info && info->index != output->lostSink_) output->sinkLeft_ = true;
  if (eol == 0 || output->sinkLeft_) return;
  if (output->streamReady() && output->current_) output->current_->cutOff();
}

void PulseOutput::onWrite(pa_stream* stream, std::size_t bytes, void* self) {
  auto* output = static_cast<PulseOutput*>(self);
  if (stream != output->stream_.get()) return;
  output->fill(bytes);
  if (pa_rtclock_now() - output->timingAskedUs_ >= kTimingEveryUs) output->updateTiming();
}

// Sound has really begun: libpulse's clock starts from here.
void PulseOutput::onStarted(pa_stream* stream, void* self) {
  auto* output = static_cast<PulseOutput*>(self);
  if (stream == output->stream_.get()) output->updateTiming();
}

void PulseOutput::onTimingUpdate(pa_stream* stream, void* self) {
  auto* output = static_cast<PulseOutput*>(self);
  if (stream == output->stream_.get()) output->publishClock();
}

// Played dry: when nothing is to follow, cork, so that the server can rest.
void PulseOutput::onUnderflow(pa_stream* stream, void* self) {
  auto* output = static_cast<PulseOutput*>(self);
  if (stream != output->stream_.get()) return;
  if (!output->current_ || !output->current_->playing()) output->cork(true);
}

void PulseOutput::onDrained(pa_stream* stream, int, void* self) {
  auto* output = static_cast<PulseOutput*>(self);
  if (stream != output->draining_.get()) return;
  output->draining_.reset();
  if (!output->startWhenDrained_) return;
  output->startWhenDrained_ = false;
  if (output->current_ && output->current_->playing() && output->streamReady())
    output->startPlaying();
}

void PulseOutput::onSeekBridgeOver(pa_mainloop_api*, pa_time_event*, const struct timeval*,
                                   void* self) {
  static_cast<PulseOutput*>(self)->endSeekBridge();
}

void PulseOutput::onTimeout(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
  auto* output = static_cast<PulseOutput*>(self);
  output->timedOut_ = true;
  pa_threaded_mainloop_signal(output->mainloop_.get(), 0);
}

}  // namespace media

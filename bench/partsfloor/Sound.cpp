/*
 * Turns a file into interleaved 32-bit float frames, and plays such frames through a libpulse
 * stream that pulls them from a callback. The two halves never call each other: a caller joins
 * them by reading the decoder inside the stream's fill. Failures during construction are thrown as
 * std::runtime_error, while a stream that fails later ends the process. After construction the
 * stream's work happens on libpulse's thread.
 */
#include "Sound.h"

#include <mpg123.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace floor_parts {

namespace {

// Shorter paths are turned away first, because size() - 4 is unsigned and would wrap.
bool EndsWithMp3(const std::string& path) {
  if (path.size() < 4) return false;
  std::string end = path.substr(path.size() - 4);
  // std::tolower is undefined for negative values, which a plain char holding a non-ASCII byte can
  // have.
  for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return end == ".mp3";
}

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what); }

}  // namespace

FileDecoder::FileDecoder(const std::string& path) {
  if (EndsWithMp3(path)) {
    int error = 0;
    mpg_ = mpg123_new(nullptr, &error);
    if (!mpg_) Fail("mpg123_new failed");
    mpg123_param(mpg_, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0.0);
    // Clears the accepted formats, then allows float alone at each supported rate, since read()
    // counts the output bytes as floats.
    mpg123_format_none(mpg_);
    const long* rates = nullptr;
    std::size_t count = 0;
    mpg123_rates(&rates, &count);
    for (std::size_t i = 0; i < count; ++i)
      mpg123_format(mpg_, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    if (mpg123_open(mpg_, path.c_str()) != MPG123_OK) Fail("cannot open " + path);
    long rate = 0;
    int encoding = 0;
    // Fills channels_ as well, which read() needs for its frame size.
    if (mpg123_getformat(mpg_, &rate, &channels_, &encoding) != MPG123_OK)
      Fail("no format in " + path);
    rateHz_ = static_cast<int>(rate);
    return;
  }
  SF_INFO info{};
  sndfile_ = sf_open(path.c_str(), SFM_READ, &info);
  if (!sndfile_) Fail("cannot open " + path);
  rateHz_ = info.samplerate;
  channels_ = info.channels;
}

FileDecoder::~FileDecoder() {
  if (mpg_) mpg123_delete(mpg_);
  if (sndfile_) sf_close(sndfile_);
}

// libsndfile counts frames but libmpg123 counts bytes: in stereo a frame is 8 bytes, so 4410
// frames ask for 35280.
std::size_t FileDecoder::read(float* out, std::size_t frames) {
  const std::size_t frameBytes = sizeof(float) * static_cast<std::size_t>(channels_);
  if (sndfile_)
    return static_cast<std::size_t>(sf_readf_float(sndfile_, out, static_cast<sf_count_t>(frames)));
  std::size_t done = 0;
  while (done < frames) {
    std::size_t bytes = 0;
    const int result = mpg123_read(mpg_, reinterpret_cast<unsigned char*>(out + done * channels_),
                                   (frames - done) * frameBytes, &bytes);
    done += bytes / frameBytes;
    // A format notice may come with no samples, so reading goes on. Any other result, end or
    // error, returns what has been decoded so far.
    if (result != MPG123_OK && result != MPG123_NEW_FORMAT) break;
  }
  return done;
}

PulseStream::PulseStream(int rateHz, int channels, Fill fill)
    : channels_(channels), fill_(std::move(fill)) {
  mainloop_ = pa_threaded_mainloop_new();
  if (!mainloop_) Fail("pa_threaded_mainloop_new failed");
  context_ = pa_context_new(pa_threaded_mainloop_get_api(mainloop_), "floor");
  pa_context_set_state_callback(context_, onContext, this);
  // Held while the state is checked, so no change slips in before the wait, which releases the
  // lock while it sleeps. Each throw below must unlock first.
  pa_threaded_mainloop_lock(mainloop_);
  if (pa_threaded_mainloop_start(mainloop_) < 0 ||
      pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    pa_threaded_mainloop_unlock(mainloop_);
    Fail("no sound server");
  }
  while (pa_context_get_state(context_) != PA_CONTEXT_READY) {
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) {
      pa_threaded_mainloop_unlock(mainloop_);
      Fail("the sound server refused the connection");
    }
    pa_threaded_mainloop_wait(mainloop_);
  }
  const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, static_cast<std::uint32_t>(rateHz),
                            static_cast<std::uint8_t>(channels)};
  pa_channel_map map{};
  pa_channel_map_init_auto(&map, spec.channels, PA_CHANNEL_MAP_DEFAULT);
  stream_ = pa_stream_new(context_, "playback", &spec, &map);
  pa_stream_set_state_callback(stream_, onStream, this);
  pa_stream_set_write_callback(stream_, onWrite, this);
  pa_buffer_attr attributes{};
  attributes.maxlength = static_cast<std::uint32_t>(-1);
  // For 44100 Hz stereo this is 88200 bytes, and minreq below is 35280.
  attributes.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(250 * PA_USEC_PER_MSEC, &spec));
  attributes.prebuf = static_cast<std::uint32_t>(-1);
  attributes.minreq = static_cast<std::uint32_t>(pa_usec_to_bytes(100 * PA_USEC_PER_MSEC, &spec));
  attributes.fragsize = static_cast<std::uint32_t>(-1);
  const auto flags =
      static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING);
  if (pa_stream_connect_playback(stream_, nullptr, &attributes, flags, nullptr, nullptr) < 0) {
    pa_threaded_mainloop_unlock(mainloop_);
    Fail("the stream was refused");
  }
  pa_threaded_mainloop_unlock(mainloop_);
}

PulseStream::~PulseStream() {
  // Called without the lock, as it joins the thread; no callback can run after it, so the rest
  // needs no locking.
  pa_threaded_mainloop_stop(mainloop_);
  if (stream_) pa_stream_unref(stream_);
  pa_context_disconnect(context_);
  pa_context_unref(context_);
  pa_threaded_mainloop_free(mainloop_);
}

void PulseStream::onContext(pa_context*, void* self) {
  pa_threaded_mainloop_signal(static_cast<PulseStream*>(self)->mainloop_, 0);
}

void PulseStream::onStream(pa_stream* stream, void*) {
  // Runs on libpulse's thread, where an exception would have to cross C code.
  if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) {
    std::fprintf(stderr, "floor: the stream failed\n");
    std::_Exit(1);
  }
}

void PulseStream::onWrite(pa_stream* stream, std::size_t bytes, void* self) {
  auto* me = static_cast<PulseStream*>(self);
  void* data = nullptr;
  // May lower bytes to what the buffer holds, so frames are counted only afterwards.
  if (pa_stream_begin_write(stream, &data, &bytes) < 0 || !data) return;
  const std::size_t frameBytes = sizeof(float) * static_cast<std::size_t>(me->channels_);
  const std::size_t frames = bytes / frameBytes;
  const std::size_t filled = me->fill_(static_cast<float*>(data), frames);
  // With 600 of 1000 stereo frames filled, zeroes 3200 bytes from offset 4800. A fill returning 0
  // thus plays silence and the stream keeps running.
  std::memset(static_cast<char*>(data) + filled * frameBytes, 0, (frames - filled) * frameBytes);
  pa_stream_write(stream, data, frames * frameBytes, nullptr, 0, PA_SEEK_RELATIVE);
}

}  // namespace floor_parts

// The parts of playing a file, each on its library alone and nothing else:
// a decoder handing out float samples, and a libpulse stream asking for them
// with the buffer the player asks for. The floor programs are made of them.
#pragma once

#include <pulse/pulseaudio.h>
#include <sndfile.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

struct mpg123_handle_struct;

namespace floor_parts {

// MP3 through libmpg123, anything else through libsndfile, as 32-bit floats.
class FileDecoder {
 public:
  explicit FileDecoder(const std::string& path);
  ~FileDecoder();
  FileDecoder(const FileDecoder&) = delete;
  FileDecoder& operator=(const FileDecoder&) = delete;

  int rateHz() const { return rateHz_; }
  int channels() const { return channels_; }
  // Fills up to frames frames; returns how many, 0 at the end.
  std::size_t read(float* out, std::size_t frames);

 private:
  mpg123_handle_struct* mpg_ = nullptr;
  SNDFILE* sndfile_ = nullptr;
  int rateHz_ = 0;
  int channels_ = 0;
};

// One playback stream: 250 ms ahead of the speakers, asked for in pieces of
// at least 100 ms, as the player's stream is. fill is called on libpulse's
// thread for each request and writes frames (silence past what it fills).
class PulseStream {
 public:
  using Fill = std::function<std::size_t(float* out, std::size_t frames)>;
  PulseStream(int rateHz, int channels, Fill fill);
  ~PulseStream();
  PulseStream(const PulseStream&) = delete;
  PulseStream& operator=(const PulseStream&) = delete;

 private:
  static void onContext(pa_context* context, void* self);
  static void onStream(pa_stream* stream, void* self);
  static void onWrite(pa_stream* stream, std::size_t bytes, void* self);

  int channels_;
  Fill fill_;
  pa_threaded_mainloop* mainloop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
};

}  // namespace floor_parts

// Runs a track's decoder on a thread of its own. When destroyed it tells the
// thread to quit and waits a moment; a thread stuck on a file that does not
// answer is let go (it owns its track) rather than waited for.
#pragma once

#include <memory>
#include <thread>

#include "media/Track.h"

namespace media {

class DecoderThread {
 public:
  explicit DecoderThread(std::shared_ptr<Track> track);
  ~DecoderThread();
  DecoderThread(const DecoderThread&) = delete;
  DecoderThread& operator=(const DecoderThread&) = delete;

 private:
  static constexpr std::chrono::milliseconds kQuitWait{250};

  std::shared_ptr<Track> track_;
  std::thread thread_;
};

}  // namespace media

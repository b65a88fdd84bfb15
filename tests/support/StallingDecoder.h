// Decoders whose open, reads and moves a test can hold up, as a file on a
// slow or dead mount holds them: each call that reaches a closed gate waits
// there until the gate opens again.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>

#include "media/Decoders.h"

namespace testsupport {

class Gate {
 public:
  void close();
  void open();
  // Waits while the gate is closed; a stop requested meanwhile lets it go too
  // (the kernel giving up a read when its thread is told to stop).
  void pass(std::stop_token stop = {});
  // How many calls wait at the gate now.
  int waiting();
  // Waits until `count` calls wait at the gate; false after `timeout`.
  bool waitUntilWaiting(int count, std::chrono::milliseconds timeout);

 private:
  std::mutex mutex_;
  std::condition_variable_any changed_;
  bool closed_ = false;
  int waiting_ = 0;
};

struct Stalls {
  Gate open;  // before the file is opened
  Gate read;  // before each read of frames
  Gate seek;  // before each move
  // False: a held call ignores the stop, as a read on a dead mount does.
  bool stoppable = true;
};

// Opens files as media::openDecoder does, through the gates of `stalls`.
media::DecoderFactory stallingDecoders(std::shared_ptr<Stalls> stalls);

}  // namespace testsupport

// One open track: what the media-player control drives. Positions and
// lengths are milliseconds. Methods are called on one thread (the UI thread);
// only the end-of-play callback may come from another.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "media/Waiter.h"

namespace media {

// A failure the user should read: the text is ours and says what is wrong.
class DeviceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class Mode { Stopped, Playing, Paused };

class Device {
 public:
  virtual ~Device() = default;

  // Starts playing from the current position and returns at once.
  virtual void play() noexcept = 0;
  // Holds the sound where it is; play() resumes.
  virtual void pause() noexcept = 0;
  // Stops and stays at the current position.
  virtual void stop() noexcept = 0;
  // Moves to positionMs clamped into 0..lengthMs(), waits for the file (not
  // for the sound card), leaves the device stopped. A move that outlives the
  // wait is made all the same: until then the position reads the target,
  // and play() is heard from the target once it is reached.
  virtual void seek(std::int64_t positionMs) noexcept = 0;
  // Cheap, waits for nothing: the sample being heard now, in whole
  // milliseconds, on the sound output's own clock (not what was handed to
  // it, which runs ahead); where the sound stands while paused or stopped,
  // exactly the target after seek(). Below lengthMs() until the last sample
  // is handed over, then equal to it while the output still plays the tail.
  virtual std::int64_t positionMs() const = 0;
  // The exact length in whole milliseconds (rounded down); may shrink to what
  // was really played when the file turns out shorter than its scan
  // promised, or when the sound output is lost while it plays.
  virtual std::int64_t lengthMs() const = 0;
  virtual Mode mode() const = 0;
  virtual bool canPlay() const { return true; }
  virtual bool hasVideo() const { return false; }
  // Called once each time play reaches the end (any thread; it must return
  // at once). Set before play(); never called once the device is destroyed.
  virtual void setEndOfPlay(std::function<void()> callback) = 0;
};

// Opens files into devices; owns what outlives one track (the sound output).
class Backend {
 public:
  virtual ~Backend() = default;
  // Waits until the file is ready to play. Throws DeviceError with a text of
  // ours; an empty text means nothing better can be said. Never blocks on a
  // FIFO or device node.
  virtual std::unique_ptr<Device> open(const std::string& path) = 0;
  // How the devices it opens from now on wait for their files; null for
  // plain sleeping.
  virtual void setWaiter(std::shared_ptr<Waiter> /*waiter*/) {}
};

}  // namespace media

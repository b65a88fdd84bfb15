// Where decoded sound goes: one output lives as long as the backend and
// plays one source at a time, the next source following the last one
// without a gap when both have the same format.
//
// Threads. The user-interface thread attaches, starts, holds, discards,
// and detaches; the source's decoder thread calls refill(); any
// thread may ask heardFrames(), which takes no lock. The output calls the source's pull() on a
// thread of its own (the sound server's callbacks, the null output's clock),
// or inside start() and refill() on the caller's thread, and always under a
// lock of its own: never two pulls at once, and none while another method of
// the output runs. So once hold(), discard() or detach() has returned, no
// pull() that began before is still running. A later one may come (a sound
// server asks a held stream for more); the source, no longer playing,
// answers it with nothing and leaves its ring alone, which lets the decoder
// move the ring and the counts after a discard. While the source plays, the
// decoder fills the ring that pull() reads, neither of them locking.
// Every method but attach() returns without throwing.
#pragma once

#include <cstdint>

#include "media/AudioFormat.h"
#include "media/FrameSource.h"

namespace media {

class Output {
 public:
  virtual ~Output() = default;

  // Makes `source` the one to pull from once started; a source attached
  // before is cut off. Waits for the sound server (connecting again after a
  // loss); throws DeviceError ("No sound output: ...") when there is none.
  virtual void attach(FrameSource& source, AudioFormat format) = 0;
  // Starts pulling from the source, which is playing now; heard at once.
  // The source is cut off when the output cannot play it.
  virtual void start(FrameSource& source) noexcept = 0;
  // Holds still at once, keeping what it was handed for later.
  virtual void hold(FrameSource& source) noexcept = 0;
  // Drops what it was handed but has not played. While it plays, that may
  // go on for a tenth of a second at most, so that a start() soon after (a
  // seek) follows it without a gap; otherwise it holds still at once.
  virtual void discard(FrameSource& source) noexcept = 0;
  // The source has frames again after it ran dry while playing.
  virtual void refill(FrameSource& source) noexcept = 0;
  // Pulls no more from the source. With letPlayOut what it was handed still
  // plays, so that the next source follows it; otherwise silent at once.
  virtual void detach(FrameSource& source, bool letPlayOut) noexcept = 0;
  // Of the frames pulled from the source since it was attached or last
  // discarded, how many the listener has heard, on the output's own clock,
  // advancing smoothly while it plays. Takes no lock and returns at once.
  virtual std::int64_t heardFrames() const noexcept = 0;
  // The highest rate, in frames a second, that it plays; a faster source is
  // converted before it comes here.
  virtual int maxRateHz() const noexcept = 0;
};

}  // namespace media

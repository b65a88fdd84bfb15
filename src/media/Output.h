// Where decoded sound goes: one output lives as long as the backend and
// plays one source at a time, the next source following the last one
// without a gap when both have the same format.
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
  virtual void start(FrameSource& source) = 0;
  // Holds still at once, keeping what it was handed for later.
  virtual void hold(FrameSource& source) = 0;
  // Holds still at once and drops what it was handed but has not played.
  virtual void discard(FrameSource& source) = 0;
  // The source has frames again after it ran dry while playing.
  virtual void refill(FrameSource& source) = 0;
  // Pulls no more from the source. With letPlayOut what it was handed still
  // plays, so that the next source follows it; otherwise silent at once.
  virtual void detach(FrameSource& source, bool letPlayOut) = 0;
  // Silent at once when no source is attached (an open failed).
  virtual void silence() = 0;
  // Of the frames pulled from `source` since it was attached or last
  // discarded, how many the listener has not heard yet, on the output's own
  // clock, advancing smoothly while it plays. Any thread; returns at once.
  virtual std::int64_t unheardFrames(const FrameSource& source) = 0;
};

}  // namespace media

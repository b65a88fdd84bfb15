// One source's place on an output, from attach() until it is let go: the
// source owns it and drives the output through it alone.
//
// Threads. start(), hold(), discard() and the destructor come from the
// source's owner on the user-interface thread; refill() from the source's
// decoder thread; heardFrames() from any thread, without a lock. Each call
// takes the output's lock, under which the output also calls the source's
// pull(), so once hold(), discard() or the destructor has returned, no pull()
// that began before is still running (see Output.h).
//
// Once another source is attached to the output this one is cut off (its
// cutOff() is called); from then on every method of this attachment does
// nothing, and letting it go leaves the newer source's sound alone.
// No method throws. The output outlives its attachments.
#pragma once

#include <cstdint>

namespace media {

class Attachment {
 public:
  // Pulls no more from the source: silent at once, or after letPlayOut()
  // what it was handed still plays, so that the next source follows it.
  virtual ~Attachment() = default;

  // Starts pulling from the source, which is playing now; heard at once.
  // The source is cut off when the output cannot play it.
  virtual void start() noexcept = 0;
  // Holds still at once, keeping what it was handed for later.
  virtual void hold() noexcept = 0;
  // Drops what it was handed but has not played. While it plays, that may
  // go on for a tenth of a second at most, so that a start() soon after (a
  // seek) follows it without a gap; otherwise it holds still at once.
  virtual void discard() noexcept = 0;
  // The source has frames again after it ran dry while playing.
  virtual void refill() noexcept = 0;
  // The source played to its end: when let go, what it handed over plays out.
  void letPlayOut() noexcept { letPlayOut_ = true; }
  // Of the frames pulled from the source since it was attached or last
  // discarded, how many the listener has heard, on the output's own clock,
  // advancing smoothly while it plays. Takes no lock and returns at once.
  virtual std::int64_t heardFrames() const noexcept = 0;

  Attachment(const Attachment&) = delete;
  Attachment& operator=(const Attachment&) = delete;

 protected:
  Attachment() = default;
  bool playsOut() const noexcept { return letPlayOut_; }

 private:
  bool letPlayOut_ = false;
};

}  // namespace media

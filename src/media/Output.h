// Where decoded sound goes: one output lives as long as the backend and
// plays one source at a time, the next source following the last one
// without a gap when both have the same format.
//
// Threads. The user-interface thread attaches; the source then drives the
// output through its attachment (Attachment.h says from which thread); any
// thread may ask heardFrames(), which takes no lock. The output calls the
// source's pull() on a thread of its own (the sound server's callbacks, the
// null output's clock), or inside the attachment's start() and refill() on
// the caller's thread, and always under a lock of its own: never two pulls
// at once, and none while another method of the output or of an attachment
// runs. A pull() after hold() or discard() may still come (a sound server
// asks a held stream for more); the source, no longer playing, answers it
// with nothing and leaves its ring alone, which lets the decoder move the
// ring and the counts after a discard. While the source plays, the decoder
// fills the ring that pull() reads, neither of them locking.
#pragma once

#include <cstdint>
#include <memory>

#include "media/Attachment.h"
#include "media/AudioFormat.h"
#include "media/FrameSource.h"

namespace media {

class Output {
 public:
  virtual ~Output() = default;

  // Makes `source` the one to pull from once started, until the attachment
  // returned is let go; a source attached before is cut off. Waits for the
  // sound server (connecting again after a loss); throws DeviceError ("No
  // sound output: ...") when there is none.
  virtual std::unique_ptr<Attachment> attach(FrameSource& source, AudioFormat format) = 0;
  // Of the frames pulled from the source attached now since it was attached
  // or last discarded, how many the listener has heard, on the output's own
  // clock. Takes no lock and returns at once.
  virtual std::int64_t heardFrames() const noexcept = 0;
  // The highest rate, in frames a second, that it plays; a faster source is
  // converted before it comes here.
  virtual int maxRateHz() const noexcept = 0;
};

}  // namespace media

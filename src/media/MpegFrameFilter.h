// Tells the frames of an MPEG stream from what only looks like them. Past
// damage libmpg123 searches for the next frame header, and random bytes hold
// some that are none: a frame is taken for music when it follows the one
// before without a gap, or when another of its kind follows it.
#pragma once

#include <mpg123.h>
#include <sys/types.h>

#include "media/BufferedReader.h"

namespace media {

class MpegFrameFilter {
 public:
  // Of the frame that handle has just read from reader.
  bool isMusic(mpg123_handle* handle, BufferedReader& reader);
  // After a move the next frame has no frame before it.
  void restart() { lastEnd_ = -1; }

 private:
  off_t lastEnd_ = -1;
};

}  // namespace media

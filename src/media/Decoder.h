// Turns one open file into interleaved float frames at the file's own rate,
// with one or two channels (wider files are mixed down to two).
#pragma once

#include <cstddef>
#include <cstdint>

#include "media/AudioFormat.h"

namespace media {

class Decoder {
 public:
  virtual ~Decoder() = default;

  virtual AudioFormat format() const = 0;
  // Exact, without encoder delay and padding, as far as the file tells.
  virtual std::int64_t lengthFrames() const = 0;
  // False when lengthFrames() is what the file says rather than what it
  // holds: the track's length then becomes what decodes, longer or shorter.
  // It may turn true later, with lengthFrames() then exact: a decoder may go
  // on counting behind the open (called on the decoder's thread only).
  virtual bool lengthExact() const { return true; }
  // Fills up to `frames` frames; 0 means the end of the stream or an error
  // that nothing can decode past.
  virtual std::size_t read(float* destination, std::size_t frames) = 0;
  // Makes the next read start at `frame`; false when the file refuses.
  virtual bool seek(std::int64_t frame) = 0;
};

}  // namespace media

// Finds how long a FLAC stream is from the header of its last frame, for a
// stream whose own header does not say (written on the fly): each frame
// header tells where the frame stands in the stream and how many samples it
// holds, so a look at the end of the file gives the length at once.
#pragma once

#include <cstdint>
#include <optional>

#include "media/RiffReader.h"

namespace media {

// The number of frames (samples per channel) in the stream, or nullopt when
// the file is no FLAC or its end shows no frame header that can be trusted.
// Leaves the reader where it was.
std::optional<std::int64_t> flacLengthFromItsEnd(RiffReader& reader);

}  // namespace media

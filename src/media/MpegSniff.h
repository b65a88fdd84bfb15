// Tells MPEG audio from what libsndfile reads by the file's first bytes:
// libsndfile would read MPEG too, but takes a VBR file's length from its first
// frame, so MPEG goes to libmpg123 whatever the file's name.
#pragma once

#include "media/RiffReader.h"

namespace media {

// MPEG audio itself (its first frame at the start, or after an ID3v2 tag), or
// a WAV file whose samples are MPEG audio. Leaves the reader at the start.
bool holdsMpegAudio(RiffReader& reader);

}  // namespace media

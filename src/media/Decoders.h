// Picks the decoder for a file by its name: ".mp3" (any case) goes to
// libmpg123, everything else to libsndfile.
#pragma once

#include <memory>
#include <string>

#include "media/Decoder.h"

namespace media {

// Throws DeviceError with a text for the user when the file cannot be played.
std::unique_ptr<Decoder> openDecoder(const std::string& path);

}  // namespace media

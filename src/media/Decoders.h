// Picks the decoder for a file: one named ".mp3" (any case) or holding MPEG
// audio goes to libmpg123, everything else to libsndfile.
#pragma once

#include <functional>
#include <memory>
#include <stop_token>
#include <string>

#include "media/Decoder.h"

namespace media {

// Throws DeviceError with a text for the user when the file cannot be played.
// Reading stops, and the open fails, once `stop` is requested.
std::unique_ptr<Decoder> openDecoder(const std::string& path, std::stop_token stop = {});

// What opens a track's file on its decoder thread: openDecoder, or a test's
// stand-in. It keeps the contract of openDecoder.
using DecoderFactory =
    std::function<std::unique_ptr<Decoder>(const std::string& path, std::stop_token stop)>;

}  // namespace media

// Picks the decoder for a file by its name: ".mp3" (any case) goes to
// libmpg123, everything else to libsndfile; a rate the sound server does not
// take is converted.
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

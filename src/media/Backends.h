// The real devices: MP3 through libmpg123, the rest through libsndfile, sound
// out through one PulseAudio stream kept across tracks, or through a null
// output that consumes samples at the real rate (for tests that need no sound).
#pragma once

#include <memory>

#include "media/Device.h"
#include "media/SoundClient.h"

namespace media {

enum class OutputKind { Pulse, Null };

std::shared_ptr<Backend> makeBackend(OutputKind output, const SoundClient& client = {});

}  // namespace media

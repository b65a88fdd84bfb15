/*
 * Chooses the output and puts the same MediaBackend on top of either; client matters to the Pulse
 * output alone, which is also the fallback.
 */
#include "media/Backends.h"

#include "media/MediaBackend.h"
#include "media/NullOutput.h"
#include "media/PulseOutput.h"

namespace media {

std::shared_ptr<Backend> makeBackend(OutputKind output, const SoundClient& client) {
  switch (output) {
    case OutputKind::Null:
      return std::make_shared<MediaBackend>(std::make_shared<NullOutput>());
    case OutputKind::Pulse:
      break;
  }
  return std::make_shared<MediaBackend>(std::make_shared<PulseOutput>(client));
}

}  // namespace media

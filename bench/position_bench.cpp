// Reads the device's position while it plays through the sound server, with
// the time of each read, so that the bench can compare it with what the
// recording of the sink says was heard at that moment.
//
//   position_bench FILE PLAY_SECONDS SEEKS [MS_AFTER_EACH]
// plays FILE from its start for PLAY_SECONDS, then seeks SEEKS times to
// places spread over the file and plays MS_AFTER_EACH (600) from each.
// Prints one line per read: what <tab> monotonic ns <tab> position ms, where
// what is "play", or "seek" for the reads after a seek (each seek first
// prints a line "sought" with the time the seek was asked for and its target).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <random>
#include <string>
#include <thread>

#include "media/Backends.h"

namespace {

using Clock = std::chrono::steady_clock;

long long NsNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

// The time of a read is the middle of the call.
void Read(const char* what, const media::Device& device) {
  const long long before = NsNow();
  const long long position = device.positionMs();
  const long long after = NsNow();
  std::printf("%s\t%lld\t%lld\n", what, before + (after - before) / 2, position);
}

// Reads at uneven moments, so that none keeps step with the output's requests.
void ReadFor(const char* what, const media::Device& device, Clock::duration span,
             std::mt19937& random) {
  std::uniform_int_distribution<int> pauseMs(40, 80);
  const auto end = Clock::now() + span;
  while (Clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs(random)));
    Read(what, device);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: position_bench FILE PLAY_SECONDS SEEKS [MS_AFTER_EACH]\n");
    return 2;
  }
  try {
    auto backend = media::makeBackend(media::OutputKind::Pulse);
    auto device = backend->open(argv[1]);
    const auto playFor = std::chrono::seconds(std::atoi(argv[2]));
    const int seeks = std::atoi(argv[3]);
    const std::chrono::milliseconds afterEach(argc == 5 ? std::atoi(argv[4]) : 600);
    std::mt19937 random(11);
    device->play();
    ReadFor("play", *device, playFor, random);
    const std::int64_t lengthMs = device->lengthMs();
    for (int k = 0; k < seeks; ++k) {
      // Back and forth over the file, never near its end.
      const std::int64_t target = (k % 2 ? lengthMs / 2 : 0) + (k * 977) % (lengthMs / 2 - 1000);
      std::printf("sought\t%lld\t%lld\n", NsNow(), static_cast<long long>(target));
      device->seek(target);
      device->play();
      ReadFor("seek", *device, afterEach, random);
    }
    device->stop();
    std::fflush(stdout);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "position_bench: %s\n", error.what());
    return 1;
  }
  return 0;
}

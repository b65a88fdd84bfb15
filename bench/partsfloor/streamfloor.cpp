// The floor of sound output: one libpulse stream with the player's buffer,
// fed silence, for as long as the program runs.
//
//   streamfloor RATE CHANNELS
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "Sound.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: streamfloor RATE CHANNELS\n");
    return 2;
  }
  try {
    floor_parts::PulseStream stream(std::atoi(argv[1]), std::atoi(argv[2]),
                                    [](float*, std::size_t) { return std::size_t{0}; });
    for (;;) pause();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "streamfloor: %s\n", error.what());
    return 1;
  }
}

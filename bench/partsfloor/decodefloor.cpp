// The floor of decoding: a file decoded to floats at the pace it plays, in
// the 100 ms pieces the player's stream asks for, and thrown away.
//
//   decodefloor FILE
#include <time.h>

#include <cstdio>
#include <exception>
#include <vector>

#include "Sound.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: decodefloor FILE\n");
    return 2;
  }
  try {
    floor_parts::FileDecoder decoder(argv[1]);
    const std::size_t piece = static_cast<std::size_t>(decoder.rateHz()) / 10;
    std::vector<float> samples(piece * static_cast<std::size_t>(decoder.channels()));
    timespec due{};
    clock_gettime(CLOCK_MONOTONIC, &due);
    volatile float sink = 0;
    while (decoder.read(samples.data(), piece) > 0) {
      sink = sink + samples[0];
      due.tv_nsec += 100'000'000;
      if (due.tv_nsec >= 1'000'000'000) {
        due.tv_nsec -= 1'000'000'000;
        ++due.tv_sec;
      }
      clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr);
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "decodefloor: %s\n", error.what());
    return 1;
  }
  return 0;
}

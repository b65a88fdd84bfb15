// libFuzzer target for the decoding half of the device: open a file by name,
// read its length, seek about in it and decode all of it, for both decoders.
// The input is written to a file whose name ends in .mp3 when its first byte
// is odd (0xff, "ID3") and in .wav when it is even ("RIFF", "fLaC", "FORM"),
// so that every seed keeps its own name and the mutations still cross over.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "media/Decoders.h"
#include "media/Device.h"

namespace {

// More than this many frames after one position is a long track, not a bug.
constexpr std::int64_t kMaxFramesPerPass = 1 << 21;
constexpr std::size_t kChunkFrames = 4096;
constexpr std::int64_t kMaxLengthFrames = std::numeric_limits<std::int64_t>::max() / 1000;

// One folder per fuzzing process, removed at exit; a plain array, so that it
// is still there when the exit handler runs.
char gFolder[4096];

const char* folder() {
  if (gFolder[0]) return gFolder;
  const char* base = std::getenv("TMPDIR");
  std::snprintf(gFolder, sizeof gFolder, "%s/fuzz-device-XXXXXX", base && *base ? base : "/tmp");
  if (!::mkdtemp(gFolder)) std::abort();
  std::atexit([] { ::rmdir(gFolder); });
  return gFolder;
}

bool writeFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool written = std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && written;
}

void decodeFrom(media::Decoder& decoder, std::int64_t frame, std::vector<float>& buffer) {
  if (!decoder.seek(frame)) return;
  std::int64_t done = 0;
  while (done < kMaxFramesPerPass) {
    const std::size_t got = decoder.read(buffer.data(), kChunkFrames);
    if (got == 0) break;
    if (got > kChunkFrames) std::abort();
    done += static_cast<std::int64_t>(got);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const bool mp3 = size > 0 && (data[0] & 1) != 0;
  const std::string path = std::string(folder()) + (mp3 ? "/input.mp3" : "/input.wav");
  if (!writeFile(path, data, size)) std::abort();
  try {
    auto decoder = media::openDecoder(path);
    const media::AudioFormat format = decoder->format();
    const std::int64_t length = decoder->lengthFrames();
    // What the device builds on: a format the output takes and a length
    // that milliseconds can hold.
    if (format.channels < 1 || format.channels > 2 || format.rateHz < 1) std::abort();
    if (length < 0 || length > kMaxLengthFrames) std::abort();
    std::vector<float> buffer(kChunkFrames * static_cast<std::size_t>(format.channels));
    // As the player moves: into the middle, just before and after the end,
    // back to the start, then everything.
    for (std::int64_t frame : {length / 2, std::max<std::int64_t>(length - 1, 0), length,
                               length + 1000, std::int64_t{0}})
      decodeFrom(*decoder, frame, buffer);
  } catch (const media::DeviceError&) {
  }
  ::unlink(path.c_str());
  return 0;
}

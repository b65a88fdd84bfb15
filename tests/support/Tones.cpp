/*
 * Builds a whole WAV file in memory and writes it out in one go. The segments become sample bytes
 * first, because the sizes in the header depend on them; then the format chunk is built and both
 * are joined under the RIFF header. The number helpers append the low byte first, as WAV stores
 * it.
 */
#include "support/Tones.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>
#include <stdexcept>

namespace testsupport {

namespace {

void put16(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v & 0xff));
  out.push_back(static_cast<char>((v >> 8) & 0xff));
}

void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xffff);
  put16(out, v >> 16);
}

void putSample(std::string& out, const WavFormat& format, double value) {
  value = std::clamp(value, -1.0, 1.0);
  if (format.floating) {
    const float f = static_cast<float>(value);
    std::uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    put32(out, bits);
    return;
  }
  switch (format.bits) {
    case 8:
      // 8-bit WAV samples are unsigned around 128: -1 becomes 1, 0 becomes 128 and 1 becomes 255.
      out.push_back(static_cast<char>(std::lround(value * 127.0) + 128));
      break;
    case 16:
      // The cast keeps the two's complement bits of a negative value: -1 gives -32767, stored as
      // 0x8001.
      put16(out, static_cast<std::uint32_t>(std::lround(value * 32767.0)));
      break;
    case 24: {
      const auto v = static_cast<std::uint32_t>(std::lround(value * 8388607.0));
      put16(out, v & 0xffff);
      out.push_back(static_cast<char>((v >> 16) & 0xff));
      break;
    }
    default:
      put32(out, static_cast<std::uint32_t>(std::llround(value * 2147483647.0)));
      break;
  }
}

// One bit for each channel, naming the speaker it belongs to. A count outside 1 to 8 gives 0,
// which assigns no speakers.
std::uint32_t speakerMask(int channels) {
  switch (channels) {
    case 1:
      return 0x4;
    case 2:
      return 0x3;
    case 3:
      return 0x7;
    case 4:
      return 0x33;
    case 5:
      return 0x37;
    case 6:
      return 0x3f;
    case 7:
      return 0x13f;
    case 8:
      return 0x63f;
    default:
      return 0;
  }
}

}  // namespace

std::int64_t framesFor(double ms, int rateHz) { return std::llround(ms * rateHz / 1000.0); }

std::int64_t writeToneWav(const std::string& path, const WavFormat& format,
                          const std::vector<ToneSegment>& segments) {
  const int bytesPerSample = format.bits / 8;
  const int blockAlign = bytesPerSample * format.channels;
  std::string data;
  std::int64_t frames = 0;
  double phase = 0.0;
  for (const auto& segment : segments) {
    const std::int64_t count = framesFor(segment.durationMs, format.rateHz);
    const double step = 2.0 * std::numbers::pi * segment.frequencyHz / format.rateHz;
    for (std::int64_t i = 0; i < count; ++i) {
      const double value = segment.frequencyHz > 0 ? segment.amplitude * std::sin(phase) : 0.0;
      for (int c = 0; c < format.channels; ++c) putSample(data, format, value);
      // The phase carries over from one segment to the next, so a new tone goes on where the last
      // one left the wave instead of starting again at zero. Keeping it within one turn stops it
      // from growing and losing precision in a long tone.
      phase = std::fmod(phase + step, 2.0 * std::numbers::pi);
    }
    frames += count;
  }

  // More than two channels, or more than 16 bits, need the extensible header.
  const bool extensible = format.channels > 2 || format.bits > 16;
  // 3 marks IEEE float samples and 1 marks integer PCM.
  const std::uint16_t formatTag = format.floating ? 3 : 1;
  std::string fmt;
  put16(fmt, extensible ? 0xfffe : formatTag);
  put16(fmt, static_cast<std::uint32_t>(format.channels));
  put32(fmt, static_cast<std::uint32_t>(format.rateHz));
  put32(fmt, static_cast<std::uint32_t>(format.rateHz * blockAlign));
  put16(fmt, static_cast<std::uint32_t>(blockAlign));
  put16(fmt, static_cast<std::uint32_t>(format.bits));
  if (extensible) {
    // The bytes of extension after this field: 2 for the valid bits, 4 for the speaker mask and 16
    // for the GUID.
    put16(fmt, 22);
    put16(fmt, static_cast<std::uint32_t>(format.bits));
    put32(fmt, speakerMask(format.channels));
    // The format GUID: the tag, then the fixed tail 0000-0010-8000-00aa00389b71.
    put32(fmt, formatTag);
    const unsigned char tail[] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                  0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};
    fmt.append(reinterpret_cast<const char*>(tail), sizeof tail);
  }

  std::string file = "RIFF";
  // Counts all that follows this field: "WAVE", two chunk headers of 8 bytes, their contents and
  // the padding. With 105840 bytes of 16-bit stereo data it is 4 + 8 + 16 + 8 + 105840 = 105876.
  put32(file, static_cast<std::uint32_t>(4 + 8 + fmt.size() + 8 + data.size() + (data.size() & 1)));
  file += "WAVEfmt ";
  put32(file, static_cast<std::uint32_t>(fmt.size()));
  file += fmt;
  file += "data";
  put32(file, static_cast<std::uint32_t>(data.size()));
  file += data;
  // RIFF chunks start at even offsets. The padding byte counts in the RIFF size but not in the
  // data chunk's own.
  if (data.size() & 1) file.push_back('\0');

  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(file.data(), static_cast<std::streamsize>(file.size()));
  // A failed open also leaves the stream in a failed state, so this check covers it too.
  if (!out) throw std::runtime_error("cannot write " + path);
  return frames;
}

}  // namespace testsupport

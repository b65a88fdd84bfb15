#include "media/FlacEnd.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

namespace media {

namespace {

// The last frame is never longer than this (65535 samples of 8 channels of
// 32 bits, uncompressed), and a frame before it is wanted too.
constexpr off_t kTailBytes = off_t{4} << 20;

std::uint8_t crc8(const unsigned char* bytes, std::size_t count) {
  std::uint8_t crc = 0;
  for (std::size_t i = 0; i < count; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit)
      crc = static_cast<std::uint8_t>((crc & 0x80) ? (crc << 1) ^ 0x07 : crc << 1);
  }
  return crc;
}

struct FrameHeader {
  bool variable = false;
  // The frame's number, or its first sample's with variable block sizes.
  std::int64_t number = 0;
  std::int64_t samples = 0;
};

// The frame header at `p`, if one is there and its check sum holds.
std::optional<FrameHeader> headerAt(const unsigned char* p, std::size_t left) {
  if (left < 6 || p[0] != 0xff || (p[1] & 0xfe) != 0xf8) return std::nullopt;
  const int blockCode = p[2] >> 4;
  const int rateCode = p[2] & 0x0f;
  const int channelCode = p[3] >> 4;
  const int sizeCode = (p[3] >> 1) & 7;
  if (blockCode == 0 || rateCode == 15 || channelCode > 10 || sizeCode == 3 || (p[3] & 1))
    return std::nullopt;
  FrameHeader header;
  header.variable = p[1] & 1;
  std::size_t at = 4;
  // The number, in the way UTF-8 codes a character (up to 36 bits).
  const unsigned char lead = p[at++];
  int more = 0;
  std::int64_t number = lead;
  if (lead >= 0x80) {
    int mask = 0x40;
    while (more < 7 && (lead & mask)) {
      ++more;
      mask >>= 1;
    }
    if (more == 0 || more > 6 || (!header.variable && more > 5)) return std::nullopt;
    number = lead & (mask - 1);
  }
  for (int i = 0; i < more; ++i) {
    if (at >= left || (p[at] & 0xc0) != 0x80) return std::nullopt;
    number = (number << 6) | (p[at++] & 0x3f);
  }
  header.number = number;
  if (blockCode == 1) {
    header.samples = 192;
  } else if (blockCode <= 5) {
    header.samples = std::int64_t{576} << (blockCode - 2);
  } else if (blockCode == 6) {
    if (at >= left) return std::nullopt;
    header.samples = p[at++] + 1;
  } else if (blockCode == 7) {
    if (at + 1 >= left) return std::nullopt;
    header.samples = (p[at] << 8 | p[at + 1]) + 1;
    at += 2;
  } else {
    header.samples = std::int64_t{256} << (blockCode - 8);
  }
  if (rateCode == 12) at += 1;
  if (rateCode == 13 || rateCode == 14) at += 2;
  if (at >= left || crc8(p, at) != p[at]) return std::nullopt;
  return header;
}

}  // namespace

std::optional<std::int64_t> flacLengthFromItsEnd(RiffReader& reader) {
  const off_t back = reader.tell();
  const off_t size = reader.size();
  unsigned char info[12];
  const bool isFlac = reader.seek(0, SEEK_SET) == 0 && reader.read(info, sizeof info) == 12 &&
                      std::memcmp(info, "fLaC", 4) == 0 && (info[4] & 0x7f) == 0;
  const std::int64_t blockSize = info[10] << 8 | info[11];
  std::vector<unsigned char> tail;
  if (isFlac && size > 0) {
    const off_t from = std::max<off_t>(size - kTailBytes, 0);
    tail.resize(static_cast<std::size_t>(size - from));
    if (reader.seek(from, SEEK_SET) != from ||
        reader.read(tail.data(), tail.size()) != static_cast<ssize_t>(tail.size()))
      tail.clear();
  }
  reader.seek(back, SEEK_SET);
  // The last header that follows on from one before it: a frame's data may
  // hold what looks like a header, rarely one that does.
  std::set<std::int64_t> nextStarts;
  std::optional<std::int64_t> length;
  for (std::size_t i = 0; i < tail.size(); ++i) {
    const auto header = headerAt(tail.data() + i, tail.size() - i);
    if (!header) continue;
    const std::int64_t start = header->variable ? header->number : header->number * blockSize;
    if (nextStarts.count(start) > 0) length = start + header->samples;
    nextStarts.insert(start + header->samples);
  }
  return length;
}

}  // namespace media

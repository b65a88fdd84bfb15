#include "media/MpegSniff.h"

#include <cstdint>
#include <cstring>

namespace media {

namespace {

// "ID3", version, revision, flags, then the size in four bytes of seven bits.
constexpr int kId3HeaderBytes = 10;
constexpr unsigned char kId3HasFooter = 0x10;

bool isFrameHeader(const unsigned char* b) {
  if (b[0] != 0xFF || (b[1] & 0xE0) != 0xE0) return false;
  const int version = (b[1] >> 3) & 3;
  const int layer = (b[1] >> 1) & 3;
  const int bitrate = b[2] >> 4;
  const int rate = (b[2] >> 2) & 3;
  return version != 1 && layer != 0 && bitrate != 15 && rate != 3;
}

// Where the audio begins: after the ID3v2 tags in front, if any.
off_t afterTags(RiffReader& reader) {
  off_t at = 0;
  unsigned char tag[kId3HeaderBytes];
  while (reader.seek(at, SEEK_SET) == at && reader.read(tag, sizeof tag) == sizeof tag &&
         std::memcmp(tag, "ID3", 3) == 0) {
    std::uint32_t size = 0;
    for (int i = 6; i < 10; ++i) size = size << 7 | (tag[i] & 0x7F);
    at += kId3HeaderBytes + static_cast<off_t>(size) +
          ((tag[5] & kId3HasFooter) ? kId3HeaderBytes : 0);
  }
  return at;
}

}  // namespace

bool holdsMpegAudio(RiffReader& reader) {
  if (reader.holdsMpeg()) return true;
  const off_t at = afterTags(reader);
  unsigned char header[4];
  const bool mpeg = reader.seek(at, SEEK_SET) == at && reader.read(header, sizeof header) == 4 &&
                    isFrameHeader(header);
  reader.seek(0, SEEK_SET);
  return mpeg;
}

}  // namespace media

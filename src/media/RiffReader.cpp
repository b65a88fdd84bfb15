#include "media/RiffReader.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace media {

namespace {

std::uint32_t sizeField(const unsigned char* bytes, bool littleEndian) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= std::uint32_t{bytes[littleEndian ? i : 3 - i]} << (8 * i);
  return value;
}

}  // namespace

RiffReader::RiffReader(FileDescriptor fd, std::size_t bufferBytes, std::stop_token stop)
    : reader_(std::move(fd), bufferBytes, std::move(stop)) {
  findLists();
  reader_.seek(0, SEEK_SET);
}

void RiffReader::findLists() {
  unsigned char head[12];
  if (reader_.read(head, sizeof head) != sizeof head || std::memcmp(head + 8, "WAVE", 4) != 0)
    return;
  const bool little = std::memcmp(head, "RIFF", 4) == 0 || std::memcmp(head, "RF64", 4) == 0;
  if (!little && std::memcmp(head, "RIFX", 4) != 0) return;
  const off_t end = reader_.size();
  off_t at = sizeof head;
  for (int i = 0; i < kMaxChunks && at + 8 <= end; ++i) {
    unsigned char chunk[8];
    if (reader_.seek(at, SEEK_SET) != at || reader_.read(chunk, sizeof chunk) != sizeof chunk)
      return;
    if (std::memcmp(chunk, "LIST", 4) == 0) lists_.push_back(at);
    const std::uint32_t size = sizeField(chunk + 4, little);
    unsigned char tag[2];
    if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 2 && reader_.read(tag, 2) == 2)
      formatTag_ = little ? tag[0] | tag[1] << 8 : tag[1] | tag[0] << 8;
    at += 8 + static_cast<off_t>(size) + (size & 1);
  }
}

ssize_t RiffReader::read(void* destination, std::size_t bytes) {
  const off_t from = reader_.tell();
  const ssize_t n = reader_.read(destination, bytes);
  auto* out = static_cast<unsigned char*>(destination);
  for (const off_t list : lists_) {
    for (off_t i = 0; i < 4; ++i) {
      if (list + i >= from && list + i < from + n) out[list + i - from] = "JUNK"[i];
    }
  }
  return n;
}

}  // namespace media

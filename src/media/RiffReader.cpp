/*
 * Walks the chunks of a WAVE file once, in the constructor, and then serves its bytes in one of
 * two ways. While pieces_ is empty, reads go straight to the file and the ids of the LIST chunks
 * found are masked on the way out. Otherwise a header held in memory comes first, followed by
 * ranges of the file laid end to end, and position_ rather than the file's own offset says where
 * the caller is.
 */
#include "media/RiffReader.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

namespace media {

namespace {

// Reads the bytes 24 08 00 00 as 0x0824 when little-endian, as 0x24080000 otherwise.
std::uint32_t sizeField(const unsigned char* bytes, bool littleEndian) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= std::uint32_t{bytes[littleEndian ? i : 3 - i]} << (8 * i);
  return value;
}

// Adds only the eight bytes of a chunk's head; the caller supplies the body. The size is always
// little-endian, since only files marked RIFF are rewritten.
void append(std::vector<unsigned char>& out, const char* id, std::uint32_t size) {
  out.insert(out.end(), id, id + 4);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(size >> (8 * i)));
}

// Where the samples' block alignment lies in a format chunk.
constexpr std::uint32_t kBlockAlignAt = 12;
// The longest format chunk there is: the 18 bytes of WAVEFORMATEX and as
// many more as its 16-bit count of extra bytes can name.
constexpr std::uint32_t kMaxFormatBytes = 18 + 0xffff;

}  // namespace

RiffReader::RiffReader(FileDescriptor fd, std::size_t bufferBytes, std::stop_token stop)
    : reader_(std::move(fd), bufferBytes, std::move(stop)) {
  findChunks();
  // The scan has moved the file's offset, and a plain file is read from wherever that stands.
  reader_.seek(0, SEEK_SET);
}

// Each early return leaves pieces_ empty, so the file is served as it is, with the LIST chunks met
// so far still masked.
void RiffReader::findChunks() {
  unsigned char head[12];
  if (reader_.read(head, sizeof head) != sizeof head || std::memcmp(head + 8, "WAVE", 4) != 0)
    return;
  const bool riff = std::memcmp(head, "RIFF", 4) == 0;
  // RF64 has little-endian sizes too, so its chunks can be walked, but it is never rewritten.
  const bool little = riff || std::memcmp(head, "RF64", 4) == 0;
  if (!little && std::memcmp(head, "RIFX", 4) != 0) return;
  const off_t end = reader_.size();
  off_t at = sizeof head;
  off_t formatAt = -1;
  std::uint32_t formatBytes = 0;
  std::vector<Piece> data;
  bool dataFirst = false;
  bool guessed = false;
  for (int i = 0; i < kMaxChunks && at + 8 <= end; ++i) {
    unsigned char chunk[8];
    if (reader_.seek(at, SEEK_SET) != at || reader_.read(chunk, sizeof chunk) != sizeof chunk)
      return;
    if (std::memcmp(chunk, "LIST", 4) == 0) lists_.push_back(at);
    const std::uint32_t size = sizeField(chunk + 4, little);
    unsigned char tag[2];
    // A longer one, or one that runs past the end, is no format: its size
    // would only say how much memory to take for it.
    if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 2 && size <= kMaxFormatBytes &&
        at + 8 + static_cast<off_t>(size) <= end && reader_.read(tag, 2) == 2) {
      formatTag_ = little ? tag[0] | tag[1] << 8 : tag[1] | tag[0] << 8;
      formatAt = at;
      formatBytes = size;
    }
    if (std::memcmp(chunk, "data", 4) == 0) {
      // Decided at the first data chunk only: a format chunk found later does not clear it.
      dataFirst = dataFirst || (data.empty() && formatAt < 0);
      const off_t from = at + 8;
      // A size that cannot be right: the samples run to the end of the file.
      if (size == 0 || from + static_cast<off_t>(size) > end) {
        // A size beyond the end does not count as guessed, but the shortened piece is still used
        // if the file is rewritten for another reason.
        guessed = size == 0;
        data.push_back({0, from, end - from});
        break;
      }
      data.push_back({0, from, static_cast<off_t>(size)});
    }
    // Chunks start on even offsets: a body of 5 bytes takes 8 + 5 + 1 = 14.
    at += 8 + static_cast<off_t>(size) + (size & 1);
  }
  // libsndfile reads the rest itself (a size beyond the end it cuts to the file).
  if (riff && formatAt >= 0 && (dataFirst || guessed || data.size() > 1))
    rewrite(formatAt, formatBytes, std::move(data));
}

// The members are set only by the last two assignments, so giving up anywhere before them leaves
// the file plain.
void RiffReader::rewrite(off_t formatAt, std::uint32_t formatBytes, std::vector<Piece> data) {
  const std::uint32_t paddedFormat = formatBytes + (formatBytes & 1);
  std::vector<unsigned char> format(8 + static_cast<std::size_t>(paddedFormat));
  if (reader_.seek(formatAt, SEEK_SET) != formatAt ||
      reader_.read(format.data(), format.size()) != static_cast<ssize_t>(format.size()))
    return;
  std::uint32_t blockAlign = 1;
  // The field takes bytes 12 and 13, hence a format of at least 14. A stored 0 becomes 1, as the
  // remainder below divides by it.
  if (formatBytes >= kBlockAlignAt + 2)
    blockAlign = std::max(1, format[8 + kBlockAlignAt] | format[8 + kBlockAlignAt + 1] << 8);
  off_t total = 0;
  for (Piece& piece : data) {
    // Whole frames only, so that a second piece starts on a frame.
    piece.bytes -= piece.bytes % blockAlign;
    total += piece.bytes;
  }
  constexpr off_t kMaxRiffBytes = std::numeric_limits<std::uint32_t>::max() - 4096;
  // The header's size fields have 32 bits; samples beyond this limit are left in the plain file.
  if (total > kMaxRiffBytes) return;
  std::vector<unsigned char> header;
  // The size leaves out its own eight-byte head: with a 16-byte format it is 4 + 24 + 8 + total,
  // and the header comes to 44 bytes.
  append(header, "RIFF", static_cast<std::uint32_t>(4 + format.size() + 8 + total));
  header.insert(header.end(), {'W', 'A', 'V', 'E'});
  header.insert(header.end(), format.begin(), format.end());
  append(header, "data", static_cast<std::uint32_t>(total));
  off_t servedAt = static_cast<off_t>(header.size());
  for (Piece& piece : data) {
    piece.at = servedAt;
    servedAt += piece.bytes;
  }
  // An empty pieces_ means plain, and size() takes the last piece, so a layout without samples
  // must not be stored.
  std::erase_if(data, [](const Piece& piece) { return piece.bytes == 0; });
  if (data.empty()) return;
  header_ = std::move(header);
  pieces_ = std::move(data);
}

off_t RiffReader::size() {
  if (plain()) return reader_.size();
  return pieces_.back().at + pieces_.back().bytes;
}

// In a rewritten file this only moves position_; a place past the end is accepted, and reading
// there gives 0 bytes.
off_t RiffReader::seek(off_t offset, int whence) {
  if (plain()) return reader_.seek(offset, whence);
  if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return -1;
  const off_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? position_ : size();
  if (offset < 0 && base < -offset) return -1;
  position_ = base + offset;
  return position_;
}

// One call may cross from the header into the samples and from piece to piece.
ssize_t RiffReader::readRewritten(unsigned char* destination, std::size_t bytes) {
  std::size_t done = 0;
  while (done < bytes) {
    const auto left = static_cast<off_t>(bytes - done);
    if (position_ < static_cast<off_t>(header_.size())) {
      const off_t n = std::min(left, static_cast<off_t>(header_.size()) - position_);
      std::memcpy(destination + done, header_.data() + position_, static_cast<std::size_t>(n));
      done += static_cast<std::size_t>(n);
      position_ += n;
      continue;
    }
    // Pieces follow one another without gaps from the header's end, so the first that ends after
    // position_ contains it.
    const auto piece = std::find_if(pieces_.begin(), pieces_.end(),
                                    [this](const Piece& p) { return position_ < p.at + p.bytes; });
    if (piece == pieces_.end()) break;
    const off_t into = position_ - piece->at;
    const off_t n = std::min(left, piece->bytes - into);
    if (reader_.seek(piece->from + into, SEEK_SET) < 0) break;
    const ssize_t got = reader_.read(destination + done, static_cast<std::size_t>(n));
    // Bytes already copied are reported before the error, as position_ has moved past them.
    if (got < 0) return done > 0 ? static_cast<ssize_t>(done) : -1;
    done += static_cast<std::size_t>(got);
    position_ += got;
    // The file ends sooner than it did (cut while it plays).
    if (got < n) break;
  }
  return static_cast<ssize_t>(done);
}

ssize_t RiffReader::read(void* destination, std::size_t bytes) {
  auto* out = static_cast<unsigned char*>(destination);
  if (!plain()) return readRewritten(out, bytes);
  // Taken before the read, which moves it.
  const off_t from = reader_.tell();
  const ssize_t n = reader_.read(destination, bytes);
  for (const off_t list : lists_) {
    for (off_t i = 0; i < 4; ++i) {
      // Compared byte by byte because a read can begin or end inside an id: with a LIST at 100 and
      // a read from 102, only "NK" is written. A count of 0 or -1 matches nothing.
      if (list + i >= from && list + i < from + n) out[list + i - from] = "JUNK"[i];
    }
  }
  return n;
}

}  // namespace media

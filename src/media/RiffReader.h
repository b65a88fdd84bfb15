// Reads a file for libsndfile through a buffer, and hides the LIST chunks
// (tags, labels) of a RIFF WAVE file from it: it is served each one as a
// JUNK chunk, which it skips by its length. libsndfile's parser of LIST
// chunks loops for ever on some broken ones, and the player needs no tags.
// A WAV file that libsndfile would refuse or cut short but other players
// play (its samples before its format, in two data chunks, or with a data
// size of 0 or beyond the end, as a recording that was stopped leaves it) is
// served as the plain file it stands for: the format chunk, then one data
// chunk of all the samples, which run to the end of the file where the size
// cannot be right.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "media/BufferedReader.h"

namespace media {

class RiffReader {
 public:
  RiffReader(FileDescriptor fd, std::size_t bufferBytes, std::stop_token stop = {});

  ssize_t read(void* destination, std::size_t bytes);
  off_t seek(off_t offset, int whence);
  off_t tell() const { return plain() ? reader_.tell() : position_; }
  off_t size();
  int lastError() const { return reader_.lastError(); }
  // A RIFF WAVE file whose samples are MPEG audio (format tag 0x50 or 0x55).
  bool holdsMpeg() const { return formatTag_ == 0x50 || formatTag_ == 0x55; }

 private:
  // Samples of the file at `from`, served at `at` in the rewritten file.
  struct Piece {
    off_t at;
    off_t from;
    off_t bytes;
  };

  void findChunks();
  // Lays out the rewritten file, when the file needs one.
  void rewrite(off_t formatAt, std::uint32_t formatBytes, std::vector<Piece> data);
  bool plain() const { return pieces_.empty(); }
  ssize_t readRewritten(unsigned char* destination, std::size_t bytes);

  // A file with more chunks than this before its end is not a WAV file.
  static constexpr int kMaxChunks = 4096;

  BufferedReader reader_;
  // Where the id of each top-level LIST chunk begins.
  std::vector<off_t> lists_;
  int formatTag_ = -1;
  // The rewritten file: its header, then the pieces of samples.
  std::vector<unsigned char> header_;
  std::vector<Piece> pieces_;
  off_t position_ = 0;
};

}  // namespace media

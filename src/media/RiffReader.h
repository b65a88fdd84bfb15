// Reads a file for libsndfile through a buffer, and hides the LIST chunks
// (tags, labels) of a RIFF WAVE file from it: it is served each one as a
// JUNK chunk, which it skips by its length. libsndfile's parser of LIST
// chunks loops for ever on some broken ones, and the player needs no tags.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <vector>

#include "media/BufferedReader.h"

namespace media {

class RiffReader {
 public:
  RiffReader(FileDescriptor fd, std::size_t bufferBytes, std::stop_token stop = {});

  ssize_t read(void* destination, std::size_t bytes);
  off_t seek(off_t offset, int whence) { return reader_.seek(offset, whence); }
  off_t tell() const { return reader_.tell(); }
  off_t size() { return reader_.size(); }
  int lastError() const { return reader_.lastError(); }
  // A RIFF WAVE file whose samples are MPEG audio (format tag 0x50 or 0x55).
  bool holdsMpeg() const { return formatTag_ == 0x50 || formatTag_ == 0x55; }

 private:
  void findLists();

  // A file with more chunks than this before its end is not a WAV file.
  static constexpr int kMaxChunks = 4096;

  BufferedReader reader_;
  // Where the id of each top-level LIST chunk begins.
  std::vector<off_t> lists_;
  int formatTag_ = -1;
};

}  // namespace media

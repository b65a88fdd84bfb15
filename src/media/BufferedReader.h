// Reads a file through a large buffer, so that a decoder's many small reads
// and seeks cost few system calls. read() and seek() behave like read(2)
// and lseek(2); the errno of a failure is kept in lastError(). Once `stop` is
// requested every read fails (ECANCELED), so that work given up ends soon.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <stop_token>
#include <vector>

#include "media/FileDescriptor.h"

namespace media {

class BufferedReader {
 public:
  BufferedReader(FileDescriptor fd, std::size_t bufferBytes, std::stop_token stop = {});

  ssize_t read(void* destination, std::size_t bytes);
  off_t seek(off_t offset, int whence);
  off_t tell() const { return position_; }
  off_t size();
  // Drops what is buffered and buffers this much from now on.
  void resize(std::size_t bufferBytes);
  int lastError() const { return lastError_; }
  // Another descriptor of the same file, for a second reader; empty when the
  // system gives none.
  FileDescriptor duplicate() const;

 private:
  ssize_t readAt(void* destination, std::size_t bytes, off_t offset);

  FileDescriptor fd_;
  std::stop_token stop_;
  std::vector<unsigned char> buffer_;
  off_t bufferStart_ = 0;
  std::size_t bufferFill_ = 0;
  off_t position_ = 0;
  int lastError_ = 0;
};

}  // namespace media

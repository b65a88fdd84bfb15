/*
 * Serves reads from one buffered stretch of the file, which starts at bufferStart_ and holds
 * bufferFill_ bytes, and fetches with pread at position_ once that lies outside it. The
 * descriptor's own offset plays no part, so seek only changes position_, and going back into the
 * buffered stretch costs no read.
 */
#include "media/BufferedReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace media {

BufferedReader::BufferedReader(FileDescriptor fd, std::size_t bufferBytes, std::stop_token stop)
    : fd_(std::move(fd)), stop_(std::move(stop)), buffer_(std::max<std::size_t>(bufferBytes, 1)) {}

void BufferedReader::resize(std::size_t bufferBytes) {
  buffer_.assign(std::max<std::size_t>(bufferBytes, 1), 0);
  buffer_.shrink_to_fit();
  // An empty stretch makes the next read fetch again from position_, which stays where it was.
  bufferFill_ = 0;
}

ssize_t BufferedReader::readAt(void* destination, std::size_t bytes, off_t offset) {
  if (stop_.stop_requested()) {
    errno = lastError_ = ECANCELED;
    return -1;
  }
  for (;;) {
    const ssize_t n = ::pread(fd_.get(), destination, bytes, offset);
    if (n >= 0 || errno != EINTR) {
      if (n < 0) lastError_ = errno;
      return n;
    }
  }
}

ssize_t BufferedReader::read(void* destination, std::size_t bytes) {
  auto* out = static_cast<unsigned char*>(destination);
  std::size_t done = 0;
  while (done < bytes) {
    const off_t bufferEnd = bufferStart_ + static_cast<off_t>(bufferFill_);
    if (position_ >= bufferStart_ && position_ < bufferEnd) {
      const auto offset = static_cast<std::size_t>(position_ - bufferStart_);
      const std::size_t n = std::min(bufferFill_ - offset, bytes - done);
      std::memcpy(out + done, buffer_.data() + offset, n);
      done += n;
      position_ += static_cast<off_t>(n);
      continue;
    }
    const std::size_t wanted = bytes - done;
    // A request no smaller than the buffer goes straight to the caller, sparing a copy. With a
    // 4096-byte buffer of which 100 bytes are still ahead, a read of 5000 copies those 100 and
    // fetches 4900 directly.
    const bool direct = wanted >= buffer_.size();
    const ssize_t n = direct ? readAt(out + done, wanted, position_)
                             : readAt(buffer_.data(), buffer_.size(), position_);
    // Bytes already delivered are reported before the failure, which lastError_ holds by then.
    if (n < 0) return done > 0 ? static_cast<ssize_t>(done) : -1;
    if (n == 0) break;
    if (direct) {
      done += static_cast<std::size_t>(n);
      position_ += n;
    } else {
      bufferStart_ = position_;
      bufferFill_ = static_cast<std::size_t>(n);
    }
  }
  return static_cast<ssize_t>(done);
}

FileDescriptor BufferedReader::duplicate() const {
  return FileDescriptor(::fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0));
}

off_t BufferedReader::size() {
  struct stat info {};
  if (::fstat(fd_.get(), &info) != 0) {
    lastError_ = errno;
    return -1;
  }
  return info.st_size;
}

off_t BufferedReader::seek(off_t offset, int whence) {
  off_t base = 0;
  switch (whence) {
    case SEEK_SET:
      break;
    case SEEK_CUR:
      base = position_;
      break;
    case SEEK_END:
      base = size();
      if (base < 0) return -1;
      break;
    default:
      errno = lastError_ = EINVAL;
      return -1;
  }
  // Refuses a place before the start and leaves position_ alone: at 3, a move by -5 fails because
  // 3 < 5. A place beyond the end is accepted, and a read there returns 0.
  if (offset < 0 && base < -offset) {
    errno = lastError_ = EINVAL;
    return -1;
  }
  position_ = base + offset;
  return position_;
}

}  // namespace media

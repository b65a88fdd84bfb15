/*
 * Points the standard error descriptor at an unlinked temporary file, which text() reads from its
 * start each time, and puts the old descriptor back on destruction.
 */
#include "support/StderrCapture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

namespace testsupport {

StderrCapture::StderrCapture() {
  std::fflush(stderr);
  char name[] = "/tmp/music-stderr-XXXXXX";
  capture_ = ::mkstemp(name);
  if (capture_ < 0) throw std::runtime_error("mkstemp failed");
  ::unlink(name);
  saved_ = ::dup(STDERR_FILENO);
  ::dup2(capture_, STDERR_FILENO);
}

StderrCapture::~StderrCapture() {
  std::fflush(stderr);
  ::dup2(saved_, STDERR_FILENO);
  ::close(saved_);
  ::close(capture_);
}

std::string StderrCapture::text() const {
  std::fflush(stderr);
  std::string result;
  char buffer[4096];
  off_t offset = 0;
  for (;;) {
    // pread leaves the file offset alone; standard error shares it, so later writes still land at
    // the end.
    const ssize_t n = ::pread(capture_, buffer, sizeof buffer, offset);
    if (n <= 0) break;
    result.append(buffer, static_cast<std::size_t>(n));
    offset += n;
  }
  return result;
}

}  // namespace testsupport

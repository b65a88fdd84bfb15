// Catches what this process writes to standard error (by any library, at
// the file-descriptor level) while the object lives.
#pragma once

#include <string>

namespace testsupport {

class StderrCapture {
 public:
  StderrCapture();
  ~StderrCapture();
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  // What was written so far.
  std::string text() const;

 private:
  int saved_ = -1;
  int capture_ = -1;
};

}  // namespace testsupport

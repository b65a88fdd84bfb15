/*
 * Puts the caller's options before the two file names, runs lame to its end and throws on a
 * non-zero result, a kill by signal (-1) included.
 */
#include "support/Lame.h"

#include <stdexcept>

#include "support/ChildProcess.h"

namespace testsupport {

void encodeMp3(const std::string& wav, const std::string& mp3,
               const std::vector<std::string>& options) {
  std::vector<std::string> argv{"lame", "--quiet"};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back(wav);
  argv.push_back(mp3);
  if (ChildProcess::run(argv, {}) != 0) throw std::runtime_error("lame failed on " + wav);
}

}  // namespace testsupport

// MP3 test files made from WAV files with the lame encoder.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// Runs `lame --quiet <options> wav mp3`; throws std::runtime_error when it fails.
void encodeMp3(const std::string& wav, const std::string& mp3,
               const std::vector<std::string>& options = {});

}  // namespace testsupport

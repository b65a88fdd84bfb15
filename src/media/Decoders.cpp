#include "media/Decoders.h"

#include <algorithm>
#include <cctype>

#include "media/FileCheck.h"
#include "media/Mpg123Decoder.h"
#include "media/SndfileDecoder.h"

namespace media {

namespace {

bool endsWithIgnoringCase(const std::string& name, const std::string& suffix) {
  if (name.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), name.end() - static_cast<long>(suffix.size()),
                    [](char a, char b) {
                      return std::tolower(static_cast<unsigned char>(a)) ==
                             std::tolower(static_cast<unsigned char>(b));
                    });
}

}  // namespace

std::unique_ptr<Decoder> openDecoder(const std::string& path, std::stop_token stop) {
  if (endsWithIgnoringCase(path, ".mp3"))
    return std::make_unique<Mpg123Decoder>(openAudioFile(path), path, stop);
  auto decoder = std::make_unique<SndfileDecoder>(openAudioFile(path), path,
                                                  endsWithIgnoringCase(path, ".wav"), stop);
  if (decoder->isMpeg()) return std::make_unique<Mpg123Decoder>(openAudioFile(path), path, stop);
  return decoder;
}

}  // namespace media

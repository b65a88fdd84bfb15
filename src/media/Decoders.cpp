#include "media/Decoders.h"

#include <algorithm>
#include <cctype>

#include "media/FileCheck.h"
#include "media/Mpg123Decoder.h"
#include "media/ResampledDecoder.h"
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

std::unique_ptr<Decoder> atServerRate(std::unique_ptr<Decoder> decoder) {
  const int rateHz = ResampledDecoder::rateFor(decoder->format().rateHz);
  if (rateHz == decoder->format().rateHz) return decoder;
  return std::make_unique<ResampledDecoder>(std::move(decoder), rateHz);
}

std::unique_ptr<Decoder> byName(const std::string& path, std::stop_token stop) {
  if (endsWithIgnoringCase(path, ".mp3"))
    return std::make_unique<Mpg123Decoder>(openAudioFile(path), path, stop);
  auto decoder = std::make_unique<SndfileDecoder>(openAudioFile(path), path,
                                                  endsWithIgnoringCase(path, ".wav"), stop);
  if (decoder->isMpeg()) return std::make_unique<Mpg123Decoder>(openAudioFile(path), path, stop);
  return decoder;
}

}  // namespace

std::unique_ptr<Decoder> openDecoder(const std::string& path, std::stop_token stop) {
  return atServerRate(byName(path, std::move(stop)));
}

}  // namespace media

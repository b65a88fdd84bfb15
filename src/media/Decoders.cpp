/*
 * Opens the file once and passes that descriptor to the decoder chosen: a name ending in .mp3
 * decides at once, and any other file is sniffed for MPEG audio before libsndfile gets it.
 */
#include "media/Decoders.h"

#include <algorithm>
#include <cctype>

#include "media/FileCheck.h"
#include "media/MpegSniff.h"
#include "media/Mpg123Decoder.h"
#include "media/SndfileDecoder.h"

namespace media {

namespace {

bool endsWithIgnoringCase(const std::string& name, const std::string& suffix) {
  // A shorter name would put the start of the comparison before name.begin().
  if (name.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), name.end() - static_cast<long>(suffix.size()),
                    [](char a, char b) {
                      // tolower takes no negative char, hence the casts.
                      return std::tolower(static_cast<unsigned char>(a)) ==
                             std::tolower(static_cast<unsigned char>(b));
                    });
}

}  // namespace

std::unique_ptr<Decoder> openDecoder(const std::string& path, std::stop_token stop) {
  FileDescriptor fd = openAudioFile(path);
  if (endsWithIgnoringCase(path, ".mp3"))
    return std::make_unique<Mpg123Decoder>(std::move(fd), path, std::move(stop));
  // stop is copied, since the MPEG branch below still needs it.
  RiffReader reader(std::move(fd), SndfileDecoder::kReadBufferBytes, stop);
  if (holdsMpegAudio(reader))
    return std::make_unique<Mpg123Decoder>(reader.release(), path, std::move(stop));
  return std::make_unique<SndfileDecoder>(std::move(reader), path,
                                          endsWithIgnoringCase(path, ".wav"));
}

}  // namespace media

#include "media/MpegFrameFilter.h"

#include <cstdio>

namespace media {

namespace {

// Whether the four bytes at `at` begin a frame header of the same kind
// (version, layer, rate) as `frame`; true at the end of the file.
bool frameHeaderAt(BufferedReader& reader, off_t at, const mpg123_frameinfo& frame) {
  static constexpr long kRates[3][3] = {
      {44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};
  const off_t back = reader.tell();
  unsigned char b[4] = {};
  const bool read = reader.seek(at, SEEK_SET) == at && reader.read(b, 4) == 4;
  reader.seek(back, SEEK_SET);
  if (!read) return reader.lastError() == 0 && at >= reader.size();
  if (b[0] != 0xff || (b[1] & 0xe0) != 0xe0) return false;
  const int versionBits = (b[1] >> 3) & 3;
  const int layerBits = (b[1] >> 1) & 3;
  const int rateBits = (b[2] >> 2) & 3;
  if (versionBits == 1 || layerBits == 0 || rateBits == 3 || (b[2] >> 4) == 15) return false;
  const int version = versionBits == 3 ? MPG123_1_0 : versionBits == 2 ? MPG123_2_0 : MPG123_2_5;
  return version == frame.version && 4 - layerBits == frame.layer &&
         kRates[version][rateBits] == frame.rate;
}

}  // namespace

bool MpegFrameFilter::isMusic(mpg123_handle* handle, BufferedReader& reader) {
  mpg123_frameinfo info{};
  if (mpg123_info(handle, &info) != MPG123_OK) return false;
  const off_t end = mpg123_tell_stream(handle);
  const off_t start = end - info.framesize;
  const bool music = start == lastEnd_ || frameHeaderAt(reader, end, info);
  if (music) lastEnd_ = end;
  return music;
}

}  // namespace media

// Long and heavy files: opening one reads a small part of it and keeps none
// of its tags in memory, whatever its size; a length that the file only lets
// us guess is set right once the track reaches its real end.
#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <thread>

#include "media/Backends.h"
#include "support/ChildProcess.h"
#include "support/Lame.h"
#include "support/TempDir.h"
#include "support/Tones.h"

namespace {

using testsupport::TempDir;

constexpr std::int64_t kMiB = 1 << 20;

// What this process has read from files so far, as the kernel counts it.
std::int64_t bytesRead() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::int64_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return -1;
}

std::int64_t heapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<std::int64_t>(info.uordblks + info.hblkhd);
}

std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A FLAC of 16-bit samples: noise (which does not compress) and silence
// (which nearly vanishes), `silenceFirst` or after the noise.
std::string flacOf(const std::string& path, int rateHz, int channels, double noiseS,
                   double silenceS = 0, bool silenceFirst = false) {
  const auto samples = [&](double s) {
    return static_cast<std::size_t>(s * rateHz) * static_cast<std::size_t>(channels);
  };
  std::string noise(2 * samples(noiseS), '\0');
  std::mt19937 random(7);
  for (char& byte : noise) byte = static_cast<char>(random() & 0x3f);
  const std::string silence(2 * samples(silenceS), '\0');
  writeBytes(path + ".raw", silenceFirst ? silence + noise : noise + silence);
  const std::vector<std::string> argv{"sox",
                                      "-t",
                                      "raw",
                                      "-r",
                                      std::to_string(rateHz),
                                      "-e",
                                      "signed",
                                      "-b",
                                      "16",
                                      "-c",
                                      std::to_string(channels),
                                      path + ".raw",
                                      "-t",
                                      "flac",
                                      "-C",
                                      "0",
                                      path};
  if (testsupport::ChildProcess::run(argv, {}) != 0) throw std::runtime_error("sox failed");
  std::remove((path + ".raw").c_str());
  return path;
}

// Clears the sample count of a FLAC's STREAMINFO (the low 36 bits of the 8
// bytes at 18), as a stream written on the fly leaves it.
void forgetFlacLength(const std::string& path) {
  std::string bytes = readBytes(path);
  bytes[21] = static_cast<char>(bytes[21] & 0xf0);
  for (int i = 22; i < 26; ++i) bytes[i] = '\0';
  writeBytes(path, bytes);
}

// Bytes that are no FLAC after the last frame, more than the decoder looks
// at for it: the end shows nothing of how long the stream is.
void hideFlacEnd(const std::string& path) {
  std::string junk(5 << 20, '\0');
  std::mt19937 random(11);
  for (char& byte : junk) byte = static_cast<char>(random() & 0x7f);
  writeBytes(path, readBytes(path) + junk);
}

std::string syncSafe(std::size_t n) {
  std::string out;
  for (int shift : {21, 14, 7, 0}) out.push_back(static_cast<char>((n >> shift) & 0x7f));
  return out;
}

// An ID3v2.4 tag holding one comment of `textBytes` characters, which a
// reader of tags would keep.
std::string id3TagWithComment(std::size_t textBytes) {
  const std::string body = std::string(
                               "\x03"
                               "eng\0",
                               5) +
                           std::string(textBytes, 'a');
  const std::string frame = "COMM" + syncSafe(body.size()) + std::string("\0\0", 2) + body;
  return std::string("ID3\x04\x00\x00", 6) + syncSafe(frame.size()) + frame;
}

// A short MP3 without an Info header, copied end to end until it fills
// `bytes`: one long stream of frames, as a recording left running makes.
std::string repeatedMp3(const TempDir& dir, std::int64_t bytes, std::int64_t* lengthMs) {
  const std::string wav = dir.file("piece.wav");
  testsupport::writeToneWav(wav, {}, {{440.0, 10000}});
  testsupport::encodeMp3(wav, dir.file("piece.mp3"), {"-b", "320", "-t"});
  const std::string piece = readBytes(dir.file("piece.mp3"));
  const std::int64_t pieceMs =
      media::makeBackend(media::OutputKind::Null)->open(dir.file("piece.mp3"))->lengthMs();
  const std::int64_t copies = bytes / static_cast<std::int64_t>(piece.size()) + 1;
  std::ofstream out(dir.file("long.mp3"), std::ios::binary | std::ios::trunc);
  for (std::int64_t i = 0; i < copies; ++i) out << piece;
  *lengthMs = copies * pieceMs;
  return dir.file("long.mp3");
}

// Ten seconds at 32 kbit/s, then MP3 at 320 kbit/s up to `bytes`, without
// an Info header: the first frames tell nothing of the rest.
std::string mp3WhoseBitRateRises(const TempDir& dir, std::int64_t bytes, std::int64_t* lengthMs) {
  const std::string wav = dir.file("piece.wav");
  testsupport::writeToneWav(wav, {}, {{440.0, 10000}});
  auto backend = media::makeBackend(media::OutputKind::Null);
  std::ofstream out(dir.file("rising.mp3"), std::ios::binary | std::ios::trunc);
  *lengthMs = 0;
  for (const char* rate : {"32", "320"}) {
    const std::string piece = dir.file(std::string("piece") + rate + ".mp3");
    testsupport::encodeMp3(wav, piece, {"-b", rate, "-t"});
    const std::string frames = readBytes(piece);
    const std::int64_t copies =
        std::string(rate) == "32" ? 1 : bytes / static_cast<std::int64_t>(frames.size());
    for (std::int64_t i = 0; i < copies; ++i) out << frames;
    *lengthMs += copies * backend->open(piece)->lengthMs();
  }
  return dir.file("rising.mp3");
}

struct HeavyFile {
  const char* name;
  // Makes the file in the folder, sets how long it is and returns its path.
  std::function<std::string(const TempDir&, std::int64_t* lengthMs)> make;
  // How far the length at the open may be from the real one.
  double lengthTolerance = 0.0;
  // How much of it the open may read.
  std::int64_t readBytes = 8 * kMiB;
};

void PrintTo(const HeavyFile& c, std::ostream* out) { *out << c.name; }

const HeavyFile kHeavyFiles[] = {
    // Counted to its end while the open waits, or on a machine too busy for
    // that scaled from the part counted, within 1 %.
    {"Mp3Of256Megabytes",
     [](const TempDir& d, std::int64_t* ms) { return repeatedMp3(d, 256 * kMiB, ms); }, 0.01,
     300 * kMiB},
    // A length from the first frames' bit rate would be ten times too long.
    {"Mp3Of200MegabytesWhoseBitRateRises",
     [](const TempDir& d, std::int64_t* ms) { return mp3WhoseBitRateRises(d, 200 * kMiB, ms); },
     0.01, 240 * kMiB},
    // Its header does not say how long it is; its first part tells the rate of bytes.
    {"FlacOfUnknownLengthNamedWav",
     [](const TempDir& d, std::int64_t* ms) {
       const std::string path = flacOf(d.file("stream.wav"), 8000, 1, 1100);
       forgetFlacLength(path);
       *ms = 1'100'000;
       return path;
     },
     0.02},
    {"Mp3WithA50MegabyteTag",
     [](const TempDir& d, std::int64_t* ms) {
       const std::string wav = d.file("tone.wav");
       testsupport::writeToneWav(wav, {}, {{440.0, 1000}});
       testsupport::encodeMp3(wav, d.file("tone.mp3"), {"-b", "128"});
       writeBytes(d.file("tagged.mp3"),
                  id3TagWithComment(50 * kMiB) + readBytes(d.file("tone.mp3")));
       *ms = 1000;
       return d.file("tagged.mp3");
     }},
};

class HeavyFileOpen : public ::testing::TestWithParam<HeavyFile> {};

TEST_P(HeavyFileOpen, ReadsNoMoreThanItMustKeepsNoneOfItAndGetsItsLength) {
  TempDir dir;
  std::int64_t lengthMs = 0;
  const std::string path = GetParam().make(dir, &lengthMs);
  auto backend = media::makeBackend(media::OutputKind::Null);
  const std::int64_t heapBefore = heapInUse();
  const std::int64_t readBefore = bytesRead();
  auto device = backend->open(path);
  const std::int64_t read = bytesRead() - readBefore;
  const std::int64_t heap = heapInUse() - heapBefore;
  EXPECT_LT(read, GetParam().readBytes);
  EXPECT_LT(heap, 8 * kMiB);
  EXPECT_NEAR(static_cast<double>(device->lengthMs()), static_cast<double>(lengthMs),
              GetParam().lengthTolerance * static_cast<double>(lengthMs));
}

INSTANTIATE_TEST_SUITE_P(Files, HeavyFileOpen, ::testing::ValuesIn(kHeavyFiles),
                         [](const auto& row) { return std::string(row.param.name); });

// A FLAC of unknown length whose first part compresses otherwise than the
// rest, so that a guess from it would be off: at 192 kHz, noise is some
// 700 KiB a second and silence nearly nothing.
struct GuessedLength {
  const char* name;
  double noiseS;
  double silenceS;
  bool silenceFirst;
};

void PrintTo(const GuessedLength& c, std::ostream* out) { *out << c.name; }

class GuessedFlacLength : public ::testing::TestWithParam<GuessedLength> {
 protected:
  std::string flacOfUnknownLength() {
    const GuessedLength& c = GetParam();
    const std::string flac =
        flacOf(dir.file("stream.flac"), 192000, 2, c.noiseS, c.silenceS, c.silenceFirst);
    forgetFlacLength(flac);
    return flac;
  }

  TempDir dir;
};

// Its last frame tells.
TEST_P(GuessedFlacLength, IsExactAtTheOpenWhenTheEndShowsIt) {
  const GuessedLength& c = GetParam();
  auto device = media::makeBackend(media::OutputKind::Null)->open(flacOfUnknownLength());
  EXPECT_EQ(device->lengthMs(), static_cast<std::int64_t>((c.noiseS + c.silenceS) * 1000));
}

TEST_P(GuessedFlacLength, IsSetRightAtTheRealEnd) {
  const GuessedLength& c = GetParam();
  const std::string flac = flacOfUnknownLength();
  hideFlacEnd(flac);
  const auto realMs = static_cast<std::int64_t>((c.noiseS + c.silenceS) * 1000);

  auto device = media::makeBackend(media::OutputKind::Null)->open(flac);
  const std::int64_t guessMs = device->lengthMs();
  ASSERT_GT(std::abs(guessMs - realMs), 200) << "the guess is right: the case shows nothing";
  std::atomic<int> ends = 0;
  device->setEndOfPlay([&ends] { ++ends; });
  // Near the end of what plays, whichever is shorter.
  device->seek(std::min(guessMs, realMs) - 300);
  device->play();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The notice of the end comes from the audio side after the mode has
  // changed, so wait for the notice itself.
  while (ends == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(device->mode(), media::Mode::Stopped);
  EXPECT_EQ(device->lengthMs(), realMs);
  EXPECT_EQ(device->positionMs(), realMs);
  EXPECT_EQ(ends, 1);
}

// A move beyond the real end (where a guess too long would let the bar go)
// is the end.
TEST(GuessedFlacLength, AMoveBeyondTheRealEndEndsTheTrackThere) {
  TempDir dir;
  const std::string flac = flacOf(dir.file("stream.flac"), 192000, 2, 8.0, 3.0, true);
  forgetFlacLength(flac);
  auto device = media::makeBackend(media::OutputKind::Null)->open(flac);
  std::atomic<int> ends = 0;
  device->setEndOfPlay([&ends] { ++ends; });
  device->seek(11200);
  EXPECT_EQ(device->positionMs(), device->lengthMs());
  EXPECT_EQ(device->mode(), media::Mode::Stopped);
  device->play();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (ends == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(device->positionMs(), device->lengthMs());
  // Back within the file, it plays again, to its real end.
  device->seek(10500);
  EXPECT_EQ(device->positionMs(), 10500);
  device->play();
  while (ends == 1 && std::chrono::steady_clock::now() < deadline + std::chrono::seconds(5))
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(ends, 2);
  EXPECT_EQ(device->lengthMs(), 11000);
  EXPECT_EQ(device->positionMs(), 11000);
}

INSTANTIATE_TEST_SUITE_P(Cases, GuessedFlacLength,
                         ::testing::Values(GuessedLength{"TooShort", 8.0, 1.5, false},
                                           GuessedLength{"TooLong", 8.0, 3.0, true}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace

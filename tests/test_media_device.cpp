// The playback device on the null output (a clock, no sound): position,
// pause, stop, seek and the end of play.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "media/Backends.h"
#include "media/NullOutput.h"
#include "support/Lame.h"
#include "support/NoticeCounter.h"
#include "support/TempDir.h"
#include "support/Tones.h"

namespace {

using namespace std::chrono_literals;
using media::Mode;
using testsupport::NoticeCounter;
using testsupport::WavFormat;

class NullDevice : public ::testing::Test {
 protected:
  std::string tone(double ms, const WavFormat& format = {}, const std::string& name = "tone.wav") {
    const std::string path = dir.file(name);
    testsupport::writeToneWav(path, format, {{440.0, ms}});
    return path;
  }

  std::unique_ptr<media::Device> open(const std::string& path) {
    auto device = backend->open(path);
    device->setEndOfPlay(notices.callback());
    return device;
  }

  testsupport::TempDir dir;
  std::shared_ptr<media::Backend> backend = media::makeBackend(media::OutputKind::Null);
  NoticeCounter notices;
};

TEST_F(NullDevice, PlaysToTheEndThenStopsThereWithOneNotice) {
  auto device = open(tone(600));
  ASSERT_EQ(device->lengthMs(), 600);
  const auto started = std::chrono::steady_clock::now();
  device->play();
  EXPECT_EQ(device->mode(), Mode::Playing);
  ASSERT_TRUE(notices.waitFor(1));
  // The end comes with the last sample handed over, while the output still
  // holds what it took ahead; it takes frames at the real rate, not at once.
  EXPECT_GE(notices.lastAt() - started, 600ms - media::NullOutput::kLatency - 20ms);
  EXPECT_LT(notices.lastAt() - started, 600ms);
  EXPECT_EQ(device->positionMs(), 600);
  EXPECT_EQ(device->mode(), Mode::Stopped);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(notices.count(), 1);
  EXPECT_EQ(device->positionMs(), 600);
}

// Reads taken with the time they were taken at: how far the position moved
// against how far the clock did.
struct Read {
  std::chrono::steady_clock::time_point at;
  std::int64_t positionMs;
};

Read readNow(const media::Device& device) {
  const auto before = std::chrono::steady_clock::now();
  const std::int64_t position = device.positionMs();
  const auto after = std::chrono::steady_clock::now();
  return {before + (after - before) / 2, position};
}

double msBetween(const Read& from, const Read& to) {
  return std::chrono::duration<double, std::milli>(to.at - from.at).count();
}

// The output holds a quarter of a second ahead of what is heard; the
// position is what is heard, so it starts where play started and moves with
// the clock, not in the pieces the output asks for.
TEST_F(NullDevice, ThePositionIsWhatIsHeardAndMovesWithTheClock) {
  auto device = open(tone(2000));
  device->seek(500);
  const Read started = readNow(*device);
  device->play();
  EXPECT_LE(device->positionMs(), 510) << "ahead of the sound as play starts";
  std::vector<Read> reads;
  for (int k = 0; k < 8; ++k) {
    std::this_thread::sleep_for(100ms);
    reads.push_back(readNow(*device));
  }
  for (const Read& read : reads)
    EXPECT_NEAR(read.positionMs - 500, msBetween(started, read), 20)
        << "read " << msBetween(started, read) << " ms after play";
  for (std::size_t k = 1; k < reads.size(); ++k)
    EXPECT_NEAR(reads[k].positionMs - reads[k - 1].positionMs, msBetween(reads[k - 1], reads[k]), 5)
        << "a step between reads " << k - 1 << " and " << k;
}

// Pause holds where the sound stopped; play goes on from exactly there.
TEST_F(NullDevice, PauseHoldsWhereTheSoundStoppedAndPlayGoesOnFromThere) {
  auto device = open(tone(2000));
  const Read started = readNow(*device);
  device->play();
  std::this_thread::sleep_for(300ms);
  const Read beforePause = readNow(*device);
  device->pause();
  const std::int64_t paused = device->positionMs();
  EXPECT_NEAR(paused, msBetween(started, beforePause), 20);
  EXPECT_NEAR(paused, beforePause.positionMs, 3);
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(device->positionMs(), paused);
  const Read resumed = readNow(*device);
  device->play();
  std::this_thread::sleep_for(200ms);
  const Read later = readNow(*device);
  EXPECT_NEAR(later.positionMs - paused, msBetween(resumed, later), 20);
}

// A track opened while the one before still plays its tail is not heard
// until the tail has played out: its position waits at its start.
TEST_F(NullDevice, TheNextTrackIsHeardAfterTheTailOfTheOneBefore) {
  auto first = open(tone(400, {}, "first.wav"));
  first->play();
  ASSERT_TRUE(notices.waitFor(1));
  const auto ended = std::chrono::steady_clock::now();
  first.reset();
  auto second = open(tone(1000, {}, "second.wav"));
  second->play();
  EXPECT_EQ(second->positionMs(), 0);
  std::this_thread::sleep_for(500ms);
  const Read read = readNow(*second);
  // The first track's tail was what the output held when it ended.
  const double heardMs = msBetween({ended, 0}, read) - media::NullOutput::kLatency.count();
  EXPECT_NEAR(read.positionMs, heardMs, 30);
}

TEST_F(NullDevice, PauseAndStopHoldThePositionAndPlayGoesOnFromThere) {
  auto device = open(tone(700));
  device->play();
  std::this_thread::sleep_for(150ms);
  device->pause();
  EXPECT_EQ(device->mode(), Mode::Paused);
  const std::int64_t paused = device->positionMs();
  EXPECT_GT(paused, 0);
  EXPECT_LT(paused, 700);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(device->positionMs(), paused);

  device->play();
  std::this_thread::sleep_for(100ms);
  device->stop();
  EXPECT_EQ(device->mode(), Mode::Stopped);
  const std::int64_t stopped = device->positionMs();
  EXPECT_GT(stopped, paused);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(device->positionMs(), stopped);
  EXPECT_EQ(notices.count(), 0);

  device->play();
  ASSERT_TRUE(notices.waitFor(1));
  EXPECT_EQ(device->positionMs(), 700);
}

TEST_F(NullDevice, PauseWhenNotPlayingChangesNothing) {
  auto device = open(tone(300));
  device->pause();
  EXPECT_EQ(device->mode(), Mode::Stopped);
  device->stop();
  EXPECT_EQ(device->mode(), Mode::Stopped);
  EXPECT_EQ(device->positionMs(), 0);
}

struct SeekCase {
  int rateHz;
  int channels;
};

void PrintTo(const SeekCase& c, std::ostream* out) {
  *out << c.rateHz << " Hz, " << c.channels << " channels";
}

class NullDeviceSeek : public NullDevice, public ::testing::WithParamInterface<SeekCase> {};

TEST_P(NullDeviceSeek, MovesExactlyClampsAndLeavesTheDeviceStopped) {
  auto device = open(tone(1000, {GetParam().rateHz, GetParam().channels}));
  ASSERT_EQ(device->lengthMs(), 1000);
  device->play();
  device->seek(123);
  EXPECT_EQ(device->mode(), Mode::Stopped);
  EXPECT_EQ(device->positionMs(), 123);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(device->positionMs(), 123);

  const struct {
    std::int64_t asked;
    std::int64_t expected;
  } moves[] = {{-50, 0}, {0, 0}, {999, 999}, {1000, 1000}, {1500, 1000}, {1, 1}, {777, 777}};
  for (const auto& move : moves) {
    device->seek(move.asked);
    EXPECT_EQ(device->positionMs(), move.expected) << "seek(" << move.asked << ")";
    EXPECT_EQ(device->mode(), Mode::Stopped);
  }
  EXPECT_EQ(notices.count(), 0);
}

INSTANTIATE_TEST_SUITE_P(Rates, NullDeviceSeek,
                         ::testing::Values(SeekCase{44100, 2}, SeekCase{8000, 1},
                                           SeekCase{96000, 2}, SeekCase{22050, 1},
                                           // Converted to a rate the server takes.
                                           SeekCase{768000, 2}, SeekCase{705600, 1}),
                         [](const ::testing::TestParamInfo<SeekCase>& c) {
                           return std::to_string(c.param.rateHz) + "Hz" +
                                  std::to_string(c.param.channels) + "ch";
                         });

TEST_F(NullDevice, SeekedToTheEndPlayEndsAgainAtOnce) {
  auto device = open(tone(300));
  device->seek(300);
  EXPECT_EQ(device->positionMs(), device->lengthMs());
  device->play();
  ASSERT_TRUE(notices.waitFor(1, 1s));
  EXPECT_EQ(device->positionMs(), 300);
  EXPECT_EQ(device->mode(), Mode::Stopped);
}

TEST_F(NullDevice, PlaysAgainAfterMovingBackFromTheEnd) {
  auto device = open(tone(200));
  device->play();
  ASSERT_TRUE(notices.waitFor(1));
  device->seek(100);
  EXPECT_EQ(device->positionMs(), 100);
  device->play();
  ASSERT_TRUE(notices.waitFor(2));
  EXPECT_EQ(device->positionMs(), 200);
}

// The file is cut while it is open: the track ends where its data ends, and
// that is then its length.
TEST_F(NullDevice, AFileCutWhileOpenEndsWhereItsDataEnds) {
  // Cut well past what the decoder reads ahead of the output.
  const std::string path = tone(4000);
  auto device = open(path);
  ASSERT_EQ(device->lengthMs(), 4000);
  const off_t headerBytes = 44;
  ASSERT_EQ(::truncate(path.c_str(), headerBytes + 2 * 44100 * 4), 0);
  device->play();
  ASSERT_TRUE(notices.waitFor(1));
  EXPECT_EQ(device->lengthMs(), 2000);
  EXPECT_EQ(device->positionMs(), 2000);
  EXPECT_EQ(device->mode(), Mode::Stopped);
}

TEST_F(NullDevice, AnMp3CutWhileOpenEndsWhereItWasCut) {
  const std::string mp3 = dir.file("long.mp3");
  testsupport::encodeMp3(tone(10000), mp3, {"-b", "320"});
  auto device = open(mp3);
  ASSERT_EQ(device->lengthMs(), 10000);
  std::filesystem::resize_file(mp3, std::filesystem::file_size(mp3) * 4 / 10);
  device->seek(3500);
  device->play();
  ASSERT_TRUE(notices.waitFor(1));
  EXPECT_EQ(device->positionMs(), device->lengthMs());
  EXPECT_GT(device->lengthMs(), 3500);
  EXPECT_LT(device->lengthMs(), 4100);
}

// Closed while it plays, well before its end (the output takes a quarter
// second at once, so a shorter track would end as it starts).
TEST_F(NullDevice, AClosedDeviceSendsNoNotice) {
  auto device = open(tone(1000));
  device->play();
  device.reset();
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(notices.count(), 0);
}

// The control closes a device before it opens the next, but should two be
// open, the newer one plays and the older one ends where it was.
TEST_F(NullDevice, ASecondDeviceTakesTheOutputAndTheFirstEnds) {
  auto first = open(tone(1000, {}, "first.wav"));
  first->play();
  std::this_thread::sleep_for(50ms);
  NoticeCounter secondNotices;
  auto second = backend->open(tone(200, {}, "second.wav"));
  second->setEndOfPlay(secondNotices.callback());
  second->play();
  ASSERT_TRUE(notices.waitFor(1));
  EXPECT_EQ(first->mode(), Mode::Stopped);
  EXPECT_EQ(first->positionMs(), first->lengthMs());
  ASSERT_TRUE(secondNotices.waitFor(1));
  EXPECT_EQ(second->positionMs(), 200);
}

// However the file ends, the position meets the length exactly there, which
// is what the player waits for to move on.
struct EndCase {
  const char* name;
  WavFormat format;
  std::vector<std::string> lameOptions;  // none: the WAV itself
  double writtenMs;
  double keepFraction = 1.0;
  bool damagedInTheMiddle = false;
};

void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

class NullDeviceEnd : public NullDevice, public ::testing::WithParamInterface<EndCase> {};

TEST_P(NullDeviceEnd, PositionMeetsTheLengthAtTheEnd) {
  const EndCase& c = GetParam();
  std::string path = tone(c.writtenMs, c.format);
  if (!c.lameOptions.empty()) {
    const std::string mp3 = dir.file("tone.mp3");
    testsupport::encodeMp3(path, mp3, c.lameOptions);
    path = mp3;
  }
  if (c.damagedInTheMiddle) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    const auto bytes = static_cast<long>(std::filesystem::file_size(path));
    for (long at = bytes * 4 / 10; at < bytes * 6 / 10; at += 5) {
      file.seekp(at);
      file.put('\xff');
    }
  }
  if (c.keepFraction < 1.0) {
    const auto bytes = std::filesystem::file_size(path);
    std::filesystem::resize_file(path, static_cast<std::uintmax_t>(bytes * c.keepFraction));
  }
  auto device = open(path);
  device->play();
  ASSERT_TRUE(notices.waitFor(1));
  EXPECT_EQ(device->positionMs(), device->lengthMs());
  EXPECT_EQ(device->mode(), Mode::Stopped);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(notices.count(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Files, NullDeviceEnd,
    ::testing::Values(EndCase{"WavWithoutSamples", {}, {}, 0},
                      EndCase{"WavCutShort", {}, {}, 300, 0.5},
                      EndCase{"WavAt8000", {8000, 1}, {}, 300},
                      EndCase{"WavAt96000", {96000, 2, 24}, {}, 300},
                      EndCase{"WavAt768000", {768000, 2, 24}, {}, 300},
                      EndCase{"WavAt768000CutShort", {768000, 2, 24}, {}, 300, 0.5},
                      EndCase{"Mp3CutShort", {}, {"-b", "128"}, 300, 0.6},
                      EndCase{"Mp3WithoutHeader", {}, {"-V", "4", "-t"}, 300},
                      EndCase{"Mp3Mono", {44100, 1}, {"-m", "m"}, 300},
                      EndCase{"Mp3At8000", {8000, 1}, {"-b", "64"}, 300},
                      EndCase{"Mp3DamagedInTheMiddle", {}, {"-b", "128"}, 300, 1.0, true}),
    [](const ::testing::TestParamInfo<EndCase>& c) { return c.param.name; });

TEST_F(NullDevice, CanPlayAndHasNoVideo) {
  auto device = open(tone(100));
  EXPECT_TRUE(device->canPlay());
  EXPECT_FALSE(device->hasVideo());
}

}  // namespace

// The pieces under the devices: the ring between decoder and output, the
// buffered reader under both decoders, the look that tells MPEG audio from
// the rest, and the downmix of wide files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <future>
#include <random>
#include <thread>

#include "media/BufferedReader.h"
#include "media/HeardClock.h"
#include "media/LengthCount.h"
#include "media/MpegSniff.h"
#include "media/RiffReader.h"
#include "media/RingBuffer.h"
#include "media/StereoDownmix.h"
#include "support/TempDir.h"

namespace {

using media::Speaker;

// Each frame is the pair n, -n, so a lost, repeated or swapped sample shows at the first frame it
// touches. A float holds whole numbers exactly up to 2^24, well above 300000, so no two frames
// look alike.
TEST(RingBuffer, CarriesEveryFrameInOrderBetweenTwoThreads) {
  media::RingBuffer ring;
  // Chunks of up to 700 frames and reads of up to 900 fit the 1000 singly but do not divide it
  // evenly, so the ring wraps some 300 times at shifting places.
  ring.allocate(1000, 2);
  constexpr std::size_t kFrames = 300000;
  std::thread producer([&ring] {
    std::mt19937 random(1);
    std::vector<float> chunk;
    for (std::size_t next = 0; next < kFrames;) {
      const std::size_t count = std::min<std::size_t>(random() % 700 + 1, kFrames - next);
      chunk.clear();
      for (std::size_t i = 0; i < count; ++i) {
        chunk.push_back(static_cast<float>(next + i));
        chunk.push_back(-static_cast<float>(next + i));
      }
      // A write may take only part of the chunk when the ring is nearly full. The rest is offered
      // again from the first frame not taken, at twice its index because a frame is two floats.
      std::size_t written = 0;
      while (written < count) written += ring.write(chunk.data() + 2 * written, count - written);
      next += count;
    }
  });
  std::mt19937 random(2);
  std::vector<float> out(2 * 900);
  std::size_t expected = 0;
  bool inOrder = true;
  while (expected < kFrames && inOrder) {
    // An empty ring gives 0 frames: the loop below does nothing and the next round asks again.
    const std::size_t got = ring.read(out.data(), random() % 900 + 1);
    for (std::size_t i = 0; i < got && inOrder; ++i) {
      inOrder = out[2 * i] == static_cast<float>(expected) &&
                out[2 * i + 1] == -static_cast<float>(expected);
      // Counted on even after a mismatch, which is why the failure message names frame expected -
      // 1.
      ++expected;
    }
  }
  producer.join();
  EXPECT_TRUE(inOrder) << "frame " << expected - 1;
  EXPECT_EQ(ring.readable(), 0u);
}

struct HeldClockCase {
  const char* name;
  std::int64_t pulled;
  // In frames, with fractions: 1000 pulled less 249.5 unheard is 750.5, of which 750 whole frames
  // have been heard.
  double unheard;
  std::int64_t heard;
};

TEST(HeardClock, HeldItHasHeardWhatWasPulledLessWhatItStillHolds) {
  const HeldClockCase cases[] = {
      {"part still held", 1000, 250.0, 750},
      {"a part of a frame still held is not heard", 1000, 249.5, 750},
      {"more held than pulled since the reset", 100, 250.0, 0},
      {"all heard", 1000, 0.0, 1000},
      {"nothing pulled", 0, 0.0, 0},
  };
  for (const auto& c : cases) {
    media::HeardClock clock;
    clock.publish(c.pulled, c.unheard, false, 48000);
    // Time for 96 frames at 48000 Hz: a held clock that ran on regardless would show it here.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(clock.heardFrames(), c.heard) << c.name;
  }
}

TEST(HeardClock, RunningItMovesOnByTheTimeSinceItWasPublishedButNotBeyondThePulled) {
  media::HeardClock clock;
  // The 240000 unheard frames are five seconds of sound, so the clock is far from its upper limit
  // during the short sleep and the strict comparisons hold.
  clock.publish(480000, 240000.0, true, 48000);
  const std::int64_t first = clock.heardFrames();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const std::int64_t later = clock.heardFrames();
  EXPECT_GE(first, 240000);
  EXPECT_GT(later, first);
  EXPECT_LT(later, 480000);

  // Only 10 frames are left to hear, about 0.2 ms, while the sleep lasts for 240: without the
  // limit the clock would read some 1230.
  clock.publish(1000, 10.0, true, 48000);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(clock.heardFrames(), 1000);
}

// Every publish here says nothing was heard: a read that mixed two of them
// would see some heard.
TEST(HeardClock, AReadNeverMixesTwoPublishes) {
  media::HeardClock clock;
  std::atomic<bool> done{false};
  std::thread writer([&] {
    // Counting down makes a mix visible: an older pulled count with a newer unheard one leaves 1
    // or more heard. The opposite mix falls below zero, which reads as 0. Values near 2^40 are
    // still exact in a double, so the cast adds no difference of its own.
    for (std::int64_t n = std::int64_t{1} << 40; !done.load(); --n)
      clock.publish(n, static_cast<double>(n), false, 48000);
  });
  std::int64_t mixed = 0;
  for (int i = 0; i < 2000000 && mixed == 0; ++i) mixed = clock.heardFrames();
  // The writer loops until it sees this, so it has to come before the join.
  done.store(true);
  writer.join();
  EXPECT_EQ(mixed, 0);
}

TEST(RingBuffer, TakesNoMoreThanItsCapacityAndDropsWithoutADestination) {
  media::RingBuffer ring;
  ring.allocate(10, 1);
  const std::vector<float> frames(15, 1.0f);
  EXPECT_EQ(ring.write(frames.data(), 15), 10u);
  EXPECT_EQ(ring.writable(), 0u);
  // A null destination still consumes: 4 of the 10 frames are dropped and counted as read, leaving
  // 6.
  EXPECT_EQ(ring.read(nullptr, 4), 4u);
  EXPECT_EQ(ring.readable(), 6u);
  ring.clear();
  EXPECT_EQ(ring.readable(), 0u);
  EXPECT_EQ(ring.writable(), 10u);
}

class BufferedReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::mt19937 random(3);
    // The odd 17 bytes keep the size from being a multiple of any buffer used here, so the last
    // fill of the buffer is a short one.
    content.resize(3 * 1024 * 1024 + 17);
    for (char& c : content) c = static_cast<char>(random());
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before a test opens it.
    std::ofstream(path, std::ios::binary).write(content.data(), static_cast<long>(content.size()));
  }

  media::BufferedReader reader(std::size_t bufferBytes, std::stop_token stop = {}) {
    return media::BufferedReader(media::FileDescriptor(::open(path.c_str(), O_RDONLY)), bufferBytes,
                                 std::move(stop));
  }

  // Has to stay above path, whose initializer calls it: members are initialized in the order they
  // are declared.
  testsupport::TempDir dir;
  std::string path = dir.file("data.bin");
  std::string content;
};

// Reads of every size, across and beyond the buffer, and seeks of every kind,
// give what the file holds, as read(2) and lseek(2) would.
TEST_F(BufferedReaderTest, ReadsAndSeeksAsTheSystemCallsWould) {
  auto r = reader(64 * 1024);
  std::mt19937 random(4);
  // The place the reader ought to be at, worked out here independently and compared with tell()
  // after every step.
  off_t position = 0;
  const auto size = static_cast<off_t>(content.size());
  std::vector<char> buffer(content.size() + 100);
  for (int step = 0; step < 2000; ++step) {
    switch (random() % 4) {
      case 0: {
        // Up to 49 bytes beyond the end: such a seek succeeds, and a read from there gives 0
        // bytes.
        const off_t target = static_cast<off_t>(random() % (content.size() + 50));
        ASSERT_EQ(r.seek(target, SEEK_SET), target);
        position = target;
        break;
      }
      case 1: {
        const off_t delta = static_cast<off_t>(random() % 200000) - 100000;
        // A target before the start is left out here, as the reader refuses it;
        // RefusesToSeekBeforeTheStart covers that.
        if (position + delta < 0) break;
        ASSERT_EQ(r.seek(delta, SEEK_CUR), position + delta);
        position += delta;
        break;
      }
      case 2: {
        const off_t back = static_cast<off_t>(random() % 5000);
        ASSERT_EQ(r.seek(-back, SEEK_END), size - back);
        position = size - back;
        break;
      }
      default: {
        // About one read in eight may ask for up to 199999 bytes, three times the buffer and more.
        // The others stay below 3000, so that many can be served from one fill.
        const std::size_t wanted = random() % 8 == 0 ? random() % 200000 : random() % 3000;
        const ssize_t got = r.read(buffer.data(), wanted);
        const auto expected = static_cast<ssize_t>(
            std::min<off_t>(static_cast<off_t>(wanted), std::max<off_t>(size - position, 0)));
        ASSERT_EQ(got, expected) << "at " << position;
        ASSERT_EQ(0, std::memcmp(buffer.data(), content.data() + position, got)) << position;
        position += got;
        break;
      }
    }
    ASSERT_EQ(r.tell(), position);
  }
}

TEST_F(BufferedReaderTest, KeepsItsPlaceWhenTheBufferChanges) {
  auto r = reader(1 << 20);
  std::vector<char> buffer(5000);
  ASSERT_EQ(r.seek(100000, SEEK_SET), 100000);
  ASSERT_EQ(r.read(buffer.data(), 3000), 3000);
  // The old buffer can hold far more than the 3000 bytes taken, and the new one is smaller than
  // the next read. Reading must still go on at byte 103000, not where the descriptor had got to.
  r.resize(4096);
  ASSERT_EQ(r.read(buffer.data(), 5000), 5000);
  EXPECT_EQ(0, std::memcmp(buffer.data(), content.data() + 103000, 5000));
  EXPECT_EQ(r.tell(), 108000);
}

// An open that was given up reads no more of its file.
TEST_F(BufferedReaderTest, FailsEveryReadOnceToldToStop) {
  std::stop_source stop;
  auto r = reader(4096, stop.get_token());
  std::vector<char> buffer(100000);
  // Fills the 4096-byte buffer and takes 1000, leaving 3096 bytes in hand for the read after the
  // stop.
  ASSERT_EQ(r.read(buffer.data(), 1000), 1000);
  stop.request_stop();
  // What it holds already costs nothing: it is handed over, as a short read.
  EXPECT_EQ(r.read(buffer.data(), 5000), 4096 - 1000);
  // One size below the buffer's and one far above it, so that neither a small refill nor a large
  // read gets through to the file.
  for (const std::size_t bytes : {std::size_t{10}, buffer.size()}) {
    EXPECT_EQ(r.read(buffer.data(), bytes), -1);
    EXPECT_EQ(r.lastError(), ECANCELED);
  }
  // The failed reads moved nothing: the place is still 1000 + 3096.
  EXPECT_EQ(r.tell(), 4096);
}

TEST_F(BufferedReaderTest, RefusesToSeekBeforeTheStart) {
  auto r = reader(1024);
  EXPECT_EQ(r.seek(-1, SEEK_SET), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(r.tell(), 0);
  EXPECT_EQ(r.size(), static_cast<off_t>(content.size()));
}

struct Stereo {
  float left;
  float right;
};

// Sends a single frame through a fresh downmix. The frame must hold one sample for each speaker of
// the layout, since mix() gets a bare pointer and a frame count.
Stereo mixOne(const std::vector<Speaker>& layout, const std::vector<float>& frame) {
  media::StereoDownmix mix(layout);
  Stereo out{};
  float pair[2];
  mix.mix(frame.data(), pair, 1);
  out.left = pair[0];
  out.right = pair[1];
  return out;
}

// The first bytes of files, and whether libmpg123 is to read them.
struct SniffCase {
  const char* name;
  std::string bytes;
  bool mpeg;
};

// An ID3v2 tag of `size` bytes after its header, the size in seven-bit bytes.
std::string Id3Tag(unsigned size, char flags = 0) {
  std::string tag{'I', 'D', '3', 4, 0, flags};
  // Highest seven bits first: 300 is 2 * 128 + 44, so the four bytes are 00 00 02 2C.
  for (int shift = 21; shift >= 0; shift -= 7) tag += static_cast<char>((size >> shift) & 0x7F);
  // The footer's ten bytes are not part of the size in the header, so a reader that skips by the
  // size alone lands short of the next tag.
  return tag + std::string(size, '\0') + (flags & 0x10 ? std::string(10, '\0') : "");
}

// A WAV file's head with the given format tag, then some samples.
std::string WavHead(int formatTag) {
  // Lowest byte first, as RIFF stores numbers: 44100 is 0xAC44 and becomes 44 AC 00 00.
  auto le = [](unsigned v, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
  };
  const std::string fmt =
      le(formatTag, 2) + le(2, 2) + le(44100, 4) + le(176400, 4) + le(4, 2) + le(16, 2);
  // The RIFF size leaves out its own first eight bytes: 4 for WAVE, 24 for the fmt chunk and 8 for
  // the data header make 36, then the 64 bytes of samples.
  return "RIFF" + le(36 + 64, 4) + "WAVE" + "fmt " + le(16, 4) + fmt + "data" + le(64, 4) +
         std::string(64, '\0');
}

const std::string kFrame = "\xFF\xFB\x90\x64" + std::string(400, '\0');  // MPEG-1 layer III

// The reserved and bad cases each change one header byte of kFrame, so only that field can be the
// reason for the refusal. The WAV cases differ in nothing but the format tag.
const SniffCase kSniffCases[] = {
    {"FrameAtTheStart", kFrame, true},
    {"FrameAfterATag", Id3Tag(300) + kFrame, true},
    {"FrameAfterTwoTagsOneWithAFooter", Id3Tag(20, 0x10) + Id3Tag(5) + kFrame, true},
    {"FlacAfterATag", Id3Tag(300) + "fLaC" + std::string(100, '\0'), false},
    {"ATagAndNothingElse", Id3Tag(40), false},
    {"PcmWav", WavHead(1), false},
    {"MpegLayer3Wav", WavHead(0x55), true},
    {"MpegWav", WavHead(0x50), true},
    {"ReservedVersion", "\xFF\xEB\x90\x64" + std::string(400, '\0'), false},
    {"ReservedLayer", "\xFF\xF9\x90\x64" + std::string(400, '\0'), false},
    {"BadBitrate", "\xFF\xFB\xF0\x64" + std::string(400, '\0'), false},
    {"ReservedRate", "\xFF\xFB\x9C\x64" + std::string(400, '\0'), false},
    {"Text", "Not music.\n", false},
    {"TwoBytes", "\xFF\xFB", false},
};

class MpegSniff : public ::testing::TestWithParam<SniffCase> {};

TEST_P(MpegSniff, TellsMpegAudioByItsFirstBytesAndLeavesTheReaderAtTheStart) {
  testsupport::TempDir dir;
  const std::string path = dir.file("file");
  std::ofstream(path, std::ios::binary) << GetParam().bytes;
  media::RiffReader reader(media::FileDescriptor(::open(path.c_str(), O_RDONLY)), 4096);
  EXPECT_EQ(media::holdsMpegAudio(reader), GetParam().mpeg);
  // Whoever decodes the file next starts from the reader's place, so the look has to undo its
  // reads and its skipping of tags.
  EXPECT_EQ(reader.tell(), 0);
}

INSTANTIATE_TEST_SUITE_P(Files, MpegSniff, ::testing::ValuesIn(kSniffCases),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(StereoDownmix, PutsEachSpeakerOnItsSide) {
  const auto surround = media::StereoDownmix::defaultLayout(6);
  ASSERT_EQ(surround.size(), 6u);
  // In the six-channel layout the samples run front left, front right, center, low frequency, back
  // left, back right.
  const Stereo center = mixOne(surround, {0, 0, 1, 0, 0, 0});
  EXPECT_GT(center.left, 0.0f);
  EXPECT_FLOAT_EQ(center.left, center.right);
  const Stereo frontLeft = mixOne(surround, {1, 0, 0, 0, 0, 0});
  EXPECT_GT(frontLeft.left, 0.0f);
  EXPECT_EQ(frontLeft.right, 0.0f);
  const Stereo backRight = mixOne(surround, {0, 0, 0, 0, 0, 1});
  EXPECT_EQ(backRight.left, 0.0f);
  EXPECT_GT(backRight.right, 0.0f);
  // The low-frequency channel is left out of the mix altogether, not shared between the sides.
  const Stereo lowFrequency = mixOne(surround, {0, 0, 0, 1, 0, 0});
  EXPECT_EQ(lowFrequency.left, 0.0f);
  EXPECT_EQ(lowFrequency.right, 0.0f);
}

TEST(StereoDownmix, NeverClipsWhatDidNotClipBefore) {
  for (int channels = 3; channels <= 12; ++channels) {
    const auto layout = media::StereoDownmix::defaultLayout(channels);
    // All channels at full scale with one sign add up instead of cancelling. The limit leaves a
    // little room for float rounding, and the lower bound keeps a mix that is merely too quiet
    // from passing.
    for (float value : {1.0f, -1.0f}) {
      const Stereo out =
          mixOne(layout, std::vector<float>(static_cast<std::size_t>(channels), value));
      EXPECT_LE(std::abs(out.left), 1.0001f) << channels << " channels";
      EXPECT_LE(std::abs(out.right), 1.0001f) << channels << " channels";
      EXPECT_GT(std::abs(out.left), 0.5f) << channels << " channels";
    }
  }
}

// A count behind the open: its length once it has ended, nothing before, and
// told to stop, not waited for, when it is no longer wanted.
TEST(LengthCount, GivesTheLengthOnceCountedAndIsToldToStopWhenDropped) {
  std::promise<void> go;
  // Shared and captured by value because dropping a LengthCount does not wait for its work: the
  // lambda may still run after this block, and must not refer to locals that are gone.
  auto started = std::make_shared<std::atomic<bool>>(false);
  auto stopped = std::make_shared<std::promise<void>>();
  auto counted = stopped->get_future();
  {
    // The gate holds the count back until go is set, so the first look at frames() is certain to
    // come before the end. A shared future, unlike a plain one, lets the lambda be copied.
    media::LengthCount done([gate = go.get_future().share()](std::stop_token) {
      gate.wait();
      return std::optional<std::int64_t>(12345);
    });
    EXPECT_EQ(done.frames(), std::nullopt);
    go.set_value();
    // The result arrives from another thread some time after the gate opens, so it is polled for,
    // about a second at least before giving up.
    for (int i = 0; i < 500 && !done.frames(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(done.frames(), std::optional<std::int64_t>(12345));

    media::LengthCount endless([started, stopped](std::stop_token stop) {
      // The block is not left before this is seen, so the drop meets a count already running, not
      // one that never began.
      started->store(true);
      while (!stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      stopped->set_value();
      return std::optional<std::int64_t>();
    });
    while (!started->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Only a stop request ends the endless count, so the promise being kept shows that the drop sent
  // one.
  EXPECT_EQ(counted.wait_for(std::chrono::seconds(5)), std::future_status::ready);
}

}  // namespace

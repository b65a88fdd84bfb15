// The device on a file whose reads come late: a move that outlives the wait
// for it leaves the device as its contract says (the position reads the
// target, and play is heard from there once the move is made, never from
// the old place).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "media/BlockingWaiter.h"
#include "media/MediaBackend.h"
#include "media/NullOutput.h"
#include "support/CaseName.h"
#include "support/Lame.h"
#include "support/StallingDecoder.h"
#include "support/TempDir.h"
#include "support/Tones.h"

namespace {

using namespace std::chrono_literals;
using media::Mode;
using testsupport::Gate;
using testsupport::Stalls;

// Gives up after a time the test sets, standing in for the device's own
// limit (seconds), which a test need not sit out.
class ImpatientWaiter final : public media::Waiter {
 public:
  void waitUntil(const std::function<bool()>& ready, Clock::time_point deadline) override {
    inner_.waitUntil(ready, std::min(deadline, Clock::now() + patience.load()));
  }
  void wake() noexcept override { inner_.wake(); }

  std::atomic<std::chrono::milliseconds> patience{10s};

 private:
  media::BlockingWaiter inner_;
};

constexpr std::int64_t kLengthMs = 25000;
constexpr std::int64_t kEnd = -1;

enum class Then { Nothing, Play, PlayThenPause, PlayThenStop };

struct MoveCase {
  const char* name;
  bool mp3;
  // Where the device stands before the decoder is held up.
  std::int64_t fromMs;
  // Where the decoder is held: in the move itself, or in a read it was
  // making when the move was asked for.
  Gate Stalls::*held;
  // The moves asked for while it is held (kEnd: the length).
  std::vector<std::int64_t> targetsMs;
  Then then;
};

void PrintTo(const MoveCase& c, std::ostream* out) { *out << c.name; }

const MoveCase kMoves[] = {
    {"held in the move, then play", false, 0, &Stalls::seek, {20000}, Then::Play},
    {"held in the move of an MP3, then play", true, 0, &Stalls::seek, {20000}, Then::Play},
    {"held in the move, then play and pause",
     false,
     0,
     &Stalls::seek,
     {20000},
     Then::PlayThenPause},
    {"held in the move, then play and stop", false, 0, &Stalls::seek, {20000}, Then::PlayThenStop},
    {"held in the move, moved again, then play",
     false,
     0,
     &Stalls::seek,
     {20000, 8000},
     Then::Play},
    {"held in a read, then play", false, 0, &Stalls::read, {15000}, Then::Play},
    {"held in a read, moved to the end", false, 0, &Stalls::read, {kEnd}, Then::Nothing},
    {"at the end, held in the move back, then play",
     false,
     kEnd,
     &Stalls::seek,
     {5000},
     Then::Play},
};

class SlowMove : public ::testing::TestWithParam<MoveCase> {
 protected:
  void TearDown() override {
    for (Gate* gate : {&stalls->open, &stalls->read, &stalls->seek}) gate->open();
  }

  std::string file() {
    const std::string wav = dir.file("tone.wav");
    testsupport::writeToneWav(wav, {}, {{440.0, static_cast<double>(kLengthMs)}});
    if (!GetParam().mp3) return wav;
    const std::string mp3 = dir.file("tone.mp3");
    testsupport::encodeMp3(wav, mp3);
    return mp3;
  }

  std::int64_t at(std::int64_t ms, const media::Device& device) {
    return ms == kEnd ? device.lengthMs() : ms;
  }

  testsupport::TempDir dir;
  std::shared_ptr<Stalls> stalls = std::make_shared<Stalls>();
  std::shared_ptr<ImpatientWaiter> waiter = std::make_shared<ImpatientWaiter>();
  std::shared_ptr<media::MediaBackend> backend = [this] {
    auto b = std::make_shared<media::MediaBackend>(std::make_shared<media::NullOutput>(),
                                                   testsupport::stallingDecoders(stalls));
    b->setWaiter(waiter);
    return b;
  }();
};

TEST_P(SlowMove, ReadsTheTargetAndIsHeardFromThereOnceMade) {
  const MoveCase& c = GetParam();
  auto device = backend->open(file());
  if (c.fromMs != 0) device->seek(at(c.fromMs, *device));
  device->play();
  std::this_thread::sleep_for(300ms);

  Gate& gate = (*stalls).*c.held;
  gate.close();
  if (c.held == &Stalls::read) {
    ASSERT_TRUE(gate.waitUntilWaiting(1, 3s));
  }
  waiter->patience = 50ms;
  for (std::int64_t target : c.targetsMs) device->seek(at(target, *device));
  if (c.held == &Stalls::seek) {
    ASSERT_TRUE(gate.waitUntilWaiting(1, 3s)) << "the decoder is held in the move";
  }
  const std::int64_t target = at(c.targetsMs.back(), *device);
  EXPECT_EQ(device->positionMs(), target);
  EXPECT_EQ(device->mode(), Mode::Stopped);

  if (c.then != Then::Nothing) device->play();
  if (c.then == Then::PlayThenPause) device->pause();
  if (c.then == Then::PlayThenStop) device->stop();
  for (int i = 0; i < 10; ++i) {
    std::this_thread::sleep_for(20ms);
    ASSERT_EQ(device->positionMs(), target) << "while the move is being made";
  }

  gate.open();
  if (c.then != Then::Play) {
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(device->positionMs(), target);
    if (c.then == Then::Nothing) return;
    device->play();
  }
  const auto start = std::chrono::steady_clock::now();
  std::int64_t last = target;
  while (std::chrono::steady_clock::now() - start < 800ms) {
    const std::int64_t now = device->positionMs();
    const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - start)
                           .count();
    ASSERT_GE(now, last) << "it plays from the target on";
    ASSERT_LE(now, target + since + 50) << "it plays from the target, not from the old place";
    last = now;
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_GT(last, target + 300) << "it plays once the move is made";
  EXPECT_EQ(device->mode(), Mode::Playing);
}

INSTANTIATE_TEST_SUITE_P(Moves, SlowMove, ::testing::ValuesIn(kMoves),
                         [](const auto& c) { return testsupport::CaseName(c.param.name); });

}  // namespace

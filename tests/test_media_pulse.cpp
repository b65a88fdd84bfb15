// The playback device on a real sound server: a private PulseAudio server with
// a null sink whose monitor is recorded, so that what is heard, and when, can
// be measured.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "media/Backends.h"
#include "support/MonitorRecording.h"
#include "support/NoticeCounter.h"
#include "support/PulseSandbox.h"
#include "support/StderrCapture.h"
#include "support/TempDir.h"
#include "support/ToneAnalysis.h"
#include "support/Tones.h"

namespace {

using namespace std::chrono_literals;
using media::Mode;
using testsupport::MonitorRecording;
using testsupport::NoticeCounter;
using testsupport::Samples;
using testsupport::ToneSegment;
using testsupport::WavFormat;

constexpr int kRate = MonitorRecording::kRateHz;
constexpr std::size_t kWindow = kRate * 5 / 1000;
constexpr double kSoundRms = 0.05;
constexpr double kSilenceRms = 0.01;
// The tones are written at half scale: a window all of tone has an RMS of 0.35.
constexpr double kFullToneRms = 0.25;
// "At once": well inside the 250 ms the output holds, with room for the
// recorder's own jitter on a busy machine.
constexpr double kPromptMs = 80;

std::size_t ms(double value) { return testsupport::samplesFor(value, kRate); }
double toMs(std::ptrdiff_t samples) { return samples * 1000.0 / kRate; }

class PulseDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    MUSIC_SKIP_UNLESS_STARTED(pulse);
    pulse.useInThisProcess();
    backend = media::makeBackend(media::OutputKind::Pulse);
    recording = std::make_unique<MonitorRecording>(pulse);
    ASSERT_TRUE(recording->waitForFrames(ms(50), 5s)) << "the monitor records nothing";
  }

  std::string wav(const std::string& name, const std::vector<ToneSegment>& segments,
                  const WavFormat& format = {}) {
    const std::string path = dir.file(name);
    testsupport::writeToneWav(path, format, segments);
    return path;
  }

  std::unique_ptr<media::Device> open(const std::string& path) {
    auto device = backend->open(path);
    device->setEndOfPlay(notices.callback());
    return device;
  }

  std::string openError(const std::string& path) {
    try {
      backend->open(path);
    } catch (const media::DeviceError& error) {
      return error.what();
    }
    return "(opened)";
  }

  // Where the recording is now.
  std::size_t now() const { return recording->frames(); }
  void recordFor(std::chrono::milliseconds span) {
    ASSERT_TRUE(recording->waitForFrames(now() + ms(span.count()), span + 5s));
  }

  // Waits for `count` end-of-play notices in all, records half a second more
  // (enough for what the output still held) and returns the recording.
  Samples recordingAfterNotices(int count) {
    EXPECT_TRUE(notices.waitFor(count));
    recordFor(500ms);
    return recording->mono();
  }
  // The same once the last track that playOneAfterTheOther started has ended.
  Samples recordingAfterTheLastEnds() { return recordingAfterNotices(noticesBeforeTheLast + 1); }

  // Where sound starts at or after `from` in the recording.
  std::size_t soundAfter(const Samples& s, std::size_t from) {
    auto at = testsupport::firstSound(s, from, kWindow, kSoundRms);
    EXPECT_TRUE(at.has_value()) << "no sound after " << toMs(from) << " ms";
    return at.value_or(s.size());
  }
  std::size_t silenceAfter(const Samples& s, std::size_t from) {
    auto at = testsupport::firstSilence(s, from, kWindow, kSilenceRms);
    EXPECT_TRUE(at.has_value()) << "no silence after " << toMs(from) << " ms";
    return at.value_or(s.size());
  }
  // As the player does it: a poll every 100 ms sees the end and opens the next.
  // A track closed as soon as its end is seen may be gone before its notice
  // is sent, so only the last one's notice is sure to come.
  std::unique_ptr<media::Device> playOneAfterTheOther(const std::vector<std::string>& paths) {
    std::unique_ptr<media::Device> device;
    for (const std::string& path : paths) {
      if (device) {
        while (device->positionMs() != device->lengthMs()) std::this_thread::sleep_for(100ms);
        device.reset();
      }
      noticesBeforeTheLast = notices.count();
      device = open(path);
      device->play();
    }
    return device;
  }

  double toneAt(const Samples& s, std::size_t from, std::vector<double> candidates) {
    return testsupport::strongestOf(s, from, ms(100), candidates, kRate);
  }
  // Where `frequencyHz` is first heard as the strongest of the candidates.
  // The first window that holds mostly that tone may begin in the silence
  // before it: then the tone starts at its first sample.
  std::size_t toneStarts(const Samples& s, std::size_t from, double frequencyHz,
                         std::vector<double> candidates) {
    for (std::size_t at = from; at + ms(10) <= s.size(); at += ms(2)) {
      if (testsupport::rms(s, at, ms(10)) > kFullToneRms &&
          testsupport::strongestOf(s, at, ms(10), candidates, kRate) == frequencyHz) {
        while (std::abs(s[at]) < kSilenceRms) ++at;
        return at;
      }
    }
    ADD_FAILURE() << frequencyHz << " Hz never heard after " << toMs(from) << " ms";
    return s.size();
  }

  testsupport::PulseSandbox pulse;
  testsupport::TempDir dir;
  std::shared_ptr<media::Backend> backend;
  std::unique_ptr<MonitorRecording> recording;
  NoticeCounter notices;
  int noticesBeforeTheLast = 0;
};

const std::vector<double> kTones{440.0, 660.0, 880.0};
const std::vector<ToneSegment> kThreeTones{{440.0, 300}, {660.0, 300}, {880.0, 300}};

TEST_F(PulseDevice, PlaysTheRightToneAtTheRightTimeAndEndsBeforeTheSoundHasEnded) {
  auto device = open(wav("three.wav", kThreeTones));
  const std::size_t played = now();
  device->play();
  ASSERT_TRUE(notices.waitFor(1));
  const std::size_t noticed = now();
  EXPECT_EQ(device->positionMs(), 900);
  EXPECT_EQ(device->lengthMs(), 900);
  EXPECT_EQ(device->mode(), Mode::Stopped);
  recordFor(600ms);

  const Samples s = recording->mono();
  const std::size_t onset = soundAfter(s, played);
  RecordProperty("playLatencyMs", static_cast<int>(toMs(onset - played)));
  EXPECT_LT(toMs(onset - played), 150);
  EXPECT_EQ(toneAt(s, onset + ms(100), kTones), 440.0);
  EXPECT_EQ(toneAt(s, onset + ms(400), kTones), 660.0);
  EXPECT_EQ(toneAt(s, onset + ms(700), kTones), 880.0);
  const std::size_t end = silenceAfter(s, onset);
  EXPECT_NEAR(toMs(end - onset), 900, 10);
  // The end is reached when the last sample is handed over, while the
  // output still holds what is to be heard.
  RecordProperty("noticeAheadOfTheEndMs", static_cast<int>(toMs(end - noticed)));
  EXPECT_LT(noticed, end);
  EXPECT_EQ(notices.count(), 1);
}

// A seek while playing, as the bar makes it: the new place follows the old
// one at once, with no silence between them, and plays to its end; nothing
// of the old place comes after it.
struct SeekCase {
  const char* name;
  std::int64_t toMs;
  bool playAfter;
  double newPlaceHeardMs;  // of 880 Hz; 0: silence follows the old place
};

void PrintTo(const SeekCase& c, std::ostream* out) { *out << c.name; }

class PulseSeek : public PulseDevice, public ::testing::WithParamInterface<SeekCase> {};

TEST_P(PulseSeek, WhilePlayingIsHeardAtOnceWithoutADropout) {
  const SeekCase& c = GetParam();
  auto device = open(wav("three.wav", kThreeTones));
  const std::size_t played = now();
  device->play();
  std::this_thread::sleep_for(100ms);
  const std::size_t sought = now();
  device->seek(c.toMs);
  EXPECT_EQ(device->mode(), Mode::Stopped);
  EXPECT_EQ(device->positionMs(), c.toMs);
  if (c.playAfter) device->play();
  const Samples s = c.playAfter ? recordingAfterNotices(1) : (recordFor(800ms), recording->mono());
  const std::size_t onset = soundAfter(s, played);
  const std::size_t heardAt = sought + (onset - played);
  EXPECT_EQ(toneAt(s, onset + ms(20), kTones), 440.0);
  const std::size_t quiet = silenceAfter(s, onset);
  if (c.newPlaceHeardMs > 0) {
    // Without the old sound dropped, 440 Hz would go on for 250 ms.
    const std::size_t moved = toneStarts(s, onset, 880.0, kTones);
    EXPECT_NEAR(toMs(moved), toMs(heardAt), kPromptMs);
    EXPECT_NEAR(toMs(quiet - moved), c.newPlaceHeardMs, 15);
    // The windows that find the sound's edges may hold a few milliseconds of
    // silence.
    const std::size_t dropout =
        testsupport::longestQuietRun(s, onset + kWindow, quiet - kWindow, kSilenceRms);
    RecordProperty("longestDropoutMs", static_cast<int>(toMs(dropout)));
    EXPECT_LT(toMs(dropout), 1.0) << "a dropout at the seek";
  } else if (c.playAfter) {
    EXPECT_NEAR(toMs(quiet), toMs(heardAt), kPromptMs);
  } else {
    // The old sound goes on while the new place is decoded, a tenth of a
    // second at most, in case play follows.
    EXPECT_LT(toMs(quiet), toMs(heardAt) + 100 + kPromptMs);
    EXPECT_EQ(notices.count(), 0);
  }
  EXPECT_FALSE(testsupport::firstSound(s, quiet, kWindow, kSoundRms).has_value())
      << "sound after the end, at " << toMs(quiet) << " ms";
}

INSTANTIATE_TEST_SUITE_P(Seeks, PulseSeek,
                         ::testing::Values(SeekCase{"IntoTheLastTone", 650, true, 250},
                                           // Less than the output holds of the old place.
                                           SeekCase{"CloseToTheEnd", 850, true, 50},
                                           SeekCase{"ToTheEnd", 900, true, 0},
                                           SeekCase{"WithoutPlay", 650, false, 0}),
                         [](const ::testing::TestParamInfo<SeekCase>& c) { return c.param.name; });

// What the output holds after a seek while playing is as much as before:
// the track plays on to its end and the next one follows it, all without a
// dropout.
TEST_F(PulseDevice, AfterASeekWhilePlayingTheNextTrackFollowsWithoutSilence) {
  auto device = open(wav("a.wav", {{440.0, 2000}}));
  const std::size_t played = now();
  device->play();
  std::this_thread::sleep_for(200ms);
  device->seek(500);
  device->play();
  while (device->positionMs() != device->lengthMs()) std::this_thread::sleep_for(100ms);
  device.reset();
  noticesBeforeTheLast = notices.count();
  device = open(wav("b.wav", {{660.0, 400}}));
  device->play();
  const Samples s = recordingAfterTheLastEnds();
  const std::size_t onset = soundAfter(s, played);
  const std::size_t end = silenceAfter(s, onset);
  EXPECT_NEAR(toMs(end - onset), 200 + 1500 + 400, 30);
  const std::size_t dropout =
      testsupport::longestQuietRun(s, onset + kWindow, end - kWindow, kSilenceRms);
  EXPECT_LT(toMs(dropout), 1.0) << "a dropout";
  EXPECT_EQ(toneAt(s, end - ms(200), kTones), 660.0);
}

// Less sound than a server waits for before it starts a stream (PulseAudio
// more than a tenth of a second) is heard all the same, at once.
struct ShortCase {
  const char* name;
  std::vector<ToneSegment> tones;
  std::int64_t seekToMs;  // or 0
  bool playedBefore;      // a tenth of a second, then paused for the seek
  double heardMs;         // of 880 Hz
};

void PrintTo(const ShortCase& c, std::ostream* out) { *out << c.name; }

class PulseShort : public PulseDevice, public ::testing::WithParamInterface<ShortCase> {};

TEST_P(PulseShort, IsHeardWholeAndAtOnce) {
  const ShortCase& c = GetParam();
  auto device = open(wav("short.wav", c.tones));
  if (c.playedBefore) {
    device->play();
    std::this_thread::sleep_for(100ms);
    device->pause();
  }
  if (c.seekToMs > 0) {
    device->seek(c.seekToMs);
    recordFor(300ms);
  }
  const std::size_t played = now();
  device->play();
  const Samples s = recordingAfterNotices(1);
  const std::size_t onset = toneStarts(s, played, 880.0, kTones);
  EXPECT_NEAR(toMs(onset), toMs(played), 150);
  const std::size_t quiet = silenceAfter(s, onset);
  const double heard = toMs(quiet - onset);
  RecordProperty("heardMs", static_cast<int>(heard));
  // Whether the sound was cut or broken by a dropout.
  const auto again = testsupport::firstSound(s, quiet, kWindow, kSoundRms);
  EXPECT_NEAR(heard, c.heardMs, 15)
      << (again ? "sound again " + std::to_string(toMs(*again - quiet)) + " ms after it stopped"
                : "cut");
  EXPECT_EQ(device->positionMs(), device->lengthMs());
}

INSTANTIATE_TEST_SUITE_P(
    Shorts, PulseShort,
    ::testing::Values(ShortCase{"ATrack", {{880.0, 60}}, 0, false, 60},
                      ShortCase{"TheEndSoughtWhilePaused", kThreeTones, 850, true, 50},
                      // The stream has never played.
                      ShortCase{"TheEndSoughtBeforePlay", kThreeTones, 850, false, 50}),
    [](const ::testing::TestParamInfo<ShortCase>& c) { return c.param.name; });

// The position read while playing is the sample being heard: against the
// recording, where a change of tone marks a known place, every read is off
// by the same small amount (the recording's own delay), not by what the
// output holds ahead, and it does not move in the output's pieces.
struct HeardCase {
  const char* name;
  std::int64_t fromMs;  // sought to before play, or 0
  bool playingBefore;   // the seek comes a tenth of a second into the track
};

void PrintTo(const HeardCase& c, std::ostream* out) { *out << c.name; }

class PulseHeard : public PulseDevice, public ::testing::WithParamInterface<HeardCase> {};

TEST_P(PulseHeard, ThePositionIsTheSampleBeingHeard) {
  const std::int64_t markMs = 1100;  // where 880 Hz begins
  auto device = open(wav("marked.wav", {{440.0, 500}, {660.0, 600}, {880.0, 600}}));
  const std::int64_t from = GetParam().fromMs;
  if (GetParam().playingBefore) {
    device->play();
    std::this_thread::sleep_for(100ms);
  }
  if (from > 0) device->seek(from);
  EXPECT_EQ(device->positionMs(), from);
  device->play();
  std::vector<std::pair<std::size_t, std::int64_t>> reads;  // (recorded by then, position)
  while (device->positionMs() < markMs + 300 && device->mode() == Mode::Playing) {
    std::this_thread::sleep_for(20ms);
    reads.emplace_back(now(), device->positionMs());
  }
  const Samples s = recordingAfterNotices(1);
  const std::size_t mark = toneStarts(s, soundAfter(s, 0), 880.0, kTones);
  std::vector<double> offsets;
  for (const auto& [recorded, position] : reads) {
    const double heardMs =
        static_cast<double>(markMs) +
        toMs(static_cast<std::ptrdiff_t>(recorded) - static_cast<std::ptrdiff_t>(mark));
    if (position > from + 100 && heardMs > static_cast<double>(from) + 100)
      offsets.push_back(position - heardMs);
  }
  ASSERT_GE(offsets.size(), 10u);
  std::sort(offsets.begin(), offsets.end());
  const double median = offsets[offsets.size() / 2];
  RecordProperty("positionAheadOfTheRecordingMs", static_cast<int>(median));
  // The recording arrives in pieces of 10 ms, a little after it is played.
  EXPECT_GT(median, -15);
  EXPECT_LT(median, 40) << "the position runs ahead of the sound";
  EXPECT_LT(offsets.back() - offsets.front(), 30) << "the position moves in steps";
}

INSTANTIATE_TEST_SUITE_P(Starts, PulseHeard,
                         ::testing::Values(HeardCase{"FromTheStart", 0, false},
                                           HeardCase{"AfterASeek", 800, false},
                                           HeardCase{"AfterASeekWhilePlaying", 800, true}),
                         [](const ::testing::TestParamInfo<HeardCase>& c) { return c.param.name; });

enum class Hold { Pause, Stop };

const char* HoldName(Hold hold) { return hold == Hold::Pause ? "Pause" : "Stop"; }
void PrintTo(Hold hold, std::ostream* out) { *out << HoldName(hold); }

class PulseHold : public PulseDevice, public ::testing::WithParamInterface<Hold> {};

TEST_P(PulseHold, IsHeardAtOnceAndPlayGoesOnWithNothingLost) {
  auto device = open(wav("tone.wav", {{440.0, 800}}));
  const std::size_t played = now();
  device->play();
  std::this_thread::sleep_for(300ms);
  const std::size_t held = now();
  if (GetParam() == Hold::Pause)
    device->pause();
  else
    device->stop();
  const std::int64_t positionHeld = device->positionMs();
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(device->positionMs(), positionHeld);
  const std::size_t resumed = now();
  device->play();
  const Samples s = recordingAfterNotices(1);
  const std::size_t onset = soundAfter(s, played);
  const std::size_t latency = onset - played;
  const std::size_t quiet = silenceAfter(s, onset);
  RecordProperty("holdHeardAfterMs", static_cast<int>(toMs(quiet) - toMs(held + latency)));
  EXPECT_NEAR(toMs(quiet), toMs(held + latency), kPromptMs);
  // The position held is where the sound stopped.
  EXPECT_NEAR(static_cast<double>(positionHeld), toMs(quiet - onset), 15);
  const std::size_t again = soundAfter(s, quiet);
  EXPECT_NEAR(toMs(again), toMs(resumed + latency), kPromptMs);
  const std::size_t end = silenceAfter(s, again);
  EXPECT_NEAR(toMs((quiet - onset) + (end - again)), 800, 15);
}

INSTANTIATE_TEST_SUITE_P(Holds, PulseHold, ::testing::Values(Hold::Pause, Hold::Stop),
                         [](const ::testing::TestParamInfo<Hold>& c) { return HoldName(c.param); });

TEST_F(PulseDevice, TwoTracksOfOneFormatFollowWithoutSilence) {
  const std::vector<std::string> paths{wav("a.wav", {{440.0, 400}}), wav("b.wav", {{660.0, 400}})};
  const std::size_t played = now();
  auto device = playOneAfterTheOther(paths);
  const Samples s = recordingAfterTheLastEnds();
  const std::size_t onset = soundAfter(s, played);
  const std::size_t end = silenceAfter(s, onset);
  EXPECT_NEAR(toMs(end - onset), 800, 10) << "a gap or a loss between the tracks";
  EXPECT_EQ(toneAt(s, onset + ms(150), kTones), 440.0);
  EXPECT_EQ(toneAt(s, onset + ms(550), kTones), 660.0);
}

TEST_F(PulseDevice, AChangeOfFormatLetsTheTrackBeforePlayOut) {
  const std::vector<std::string> paths{wav("a.wav", {{440.0, 400}}),
                                       wav("b.wav", {{660.0, 400}}, {48000, 1})};
  const std::size_t played = now();
  auto device = playOneAfterTheOther(paths);
  const Samples s = recordingAfterTheLastEnds();
  const std::size_t onset = soundAfter(s, played);
  const std::size_t gap = silenceAfter(s, onset);
  EXPECT_NEAR(toMs(gap - onset), 400, 10) << "the end of the first track was cut";
  const std::size_t second = soundAfter(s, gap);
  RecordProperty("formatChangeGapMs", static_cast<int>(toMs(second - gap)));
  EXPECT_LT(toMs(second - gap), 150);
  EXPECT_EQ(toneAt(s, second + ms(150), kTones), 660.0);
  EXPECT_NEAR(toMs(silenceAfter(s, second) - second), 400, 10);
}

TEST_F(PulseDevice, ClosingAPlayingTrackSilencesAtOnce) {
  auto device = open(wav("tone.wav", {{440.0, 1000}}));
  const std::size_t played = now();
  device->play();
  std::this_thread::sleep_for(300ms);
  const std::size_t closed = now();
  device.reset();
  const Samples s = recordingAfterNotices(0);
  const std::size_t onset = soundAfter(s, played);
  const std::size_t quiet = silenceAfter(s, onset);
  EXPECT_NEAR(toMs(quiet), toMs(closed + (onset - played)), kPromptMs);
}

// Should two devices be open, the newer one has the output: nothing done with
// the older one reaches the newer one's sound.
struct OlderCase {
  const char* name;
  void (*act)(std::unique_ptr<media::Device>& older);
};
void PrintTo(const OlderCase& c, std::ostream* out) { *out << c.name; }

class PulseOlder : public PulseDevice, public ::testing::WithParamInterface<OlderCase> {};

TEST_P(PulseOlder, LeavesTheNewerOnesSoundAlone) {
  auto older = open(wav("older.wav", {{440.0, 2000}}));
  older->play();
  std::this_thread::sleep_for(100ms);
  NoticeCounter newerNotices;
  auto newer = backend->open(wav("newer.wav", {{660.0, 500}}));
  newer->setEndOfPlay(newerNotices.callback());
  const std::size_t played = now();
  newer->play();
  std::this_thread::sleep_for(100ms);
  GetParam().act(older);
  ASSERT_TRUE(newerNotices.waitFor(1));
  recordFor(500ms);
  const Samples s = recording->mono();
  const std::size_t onset = toneStarts(s, played, 660.0, kTones);
  // Its last tenth of a second is heard whole; a missed graph cycle elsewhere
  // does not count.
  EXPECT_GT(testsupport::rms(s, onset + ms(380), ms(100)), kFullToneRms)
      << "the newer track was cut";
  EXPECT_EQ(toneAt(s, onset + ms(380), kTones), 660.0);
}

INSTANTIATE_TEST_SUITE_P(
    Acts, PulseOlder,
    // The older one is cut off and stopped by then: played again, it is cut
    // off again, but its hold comes first.
    ::testing::Values(OlderCase{"Pause", [](auto& older) { older->play(), older->pause(); }},
                      OlderCase{"Stop", [](auto& older) { older->play(), older->stop(); }},
                      OlderCase{"Seek", [](auto& older) { older->seek(500); }},
                      OlderCase{"Close", [](auto& older) { older.reset(); }}),
    [](const ::testing::TestParamInfo<OlderCase>& c) { return std::string(c.param.name); });

// The player closes a track that played to its end and opens the next; when
// that open fails, what the output still held of the first is heard whole.
TEST_F(PulseDevice, AFailedOpenAfterATrackEndedLetsItsLastSoundBeHeard) {
  auto device = open(wav("tone.wav", {{440.0, 500}}));
  const std::size_t played = now();
  device->play();
  while (device->positionMs() != device->lengthMs()) std::this_thread::sleep_for(5ms);
  device.reset();
  EXPECT_THROW(backend->open(dir.file("missing.wav")), media::DeviceError);
  const Samples s = recordingAfterNotices(0);
  const std::size_t onset = soundAfter(s, played);
  const std::size_t quiet = silenceAfter(s, onset);
  EXPECT_NEAR(toMs(quiet - onset), 500, 10) << "the end of the track was cut";
}

// The player sees a track's end by a poll every 100 ms and then opens the
// next: what the output still holds when the last frame is handed over must
// outlast that poll and an open, or there is a gap between the tracks. It
// holds about 200 ms then; the position reads the end from then on, so more
// would show the end that much sooner.
TEST_F(PulseDevice, TheEndOfATrackIsHandedOverLongEnoughBeforeItIsHeardForTheNextToFollow) {
  constexpr double kPollAndOpenMs = 150;
  auto device = open(wav("tone.wav", {{440.0, 1000}}));
  const std::size_t played = now();
  device->play();
  while (device->positionMs() != device->lengthMs()) std::this_thread::sleep_for(1ms);
  const std::size_t handedOver = now();
  const Samples s = recordingAfterNotices(1);
  const std::size_t onset = soundAfter(s, played);
  const std::size_t quiet = silenceAfter(s, onset);
  RecordProperty("heardAfterTheEndMs", static_cast<int>(toMs(quiet) - toMs(handedOver)));
  EXPECT_GE(toMs(quiet) - toMs(handedOver), kPollAndOpenMs);
}

// Corked, the stream costs the server nothing.
TEST_F(PulseDevice, TheStreamIsCorkedWhileNothingPlays) {
  auto corked = [this] {
    return pulse.pactl({"list", "sink-inputs"}).find("Corked: yes") != std::string::npos;
  };
  auto device = open(wav("short.wav", {{440.0, 200}}));
  device->play();
  EXPECT_FALSE(corked());
  ASSERT_TRUE(notices.waitFor(1));
  std::this_thread::sleep_for(400ms);
  EXPECT_TRUE(corked()) << "idle after the end";

  device = open(wav("long.wav", {{440.0, 1000}}));
  device->play();
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(corked());
  device->pause();
  EXPECT_TRUE(corked()) << "paused";
  device->play();
  EXPECT_FALSE(corked());
  device->stop();
  EXPECT_TRUE(corked()) << "stopped";
}

struct Layout {
  const char* name;
  WavFormat format;
};

void PrintTo(const Layout& c, std::ostream* out) { *out << c.name; }

class PulseLayout : public PulseDevice, public ::testing::WithParamInterface<Layout> {};

TEST_P(PulseLayout, ReachesBothSpeakers) {
  auto device = open(wav("tone.wav", {{440.0, 300}}, GetParam().format));
  const std::size_t played = now();
  device->play();
  ASSERT_TRUE(notices.waitFor(1));
  recordFor(400ms);
  for (const Samples& s : {recording->left(), recording->right()}) {
    const std::size_t onset = soundAfter(s, played);
    EXPECT_GT(testsupport::toneAmplitude(s, onset + ms(50), ms(200), 440.0, kRate), 0.1);
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, PulseLayout,
                         ::testing::Values(Layout{"Mono", {44100, 1}},
                                           Layout{"Mono8000", {8000, 1, 8}},
                                           Layout{"Surround51", {44100, 6}},
                                           Layout{"Stereo96kFloat", {96000, 2, 32, true}},
                                           // Beyond what the server takes: converted.
                                           Layout{"Stereo768k", {768000, 2, 24}},
                                           Layout{"Mono705600", {705600, 1}}),
                         [](const ::testing::TestParamInfo<Layout>& c) { return c.param.name; });

TEST_F(PulseDevice, LosingTheServerEndsTheTrackAndTheNextOpenSaysSo) {
  testsupport::StderrCapture stderrText;
  auto device = open(wav("tone.wav", {{440.0, 2000}}));
  device->play();
  std::this_thread::sleep_for(300ms);
  pulse.stopServer();
  ASSERT_TRUE(notices.waitFor(1, 3s));
  EXPECT_EQ(device->mode(), Mode::Stopped);
  EXPECT_EQ(device->positionMs(), device->lengthMs());
  EXPECT_LT(device->lengthMs(), 2000);
  device.reset();
  recording.reset();

  const std::string next = wav("next.wav", {{660.0, 200}});
  EXPECT_EQ(openError(next), "No sound output: the sound server is not running");

  ASSERT_TRUE(pulse.startServer()) << pulse.failure();
  device = open(next);
  device->play();
  ASSERT_TRUE(notices.waitFor(2, 3s));
  EXPECT_EQ(device->positionMs(), 200);
  EXPECT_EQ(stderrText.text(), "");
}

// The server ends the stream while it goes on itself: its only sink went
// away (a sound card unplugged).
TEST_F(PulseDevice, LosingTheSinkEndsTheTrackAndTheNextPlaysOnceItIsBack) {
  auto device = open(wav("long.wav", {{440.0, 2000}}));
  device->play();
  std::this_thread::sleep_for(200ms);
  recording.reset();
  pulse.removeSink();
  ASSERT_TRUE(notices.waitFor(1, 3s));
  EXPECT_EQ(device->positionMs(), device->lengthMs());
  EXPECT_LT(device->lengthMs(), 2000);
  device.reset();

  const std::string next = wav("next.wav", {{660.0, 200}});
  EXPECT_EQ(openError(next), "No sound output: the sound server has no output device");

  pulse.addSink();
  device = open(next);
  device->play();
  ASSERT_TRUE(notices.waitFor(2, 3s));
  EXPECT_EQ(device->positionMs(), 200);
}

// A sound card unplugged while another is there: the server moves the stream
// to the other, and the track goes on.
TEST_F(PulseDevice, LosingTheSinkInUseWhileAnotherIsThereGoesOnThere) {
  pulse.pactl({"load-module", "module-null-sink", "sink_name=other", "channels=2"});
  auto device = open(wav("long.wav", {{440.0, 1500}}));
  device->play();
  std::this_thread::sleep_for(200ms);
  pulse.removeSink();
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(notices.count(), 0);
  EXPECT_GT(device->positionMs(), 500);
  EXPECT_LT(device->positionMs(), device->lengthMs());
  ASSERT_TRUE(notices.waitFor(1, 3s));
  EXPECT_EQ(device->lengthMs(), 1500) << "the track was cut";
  EXPECT_EQ(device->positionMs(), device->lengthMs());
}

TEST(PulseOutput, WithoutAServerOpenSaysThereIsNoSoundOutput) {
  testsupport::TempDir dir;
  const std::string path = dir.file("tone.wav");
  testsupport::writeToneWav(path, {}, {{440.0, 100}});
  const char* old = std::getenv("PULSE_SERVER");
  const std::string saved = old ? old : "";
  ::setenv("PULSE_SERVER", ("unix:" + dir.file("no-server")).c_str(), 1);
  testsupport::StderrCapture stderrText;
  auto backend = media::makeBackend(media::OutputKind::Pulse);
  try {
    backend->open(path);
    ADD_FAILURE() << "opened without a server";
  } catch (const media::DeviceError& error) {
    EXPECT_STREQ(error.what(), "No sound output: the sound server is not running");
  }
  EXPECT_EQ(stderrText.text(), "");
  if (old)
    ::setenv("PULSE_SERVER", saved.c_str(), 1);
  else
    ::unsetenv("PULSE_SERVER");
}

}  // namespace

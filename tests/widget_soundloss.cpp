// The sound server gone, before the player starts and while a track plays:
// the window tells the user once, goes on taking clicks and ticks, and plays
// again once the server is back. The real window, the real device, a sound
// server of the test's own, the poll on its clock.
#include <QTest>
#include <chrono>

#include "media/Backends.h"
#include "support/Modal.h"
#include "support/MonitorRecording.h"
#include "support/PlayerWindow.h"
#include "support/PulseSandbox.h"
#include "support/Tones.h"

namespace {

using namespace std::chrono_literals;
using testsupport::MonitorRecording;
using testsupport::PulseSandbox;

constexpr int kRate = PulseSandbox::kRateHz;
const QString kNoServer = QStringLiteral("No sound output: the sound server is not running.");

class SoundLoss : public testsupport::PlayerWindow {
 protected:
  void SetUp() override {
    MUSIC_SKIP_UNLESS_STARTED(pulse);
    pulse.useInThisProcess();
    PlayerWindow::SetUp();
    form->MediaPlayer1->SetBackend(media::makeBackend(media::OutputKind::Pulse));
    form->Timer1->SetEnabled(true);
    a = dir.filePath("a.wav");
    b = dir.filePath("b.wav");
    testsupport::writeToneWav(a.toStdString(), {}, {{440.0, 3000}});
    testsupport::writeToneWav(b.toStdString(), {}, {{660.0, 3000}});
  }

  // Ticks of the poll and whatever else comes, for a while: the window is
  // left to run as it does for the user.
  void Run(std::chrono::milliseconds span) { QTest::qWait(static_cast<int>(span.count())); }

  // Which of the two tones the sink plays now.
  double Heard() {
    MonitorRecording recording(pulse);
    const std::size_t from = recording.frames() + testsupport::samplesFor(300, kRate);
    const std::size_t count = testsupport::samplesFor(200, kRate);
    if (!QTest::qWaitFor([&] { return recording.frames() >= from + count; }, 5000)) return -1;
    const testsupport::Samples sound = recording.mono();
    if (testsupport::rms(sound, from, count) < 0.05) return 0;
    return testsupport::strongestOf(sound, from, count, {440.0, 660.0}, kRate);
  }

  PulseSandbox pulse;
  QString a, b;
};

TEST_F(SoundLoss, ServerGoneBeforeStartIsToldOnceAndPlayingWorksOnceItIsBack) {
  pulse.stopServer();
  testsupport::BoxRecorder boxes;
  Load({a, b});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.texts.isEmpty(); }, 5000));
  Run(600ms);
  EXPECT_EQ(boxes.texts, QStringList({kNoServer}));
  EXPECT_FALSE(form->MediaPlayer1->IsOpen());
  EXPECT_EQ(QString(form->MediaPlayer1->FileName), a);
  EXPECT_EQ(NextIndex, 0);

  // Still the user's: each try of theirs is answered, once.
  ClickEntry(1);
  Run(300ms);
  EXPECT_EQ(boxes.texts, QStringList({kNoServer, kNoServer}));
  EXPECT_EQ(form->musiclists->ItemIndex, 1);
  EXPECT_EQ(NextIndex, 1);

  ASSERT_TRUE(pulse.startServer()) << pulse.failure();
  ClickEntry(0);
  ASSERT_TRUE(form->MediaPlayer1->IsOpen());
  EXPECT_EQ(Heard(), 440.0);
  EXPECT_EQ(boxes.texts.size(), 2);
}

TEST_F(SoundLoss, ServerGoneWhilePlayingIsToldOnceNothingRacesOnAndPlayingWorksOnceItIsBack) {
  testsupport::BoxRecorder boxes;
  Load({a, b});
  ASSERT_TRUE(form->MediaPlayer1->IsOpen());
  ASSERT_EQ(Heard(), 440.0);

  pulse.stopServer();
  // The track ends where the sound stopped; the poll moves on to b, whose
  // open says why, and then the player waits for the user.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.texts.isEmpty(); }, 5000));
  Run(1000ms);
  EXPECT_EQ(boxes.texts, QStringList({kNoServer}));
  EXPECT_EQ(QString(form->MediaPlayer1->FileName), b);
  EXPECT_FALSE(form->MediaPlayer1->IsOpen());
  EXPECT_EQ(NextIndex, 1);
  EXPECT_EQ(form->musiclists->ItemIndex, 0);

  ClickEntry(1);
  Run(300ms);
  EXPECT_EQ(boxes.texts, QStringList({kNoServer, kNoServer}));

  ASSERT_TRUE(pulse.startServer()) << pulse.failure();
  ClickEntry(0);
  ASSERT_TRUE(form->MediaPlayer1->IsOpen());
  EXPECT_EQ(Heard(), 440.0);
  EXPECT_EQ(NextIndex, 1);
  EXPECT_EQ(boxes.texts.size(), 2);
}

}  // namespace

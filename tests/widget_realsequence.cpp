// The poll driving the real device (null output, real clock): tracks follow
// one another and wrap around.
#include <QTest>

#include "media/Backends.h"
#include "support/PlayerWindow.h"
#include "support/Tones.h"

namespace {

// Plays three generated tones through the null-output backend with the poll running, and samples
// the player's FileName to list the tracks as they start, in order.
class RealSequence : public testsupport::PlayerWindow {};

TEST_F(RealSequence, ThreeShortTracksPlayThroughTwiceInOrder) {
  QStringList files;
  const double toneMs[] = {300, 250, 350};
  for (int i = 0; i < 3; ++i) {
    QString path = dir.filePath(QStringLiteral("tone%1.wav").arg(i));
    testsupport::writeToneWav(path.toStdString(), {}, {{440.0 * (i + 1), toneMs[i]}});
    files << path;
  }
  form->MediaPlayer1->SetBackend(media::makeBackend(media::OutputKind::Null));
  form->Timer1->SetEnabled(true);

  QStringList started;
  QTimer watch;
  watch.setInterval(2);
  // A name is noted only when it differs from the last one, so a track counts once however many
  // samples see it.
  QObject::connect(&watch, &QTimer::timeout, [&] {
    QString now = form->MediaPlayer1->FileName;
    if (!now.isEmpty() && (started.isEmpty() || started.back() != now)) {
      started << now;
    }
  });
  watch.start();
  Load(files);
  // Max equals the first tone's 300 ms.
  EXPECT_EQ(form->ScrollBar1->Max, 300);
  // Seven starts are two rounds of three and the wrap after them.
  ASSERT_TRUE(QTest::qWaitFor([&] { return started.size() >= 7; }, 5000)) << started.size();
  EXPECT_EQ(started.mid(0, 7), (QStringList{files[0], files[1], files[2], files[0], files[1],
                                            files[2], files[0]}));
}

}  // namespace

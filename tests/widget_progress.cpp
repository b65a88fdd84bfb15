// The position bar following the track, the advance at a track's end, and seeking.
#include <QFileDialog>
#include <QMessageBox>
#include <QTest>

#include "forms/Application.h"
#include "forms/Exceptions.h"

#include "support/Modal.h"
#include "support/PlayerWindow.h"

using testsupport::BoxRecorder;

namespace {

// Checks how the timer poll and the scroll bar work together on one open track. A tick copies the
// device position to the bar and, when that equals the track length, starts the entry at
// NextIndex. A scroll notification seeks the device to the position the bar had before the move,
// so a click needs its closing notification to reach the new place. Most tests call the tick and
// scroll handlers by hand to fix their order, while the last two enable the timer and let it run
// behind an open dialog.
class Progress : public testsupport::PlayerWindow {
 protected:
  // One tick; a failure is shown from the event loop, so let it run.
  void Tick() {
    form->Timer1->Tick();
    QCoreApplication::processEvents();
  }
  void Scroll(forms::TScrollCode code, int thumb = 0) { form->ScrollBar1->Scroll(code, thumb); }
  // Filters the device's call log down to its seeks, in order, so that other calls such as play do
  // not disturb the comparisons. The log belongs to the current device.
  std::vector<std::string> Seeks() const {
    std::vector<std::string> seeks;
    for (const std::string& call : Device().calls)
      if (call.rfind("seek:", 0) == 0) seeks.push_back(call);
    return seeks;
  }
  QStringList LoadWithLengths(const std::vector<std::int64_t>& lengthsMs) {
    QStringList names;
    for (size_t i = 0; i < lengthsMs.size(); ++i) names << QStringLiteral("t%1.mp3").arg(i);
    QStringList files = MakeFiles(names);
    // Lengths are keyed by the full paths from MakeFiles and must be set before Load, which opens
    // the first entry at once.
    for (size_t i = 0; i < lengthsMs.size(); ++i)
      backend->tracks[files[int(i)].toStdString()].lengthMs = lengthsMs[i];
    Load(files);
    return files;
  }
};

TEST_F(Progress, BeforeTheFirstLoadThePollDoesNothing) {
  BoxRecorder boxes;
  Tick();
  Tick();
  EXPECT_EQ(form->ScrollBar1->Position, 0);
  // The bar still has its range from before any track was opened. A load would set Max to the
  // track length.
  EXPECT_EQ(form->ScrollBar1->Max, 100);
  EXPECT_TRUE(backend->opened.empty());
  EXPECT_TRUE(boxes.texts.isEmpty());
}

TEST_F(Progress, TheBarFollowsThePosition) {
  LoadWithLengths({9000});
  Device().setPosition(4321);
  Tick();
  EXPECT_EQ(form->ScrollBar1->Position, 4321);
  EXPECT_EQ(form->ScrollBar1->Max, 9000);
}

TEST_F(Progress, TheEndOfATrackStartsTheNextAndTheBarFirstShowsTheEnd) {
  QStringList files = LoadWithLengths({3000, 8000, 5000});
  Device().finish();
  Tick();
  EXPECT_EQ(Playing(), files[1]);
  EXPECT_EQ(form->ScrollBar1->Max, 8000);
  // The tick writes the old position, 3000, before it starts the next track. Opening that track
  // changes Max to 8000 but leaves Position alone until the second tick.
  EXPECT_EQ(form->ScrollBar1->Position, 3000);  // the end of the track that ended
  EXPECT_EQ(NextIndex, 2);
  Tick();
  EXPECT_EQ(form->ScrollBar1->Position, 0);
}

TEST_F(Progress, AfterTheLastTheFirstPlaysAgain) {
  QStringList files = LoadWithLengths({1000, 2000, 3000});
  std::vector<std::string> order;
  for (int i = 0; i < 6; ++i) {
    // Recorded before the track is finished, so the list begins with the entry that Load started:
    // 0, 1, 2, 0, 1, 2.
    order.push_back(backend->current->path);
    Device().finish();
    Tick();
  }
  std::vector<std::string> expected;
  for (int i = 0; i < 6; ++i) expected.push_back(files[i % 3].toStdString());
  EXPECT_EQ(order, expected);
}

TEST_F(Progress, AOneEntryPlaylistRepeatsItsEntry) {
  QStringList files = LoadWithLengths({1500});
  for (int i = 0; i < 3; ++i) {
    Device().finish();
    Tick();
    EXPECT_EQ(Playing(), files[0]);
    EXPECT_EQ(Device().mode(), media::Mode::Playing);
    EXPECT_EQ(Device().positionMs(), 0);
  }
  // One open from the load and one for each of the three repeats, so a repeat opens the file anew
  // and does not just rewind it.
  EXPECT_EQ(backend->opened.size(), 4u);
}

TEST_F(Progress, TheEndTestIsExactEquality) {
  QStringList files = LoadWithLengths({5000, 5000});
  // One millisecond short of the end. A second tick at the same place shows that a position
  // standing still does not count as the end either.
  Device().setPosition(4999);
  Tick();
  Tick();
  EXPECT_EQ(Playing(), files[0]);
  EXPECT_EQ(form->ScrollBar1->Position, 4999);
}

TEST_F(Progress, ATrackOfLengthZeroIsFollowedOnTheNextTick) {
  QStringList files = LoadWithLengths({0, 4000});
  // Position 0 already equals the length 0, so the very first tick sees the end and moves on.
  EXPECT_EQ(form->ScrollBar1->Max, 0);
  Tick();
  EXPECT_EQ(Playing(), files[1]);
}

TEST_F(Progress, TheThumbAtTheFarRightStartsTheSameTrackAgain) {
  QStringList files = LoadWithLengths({6000, 6000});
  Device().setPosition(2000);
  Tick();
  Scroll(forms::scBottom);
  Scroll(forms::scEndScroll);
  // The jump seeks to the old position 2000, and the closing notification seeks to 6000. As that
  // is the end of the track, a seek to 0 follows. Without the rewind the next tick would find
  // position and length equal and start the second entry.
  EXPECT_EQ(Seeks(), (std::vector<std::string>{"seek:2000", "seek:6000", "seek:0"}));
  EXPECT_EQ(Playing(), files[0]);
  EXPECT_EQ(Device().positionMs(), 0);
  EXPECT_EQ(Device().mode(), media::Mode::Playing);
  EXPECT_EQ(NextIndex, 1);
}

// One click: the first notification seeks to the old position, the closing one to the new.
struct Click {
  const char* name;
  forms::TScrollCode code;
  int from;
  int to;
};

void PrintTo(const Click& c, std::ostream* os) { *os << c.name; }

// Builds on Progress rather than on the window fixture so that the cases can use its tick, scroll
// and seek helpers.
class ClickCase : public Progress, public ::testing::WithParamInterface<Click> {};

TEST_P(ClickCase, SeeksTwice) {
  const Click& c = GetParam();
  LoadWithLengths({10000});
  Device().setPosition(c.from);
  Tick();
  // Drops the calls made while loading, so that what follows comes from the click alone.
  Device().calls.clear();
  Scroll(c.code);
  Scroll(forms::scEndScroll);
  EXPECT_EQ(Seeks(), (std::vector<std::string>{"seek:" + std::to_string(c.from),
                                               "seek:" + std::to_string(c.to)}));
  EXPECT_EQ(form->ScrollBar1->Position, c.to);
  // Playback is started again after the seek, so the log must not end with the seek itself.
  EXPECT_EQ(Device().calls.back(), "play");
}

// An arrow moves the bar by 100 and a trough click by 1000. Moves past the start stop at 0: 50 -
// 100 and 500 - 1000 both give 0.
INSTANTIATE_TEST_SUITE_P(Progress, ClickCase,
                         ::testing::Values(Click{"ArrowRight", forms::scLineDown, 2000, 2100},
                                           Click{"ArrowLeft", forms::scLineUp, 2000, 1900},
                                           Click{"ArrowLeftAtStart", forms::scLineUp, 50, 0},
                                           Click{"TroughRight", forms::scPageDown, 2000, 3000},
                                           Click{"TroughLeft", forms::scPageUp, 500, 0}),
                         [](const auto& c) { return std::string(c.param.name); });

TEST_F(Progress, ATroughClickNearTheEndClampsToTheEndAndRewinds) {
  LoadWithLengths({10000});
  Device().setPosition(9500);
  Tick();
  Device().calls.clear();
  Scroll(forms::scPageDown);
  // 9500 + 1000 would be 10500, so the bar stops at its Max of 10000. The closing notification
  // then finds the bar at the end and rewinds.
  EXPECT_EQ(form->ScrollBar1->Position, 10000);
  Scroll(forms::scEndScroll);
  EXPECT_EQ(Seeks(), (std::vector<std::string>{"seek:9500", "seek:10000", "seek:0"}));
  EXPECT_EQ(Device().mode(), media::Mode::Playing);
}

TEST_F(Progress, ATickBetweenTheNotificationsMovesTheClosingSeek) {
  LoadWithLengths({10000});
  Device().setPosition(2000);
  Tick();
  Device().calls.clear();
  Scroll(forms::scLineDown);
  Device().setPosition(2600);  // the track went on playing
  // The arrow had moved the bar to 2100, but this tick overwrites it with 2600. The closing
  // notification seeks to wherever the bar stands, so 2600 is used.
  Tick();
  Scroll(forms::scEndScroll);
  EXPECT_EQ(Seeks(), (std::vector<std::string>{"seek:2000", "seek:2600"}));
}

TEST_F(Progress, ADragSeeksAtEveryStepToThePreviousStepsPosition) {
  LoadWithLengths({10000});
  Device().setPosition(1000);
  Tick();
  Device().calls.clear();
  // Each notification seeks to the bar's value before it applies its own. The first step seeks to
  // 1000 and sets 3000, the second seeks to 3000 and sets 4500, and the last two both find 4500.
  Scroll(forms::scTrack, 3000);
  Scroll(forms::scTrack, 4500);
  Scroll(forms::scPosition, 4500);
  Scroll(forms::scEndScroll);
  EXPECT_EQ(Seeks(),
            (std::vector<std::string>{"seek:1000", "seek:3000", "seek:4500", "seek:4500"}));
  EXPECT_EQ(Device().positionMs(), 4500);
  EXPECT_EQ(Device().mode(), media::Mode::Playing);
}

TEST_F(Progress, AMouseClickInTheTroughSeeksByAPage) {
  LoadWithLengths({10000});
  Device().setPosition(2000);
  Tick();
  Device().calls.clear();
  forms::TScrollBar* bar = form->ScrollBar1;
  // The point has to hit the trough to the right of the thumb, short of the arrow at the end. A
  // hit on the arrow would move the bar by 100 instead of 1000.
  QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() - 30, bar->height() / 2));
  EXPECT_EQ(Seeks(), (std::vector<std::string>{"seek:2000", "seek:3000"}));
}

TEST_F(Progress, MovingTheBarWithNoDeviceOpenIsReportedAndTheBarStays) {
  BoxRecorder boxes;
  Scroll(forms::scLineDown);
  Scroll(forms::scEndScroll);
  // Both notifications try to seek, so one click gives two boxes. The first fails before the bar
  // takes its new value, which is why Position stays 0.
  EXPECT_EQ(boxes.texts, (QStringList{"No MCI device open.", "No MCI device open."}));
  EXPECT_EQ(form->ScrollBar1->Position, 0);
}

TEST_F(Progress, AfterAFailedOpenThePollStaysQuiet) {
  QStringList files = MakeFiles({"bad.mp3", "good.mp3"});
  backend->tracks[files[0].toStdString()].openError = "Not an audio file: bad.mp3";
  BoxRecorder boxes;
  Load(files);
  for (int i = 0; i < 5; ++i) Tick();
  // The single box comes from the load itself. With no device open, the five ticks add none.
  EXPECT_EQ(boxes.texts, QStringList{"Not an audio file: bad.mp3."});
  ClickEntry(1);
  EXPECT_EQ(Playing(), files[1]);
}

TEST_F(Progress, NextIndexBeyondANewListIsReportedOnceAtTheOldTracksEnd) {
  QStringList old = MakeFiles({"o0.mp3", "o1.mp3", "o2.mp3"});
  Load(old);
  ClickEntry(1);  // NextIndex 2
  QStringList fresh = MakeFiles({"n0.wav"});
  BoxRecorder boxes;
  Load(fresh);  // PlayMusic(2) on a list of one
  ASSERT_EQ(boxes.texts, QStringList{"List index out of bounds (2)"});
  ASSERT_EQ(Playing(), old[1]);
  Device().finish();
  // The first tick sees the end and asks for entry 2 of a one-entry list, which gives the second
  // box. The other four ticks add nothing.
  for (int i = 0; i < 5; ++i) Tick();
  EXPECT_EQ(boxes.texts,
            (QStringList{"List index out of bounds (2)", "List index out of bounds (2)"}));
  ClickEntry(0);
  EXPECT_EQ(Playing(), fresh[0]);
}

TEST_F(Progress, NextIndexEqualToANewListsCountLeavesTheOldTrackAtItsEnd) {
  QStringList old = MakeFiles({"o0.mp3", "o1.mp3", "o2.mp3"});
  Load(old);
  ClickEntry(1);  // NextIndex 2
  BoxRecorder boxes;
  Load(MakeFiles({"n0.wav", "n1.wav"}));  // PlayMusic(2) on a list of two: nothing starts
  Device().finish();
  for (int i = 0; i < 3; ++i) Tick();
  EXPECT_EQ(Playing(), old[1]);
  // An index equal to the count starts nothing and raises nothing, so the bar simply keeps showing
  // the end of the old track.
  EXPECT_EQ(form->ScrollBar1->Position, 10000);
  EXPECT_TRUE(boxes.texts.isEmpty());
}

TEST_F(Progress, ThePollRunsWhileTheOpenDialogIsOpen) {
  QStringList old = MakeFiles({"o0.mp3", "o1.mp3", "o2.mp3"});
  Load(old);
  // Here the timer itself has to fire, because the test is blocked inside the dialog and cannot
  // tick by hand.
  form->Timer1->SetEnabled(true);
  Device().finish();  // ends while the dialog will be open
  QStringList fresh = MakeFiles({"n0.wav", "n1.wav", "n2.wav"});
  // Must be registered before the click, which does not return until the dialog closes. The 400 ms
  // give the poll time to run first, and the file list is captured by value because the inner
  // callback runs later.
  testsupport::OnNextModal([fresh](QWidget* modal) {
    QTimer::singleShot(400, modal, [modal, fresh]() {
      testsupport::ChooseFiles(qobject_cast<QFileDialog*>(modal), fresh);
    });
  });
  QTest::mouseClick(form->Button1, Qt::LeftButton);
  // The old second entry started during the dialog, so the new list starts at entry 2.
  EXPECT_EQ(backend->opened.at(1), old[1].toStdString());
  // Starting the old entry 1 set NextIndex to 2, so the load plays entry 2 of the new list. That
  // is its last entry, and NextIndex wraps to 0.
  EXPECT_EQ(Playing(), fresh[2]);
  EXPECT_EQ(NextIndex, 0);
}

TEST_F(Progress, ThePollRunsWhileAnErrorBoxIsOpen) {
  QStringList files = LoadWithLengths({3000, 3000});
  form->Timer1->SetEnabled(true);
  Device().finish();
  bool advancedDuringBox = false;
  testsupport::OnNextModal([&](QWidget* modal) {
    // The modal pointer is copied because it is a parameter of the outer callback, which has
    // returned by then. The test's own variables can be held by reference, since HandleException
    // below waits until the box is closed.
    QTimer::singleShot(400, modal, [&, modal]() {
      // Sampled before the box is dismissed. A check made after it closed could not tell whether
      // the track had changed while it was open.
      advancedDuringBox = Playing() == files[1];
      qobject_cast<QMessageBox*>(modal)->done(QMessageBox::Ok);
    });
  });
  Application->HandleException(forms::Exception("Something went wrong"));
  EXPECT_TRUE(advancedDuringBox);
}

}  // namespace

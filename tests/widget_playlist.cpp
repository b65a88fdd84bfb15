// Loading a playlist and choosing what plays next, on the real window.
#include <QDir>
#include <QTest>

#include "forms/Application.h"
#include "forms/Exceptions.h"

#include "support/Modal.h"
#include "support/PlayerWindow.h"

using testsupport::BoxRecorder;

namespace {

// Drives the player window through loading files, clicking entries and calling PlayMusic directly,
// then checks what plays, what NextIndex holds and which message boxes appeared. The tests pin
// down one rule: PlayMusic leaves NextIndex at the requested index when nothing starts, and moves
// it to the following entry, or to 0 after the last, once a track starts. The next Load begins at
// that stored index, so the order of loads and clicks within a test decides the outcome. The
// backend supplies fake devices, whose open failures are set per file path before the file is
// opened.
class Playlist : public testsupport::PlayerWindow {};

TEST_F(Playlist, FirstLoadPlaysTheFirstEntryAndPointsAtTheSecond) {
  QStringList files = MakeFiles({"a.mp3", "b.mp3", "c.wav"});
  Load(files);
  EXPECT_EQ(Entries(), files);
  EXPECT_EQ(Playing(), files[0]);
  EXPECT_EQ(Device().mode(), media::Mode::Playing);
  EXPECT_EQ(form->musiclists->ItemIndex, 0);
  EXPECT_EQ(form->ScrollBar1->Max, 10000);
  EXPECT_EQ(NextIndex, 1);
}

// Entry 0 is also the last entry here, so the step to the following one wraps straight back to 0.
TEST_F(Playlist, OneFileLeavesNextIndexAtZero) {
  QStringList files = MakeFiles({"only.wav"});
  Load(files);
  EXPECT_EQ(Entries(), files);
  EXPECT_EQ(Playing(), files[0]);
  EXPECT_EQ(NextIndex, 0);
}

TEST_F(Playlist, CancellingChangesNothingAlsoWhilePlaying) {
  // An empty file list plays the part of a cancelled dialog, first with nothing loaded and later
  // over a running track.
  Load({});
  EXPECT_EQ(form->musiclists->Items->Count, 0);
  EXPECT_TRUE(backend->opened.empty());
  EXPECT_EQ(NextIndex, 0);

  QStringList files = MakeFiles({"a.mp3", "b.mp3"});
  Load(files);
  Device().setPosition(1234);
  Load({});
  EXPECT_EQ(Entries(), files);
  EXPECT_EQ(Playing(), files[0]);
  EXPECT_EQ(Device().positionMs(), 1234);
  // Still the single open from the first load: cancelling neither closed nor reopened the running
  // track, which is also why its position survived.
  EXPECT_EQ(backend->opened.size(), 1u);
  EXPECT_EQ(NextIndex, 1);
}

TEST_F(Playlist, LoadingStoresNothing) {
  const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
  // QDir treats an empty path as the current directory, so without this check the test could
  // inspect the wrong folder.
  ASSERT_FALSE(config.isEmpty());
  Load(MakeFiles({"a.mp3", "b.mp3"}));
  Load({});
  QDir folder(config);
  // A folder that was never created counts as nothing stored. The listing is added to the message
  // so a failure names the entries found.
  EXPECT_TRUE(!folder.exists() ||
              folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty())
      << folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(", ").toStdString();
}

TEST_F(Playlist, SelectingAnEntryPlaysIt) {
  QStringList files = MakeFiles({"a.mp3", "b.mp3", "c.mp3"});
  Load(files);
  ClickEntry(2);
  EXPECT_EQ(Playing(), files[2]);
  // Entry 2 is the last of three, so NextIndex wraps to 0. The click on entry 1 below gives 2
  // again.
  EXPECT_EQ(NextIndex, 0);
  ClickEntry(1);
  EXPECT_EQ(Playing(), files[1]);
  EXPECT_EQ(NextIndex, 2);
}

TEST_F(Playlist, SelectingThePlayingEntryStartsItAgainFromTheBeginning) {
  QStringList files = MakeFiles({"a.mp3", "b.mp3"});
  Load(files);
  testsupport::FakeDevice* first = backend->current;
  // A nonzero position makes the restart visible, since a click that left the track alone would
  // still read 5000.
  Device().setPosition(5000);
  ClickEntry(0);
  EXPECT_NE(backend->current, first);  // closed and opened anew
  EXPECT_EQ(backend->opened,
            (std::vector<std::string>{files[0].toStdString(), files[0].toStdString()}));
  EXPECT_EQ(Device().positionMs(), 0);
  EXPECT_EQ(Device().mode(), media::Mode::Playing);
}

// Loading a new list while entry k of the old one plays starts entry k + 1 of the new one.
struct SecondLoad {
  const char* name;
  int playingOld;  // k
  int newCount;
  int expectPlaying;  // index into the new list, or -1: the old track plays on
  const char* expectBox;
};

// GoogleTest finds this overload by argument type and prints the case name in failures instead of
// the raw bytes of the struct.
void PrintTo(const SecondLoad& c, std::ostream* os) { *os << c.name; }

class SecondLoadCase : public testsupport::PlayerWindow,
                       public ::testing::WithParamInterface<SecondLoad> {};

TEST_P(SecondLoadCase, StartsWhereThePreviousPlaybackLeftOff) {
  const SecondLoad& c = GetParam();
  QStringList old = MakeFiles({"o0.mp3", "o1.mp3", "o2.mp3"});
  Load(old);
  // Load already plays entry 0, and clicking the playing entry would open it a second time.
  if (c.playingOld != 0) ClickEntry(c.playingOld);
  ASSERT_EQ(Playing(), old[c.playingOld]);

  QStringList names;
  for (int i = 0; i < c.newCount; ++i) names << QStringLiteral("n%1.wav").arg(i);
  QStringList fresh = MakeFiles(names);
  // Created after the old list is loaded and before the new one, so it holds just the boxes raised
  // by the second load.
  BoxRecorder boxes;
  Load(fresh);
  EXPECT_EQ(Entries(), fresh);
  if (c.expectPlaying >= 0) {
    EXPECT_EQ(Playing(), fresh[c.expectPlaying]);
    EXPECT_EQ(form->musiclists->ItemIndex, c.expectPlaying);
  } else {
    EXPECT_EQ(Playing(), old[c.playingOld]);
    EXPECT_EQ(Device().mode(), media::Mode::Playing);
    // Replacing the entries drops the selection, and no new entry started that could set it again.
    EXPECT_EQ(form->musiclists->ItemIndex, -1);
  }
  EXPECT_EQ(boxes.texts, c.expectBox ? QStringList{c.expectBox} : QStringList{});
}

// With k = 0 the next index is 1, inside a list of two. With k = 2, the last of three, it has
// wrapped to 0. With k = 1 it is 2: equal to a count of two this starts nothing and reports
// nothing, while in a list of one it is out of bounds and gives a box.
INSTANTIATE_TEST_SUITE_P(
    Playlist, SecondLoadCase,
    ::testing::Values(SecondLoad{"NextIsInside", 0, 2, 1, nullptr},
                      SecondLoad{"LastOldEntryWrapsToFirst", 2, 2, 0, nullptr},
                      SecondLoad{"NextEqualsNewCount", 1, 2, -1, nullptr},
                      SecondLoad{"NextBeyondNewCount", 1, 1, -1, "List index out of bounds (2)"}),
    [](const auto& c) { return std::string(c.param.name); });

TEST_F(Playlist, BackspaceInTheEmptyListReportsIndexMinusOne) {
  BoxRecorder boxes;
  form->musiclists->setFocus();
  QTest::keyClick(form->musiclists, Qt::Key_Backspace);
  // With no entry selected the index is -1, which is passed on as it is: it ends up both in the
  // message and in NextIndex.
  EXPECT_EQ(boxes.texts, QStringList{"List index out of bounds (-1)"});
  EXPECT_EQ(boxes.captions.value(0), Application->Title());
  EXPECT_EQ(NextIndex, -1);
  EXPECT_TRUE(backend->opened.empty());
}

TEST_F(Playlist, FailedOpenSilencesTheOldTrackAndSelectingAnotherPlaysAgain) {
  QStringList files = MakeFiles({"a.mp3", "broken.mp3", "c.mp3"});
  // Failures are keyed by full path, and this one must be in place before the click that opens the
  // file.
  backend->tracks[files[1].toStdString()].openError = "The file is damaged: broken.mp3";
  Load(files);
  ASSERT_EQ(Playing(), files[0]);
  form->ScrollBar1->Position = 700;

  BoxRecorder boxes;
  ClickEntry(1);
  // The closing period comes from the display step. The exception text itself has none, as the
  // OpenFails row further down shows.
  EXPECT_EQ(boxes.texts, QStringList{"The file is damaged: broken.mp3."});
  EXPECT_EQ(Playing(), QString());  // the previous track was closed first
  EXPECT_FALSE(form->MediaPlayer1->IsOpen());
  // The player keeps the name of the file that failed even though nothing is open, so FileName
  // alone does not tell what is playing.
  EXPECT_EQ(QString(form->MediaPlayer1->FileName), files[1]);
  EXPECT_EQ(NextIndex, 1);
  EXPECT_EQ(form->ScrollBar1->Max, 10000);  // still the previous track's

  ClickEntry(2);
  EXPECT_EQ(Playing(), files[2]);
  EXPECT_EQ(NextIndex, 0);
  // Still the one box from the failed open, so recovering through another entry raised nothing
  // new.
  EXPECT_EQ(boxes.texts.size(), 1);
}

TEST_F(Playlist, AnOpenFailureWithoutTextReadsUnknownErrorCode) {
  QStringList files = MakeFiles({"a.wav"});
  backend->tracks[files[0].toStdString()].failOpenWithoutText = true;
  BoxRecorder boxes;
  Load(files);
  EXPECT_EQ(boxes.texts, QStringList{"Unknown error code."});
  // The selection follows a successful start. After a failed open on the first load it is still
  // -1, and NextIndex stays at the entry that was tried.
  EXPECT_EQ(form->musiclists->ItemIndex, -1);
  EXPECT_EQ(NextIndex, 0);
}

// The rows of the state table, straight through PlayMusic.
struct PlayMusicRow {
  const char* name;
  int index;
  bool failOpen;
  int expectNext;
  bool expectStarted;
  // Null means that PlayMusic must return without throwing.
  const char* expectError;
};

void PrintTo(const PlayMusicRow& r, std::ostream* os) { *os << r.name; }

class PlayMusicState : public testsupport::PlayerWindow,
                       public ::testing::WithParamInterface<PlayMusicRow> {};

TEST_P(PlayMusicState, LeavesNextIndexAndThePlayerAsTheTableSays) {
  const PlayMusicRow& r = GetParam();
  QStringList files = MakeFiles({"e0.mp3", "e1.mp3", "e2.mp3"});
  forms::TStringList list;
  for (const QString& f : files) list.Add(f);
  // Filling the list directly bypasses Load, so no track has been started and the call below is
  // the first to touch the player.
  form->musiclists->Items->Assign(list);
  // The failure is tied to entry 1, so a row with failOpen set has to use index 1.
  if (r.failOpen) backend->tracks[files[1].toStdString()].openError = "cannot";
  if (r.expectError) {
    try {
      form->PlayMusic(r.index);
      // Reached when PlayMusic returns normally. Without it, a row that expects an error would
      // pass although nothing was thrown.
      ADD_FAILURE() << "no failure";
    } catch (const forms::Exception& e) {
      EXPECT_EQ(e.Message(), r.expectError);
    }
  } else {
    form->PlayMusic(r.index);
  }
  EXPECT_EQ(NextIndex, r.expectNext);
  if (r.expectStarted) {
    EXPECT_EQ(Playing(), files[r.index]);
    EXPECT_EQ(form->musiclists->ItemIndex, r.index);
  } else {
    EXPECT_EQ(Playing(), QString());
  }
  if (r.failOpen) {
    EXPECT_EQ(QString(form->MediaPlayer1->FileName), files[r.index]);
  }
  // No file name was set in these rows, so the index is dealt with before the player is touched. A
  // failed open differs: the name is already set by then.
  if (!r.expectStarted && !r.failOpen) {
    EXPECT_EQ(QString(form->MediaPlayer1->FileName), QString());
  }
}

// The list has three entries. Index 3 equals the count and returns quietly, while 4 and -2 throw.
// In these three rows NextIndex keeps the requested value. Index 1 moves it to 2, index 2 wraps it
// to 0, and a failed open of entry 1 leaves it at 1.
INSTANTIATE_TEST_SUITE_P(Playlist, PlayMusicState,
                         ::testing::Values(PlayMusicRow{"IndexEqualsCount", 3, false, 3, false,
                                                        nullptr},
                                           PlayMusicRow{"NotTheLast", 1, false, 2, true, nullptr},
                                           PlayMusicRow{"TheLast", 2, false, 0, true, nullptr},
                                           PlayMusicRow{"BelowZero", -2, false, -2, false,
                                                        "List index out of bounds (-2)"},
                                           PlayMusicRow{"AboveCount", 4, false, 4, false,
                                                        "List index out of bounds (4)"},
                                           PlayMusicRow{"OpenFails", 1, true, 1, false, "cannot"}),
                         [](const auto& c) { return std::string(c.param.name); });

TEST_F(Playlist, AnIndexOutsideTheListLeavesThePlayingTrackPlaying) {
  QStringList files = MakeFiles({"a.mp3", "b.mp3"});
  Load(files);
  Device().setPosition(321);
  // The bad index is rejected before the old track is closed, unlike a failed open, which silences
  // it. NextIndex still takes the value 5.
  EXPECT_THROW(form->PlayMusic(5), forms::EStringListError);
  EXPECT_EQ(Playing(), files[0]);
  EXPECT_EQ(Device().mode(), media::Mode::Playing);
  EXPECT_EQ(Device().positionMs(), 321);
  EXPECT_EQ(NextIndex, 5);
}

TEST_F(Playlist, AfterTheProgramStartsATrackOnlyPlayIsAvailableUntilTheUserPressesIt) {
  Load(MakeFiles({"a.mp3"}));
  using forms::btPause;
  using forms::btPlay;
  using forms::btStop;
  EXPECT_TRUE(form->MediaPlayer1->EnabledButtons().testFlag(btPlay));
  EXPECT_FALSE(form->MediaPlayer1->EnabledButtons().testFlag(btPause));
  EXPECT_FALSE(form->MediaPlayer1->EnabledButtons().testFlag(btStop));

  // Pressing the button enables Pause, which the start made by Load did not do.
  form->MediaPlayer1->Press(btPlay);
  EXPECT_TRUE(form->MediaPlayer1->EnabledButtons().testFlag(btPause));
  form->MediaPlayer1->Press(btPause);
  EXPECT_EQ(Device().mode(), media::Mode::Paused);
  // Pause works as a toggle, so a second press resumes the track.
  form->MediaPlayer1->Press(btPause);
  EXPECT_EQ(Device().mode(), media::Mode::Playing);
  form->MediaPlayer1->Press(btStop);
  EXPECT_EQ(Device().mode(), media::Mode::Stopped);
  EXPECT_TRUE(form->MediaPlayer1->EnabledButtons().testFlag(btPlay));
}

}  // namespace

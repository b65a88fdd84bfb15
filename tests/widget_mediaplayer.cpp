// The media-player control on the fake device: its operations and errors,
// the availability of its buttons, the end-of-play notice, and its bar.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <algorithm>
#include <functional>
#include <thread>

#include "forms/Application.h"
#include "forms/Exceptions.h"
#include "forms/MediaPlayer.h"
#include "forms/PlayerButton.h"
#include "support/FakeBackend.h"
#include "support/Modal.h"

using namespace forms;
using testsupport::BoxRecorder;
using testsupport::FakeBackend;
using testsupport::FakeDevice;

namespace {

// The set the fixture makes visible, and what Shown() must give when every button is available.
// Wrapping the first value in TButtonSet makes each | that follows combine sets.
const TButtonSet kBar = TButtonSet(btPlay) | btPause | btStop | btStep | btBack;
// Default-constructed, so it holds no button. It is the expected answer whenever nothing may be
// pressed.
const TButtonSet kNone;

// Turns a set into text so that a failed comparison shows button names. The names follow the
// table's order, so equal sets give equal strings: Play with Stop gives "[Play Stop]", the empty
// set "[]". A button missing from the table would drop out of the text, and two sets differing
// only in it would compare equal.
std::string Describe(TButtonSet set) {
  const std::pair<TMPBtnType, const char*> names[] = {
      {btPlay, "Play"}, {btPause, "Pause"}, {btStop, "Stop"}, {btStep, "Step"}, {btBack, "Back"}};
  std::string out = "[";
  // A size above 1 means that a name already follows the opening bracket, so the separating space
  // goes before the second and later names only.
  for (const auto& [b, name] : names)
    if (set.testFlag(b)) out += std::string(out.size() > 1 ? " " : "") + name;
  return out + "]";
}

// Gives each test its own window, player and fake backend. The members are public because the Step
// functions further down work on the fixture from outside the class.
class MediaPlayerTest : public ::testing::Test {
 public:
  void SetUp() override {
    window = std::make_unique<QWidget>();
    // The window is the parent and so owns the player. The raw pointer is only a shortcut to it
    // and dangles once the window is destroyed.
    player = new TMediaPlayer(window.get());
    player->setGeometry(6, 6, 141, 30);
    player->SetVisibleButtons(kBar);
    player->SetBackend(backend);
    window->resize(200, 60);
    window->show();
    window->activateWindow();
    // The focus tests rely on hasFocus(), which is true only inside an active window. A fatal
    // failure here makes GoogleTest skip the test body.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  }

  // Registers the track under the path, then opens it through the player as a program would, and
  // returns the device the backend made. It is meant for tracks that open: for one that fails,
  // Open() throws and the exception leaves this helper, so the failure tests call Open()
  // themselves.
  FakeDevice& OpenTrack(const std::string& path, testsupport::FakeTrack track = {}) {
    backend->tracks[path] = track;
    player->FileName = QString::fromStdString(path);
    player->Open();
    EXPECT_NE(backend->current, nullptr);
    return *backend->current;
  }

  // The bar's buttons from left to right.
  std::vector<PlayerButton*> Buttons() const {
    // findChildren gives the buttons in child order, which need not be their order on screen.
    // Sorting by the left edge makes an index mean a position: 0 is Play and 2 is Stop in the
    // fixture's bar.
    auto buttons = player->findChildren<PlayerButton*>();
    std::vector<PlayerButton*> sorted(buttons.begin(), buttons.end());
    std::sort(sorted.begin(), sorted.end(),
              [](auto* a, auto* b) { return a->geometry().x() < b->geometry().x(); });
    return sorted;
  }
  // Returns null when the bar has no button of that kind. The callers ask only for kinds that are
  // in kBar.
  PlayerButton* ButtonOf(TMPBtnType kind) const {
    for (PlayerButton* b : Buttons())
      if (b->Kind() == kind) return b;
    return nullptr;
  }
  // What the bar shows as available, read from the buttons themselves.
  TButtonSet Shown() const {
    // Built from isEnabled() and not from the player's EnabledButtons(), so a player that updates
    // its own set but not its widgets is noticed.
    TButtonSet set;
    for (PlayerButton* b : Buttons())
      if (b->isEnabled()) set |= b->Kind();
    return set;
  }
  // Position, counted from the left, of the first button that carries the focus mark, or -1 when
  // none does.
  int Marked() const {
    auto buttons = Buttons();
    for (size_t i = 0; i < buttons.size(); ++i)
      if (buttons[i]->FocusMark()) return int(i);
    return -1;
  }

  // Declared before the window so that it is destroyed after it: the player can still close its
  // device while the fixture holds the backend. The shared pointer also keeps the log readable
  // after a test has destroyed the window.
  std::shared_ptr<FakeBackend> backend = std::make_shared<FakeBackend>();
  std::unique_ptr<QWidget> window;
  TMediaPlayer* player = nullptr;
};

// The default length of 10000 ms gives the round numbers of the operation table, where a tenth of
// the track is 1000 ms.
testsupport::FakeTrack Track(std::int64_t lengthMs = 10000) {
  testsupport::FakeTrack track;
  track.lengthMs = lengthMs;
  return track;
}
testsupport::FakeTrack VideoTrack() {
  testsupport::FakeTrack track = Track();
  track.hasVideo = true;
  return track;
}
// This track opens without error but reports that it cannot be played, which is a different case
// from FailingTrack.
testsupport::FakeTrack UnplayableTrack() {
  testsupport::FakeTrack track = Track();
  track.canPlay = false;
  return track;
}
// An empty text selects the failure that comes without an explanation; any other text becomes the
// device's own error message.
testsupport::FakeTrack FailingTrack(const std::string& text) {
  testsupport::FakeTrack track = Track();
  track.openError = text;
  track.failOpenWithoutText = text.empty();
  return track;
}

// Passes only if the operation throws EMCIDeviceError with exactly this message and the expected
// reported flag. An exception of another type is not caught here and goes on to GoogleTest, which
// fails the test.
void ExpectNotOpen(const std::function<void()>& operation, bool alreadyReported = false) {
  try {
    operation();
    ADD_FAILURE() << "no error";
  } catch (const EMCIDeviceError& e) {
    EXPECT_EQ(e.Message(), "No MCI device open");
    EXPECT_EQ(e.AlreadyReported(), alreadyReported);
  }
}

// --- operations --------------------------------------------------------------

TEST_F(MediaPlayerTest, DefaultsAreTheControlsOwn) {
  // A new player is needed because SetUp has already changed the fixture's one, for instance its
  // visible buttons.
  TMediaPlayer fresh(nullptr);
  EXPECT_TRUE(fresh.AutoEnable());
  EXPECT_TRUE(fresh.AutoRewind());
  EXPECT_FALSE(fresh.AutoOpen());
  EXPECT_FALSE(fresh.Shareable());
  EXPECT_EQ(fresh.DeviceType(), dtAutoSelect);
  // The two properties are compared with each other, so the check holds whatever the default set
  // of visible buttons is.
  EXPECT_EQ(fresh.ColoredButtons(), fresh.VisibleButtons());
  EXPECT_EQ(fresh.EnabledButtons(), kNone);
  EXPECT_FALSE(fresh.IsOpen());
}

TEST_F(MediaPlayerTest, WithNothingOpenEveryOperationButPositionReadFails) {
  // Each operation gets the player as an argument and is run by the loop below. The cast to int in
  // the last entry makes the length actually be read.
  const struct {
    const char* name;
    std::function<void(TMediaPlayer&)> operation;
  } cases[] = {
      {"play", [](TMediaPlayer& p) { p.Play(); }},
      {"pause", [](TMediaPlayer& p) { p.Pause(); }},
      {"stop", [](TMediaPlayer& p) { p.Stop(); }},
      {"step", [](TMediaPlayer& p) { p.Step(); }},
      {"back", [](TMediaPlayer& p) { p.Back(); }},
      {"position write", [](TMediaPlayer& p) { p.Position = 100; }},
      {"length", [](TMediaPlayer& p) { (void)int(p.Length); }},
  };
  for (const auto& c : cases) {
    // Adds the case's name to any failure inside the loop; without it the failures would all point
    // at the same lines in ExpectNotOpen.
    SCOPED_TRACE(c.name);
    ExpectNotOpen([&] { c.operation(*player); });
  }
  // The exceptions to the rule: with nothing open, reading the position gives 0, Close() does
  // nothing harmful and the mode reads as Stopped, each without an error.
  EXPECT_EQ(int(player->Position), 0);
  player->Close();
  EXPECT_EQ(player->Mode(), media::Mode::Stopped);
}

TEST_F(MediaPlayerTest, SettingTheFileNameOnlyStoresIt) {
  player->FileName = "/music/a.mp3";
  EXPECT_EQ(QString(player->FileName), "/music/a.mp3");
  // The backend logs an entry for each open, so an empty log shows that storing the name did not
  // reach it.
  EXPECT_TRUE(backend->log.empty());
  EXPECT_FALSE(player->IsOpen());
}

TEST_F(MediaPlayerTest, OpenHandsTheFileNameToTheBackendAndReportsLength) {
  // The name mixes non-ASCII characters, spaces, a # and quotes. Treating it as a URL or a quoted
  // command, or passing it through a narrow encoding, could change it; the backend must receive
  // the same bytes.
  const std::string path = "/music/音樂 #1 'x'.mp3";
  FakeDevice& device = OpenTrack(path, Track(183456));
  EXPECT_EQ(backend->opened, std::vector<std::string>{path});
  EXPECT_TRUE(player->IsOpen());
  EXPECT_EQ(int(player->Length), 183456);
  // Moves the device directly, behind the player's back, so the next line shows that Position is
  // read from the device. This is not recorded in calls, which is why the list can still be empty
  // at the end.
  device.setPosition(4321);
  EXPECT_EQ(int(player->Position), 4321);
  EXPECT_TRUE(device.calls.empty()) << "open neither plays nor seeks";
}

TEST_F(MediaPlayerTest, OpenClosesTheOpenDeviceFirst) {
  // Playing is started on the device itself, so the second open meets a device that is busy and
  // not merely open.
  OpenTrack("a.mp3").play();
  OpenTrack("b.wav");
  // The order matters: a.mp3 is closed before the backend is asked for b.wav, so two devices are
  // never open together here.
  EXPECT_EQ(backend->log, (std::vector<std::string>{"open:a.mp3", "close:a.mp3", "open:b.wav"}));
  EXPECT_EQ(backend->current->path, "b.wav");
}

// One way for an open to fail: the track that causes it and the message the player must then give.
struct OpenFailure {
  const char* name;
  testsupport::FakeTrack track;
  QString text;
};

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of its type. Without it, a failure would print the parameter as raw bytes.
void PrintTo(const OpenFailure& c, std::ostream* os) { *os << c.name; }

class FailedOpen : public MediaPlayerTest, public ::testing::WithParamInterface<OpenFailure> {};

TEST_P(FailedOpen, LeavesNothingOpenAndSaysWhy) {
  // A good track is open first, so the test also shows that a failed open does not bring the
  // former device back.
  OpenTrack("before.mp3");
  backend->tracks["bad.mp3"] = GetParam().track;
  player->FileName = "bad.mp3";
  try {
    player->Open();
    // FAIL() returns from the test at once, so the checks after the catch block run only when the
    // error was thrown.
    FAIL() << "no error";
  } catch (const EMCIDeviceError& e) {
    EXPECT_EQ(e.Message(), GetParam().text);
    EXPECT_FALSE(e.AlreadyReported());
  }
  EXPECT_FALSE(player->IsOpen());
  // The old device is closed before the new one is tried. No close follows for bad.mp3, since it
  // never opened.
  EXPECT_EQ(backend->log,
            (std::vector<std::string>{"open:before.mp3", "close:before.mp3", "open:bad.mp3"}));
  EXPECT_EQ(int(player->Position), 0);
  EXPECT_EQ(player->EnabledButtons(), kNone);
  // The user has just been told why; the length's complaint is marked as told.
  ExpectNotOpen([&] { (void)int(player->Length); }, /*alreadyReported=*/true);
  // Play and a position write, tried in the same state as the length above, must still raise an
  // error that is not marked as reported.
  ExpectNotOpen([&] { player->Play(); });
  ExpectNotOpen([&] { player->Position = 5; });
}

// A failure without text must still give the user a message, here "Unknown error code". The last
// argument names each test after its case; GoogleTest accepts only letters, digits and underscores
// there.
INSTANTIATE_TEST_SUITE_P(
    Failures, FailedOpen,
    ::testing::Values(OpenFailure{"with_text", FailingTrack("Not an audio file: bad.mp3"),
                                  "Not an audio file: bad.mp3"},
                      OpenFailure{"without_text", FailingTrack(""), "Unknown error code"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(MediaPlayerTest, ASuccessfulOpenEndsTheToldState) {
  backend->tracks["bad.mp3"].openError = "broken";
  player->FileName = "bad.mp3";
  EXPECT_THROW(player->Open(), EMCIDeviceError);
  OpenTrack("good.mp3");
  // With the good track still open, reading the length would succeed. Closing it brings the error
  // back, and its flag must now be false although an earlier open had failed.
  player->Close();
  ExpectNotOpen([&] { (void)int(player->Length); }, /*alreadyReported=*/false);
}

// One row of the operation table: the track and set-up, one operation on the player, then the
// exact calls and the mode expected afterwards.
struct OperationCase {
  const char* name;
  testsupport::FakeTrack track;
  bool autoRewind;
  // May be null, which leaves the device as the open left it.
  std::function<void(FakeDevice&)> before;  // sets the device up
  std::function<void(TMediaPlayer&)> operation;
  std::vector<std::string> calls;  // what the device was asked, after the set-up
  media::Mode mode;
};

void PrintTo(const OperationCase& c, std::ostream* os) { *os << c.name; }

class Operation : public MediaPlayerTest, public ::testing::WithParamInterface<OperationCase> {};

TEST_P(Operation, AsksTheDeviceForWhatItMeans) {
  const OperationCase& c = GetParam();
  player->SetAutoRewind(c.autoRewind);
  FakeDevice& device = OpenTrack("t.mp3", c.track);
  if (c.before) c.before(device);
  // Drops the calls made by the set-up, such as the play in Playing(), so that the comparison sees
  // only what the operation itself asked for.
  device.calls.clear();
  c.operation(*player);
  // The whole list is compared, in order. An empty expected list therefore means that the device
  // must not be asked for anything.
  EXPECT_EQ(device.calls, c.calls);
  EXPECT_EQ(player->Mode(), c.mode);
}

const testsupport::FakeTrack kAudio = Track();
const testsupport::FakeTrack kVideo = VideoTrack();

void Playing(FakeDevice& d) { d.play(); }
// Puts the position at the length without calling finish(), so the device stands at its end
// although it has not played there.
void AtTheEnd(FakeDevice& d) { d.setPosition(d.lengthMs()); }
void At3000(FakeDevice& d) { d.setPosition(3000); }
// The device has to be playing before it can be paused; pausing is what separates this from
// At3000, which stays stopped.
void PausedAt3000(FakeDevice& d) {
  d.setPosition(3000);
  d.play();
  d.pause();
}

// With auto-rewind, Play at position 10000 of 10000 seeks to 0 first; without it, Play goes
// straight to the device. A step is a tenth of the length: from 3000, Step seeks to 3000 + 1000 =
// 4000 and Back to 2000. Step at the end seeks to 0, then to 1000. A written position is passed on
// unclamped, 99999 included, and a playing device ends up stopped by the seek alone, with no
// separate stop call.
INSTANTIATE_TEST_SUITE_P(Table, Operation,
                         ::testing::Values(OperationCase{"play",
                                                         kAudio,
                                                         true,
                                                         nullptr,
                                                         [](auto& p) { p.Play(); },
                                                         {"play"},
                                                         media::Mode::Playing},
                                           OperationCase{"play_at_the_end_rewinds",
                                                         kAudio,
                                                         true,
                                                         AtTheEnd,
                                                         [](auto& p) { p.Play(); },
                                                         {"seek:0", "play"},
                                                         media::Mode::Playing},
                                           OperationCase{"play_at_the_end_without_autorewind",
                                                         kAudio,
                                                         false,
                                                         AtTheEnd,
                                                         [](auto& p) { p.Play(); },
                                                         {"play"},
                                                         media::Mode::Playing},
                                           OperationCase{"play_in_the_middle_continues",
                                                         kAudio,
                                                         true,
                                                         At3000,
                                                         [](auto& p) { p.Play(); },
                                                         {"play"},
                                                         media::Mode::Playing},
                                           OperationCase{"pause_while_playing",
                                                         kAudio,
                                                         true,
                                                         Playing,
                                                         [](auto& p) { p.Pause(); },
                                                         {"pause"},
                                                         media::Mode::Paused},
                                           OperationCase{"pause_while_paused_resumes",
                                                         kAudio,
                                                         true,
                                                         PausedAt3000,
                                                         [](auto& p) { p.Pause(); },
                                                         {"play"},
                                                         media::Mode::Playing},
                                           OperationCase{"pause_while_stopped",
                                                         kAudio,
                                                         true,
                                                         nullptr,
                                                         [](auto& p) { p.Pause(); },
                                                         {},
                                                         media::Mode::Stopped},
                                           OperationCase{"stop",
                                                         kAudio,
                                                         true,
                                                         Playing,
                                                         [](auto& p) { p.Stop(); },
                                                         {"stop"},
                                                         media::Mode::Stopped},
                                           OperationCase{"position_write_seeks_and_stops",
                                                         kAudio,
                                                         true,
                                                         Playing,
                                                         [](auto& p) { p.Position = 2500; },
                                                         {"seek:2500"},
                                                         media::Mode::Stopped},
                                           OperationCase{"position_write_past_the_end",
                                                         kAudio,
                                                         true,
                                                         nullptr,
                                                         [](auto& p) { p.Position = 99999; },
                                                         {"seek:99999"},
                                                         media::Mode::Stopped},
                                           OperationCase{"step_without_video_does_nothing",
                                                         kAudio,
                                                         true,
                                                         Playing,
                                                         [](auto& p) { p.Step(); },
                                                         {},
                                                         media::Mode::Playing},
                                           OperationCase{"back_without_video_does_nothing",
                                                         kAudio,
                                                         true,
                                                         Playing,
                                                         [](auto& p) { p.Back(); },
                                                         {},
                                                         media::Mode::Playing},
                                           OperationCase{"step_with_video_moves_a_tenth",
                                                         kVideo,
                                                         true,
                                                         At3000,
                                                         [](auto& p) { p.Step(); },
                                                         {"seek:4000"},
                                                         media::Mode::Stopped},
                                           OperationCase{"step_at_the_end_starts_over",
                                                         kVideo,
                                                         true,
                                                         AtTheEnd,
                                                         [](auto& p) { p.Step(); },
                                                         {"seek:0", "seek:1000"},
                                                         media::Mode::Stopped},
                                           OperationCase{"back_with_video_moves_a_tenth",
                                                         kVideo,
                                                         true,
                                                         At3000,
                                                         [](auto& p) { p.Back(); },
                                                         {"seek:2000"},
                                                         media::Mode::Stopped}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(MediaPlayerTest, CloseAndDestructionCloseTheDevice) {
  OpenTrack("a.mp3").play();
  player->Close();
  EXPECT_FALSE(player->IsOpen());
  EXPECT_EQ(backend->log.back(), "close:a.mp3");
  OpenTrack("b.mp3").play();
  // Destroying the window destroys the player, its child. From here on the player pointer must not
  // be used, so the checks look only at the backend.
  window.reset();
  EXPECT_EQ(backend->log.back(), "close:b.mp3");
  EXPECT_EQ(backend->current, nullptr);
}

// --- availability of the buttons -----------------------------------------------

using Step = std::function<void(MediaPlayerTest&)>;

// A sequence of actions on the fixture and the buttons that must be available after the last one.
struct AvailabilityCase {
  const char* name;
  std::vector<Step> steps;
  TButtonSet available;
};

void PrintTo(const AvailabilityCase& c, std::ostream* os) { *os << c.name; }

class Availability : public MediaPlayerTest,
                     public ::testing::WithParamInterface<AvailabilityCase> {};

TEST_P(Availability, FollowsWhatTheUserDid) {
  for (const Step& step : GetParam().steps) step(*this);
  // Both the player's own set and the widgets are checked, since either could be right while the
  // other is stale. They are compared as text to make a mismatch readable.
  EXPECT_EQ(Describe(player->EnabledButtons()), Describe(GetParam().available));
  EXPECT_EQ(Describe(Shown()), Describe(GetParam().available));
}

// Captures the track by value, because the returned Step is kept in the table and runs long after
// this call has returned.
Step Opens(testsupport::FakeTrack track = {}) {
  return [track](MediaPlayerTest& t) { t.OpenTrack("t.mp3", track); };
}
// Press() stands for the user's action on the bar. The steps below call Play() or write Position
// directly, as a program would, and the table expects a different effect on the buttons.
Step UserPresses(TMPBtnType b) {
  return [b](MediaPlayerTest& t) { t.player->Press(b); };
}
const Step kProgramPlays = [](MediaPlayerTest& t) { t.player->Play(); };
const Step kProgramSeeks = [](MediaPlayerTest& t) { t.player->Position = 500; };
const Step kCloses = [](MediaPlayerTest& t) { t.player->Close(); };
// Two things are needed here: the device finishes, and then the event queue runs, so that a
// waiting notice is handled before the buttons are compared.
const Step kPlaysToTheEnd = [](MediaPlayerTest& t) {
  t.backend->current->finish();
  QCoreApplication::processEvents();
};

const TButtonSet kPlay(btPlay);
// What is left to press after the user has started a track that has no video.
const TButtonSet kPauseStop = TButtonSet(btPause) | btStop;

// The buttons follow the user's presses, not the device. A program's Play() leaves Play available,
// and its seek after a user's Play leaves Pause and Stop, although the seek stops the device. A
// user's Step or Back brings back Play alone, even on this audio track, where the operation table
// shows that a step asks nothing of the device. After Pause, Play joins Pause and Stop, because
// the track can be resumed either way.
INSTANTIATE_TEST_SUITE_P(
    Rules, Availability,
    ::testing::Values(
        AvailabilityCase{"before_any_open", {}, kNone},
        AvailabilityCase{"after_an_open", {Opens()}, kPlay},
        AvailabilityCase{
            "after_an_open_with_video", {Opens(VideoTrack())}, kPlay | btStep | btBack},
        AvailabilityCase{"after_an_open_of_what_cannot_play", {Opens(UnplayableTrack())}, kNone},
        AvailabilityCase{"program_play_changes_nothing", {Opens(), kProgramPlays}, kPlay},
        AvailabilityCase{"program_seek_changes_nothing",
                         {Opens(), UserPresses(btPlay), kProgramSeeks},
                         kPauseStop},
        AvailabilityCase{"user_play", {Opens(), UserPresses(btPlay)}, kPauseStop},
        AvailabilityCase{"user_play_after_program_play",
                         {Opens(), kProgramPlays, UserPresses(btPlay)},
                         kPauseStop},
        AvailabilityCase{"user_play_then_pause",
                         {Opens(), UserPresses(btPlay), UserPresses(btPause)},
                         kPlay | kPauseStop},
        AvailabilityCase{
            "user_play_then_stop", {Opens(), UserPresses(btPlay), UserPresses(btStop)}, kPlay},
        AvailabilityCase{
            "user_play_then_step", {Opens(), UserPresses(btPlay), UserPresses(btStep)}, kPlay},
        AvailabilityCase{
            "user_play_then_back", {Opens(), UserPresses(btPlay), UserPresses(btBack)}, kPlay},
        AvailabilityCase{
            "user_play_then_the_end", {Opens(), UserPresses(btPlay), kPlaysToTheEnd}, kPlay},
        AvailabilityCase{"user_play_then_close", {Opens(), UserPresses(btPlay), kCloses}, kNone},
        AvailabilityCase{
            "user_play_then_a_new_open", {Opens(), UserPresses(btPlay), Opens()}, kPlay}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(MediaPlayerTest, WithoutAutoEnableEveryButtonStaysAvailable) {
  player->SetAutoEnable(false);
  EXPECT_EQ(Shown(), kBar);
  OpenTrack("t.mp3");
  player->Press(btPlay);
  EXPECT_EQ(Shown(), kBar);
  // Turning the option on again shows Play alone, not Pause and Stop: the press made while it was
  // off has left no trace in the availability.
  player->SetAutoEnable(true);
  EXPECT_EQ(Shown(), kPlay);
}

// --- the end-of-play notice ------------------------------------------------------

TEST_F(MediaPlayerTest, TheEndOfPlayFromAnotherThreadIsHandledOnTheUiThread) {
  FakeDevice& device = OpenTrack("t.mp3");
  player->Press(btPlay);
  std::thread audio([&device] { device.finish(); });
  // Joining first makes sure that finish() has returned before the buttons are read, so the next
  // two checks do not depend on thread timing.
  audio.join();
  // The notice is still waiting at this point, so the buttons must not have changed. They change
  // once this thread runs its event queue.
  EXPECT_EQ(Shown(), kPauseStop) << "handled on the calling thread";
  QCoreApplication::processEvents();
  EXPECT_EQ(Shown(), kPlay);
}

TEST_F(MediaPlayerTest, AnEndNoticeForADeviceThatPlaysAgainChangesNothing) {
  FakeDevice& device = OpenTrack("t.mp3");
  player->Press(btPlay);
  std::thread audio([&device] { device.finish(); });
  audio.join();
  // Play() is used and not Press(), so the buttons stay as the user's press left them. Had the
  // late notice been obeyed, Play alone would show.
  player->Play();  // the program started it again before the notice arrived
  QCoreApplication::processEvents();
  EXPECT_EQ(Shown(), kPauseStop);
}

TEST_F(MediaPlayerTest, ANoticeFromAClosedDeviceIsIgnored) {
  FakeDevice& old = OpenTrack("old.mp3");
  player->Press(btPlay);
  std::thread audio([&old] { old.finish(); });
  // The thread must be done with the old device before the next open, which closes it.
  audio.join();
  OpenTrack("new.mp3");
  player->Press(btPlay);
  player->Position = 0;  // the new device is stopped too, as the old one was at its end
  // Since the new device is stopped, its mode cannot show that the waiting notice is stale. The
  // notice has to be recognised as coming from another device; otherwise Play alone would show.
  QCoreApplication::processEvents();
  EXPECT_EQ(Shown(), kPauseStop);

  FakeDevice& last = *backend->current;
  last.finish();
  // The notice now reaches a player with nothing open. Play must not become available, as it would
  // after an ordinary end.
  player->Close();
  QCoreApplication::processEvents();
  EXPECT_EQ(Shown(), kNone);
}

// --- the button bar ---------------------------------------------------------------

struct BarCase {
  const char* name;
  QSize control;
  // Expected left edges. They advance by one less than the button width, so neighbours share a
  // border pixel: with width 29 they are 0, 28, 56, 84 and 112.
  std::vector<int> lefts;
  // Five buttons sharing four borders cover 5 * 29 - 4 = 141 pixels, the whole designed width. At
  // 184 the width is 37, which covers 181 and leaves 3 pixels free on the right; at 217 it is 44,
  // which covers 216 and leaves 1.
  int buttonWidth;
};

// The designed bar, and the bar scaled for 120 and 144 pixels per inch.
const BarCase kBars[] = {
    {"Designed", QSize(141, 30), {0, 28, 56, 84, 112}, 29},
    {"At120Ppi", QSize(184, 39), {0, 36, 72, 108, 144}, 37},
    {"At144Ppi", QSize(217, 46), {0, 43, 86, 129, 172}, 44},
};

void PrintTo(const BarCase& c, std::ostream* os) { *os << c.name; }

class ButtonBarTest : public MediaPlayerTest, public ::testing::WithParamInterface<BarCase> {};

TEST_P(ButtonBarTest, TheFiveButtonsShareTheControlsWidthAndTheirBorders) {
  const BarCase& bar = GetParam();
  // The bar must lay its buttons out again on a plain resize; nothing else is called before their
  // geometry is read.
  player->resize(bar.control);
  std::vector<int> lefts, widths;
  QStringList names;
  for (PlayerButton* b : Buttons()) {
    lefts.push_back(b->geometry().x());
    widths.push_back(b->width());
    EXPECT_EQ(b->height(), bar.control.height());
    names << b->text();
  }
  EXPECT_EQ(lefts, bar.lefts);
  EXPECT_EQ(widths, std::vector<int>(5, bar.buttonWidth));
  EXPECT_EQ(names, (QStringList{"Play", "Pause", "Stop", "Step", "Back"}));
  // QRect::right() is the last pixel inside the rectangle, hence the -1: 112 + 29 - 1 = 140 in the
  // designed bar.
  EXPECT_EQ(Buttons().back()->geometry().right(), bar.lefts.back() + bar.buttonWidth - 1);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ButtonBarTest, ::testing::ValuesIn(kBars),
                         [](const auto& row) { return std::string(row.param.name); });

// One pixel with exactly this colour is enough. Shades blended at the edges of a glyph do not
// count, so the glyph needs some solid area.
bool HasColour(const QImage& image, QRgb colour) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) == colour) return true;
  return false;
}

TEST_F(MediaPlayerTest, AvailableButtonsAreColouredAndUnavailableOnesGreyed) {
  const QRgb green = QColor(0, 140, 0).rgb();
  const QRgb red = QColor(200, 0, 0).rgb();
  OpenTrack("t.mp3");
  EXPECT_TRUE(HasColour(ButtonOf(btPlay)->grab().toImage(), green));
  // Right after an open only Play is available, so Stop must be drawn without its red. After the
  // press the two change places.
  EXPECT_FALSE(HasColour(ButtonOf(btStop)->grab().toImage(), red));
  player->Press(btPlay);
  EXPECT_FALSE(HasColour(ButtonOf(btPlay)->grab().toImage(), green));
  EXPECT_TRUE(HasColour(ButtonOf(btStop)->grab().toImage(), red));
  // Stop remains available here and loses only its colour, which shows that colouring and
  // availability are separate settings.
  player->SetColoredButtons(kNone);
  EXPECT_FALSE(HasColour(ButtonOf(btStop)->grab().toImage(), red));
}

TEST_F(MediaPlayerTest, AMouseClickOnAnAvailableButtonRunsIt) {
  FakeDevice& device = OpenTrack("t.mp3");
  QTest::mouseClick(ButtonOf(btPlay), Qt::LeftButton);
  EXPECT_EQ(device.calls, std::vector<std::string>{"play"});
  EXPECT_EQ(Shown(), kPauseStop);
  // The keyboard focus goes to the player and not to the clicked button; the mark alone moves to
  // that button, 0 for Play and 2 for Stop.
  EXPECT_TRUE(player->hasFocus());
  EXPECT_EQ(Marked(), 0);
  QTest::mouseClick(ButtonOf(btStop), Qt::LeftButton);
  EXPECT_EQ(device.calls, (std::vector<std::string>{"play", "stop"}));
  EXPECT_EQ(Marked(), 2);
}

TEST_F(MediaPlayerTest, AGreyedButtonIgnoresTheMouse) {
  FakeDevice& device = OpenTrack("t.mp3");
  // After an open only Play is available, so both clicks land on greyed buttons and must leave the
  // device and the bar as they were.
  QTest::mouseClick(ButtonOf(btStop), Qt::LeftButton);
  QTest::mouseClick(ButtonOf(btPause), Qt::LeftButton);
  EXPECT_TRUE(device.calls.empty());
  EXPECT_EQ(Shown(), kPlay);
}

TEST_F(MediaPlayerTest, SpaceOnAGreyedPlayWithNothingOpenShowsTheError) {
  player->setFocus();
  ASSERT_TRUE(player->hasFocus());
  ASSERT_FALSE(ButtonOf(btPlay)->isEnabled());
  QString shown;
  // The handler has to be in place before the key is sent: the message box is modal, so keyClick
  // does not return until something closes it.
  testsupport::OnNextModal([&shown](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    shown = box->text();
    // Closes the box and so lets the key press below return.
    box->done(QMessageBox::Ok);
  });
  // Unlike a mouse click, Space does reach a greyed button. The error is shown to the user and not
  // thrown at the caller, and the box's text ends with a full stop that the exception's message
  // does not have.
  QTest::keyClick(player, Qt::Key_Space);
  EXPECT_EQ(shown, "No MCI device open.");
}

TEST_F(MediaPlayerTest, LeftAndRightMoveTheFocusAndSpacePressesTheFocusedButton) {
  FakeDevice& device = OpenTrack("t.mp3");
  player->setFocus();
  EXPECT_EQ(Marked(), 0);
  QTest::keyClick(player, Qt::Key_Left);
  EXPECT_EQ(Marked(), 0) << "stays at the first";
  QTest::keyClick(player, Qt::Key_Space);
  EXPECT_EQ(device.calls, std::vector<std::string>{"play"});
  QTest::keyClick(player, Qt::Key_Right);
  QTest::keyClick(player, Qt::Key_Right);
  EXPECT_EQ(Marked(), 2);
  QTest::keyClick(player, Qt::Key_Space);
  EXPECT_EQ(device.calls, (std::vector<std::string>{"play", "stop"}));
  // Starting at 2, four moves would reach 6 if the mark were not held at the last button, 4.
  for (int i = 0; i < 4; ++i) QTest::keyClick(player, Qt::Key_Right);
  EXPECT_EQ(Marked(), 4) << "stays at the last";
  QTest::keyClick(player, Qt::Key_Left);
  EXPECT_EQ(Marked(), 3);
  // Greyed Pause still takes Space: the track is stopped, so nothing plays.
  QTest::keyClick(player, Qt::Key_Left);
  QTest::keyClick(player, Qt::Key_Left);
  EXPECT_EQ(Marked(), 1);
  QTest::keyClick(player, Qt::Key_Space);
  // Pause on a stopped track asks nothing of the device, and pressing it here must not make Pause
  // and Stop available.
  EXPECT_EQ(Shown(), kPlay);
  EXPECT_EQ(player->Mode(), media::Mode::Stopped);
}

TEST_F(MediaPlayerTest, TabBringsTheFocusAndNoMarkShowsWithoutIt) {
  auto* edit = new QLineEdit(window.get());
  edit->move(6, 40);
  // A child added to a window that is already visible stays hidden until it is shown, and a hidden
  // widget cannot take the focus.
  edit->show();
  QWidget::setTabOrder(edit, player);
  edit->setFocus();
  // The bar remembers which button would be marked but shows it only while it has the focus, so -1
  // is expected until Tab arrives.
  EXPECT_EQ(Marked(), -1);
  QTest::keyClick(edit, Qt::Key_Tab);
  EXPECT_TRUE(player->hasFocus());
  EXPECT_EQ(Marked(), 0);
}

TEST_F(MediaPlayerTest, EachButtonIsAnAccessiblePushButtonWithItsGreyedState) {
  OpenTrack("t.mp3");
  QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(player);
  ASSERT_NE(bar, nullptr);
  // Fatal on purpose: the lists built below are compared by position and mean something only with
  // five children.
  ASSERT_EQ(bar->childCount(), 5);
  QStringList names;
  std::vector<bool> greyed;
  for (int i = 0; i < bar->childCount(); ++i) {
    QAccessibleInterface* button = bar->child(i);
    EXPECT_EQ(button->role(), QAccessible::Button);
    names << button->text(QAccessible::Name);
    greyed.push_back(button->state().disabled);
  }
  // The spoken names are fuller than the texts on the bar, which reads "Step" and "Back" for the
  // last two.
  EXPECT_EQ(names, (QStringList{"Play", "Pause", "Stop", "Step forward", "Step back"}));
  EXPECT_EQ(greyed, (std::vector<bool>{false, true, true, true, true}));
}

TEST_F(MediaPlayerTest, AScreenReaderSeesAToolBarNamedByWhatItDoes) {
  QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(player);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->role(), QAccessible::ToolBar);
  // The bar has no caption on screen to take a name from, so the player has to supply this one
  // itself.
  EXPECT_EQ(bar->text(QAccessible::Name), "Playback controls");
}

// The keyboard stays with the bar; to a screen reader the focus is on the
// button that Space would press.
TEST_F(MediaPlayerTest, TheMarkedButtonIsTheAccessibleFocus) {
  OpenTrack("t.mp3");
  QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(player);
  ASSERT_NE(bar, nullptr);
  // Reads the states afresh on each call, one flag per button from left to right, so it can be
  // used again after each key.
  const auto focused = [&] {
    std::vector<bool> states;
    for (int i = 0; i < bar->childCount(); ++i) states.push_back(bar->child(i)->state().focused);
    return states;
  };
  player->setFocus();
  ASSERT_TRUE(player->hasFocus());
  EXPECT_EQ(focused(), (std::vector<bool>{true, false, false, false, false}));
  QTest::keyClick(player, Qt::Key_Right);
  QTest::keyClick(player, Qt::Key_Right);
  EXPECT_EQ(focused(), (std::vector<bool>{false, false, true, false, false}));
  ASSERT_NE(bar->focusChild(), nullptr);
  EXPECT_EQ(bar->focusChild()->text(QAccessible::Name), "Stop");
  // Being greyed does not keep a button from being the accessible focus, since the mark can rest
  // on it and Space still presses it.
  EXPECT_TRUE(bar->focusChild()->state().disabled) << "Stop is greyed until Play";
  EXPECT_TRUE(bar->focusChild()->state().focusable);
  // Once the player loses the keyboard focus, no button may claim it, just as no mark is drawn
  // then.
  player->clearFocus();
  EXPECT_EQ(focused(), std::vector<bool>(5, false)) << "without the keyboard focus";
}

TEST_F(MediaPlayerTest, AScreenReadersPressActsAsTheMouseDoes) {
  FakeDevice& device = OpenTrack("t.mp3");
  QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(player);
  ASSERT_NE(bar, nullptr);
  QAccessibleActionInterface* stop = bar->child(2)->actionInterface();
  ASSERT_NE(stop, nullptr);
  // A screen reader offers only the actions a control lists, so the press has to be listed even
  // while the button is greyed.
  ASSERT_TRUE(stop->actionNames().contains(QAccessibleActionInterface::pressAction()));
  stop->doAction(QAccessibleActionInterface::pressAction());
  // In this the press follows the mouse and not the Space key, which does act on a greyed button.
  EXPECT_TRUE(device.calls.empty()) << "a greyed button ignores it";
  // Child 0 is Play, the one available button, so the same action now reaches the device and moves
  // the bar on to Pause and Stop.
  bar->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(device.calls, std::vector<std::string>{"play"});
  EXPECT_EQ(Shown(), kPauseStop);
}

}  // namespace

// The player's window while its device waits on a file that reads late: it
// paints and can be closed, while no tick and no input reaches the program
// until the wait is over.
#include <QCloseEvent>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <thread>

#include "forms/Application.h"
#include "media/MediaBackend.h"
#include "media/NullOutput.h"
#include "support/CaseName.h"
#include "support/PlayerWindow.h"
#include "support/StallingDecoder.h"
#include "support/Tones.h"

namespace {

using namespace std::chrono_literals;
using testsupport::Gate;
using testsupport::Stalls;

std::shared_ptr<media::Backend> StallingBackend(const std::shared_ptr<Stalls>& stalls) {
  return std::make_shared<media::MediaBackend>(std::make_shared<media::NullOutput>(),
                                               testsupport::stallingDecoders(stalls));
}

QString Tone(const QString& path) {
  testsupport::writeToneWav(path.toStdString(), {}, {{440.0, 20000.0}});
  return path;
}

// Calls back for each event of one type that reaches `watched`.
class EventHook : public QObject {
 public:
  EventHook(QObject* watched, QEvent::Type type, std::function<void()> seen)
      : type_(type), seen_(std::move(seen)) {
    watched->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == type_) seen_();
    return false;
  }

 private:
  QEvent::Type type_;
  std::function<void()> seen_;
};

// What the window did while one operation waited on the device.
struct During {
  int paints = 0;
  int ticks = 0;
  int clicks = 0;
  bool clickSent = false;
};

struct WaitCase {
  const char* name;
  // Gets the device to the point where the operation waits, and says which
  // gate holds it.
  Gate& (*prepare)(TForm1& form, Stalls& stalls);
  void (*operation)(TForm1& form);
};

void PrintTo(const WaitCase& c, std::ostream* out) { *out << c.name; }

const WaitCase kWaits[] = {
    {"an open",
     [](TForm1&, Stalls& stalls) -> Gate& {
       stalls.open.close();
       return stalls.open;
     },
     [](TForm1& form) { form.PlayMusic(0); }},
    {"a move",
     [](TForm1& form, Stalls& stalls) -> Gate& {
       form.PlayMusic(0);
       stalls.seek.close();
       return stalls.seek;
     },
     [](TForm1& form) { form.MediaPlayer1->Position = 9000; }},
    // A read on a dead mount that no stop ends: the close lets the decoder go.
    {"a close",
     [](TForm1& form, Stalls& stalls) -> Gate& {
       stalls.stoppable = false;
       form.PlayMusic(0);
       stalls.read.close();
       EXPECT_TRUE(stalls.read.waitUntilWaiting(1, 3s));
       return stalls.read;
     },
     [](TForm1& form) { form.MediaPlayer1->Close(); }},
};

class SlowStorage : public testsupport::PlayerWindow,
                    public ::testing::WithParamInterface<WaitCase> {
 protected:
  void TearDown() override {
    for (Gate* gate : {&stalls->open, &stalls->read, &stalls->seek}) gate->open();
    if (opener.joinable()) opener.join();
    PlayerWindow::TearDown();
  }

  std::shared_ptr<Stalls> stalls = std::make_shared<Stalls>();
  std::thread opener;
};

TEST_P(SlowStorage, TheWindowPaintsAndNothingReachesTheProgramUntilTheWaitIsOver) {
  form->MediaPlayer1->SetBackend(StallingBackend(stalls));
  form->musiclists->Items->Add(Tone(dir.filePath("a.wav")));
  form->musiclists->Items->Add(Tone(dir.filePath("b.wav")));
  Gate& gate = GetParam().prepare(*form, *stalls);

  bool waiting = false;
  During during;
  int clicksAfter = 0;
  const TNotifyEvent tick = form->Timer1->OnTimer;
  form->Timer1->OnTimer = [&](TObject* sender) {
    if (waiting) ++during.ticks;
    tick(sender);
  };
  const TNotifyEvent click = form->musiclists->OnClick;
  form->musiclists->OnClick = [&](TObject* sender) {
    ++(waiting ? during.clicks : clicksAfter);
    click(sender);
  };
  EventHook paints(form->ScrollBar1, QEvent::Paint, [&] {
    if (waiting) ++during.paints;
  });
  QTimer probe;
  probe.setInterval(10);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    if (!waiting) return;
    form->ScrollBar1->update();
    if (during.clickSent) return;
    during.clickSent = true;
    const QRect entry = form->musiclists->visualItemRect(form->musiclists->item(1));
    QTest::mouseClick(form->musiclists->viewport(), Qt::LeftButton, {}, entry.center());
  });
  probe.start();
  form->Timer1->SetEnabled(true);
  // The decoder answers after a while, as a slow disk does; a dead one is
  // let go by the close.
  if (&gate != &stalls->read)
    opener = std::thread([&gate] {
      std::this_thread::sleep_for(400ms);
      gate.open();
    });

  waiting = true;
  GetParam().operation(*form);
  waiting = false;
  EXPECT_TRUE(during.clickSent) << "the window lives on while the device waits";
  EXPECT_GT(during.paints, 0) << "the window paints while the device waits";
  EXPECT_EQ(during.ticks, 0);
  EXPECT_EQ(during.clicks, 0);
  gate.open();
  // What the user did meanwhile comes once the wait is over.
  EXPECT_TRUE(QTest::qWaitFor([&] { return clicksAfter == 1; }, 2000));
  EXPECT_EQ(form->musiclists->ItemIndex, 1);
}

INSTANTIATE_TEST_SUITE_P(Waits, SlowStorage, ::testing::ValuesIn(kWaits),
                         [](const auto& c) { return testsupport::CaseName(c.param.name); });

class HeldBar : public testsupport::PlayerWindow {
 protected:
  void TearDown() override {
    stalls->open.open();
    if (opener.joinable()) opener.join();
    PlayerWindow::TearDown();
  }

  std::shared_ptr<Stalls> stalls = std::make_shared<Stalls>();
  std::thread opener;
};

// The bar's arrow is held down while an open that the program did not start
// from the bar (the poll's, at a track's end) waits on the file: the press
// repeats nothing meanwhile, and the bar still answers once the wait is over.
TEST_F(HeldBar, RepeatsNothingWhileTheDeviceWaitsAndAnswersAfterwards) {
  form->MediaPlayer1->SetBackend(StallingBackend(stalls));
  form->musiclists->Items->Add(Tone(dir.filePath("a.wav")));
  form->musiclists->Items->Add(Tone(dir.filePath("b.wav")));
  form->PlayMusic(0);
  bool waiting = false;
  int scrollsWhileWaiting = 0;
  int scrolls = 0;
  const auto scroll = form->ScrollBar1->OnScroll;
  form->ScrollBar1->OnScroll = [&](TObject* sender, TScrollCode& code, int& position) {
    ++(waiting ? scrollsWhileWaiting : scrolls);
    scroll(sender, code, position);
  };
  TScrollBar* bar = form->ScrollBar1;
  const QPoint arrow(bar->width() - 4, bar->height() / 2);
  QTest::mousePress(bar, Qt::LeftButton, {}, arrow);
  stalls->open.close();
  opener = std::thread([this] {
    std::this_thread::sleep_for(900ms);  // beyond the press's first repeat
    stalls->open.open();
  });
  waiting = true;
  form->PlayMusic(1);
  waiting = false;
  QTest::mouseRelease(bar, Qt::LeftButton, {}, arrow);
  EXPECT_EQ(scrollsWhileWaiting, 0);
  scrolls = 0;
  QTest::mouseClick(bar, Qt::LeftButton, {}, arrow);
  EXPECT_GT(scrolls, 0) << "the bar answers a click after the wait";
}

struct StopCase {
  const char* name;
  void (*ask)(TForm1& form);
  bool closesTheWindow;
};

void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }

const StopCase kStops[] = {
    // As the window manager's close request reaches the window.
    {"the close box",
     [](TForm1& form) {
       QCloseEvent close;
       QCoreApplication::sendEvent(form.windowHandle(), &close);
     },
     true},
    {"a stop signal", [](TForm1&) { raise(SIGTERM); }, false},
};

class StopWhileOpening : public ::testing::TestWithParam<StopCase> {};

TEST_P(StopWhileOpening, EndsTheProgramThoughTheFileNeverAnswers) {
  NextIndex = 0;
  auto stalls = std::make_shared<Stalls>();
  stalls->stoppable = false;
  stalls->open.close();
  QTemporaryDir dir;
  auto app = std::make_unique<forms::TApplication>("/opt/player/Music");
  TForm1* form = nullptr;
  app->CreateForm(form);
  ASSERT_NE(form, nullptr);
  QPointer<TForm1> guard = form;
  form->MediaPlayer1->SetBackend(StallingBackend(stalls));
  form->musiclists->Items->Add(Tone(dir.filePath("dead.wav")));

  bool opening = false;
  bool askedWhileOpening = false;
  bool windowGone = false;
  bool fileStillHeld = false;
  QTimer::singleShot(50, form, [&] {
    QTimer::singleShot(100, form, [&] {
      askedWhileOpening = opening;
      GetParam().ask(*form);
    });
    opening = true;
    try {
      form->PlayMusic(0);
    } catch (...) {
    }
    opening = false;
    windowGone = !form->isVisible();
    fileStillHeld = stalls->open.waiting() == 1;
  });
  EXPECT_EQ(app->Run(), 0);
  EXPECT_TRUE(askedWhileOpening);
  EXPECT_TRUE(fileStillHeld) << "the stop did not wait for the file";
  if (GetParam().closesTheWindow) {
    EXPECT_TRUE(windowGone);
  }
  EXPECT_TRUE(guard.isNull());
  stalls->open.open();
}

INSTANTIATE_TEST_SUITE_P(Stops, StopWhileOpening, ::testing::ValuesIn(kStops),
                         [](const auto& c) { return testsupport::CaseName(c.param.name); });

}  // namespace

// The poll's timer: when it ticks, and what it does with a failing handler.
#include <gtest/gtest.h>

#include <QDialog>
#include <QEventLoop>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <stdexcept>

#include "forms/Exceptions.h"
#include "forms/Timer.h"
#include "support/Modal.h"

using forms::TTimer;

namespace {

TEST(Timer, TicksAtItsIntervalFromCreation) {
  TTimer timer(nullptr);
  EXPECT_TRUE(timer.Enabled());
  EXPECT_EQ(timer.Interval(), 1000);
  timer.SetInterval(20);
  int ticks = 0;
  timer.OnTimer = [&](forms::TObject* sender) {
    EXPECT_EQ(sender, &timer);
    ++ticks;
  };
  QTRY_VERIFY_WITH_TIMEOUT(ticks >= 3, 3000);
}

struct Quiet {
  const char* name;
  bool enabled;
  int intervalMs;
};

TEST(Timer, DisabledOrWithoutIntervalItStaysQuiet) {
  const Quiet cases[] = {{"disabled", false, 10}, {"interval 0", true, 0}, {"negative", true, -5}};
  for (const Quiet& c : cases) {
    SCOPED_TRACE(c.name);
    TTimer timer(nullptr);
    int ticks = 0;
    timer.OnTimer = [&](forms::TObject*) { ++ticks; };
    timer.SetEnabled(c.enabled);
    timer.SetInterval(c.intervalMs);
    QTest::qWait(60);
    EXPECT_EQ(ticks, 0);
    timer.SetEnabled(true);
    timer.SetInterval(10);
    QTRY_VERIFY_WITH_TIMEOUT(ticks >= 1, 3000);
  }
}

TEST(Timer, KeepsTickingInsideAModalLoop) {
  QDialog dialog;
  TTimer timer(nullptr);
  timer.SetInterval(10);
  int ticksInside = 0;
  timer.OnTimer = [&](forms::TObject*) {
    if (QApplication::activeModalWidget() != &dialog) return;
    if (++ticksInside == 3) dialog.accept();
  };
  dialog.setModal(true);
  dialog.exec();
  EXPECT_EQ(ticksInside, 3);
}

TEST(Timer, ATickWhileTheLastOneStillRunsIsSkipped) {
  TTimer timer(nullptr);
  timer.SetInterval(10);
  int entries = 0;
  int depth = 0;
  int deepest = 0;
  int entriesWhenNestedLoopEnded = 0;
  timer.OnTimer = [&](forms::TObject* sender) {
    ++entries;
    deepest = std::max(deepest, ++depth);
    if (entries == 1) {
      static_cast<TTimer*>(sender)->Tick();  // a direct call is skipped too
      QEventLoop nested;
      QTimer::singleShot(120, &nested, &QEventLoop::quit);
      nested.exec();
      entriesWhenNestedLoopEnded = entries;
    }
    --depth;
  };
  QTRY_VERIFY_WITH_TIMEOUT(entries >= 3, 3000);
  EXPECT_EQ(entriesWhenNestedLoopEnded, 1);
  EXPECT_EQ(deepest, 1);
}

TEST(Timer, TheSameFailureTickAfterTickIsReportedOnce) {
  TTimer timer(nullptr);
  timer.SetEnabled(false);
  struct Outcome {
    int kind;  // 0 succeeds, 1 forms::Exception, 2 std::exception
    const char* message;
  };
  const Outcome outcomes[] = {
      {1, "Device lost"}, {1, "Device lost"}, {1, "Device lost"}, {0, ""},     {1, "Device lost"},
      {1, "Other"},       {1, "Other"},       {1, "Device lost"}, {2, "disk"}, {2, "disk"}};
  size_t next = 0;
  timer.OnTimer = [&](forms::TObject*) {
    const Outcome& o = outcomes[next++];
    if (o.kind == 1) throw forms::EMCIDeviceError(QString::fromUtf8(o.message));
    if (o.kind == 2) throw std::runtime_error(o.message);
  };
  testsupport::BoxRecorder boxes;
  for (size_t i = 0; i < std::size(outcomes); ++i) {
    timer.Tick();
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(boxes.texts,
            (QStringList{"Device lost.", "Device lost.", "Other.", "Device lost.", "disk."}));
}

TEST(Timer, TicksGoOnWhileTheFailuresBoxIsOpen) {
  TTimer timer(nullptr);
  timer.SetInterval(10);
  int ticks = 0;
  int ticksUnderBox = 0;
  timer.OnTimer = [&](forms::TObject*) {
    ++ticks;
    if (qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) ++ticksUnderBox;
    throw forms::EMCIDeviceError(QStringLiteral("No MCI device open"));
  };
  QString shown;
  QTimer closer;
  closer.setInterval(5);
  QObject::connect(&closer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || ticksUnderBox < 3) return;
    shown = box->text();
    box->done(QMessageBox::Ok);
    timer.SetEnabled(false);
  });
  closer.start();
  QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty(), 5000);
  EXPECT_EQ(shown, QStringLiteral("No MCI device open."));
  EXPECT_GE(ticks, 4);
}

}  // namespace

// The default error display: the real message box, one at a time.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>
#include <stdexcept>
#include <vector>

#include "forms/Application.h"
#include "forms/Exceptions.h"
#include "media/Device.h"
#include "support/QtPrinters.h"

namespace {

// Holds copies of the box's properties, because the box has been closed by the time a test checks
// them.
struct SeenBox {
  QString text;
  QString caption;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons standardButtons;
  qsizetype buttonCount = 0;
  Qt::TextFormat format = Qt::AutoText;
  Qt::WindowModality modality = Qt::NonModal;
};

// Records every message box that opens, runs whileOpen inside its loop, and
// closes it once keepOpen says so (at the latest after five seconds).
class Boxes : public QObject {
 public:
  // Called once for each box, after it is recorded and before it can be closed, so code in it runs
  // while the report is still on screen.
  std::function<void(QMessageBox*)> whileOpen;
  // Asked at each poll. When it is empty, a box closes in the same poll that recorded it.
  std::function<bool()> keepOpen;
  std::vector<SeenBox> seen;

  // A Boxes must exist before the failure is reported: the report blocks in the box's own event
  // loop, and only this timer, firing inside that loop, gets it closed.
  Boxes() {
    elapsed_.start();
    poll_.setInterval(5);
    connect(&poll_, &QTimer::timeout, this, [this] { Poll(); });
    poll_.start();
  }

  QStringList Texts() const {
    QStringList texts;
    for (const SeenBox& box : seen) texts << box.text;
    return texts;
  }

 private:
  void Poll() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    // The mark is kept on the box itself, so later polls don't record it twice, while a new box
    // starts unmarked even if it reuses the address.
    if (!box->property("seen").toBool()) {
      box->setProperty("seen", true);
      box->setProperty("openedMs", elapsed_.elapsed());
      seen.push_back({box->text(), box->windowTitle(), box->icon(), box->standardButtons(),
                      box->buttons().size(), box->textFormat(), box->windowModality()});
      if (whileOpen) whileOpen(box);
    }
    // A box first seen at 120 ms is forced shut by the first poll after 5120 ms, so a keepOpen
    // that stays true fails a test and does not hang it.
    const bool timedOut = elapsed_.elapsed() - box->property("openedMs").toLongLong() > 5000;
    if (keepOpen && keepOpen() && !timedOut) return;
    box->button(QMessageBox::Ok)->click();
  }

  QTimer poll_;
  QElapsedTimer elapsed_;
};

class ErrorBox : public ::testing::Test {
 protected:
  void SetUp() override { Application->Initialize(); }

  // Goes straight to HandleException, whereas Dispatch starts from a handler that throws.
  static void Report(const std::exception& error) { Application->HandleException(error); }
};

struct ReportCase {
  const char* what;
  // A handler that fails.
  std::function<void()> raise;
  const char* shown;  // nullptr: no box
};

// Messages that end in a letter gain a full stop, while "List index out of bounds (7)" ends in a
// bracket and stays as it is. The rows also cover a thrown int, which is no std::exception and so
// has no message to show.
const ReportCase kReports[] = {
    {"player error", [] { throw forms::EMCIDeviceError("No MCI device open"); },
     "No MCI device open."},
    {"list index", [] { throw forms::EStringListError::IndexOutOfBounds(7); },
     "List index out of bounds (7)"},
    {"scroll range", [] { throw forms::EInvalidOperation("Scrollbar property out of range"); },
     "Scrollbar property out of range."},
    {"refused entry", [] { throw forms::EOutOfResources("Unable to insert a line"); },
     "Unable to insert a line."},
    {"device layer", [] { throw media::DeviceError("song.mp3 is not an MP3 file"); },
     "song.mp3 is not an MP3 file."},
    {"standard library", [] { throw std::runtime_error("bad_alloc"); }, "bad_alloc."},
    {"anything else", [] { throw 42; }, "Unknown error."},
    {"markup is text", [] { throw forms::Exception("<b>x</b> & y"); }, "<b>x</b> & y."},
    {"silent abort", [] { throw forms::EAbort(); }, nullptr},
    {"already reported", [] { throw forms::EMCIDeviceError("No MCI device open", true); }, nullptr},
};

TEST_F(ErrorBox, ShowsEachReportInAStopBoxCaptionedWithTheTitle) {
  for (const ReportCase& report : kReports) {
    SCOPED_TRACE(report.what);
    // A fresh recorder for each row keeps the expected count at one box, whatever the rows before
    // it showed.
    Boxes boxes;
    Application->Dispatch(report.raise);
    if (!report.shown) {
      EXPECT_TRUE(boxes.seen.empty());
      continue;
    }
    ASSERT_EQ(boxes.seen.size(), 1u);
    const SeenBox& box = boxes.seen.front();
    EXPECT_EQ(box.text, QString::fromUtf8(report.shown));
    EXPECT_EQ(box.caption, Application->Title());
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_EQ(box.standardButtons, QMessageBox::Ok);
    EXPECT_EQ(box.buttonCount, 1);
    EXPECT_EQ(box.format, Qt::PlainText);
    EXPECT_EQ(box.modality, Qt::ApplicationModal);
  }
}

TEST_F(ErrorBox, OneBoxAtATimeEachHeldReportOnce) {
  Boxes boxes;
  bool reportsReturned = false;
  boxes.whileOpen = [&](QMessageBox*) {
    // The callback runs again for "second" and "third". Without this guard each of them would
    // report anew and the chain of boxes would not end as expected.
    if (reportsReturned) return;
    Report(forms::Exception("first"));  // the one on screen: dropped
    Report(forms::Exception("second"));
    Report(forms::Exception("second"));  // already waiting: dropped
    Report(forms::Exception("third"));
    Report(forms::EAbort());
    reportsReturned = true;  // none of them opened a box inside this one
  };
  // Returns only when the held reports have been shown too, so all three texts can be checked at
  // once.
  Report(forms::Exception("first"));
  EXPECT_TRUE(reportsReturned);
  EXPECT_EQ(boxes.Texts(), QStringList({"first.", "second.", "third."}));

  // Once the boxes are closed, a new failure is a new report.
  Report(forms::Exception("first"));
  EXPECT_EQ(boxes.Texts(), QStringList({"first.", "second.", "third.", "first."}));
}

TEST_F(ErrorBox, DispatchEndsTheHandlerAndKeepsWhatItChanged) {
  Boxes boxes;
  int step = 0;
  // The handler gets as far as step 1. The throw skips the assignment of 2, and what was set
  // before it is not rolled back.
  Application->Dispatch([&] {
    step = 1;
    throw forms::EStringListError::IndexOutOfBounds(-1);
    step = 2;
  });
  EXPECT_EQ(step, 1);
  EXPECT_EQ(boxes.Texts(), QStringList({"List index out of bounds (-1)"}));

  Application->Dispatch([&] { step = 3; });
  EXPECT_EQ(step, 3);
  EXPECT_EQ(boxes.seen.size(), 1u);
}

TEST_F(ErrorBox, TimersKeepTickingWhileTheBoxIsOpen) {
  Boxes boxes;
  QTimer timer;
  int ticks = 0;
  int ticksAtOpen = -1;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(5);
  boxes.whileOpen = [&](QMessageBox*) { ticksAtOpen = ticks; };
  // If the box opened at tick 4, it stays until tick 7. Were the timer stalled by the box, the
  // five-second limit would close it and the last expectation would fail.
  boxes.keepOpen = [&] { return ticksAtOpen < 0 || ticks < ticksAtOpen + 3; };
  Report(forms::Exception("tick on"));
  ASSERT_EQ(boxes.seen.size(), 1u);
  EXPECT_GE(ticks, ticksAtOpen + 3);
}

TEST_F(ErrorBox, TheMainWindowTakesNoInputWhileTheBoxIsOpen) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* button = new QPushButton("Press", &window);
  layout->addWidget(button);
  int clicks = 0;
  QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  button->setFocus();
  QWindow* handle = window.windowHandle();
  // Input is sent to the window's handle, so the button's centre has to be in window coordinates.
  const QPoint center = button->mapTo(&window, button->rect().center());

  Boxes boxes;
  boxes.whileOpen = [&](QMessageBox*) {
    // Sending to the window handle takes the route of real input, where Qt applies modal blocking.
    // The button has the focus, so Space would click it if it got through.
    QTest::mouseClick(handle, Qt::LeftButton, {}, center);
    QTest::keyClick(handle, Qt::Key_Space);
  };
  Report(forms::Exception("blocked"));
  ASSERT_EQ(boxes.seen.size(), 1u);
  EXPECT_EQ(clicks, 0);

  // The same click now counts, which shows that the position was right and that the open box was
  // what stopped the earlier one.
  QTest::mouseClick(handle, Qt::LeftButton, {}, center);
  EXPECT_EQ(clicks, 1);
}

// A failure in the middle of a drag ends the drag: the bar lets go of the
// thumb and an auto-repeating arrow stops repeating.
TEST_F(ErrorBox, AReportEndsTheDragInProgress) {
  QWidget window;
  auto* bar = new QScrollBar(Qt::Horizontal, &window);
  bar->setGeometry(0, 0, 200, 20);
  bar->setRange(0, 1000);
  window.resize(200, 20);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QWindow* handle = window.windowHandle();

  int moves = 0;
  const auto conn = QObject::connect(bar, &QScrollBar::sliderMoved, [&] {
    ++moves;
    // Dispatch catches the exception here because Qt does not support exceptions thrown through
    // its signal delivery.
    Application->Dispatch([] { throw forms::EMCIDeviceError("No MCI device open"); });
  });
  Boxes boxes;
  // With a width of 200 this is x = 20, meant to be past the left arrow and on the thumb at value
  // 0. The check after the press confirms that the thumb was caught, since that depends on the
  // style.
  const QPoint thumb(bar->width() / 10, 10);
  QTest::mousePress(handle, Qt::LeftButton, {}, thumb);
  ASSERT_TRUE(bar->isSliderDown());
  // The box opens and closes within this call: the move raises the error, and the recorder's timer
  // presses Ok in the nested loop.
  QTest::mouseMove(handle, thumb + QPoint(30, 0));
  ASSERT_EQ(boxes.seen.size(), 1u);
  EXPECT_FALSE(bar->isSliderDown());
  const int value = bar->value();
  // No release has been sent yet, so a bar still holding the thumb would follow this move and
  // change its value.
  QTest::mouseMove(handle, thumb + QPoint(80, 0));
  EXPECT_EQ(bar->value(), value);
  QTest::mouseRelease(handle, Qt::LeftButton, {}, thumb + QPoint(80, 0));
  // The second half counts arrow actions alone, so the drag's handler must not add boxes of its
  // own.
  QObject::disconnect(conn);

  int actions = 0;
  QObject::connect(bar, &QScrollBar::actionTriggered, [&] {
    ++actions;
    Application->Dispatch([] { throw forms::EMCIDeviceError("No MCI device open"); });
  });
  QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(bar->width() - 3, 10));  // right arrow
  EXPECT_EQ(boxes.seen.size(), 2u);
  QTest::qWait(700);  // past the arrow's auto-repeat delay
  // The button is still held after the wait, so a count of one means that the report stopped the
  // repeat.
  EXPECT_EQ(actions, 1);
  QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(bar->width() - 3, 10));
  EXPECT_EQ(moves, 1);
}

}  // namespace

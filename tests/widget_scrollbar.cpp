// The position bar: its range rules, the notification table, and the
// notifications that real mouse and keyboard gestures produce.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QKeySequence>
#include <QPaintEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QRegion>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QStyleOptionSlider>
#include <QTest>
#include <QWheelEvent>
#include <climits>
#include <limits>
#include <string>
#include <vector>

#include "forms/Application.h"
#include "forms/Exceptions.h"
#include "forms/ScrollBar.h"
#include "forms/ScrollBarAccessible.h"
#include "support/CaseName.h"
#include "support/Modal.h"

using namespace forms;
using testsupport::BoxRecorder;

namespace {

// Drives a scroll bar by property settings, direct Scroll calls, synthetic mouse, key and wheel
// events, and the accessible value interface. The fixture's OnScroll handler records a Note for a
// notification and then runs the optional onNote hook, which may change the position or throw.
// Assigning Position records nothing, so a test can place the bar first and then read from the
// notes just what the gesture produced. Click points come from the bar's own style, measured after
// Position is set because the parts move with the thumb. The painting tests count paint events and
// compare the window's pixels with a fresh drawing.
struct Note {
  TScrollCode code;
  int pos;   // ScrollPos as the handler received it
  int seen;  // Position while the handler ran
  bool operator==(const Note&) const = default;
};

// Indexes the table by the enum's numeric value, so the nine names must keep the order of
// TScrollCode and a code past scEndScroll must not be passed.
const char* CodeName(TScrollCode code) {
  static const char* const kNames[] = {"LineUp", "LineDown", "PageUp", "PageDown", "Position",
                                       "Track",  "Top",      "Bottom", "EndScroll"};
  return kNames[code];
}

// A number as a case's name may hold it.
std::string Number(int value) {
  // INT_MIN has to be caught before the negation below, because -INT_MIN overflows an int. Other
  // negatives lose their sign, which a test name may not hold: -1 becomes Minus1.
  if (value == INT_MIN) return "IntMin";
  if (value == INT_MAX) return "IntMax";
  return value < 0 ? "Minus" + std::to_string(-value) : std::to_string(value);
}

// GoogleTest finds this by argument-dependent lookup, so a failed comparison of note lists prints
// readable entries. The code appears as its number.
void PrintTo(const Note& n, std::ostream* os) {
  *os << "{code " << int(n.code) << ", pos " << n.pos << ", seen " << n.seen << "}";
}

// Gives each test a fresh, shown and active bar with range 0 to 10000, small step 100 and large
// step 1000. From 5000, a line step therefore leads to 4900 or 5100 and a page step to 4000 or
// 6000.
class ScrollBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Application->Initialize();  // its error display ends a drag in progress
    bar = std::make_unique<TScrollBar>(nullptr);
    bar->resize(253, 17);
    bar->SetSmallChange(100);
    bar->SetLargeChange(1000);
    bar->Max = 10000;
    bar->OnScroll = [this](TObject* sender, TScrollCode& code, int& pos) {
      EXPECT_EQ(sender, bar.get());
      // The note is taken before the hook runs, so it keeps the position the bar proposed even
      // when the hook then changes pos or throws.
      notes.push_back({code, pos, bar->Position});
      if (onNote) onNote(code, pos);
    };
    bar->show();
    bar->activateWindow();
    // A fatal failure in SetUp keeps the test body from running, so no gesture is tried on an
    // inactive window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(bar.get()));
  }

  // Describes the bar as it stands now, so the style computes the same geometry for the tests as
  // for a horizontal bar on screen. It must be rebuilt after any change of range or position.
  QStyleOptionSlider Option() const {
    QStyleOptionSlider option;
    option.initFrom(bar.get());
    option.orientation = Qt::Horizontal;
    option.state |= QStyle::State_Horizontal;
    option.minimum = bar->Min;
    option.maximum = bar->Max;
    option.sliderPosition = option.sliderValue = bar->Position;
    option.singleStep = bar->SmallChange();
    // The style takes the thumb's length from pageStep, so this holds PageSize and not
    // LargeChange, which is only the distance of a page step.
    option.pageStep = bar->PageSize();
    option.subControls = QStyle::SC_All;
    return option;
  }
  // The rectangle is in the bar's own coordinates and valid for the current Position only, since
  // the thumb and the trough on both sides of it shift together.
  QRect Part(QStyle::SubControl control) const {
    QStyleOptionSlider option = Option();
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, control, bar.get());
  }
  // The reverse of Part: tells which part lies under a point at the current Position.
  QStyle::SubControl HitAt(QPoint point) const {
    QStyleOptionSlider option = Option();
    return bar->style()->hitTestComplexControl(QStyle::CC_ScrollBar, &option, point, bar.get());
  }
  // For tests where the positions depend on the style's pixel geometry and only the order of the
  // codes can be stated exactly.
  std::vector<TScrollCode> Codes() const {
    std::vector<TScrollCode> codes;
    for (const Note& n : notes) codes.push_back(n.code);
    return codes;
  }

  std::unique_ptr<TScrollBar> bar;
  std::vector<Note> notes;
  // Both arguments are the handler's own references, so a hook that writes to pos decides what the
  // bar stores. Empty means that notes are only recorded.
  std::function<void(TScrollCode&, int&)> onNote;
};

// --- range and position ---------------------------------------------------

struct MaxCase {
  // Min and PageSize are applied while Max is still 10000, so they must be valid against that
  // before the case's max is tried.
  int min, pageSize, max;
  bool fails;
};

// All three numbers go into the name because GoogleTest needs unique names: {100, 0, 99} gives
// Max99_Min100_PageSize0.
std::string Name(const MaxCase& c) {
  return "Max" + Number(c.max) + "_Min" + Number(c.min) + "_PageSize" + Number(c.pageSize);
}
void PrintTo(const MaxCase& c, std::ostream* os) { *os << Name(c); }

class SetMaxTest : public ScrollBarTest, public ::testing::WithParamInterface<MaxCase> {};

TEST_P(SetMaxTest, FailsOnlyBelowMinOrPageSize) {
  const MaxCase c = GetParam();
  // Starting in the middle shows whether a new Max pulls the position along.
  bar->Position = 5000;
  bar->Min = c.min;
  bar->SetPageSize(c.pageSize);
  if (c.fails) {
    // A try block instead of EXPECT_THROW, so that the message can be checked too. FAIL returns
    // from the test if nothing was thrown.
    try {
      bar->Max = c.max;
      FAIL() << "no error";
    } catch (const EInvalidOperation& e) {
      EXPECT_EQ(e.Message(), "Scrollbar property out of range");
    }
    // A refused Max leaves both the old Max and the position as they were.
    EXPECT_EQ(bar->Max, 10000);
    EXPECT_EQ(bar->Position, 5000);
  } else {
    bar->Max = c.max;
    EXPECT_EQ(bar->Max, c.max);
    // With max 300 the position drops from 5000 to 300; with INT_MAX it stays at 5000; with Min
    // and Max both 100 it becomes 100.
    EXPECT_EQ(bar->Position, std::clamp(5000, c.min, c.max));
  }
  // Holds on both paths: even a position moved by the new Max raises no notification.
  EXPECT_TRUE(notes.empty());
}

// The limits themselves are allowed: Max may equal Min (100 and 100) or PageSize (50 and 50),
// while one less, 99 or 49, fails.
INSTANTIATE_TEST_SUITE_P(Cases, SetMaxTest,
                         ::testing::Values(MaxCase{0, 0, -1, true}, MaxCase{0, 0, INT_MIN, true},
                                           MaxCase{0, 0, 0, false}, MaxCase{0, 0, 300, false},
                                           MaxCase{0, 0, INT_MAX, false}, MaxCase{100, 0, 99, true},
                                           MaxCase{100, 0, 100, false}, MaxCase{0, 50, 49, true},
                                           MaxCase{0, 50, 50, false}),
                         [](const auto& c) { return Name(c.param); });

// Uses a bar of its own, because the fixture's bar already has other steps and another Max.
TEST_F(ScrollBarTest, StartsAtZeroOfZeroToHundred) {
  TScrollBar fresh(nullptr);
  EXPECT_EQ(fresh.Min, 0);
  EXPECT_EQ(fresh.Max, 100);
  EXPECT_EQ(fresh.Position, 0);
  EXPECT_EQ(fresh.PageSize(), 0);
  EXPECT_EQ(fresh.Kind(), sbHorizontal);
}

// Values outside 0 to 10000 are stored as the nearer end, so -5 becomes 0 and 20000 becomes 10000.
// The two int extremes check that the clamp itself doesn't overflow.
TEST_F(ScrollBarTest, SettingPositionClampsAndRaisesNothing) {
  const struct {
    int set, stored;
  } cases[] = {{42, 42}, {-5, 0}, {10000, 10000}, {20000, 10000}, {INT_MIN, 0}, {INT_MAX, 10000}};
  for (const auto& c : cases) {
    bar->Position = c.set;
    EXPECT_EQ(bar->Position, c.stored) << c.set;
  }
  EXPECT_TRUE(notes.empty());
}

// Each value lies just one outside what the fixture's range allows. Unlike Position, these
// properties throw instead of clamping, and they keep their old values.
TEST_F(ScrollBarTest, MinAboveMaxAndPageSizeOutOfRangeFail) {
  EXPECT_THROW(bar->Min = 10001, EInvalidOperation);
  EXPECT_THROW(bar->SetPageSize(-1), EInvalidOperation);
  EXPECT_THROW(bar->SetPageSize(10001), EInvalidOperation);
  EXPECT_EQ(bar->Min, 0);
  EXPECT_EQ(bar->PageSize(), 0);
}

// --- the notification table -----------------------------------------------

struct TableCase {
  int from;
  TScrollCode code;
  // Counts only for scTrack and scPosition. The scEndScroll case passes 999 and still stays at
  // 5000.
  int thumb;
  // Expected both as the position offered to the handler and as the one stored afterwards.
  int to;
};

std::string Name(const TableCase& c) {
  // The inner parentheses make a std::string first, as two C strings can't be added. A zero thumb
  // is left out, so names look like LineUp_From5000 or Track_From5000_ThumbMinus3.
  return CodeName(c.code) + ("_From" + Number(c.from)) +
         (c.thumb ? "_Thumb" + Number(c.thumb) : std::string());
}
void PrintTo(const TableCase& c, std::ostream* os) { *os << Name(c); }

class NotificationTable : public ScrollBarTest, public ::testing::WithParamInterface<TableCase> {};

TEST_P(NotificationTable, HandlerSeesTheOldPositionThenTheNewOneIsStored) {
  const TableCase c = GetParam();
  bar->Position = c.from;
  bar->Scroll(c.code, c.thumb);
  ASSERT_EQ(notes.size(), 1u);
  // The offered position is already clamped: a line up from 50 would be -50 but reaches the
  // handler as 0, while Position still reads 50.
  EXPECT_EQ(notes[0], (Note{c.code, c.to, c.from}));
  EXPECT_EQ(bar->Position, c.to);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NotificationTable,
    ::testing::Values(TableCase{5000, scLineUp, 0, 4900}, TableCase{5000, scLineDown, 0, 5100},
                      TableCase{5000, scPageUp, 0, 4000}, TableCase{5000, scPageDown, 0, 6000},
                      TableCase{5000, scPosition, 1234, 1234}, TableCase{5000, scTrack, 777, 777},
                      TableCase{5000, scTop, 0, 0}, TableCase{5000, scBottom, 0, 10000},
                      TableCase{5000, scEndScroll, 999, 5000},
                      // clamped into Min..Max
                      TableCase{50, scLineUp, 0, 0}, TableCase{9950, scLineDown, 0, 10000},
                      TableCase{500, scPageUp, 0, 0}, TableCase{9500, scPageDown, 0, 10000},
                      TableCase{5000, scTrack, -3, 0}, TableCase{5000, scPosition, INT_MAX, 10000},
                      TableCase{5000, scTrack, INT_MIN, 0}),
    [](const auto& c) { return Name(c.param); });

TEST_F(ScrollBarTest, TheHandlersScrollPosIsWhatIsStored) {
  const struct { int handlerSets, stored; } cases[] = {{42, 42}, {99999, 10000}, {-7, 0}};
  for (const auto& c : cases) {
    // The hook refers to this pass's c, so it is replaced before each Scroll. The handler's value
    // is clamped again when stored: 99999 ends as 10000 and -7 as 0.
    onNote = [&](TScrollCode&, int& pos) { pos = c.handlerSets; };
    bar->Scroll(scLineDown);
    EXPECT_EQ(bar->Position, c.stored);
  }
}

// Scroll catches what the handler throws and returns normally. The page down would have led to
// 4000, but 3000 stays, and the box shows the message with a full stop added.
TEST_F(ScrollBarTest, AFailingHandlerStoresNothingAndIsReported) {
  bar->Position = 3000;
  onNote = [](TScrollCode&, int&) { throw forms::Exception("Seek failed"); };
  // Has to exist before Scroll is called, since the error box comes up during that call.
  BoxRecorder boxes;
  bar->Scroll(scPageDown);
  EXPECT_EQ(bar->Position, 3000);
  EXPECT_EQ(boxes.texts, QStringList{"Seek failed."});
}

// --- the mouse --------------------------------------------------------------

struct ClickCase {
  const char* name;
  QStyle::SubControl part;
  TScrollCode code;
  int to;
};

void PrintTo(const ClickCase& c, std::ostream* os) { *os << c.name; }

class MouseClick : public ScrollBarTest, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(MouseClick, GivesOneStepThenTheEndOfTheScroll) {
  const ClickCase c = GetParam();
  bar->Position = 5000;
  // Measured after Position is set, because the two trough parts are what the thumb leaves free on
  // each side.
  const QRect part = Part(c.part);
  // A style without this part would give an invalid rectangle, and a click at its centre would
  // test something else.
  ASSERT_TRUE(part.isValid()) << c.name;
  QTest::mouseClick(bar.get(), Qt::LeftButton, {}, part.center());
  // The press makes the step and the release ends the scroll. The second note sees c.to, which
  // shows that the step was stored before the end was announced.
  EXPECT_EQ(notes, (std::vector<Note>{{c.code, c.to, 5000}, {scEndScroll, c.to, c.to}}));
  EXPECT_EQ(bar->Position, c.to);
}

// These names contain spaces, so they pass through CaseName before they serve as test names.
INSTANTIATE_TEST_SUITE_P(
    Parts, MouseClick,
    ::testing::Values(ClickCase{"left arrow", QStyle::SC_ScrollBarSubLine, scLineUp, 4900},
                      ClickCase{"right arrow", QStyle::SC_ScrollBarAddLine, scLineDown, 5100},
                      ClickCase{"trough left", QStyle::SC_ScrollBarSubPage, scPageUp, 4000},
                      ClickCase{"trough right", QStyle::SC_ScrollBarAddPage, scPageDown, 6000}),
    [](const auto& c) { return testsupport::CaseName(c.param.name); });

TEST_F(ScrollBarTest, AHeldArrowRepeatsUntilReleased) {
  bar->Position = 0;
  const QPoint arrow = Part(QStyle::SC_ScrollBarAddLine).center();
  QTest::mousePress(bar.get(), Qt::LeftButton, {}, arrow);
  QTest::qWait(800);  // the first repeat after about 500 ms, then every 50 ms
  QTest::mouseRelease(bar.get(), Qt::LeftButton, {}, arrow);
  // About six repeats fit into the wait after the first step; asking for only three steps and the
  // end leaves room for a slow machine.
  ASSERT_GE(notes.size(), 4u);
  for (size_t i = 0; i + 1 < notes.size(); ++i) {
    EXPECT_EQ(notes[i].code, scLineDown);
    // Note i must hold (i + 1) * 100, so 100, 200, 300 and so on: no repeat is lost or counted
    // twice.
    EXPECT_EQ(notes[i].pos, int(i + 1) * 100);
  }
  EXPECT_EQ(notes.back().code, scEndScroll);
  const size_t count = notes.size();
  // Long enough for about four repeats, so a timer still running after the release would show up
  // in the count.
  QTest::qWait(200);
  EXPECT_EQ(notes.size(), count) << "repeats after the release";
}

TEST_F(ScrollBarTest, AHeldTroughPressPagesUntilTheThumbReachesThePointer) {
  bar->Position = 0;
  const QRect trough = Part(QStyle::SC_ScrollBarAddPage);
  // The middle of the free trough, so several pages are needed before the thumb gets there.
  const QPoint target(trough.left() + trough.width() / 2, trough.center().y());
  QTest::mousePress(bar.get(), Qt::LeftButton, {}, target);
  // With the same repeat timing this allows about twenty pages, while ten cross the whole range.
  // Stopping short of 10000 is therefore due to the pointer, not to a lack of time.
  QTest::qWait(1500);
  QTest::mouseRelease(bar.get(), Qt::LeftButton, {}, target);
  ASSERT_GE(notes.size(), 3u);
  EXPECT_EQ(notes.back().code, scEndScroll);
  for (size_t i = 0; i + 1 < notes.size(); ++i) EXPECT_EQ(notes[i].code, scPageDown);
  // HitAt measures with the final Position, so it tells whether the thumb now covers the pressed
  // point.
  EXPECT_EQ(HitAt(target), QStyle::SC_ScrollBarSlider) << "stopped at position " << bar->Position;
  EXPECT_LT(bar->Position, 10000);
}

TEST_F(ScrollBarTest, DraggingTheThumbTracksEachStepThenReleasesThere) {
  bar->Position = 2000;
  const QPoint grip = Part(QStyle::SC_ScrollBarSlider).center();
  QTest::mousePress(bar.get(), Qt::LeftButton, {}, grip);
  // Each move is 20 pixels further from the grip. How far that is in positions depends on the
  // style, so the checks below ask only for growing values.
  for (int step = 1; step <= 3; ++step) QTest::mouseMove(bar.get(), grip + QPoint(20 * step, 0));
  QTest::mouseRelease(bar.get(), Qt::LeftButton, {}, grip + QPoint(60, 0));
  ASSERT_EQ(Codes(),
            (std::vector<TScrollCode>{scTrack, scTrack, scTrack, scPosition, scEndScroll}));
  int previous = 2000;
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_GT(notes[i].pos, previous);
    EXPECT_EQ(notes[i].seen, previous);  // each step sees where the last one left the bar
    previous = notes[i].pos;
  }
  // The release happens at the point of the last move, so scPosition and scEndScroll repeat its
  // position.
  EXPECT_EQ(notes[3].pos, notes[2].pos);
  EXPECT_EQ(notes[4].pos, notes[2].pos);
  EXPECT_EQ(bar->Position, notes[2].pos);
}

TEST_F(ScrollBarTest, DraggingPastTheEndsGivesMinAndMax) {
  bar->Position = 5000;
  const QPoint grip = Part(QStyle::SC_ScrollBarSlider).center();
  QTest::mousePress(bar.get(), Qt::LeftButton, {}, grip);
  // The pointer goes far outside the bar and back across it. The overshoot isn't carried over: one
  // move from 100 pixels past the right end to 100 past the left goes straight from 10000 to 0.
  QTest::mouseMove(bar.get(), QPoint(bar->width() + 100, grip.y()));
  QTest::mouseMove(bar.get(), QPoint(-100, grip.y()));
  QTest::mouseMove(bar.get(), QPoint(bar->width() + 40, grip.y()));
  QTest::mouseRelease(bar.get(), Qt::LeftButton, {}, QPoint(bar->width() + 40, grip.y()));
  EXPECT_EQ(notes, (std::vector<Note>{{scTrack, 10000, 5000},
                                      {scTrack, 0, 10000},
                                      {scTrack, 10000, 0},
                                      {scPosition, 10000, 10000},
                                      {scEndScroll, 10000, 10000}}));
}

TEST_F(ScrollBarTest, PressingTheThumbWithoutMovingReleasesWhereItIs) {
  bar->Position = 5000;
  const QPoint grip = Part(QStyle::SC_ScrollBarSlider).center();
  QTest::mouseClick(bar.get(), Qt::LeftButton, {}, grip);
  // No move means no scTrack, but the release still sends its usual pair.
  ASSERT_EQ(Codes(), (std::vector<TScrollCode>{scPosition, scEndScroll}));
  // The thumb's pixel stands for a span of positions; the bar stays inside it.
  EXPECT_EQ(HitAt(grip), QStyle::SC_ScrollBarSlider);
}

TEST_F(ScrollBarTest, TheBarMovesOnlyThroughItsNotifications) {
  bar->Position = 5000;
  // Overrides every notification of the click, the final scEndScroll included, so the bar ends at
  // 1234 and not one page further on.
  onNote = [](TScrollCode&, int& pos) { pos = 1234; };
  QTest::mouseClick(bar.get(), Qt::LeftButton, {}, Part(QStyle::SC_ScrollBarAddPage).center());
  EXPECT_EQ(bar->Position, 1234);
  onNote = nullptr;
  notes.clear();
  // From here on nothing may be recorded: the other buttons and the context menu request must
  // leave both the notes and Position alone.
  QTest::mouseClick(bar.get(), Qt::RightButton, {}, Part(QStyle::SC_ScrollBarAddPage).center());
  QTest::mouseClick(bar.get(), Qt::MiddleButton, {}, Part(QStyle::SC_ScrollBarAddPage).center());
  const QPoint inTrough = Part(QStyle::SC_ScrollBarAddPage).center();
  QContextMenuEvent menu(QContextMenuEvent::Mouse, inTrough, bar->mapToGlobal(inTrough));
  QApplication::sendEvent(bar.get(), &menu);
  EXPECT_TRUE(notes.empty());
  EXPECT_EQ(bar->Position, 1234);
}

TEST_F(ScrollBarTest, AFailingHandlerEndsTheDragWithoutFurtherNotifications) {
  bar->Position = 2000;
  onNote = [](TScrollCode& code, int&) {
    // Only tracking fails, so a scPosition or scEndScroll sent on release would get through and
    // appear in the notes.
    if (code == scTrack) throw EMCIDeviceError("No MCI device open");
  };
  BoxRecorder boxes;
  const QPoint grip = Part(QStyle::SC_ScrollBarSlider).center();
  QTest::mousePress(bar.get(), Qt::LeftButton, {}, grip);
  QTest::mouseMove(bar.get(), grip + QPoint(20, 0));
  QTest::mouseMove(bar.get(), grip + QPoint(40, 0));
  QTest::mouseRelease(bar.get(), Qt::LeftButton, {}, grip + QPoint(40, 0));
  // The first move fails and ends the drag. The second move and the release then add neither a
  // note nor a second box, and the bar stays at 2000.
  EXPECT_EQ(Codes(), std::vector<TScrollCode>{scTrack});
  EXPECT_EQ(bar->Position, 2000);
  EXPECT_EQ(boxes.texts, QStringList{"No MCI device open."});
}

TEST_F(ScrollBarTest, AFailingHandlerStopsAHeldArrow) {
  onNote = [](TScrollCode&, int&) { throw EMCIDeviceError("No MCI device open"); };
  BoxRecorder boxes;
  const QPoint arrow = Part(QStyle::SC_ScrollBarAddLine).center();
  QTest::mousePress(bar.get(), Qt::LeftButton, {}, arrow);
  // Longer than the delay before the first repeat, so a repeat that was still armed would add a
  // note and another box.
  QTest::qWait(700);
  QTest::mouseRelease(bar.get(), Qt::LeftButton, {}, arrow);
  EXPECT_EQ(Codes(), std::vector<TScrollCode>{scLineDown});
  EXPECT_EQ(boxes.texts, QStringList{"No MCI device open."});
  EXPECT_EQ(bar->Position, 0);
}

TEST_F(ScrollBarTest, AnErrorBoxFromElsewhereEndsTheDrag) {
  bar->Position = 2000;
  const QPoint grip = Part(QStyle::SC_ScrollBarSlider).center();
  QTest::mousePress(bar.get(), Qt::LeftButton, {}, grip);
  QTest::mouseMove(bar.get(), grip + QPoint(20, 0));
  ASSERT_EQ(Codes(), std::vector<TScrollCode>{scTrack});
  // The dragged position depends on the style's geometry, so it is read here and compared later
  // rather than given as a number.
  const int stored = bar->Position;
  {
    BoxRecorder boxes;
    // Reports an error that doesn't come from the bar's handler, as a timer might during a drag.
    // Showing its box is enough to end the drag, and the position reached so far stays.
    Application->HandleException(forms::Exception("Tick failed"));
    EXPECT_EQ(boxes.texts, QStringList{"Tick failed."});
  }
  QTest::mouseMove(bar.get(), grip + QPoint(40, 0));
  QTest::mouseRelease(bar.get(), Qt::LeftButton, {}, grip + QPoint(40, 0));
  EXPECT_EQ(Codes(), std::vector<TScrollCode>{scTrack});
  EXPECT_EQ(bar->Position, stored);
  // The next gesture works as usual.
  QTest::mouseClick(bar.get(), Qt::LeftButton, {}, Part(QStyle::SC_ScrollBarAddLine).center());
  // The notes were not cleared, so the drag's single scTrack still comes first.
  EXPECT_EQ(Codes(), (std::vector<TScrollCode>{scTrack, scLineDown, scEndScroll}));
}

TEST_F(ScrollBarTest, HidingTheBarEndsAHeldPress) {
  const QPoint arrow = Part(QStyle::SC_ScrollBarAddLine).center();
  QTest::mousePress(bar.get(), Qt::LeftButton, {}, arrow);
  bar->hide();
  // Outlasts the first repeat delay. Neither a repeat nor the late release may add a note, so a
  // hidden bar sends no scEndScroll.
  QTest::qWait(700);
  QTest::mouseRelease(bar.get(), Qt::LeftButton, {}, arrow);
  EXPECT_EQ(Codes(), std::vector<TScrollCode>{scLineDown});
}

// --- the keyboard and the wheel ----------------------------------------------

struct KeyCase {
  Qt::Key key;
  TScrollCode code;
  int to;
};

// Qt's portable key names, such as Left or PgUp, contain only letters and so can serve as test
// names.
std::string Name(const KeyCase& c) { return QKeySequence(c.key).toString().toStdString(); }
void PrintTo(const KeyCase& c, std::ostream* os) { *os << Name(c); }

class KeyPress : public ScrollBarTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyPress, GivesItsStepThenTheEndOfTheScrollOnRelease) {
  const KeyCase c = GetParam();
  bar->Position = 5000;
  QTest::keyPress(bar.get(), c.key);
  // Checked between press and release, to show that the end waits until the key goes up.
  EXPECT_EQ(notes, (std::vector<Note>{{c.code, c.to, 5000}}));
  QTest::keyRelease(bar.get(), c.key);
  EXPECT_EQ(notes, (std::vector<Note>{{c.code, c.to, 5000}, {scEndScroll, c.to, c.to}}));
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyPress,
                         ::testing::Values(KeyCase{Qt::Key_Left, scLineUp, 4900},
                                           KeyCase{Qt::Key_Right, scLineDown, 5100},
                                           KeyCase{Qt::Key_PageUp, scPageUp, 4000},
                                           KeyCase{Qt::Key_PageDown, scPageDown, 6000},
                                           KeyCase{Qt::Key_Home, scTop, 0},
                                           KeyCase{Qt::Key_End, scBottom, 10000}),
                         [](const auto& c) { return Name(c.param); });

TEST_F(ScrollBarTest, AHeldKeyRepeatsAndEndsOnceOnTheRealRelease) {
  bar->Position = 5000;
  auto send = [this](QEvent::Type type, bool autoRepeat) {
    // Built by hand to set the auto-repeat flag. A held key can arrive as flagged release and
    // press pairs between the real press and the real release.
    QKeyEvent event(type, Qt::Key_Right, Qt::NoModifier, QString(), autoRepeat);
    QApplication::sendEvent(bar.get(), &event);
  };
  send(QEvent::KeyPress, false);
  // A flagged release must not end the scroll; otherwise scEndScroll would come between the two
  // steps.
  send(QEvent::KeyRelease, true);
  send(QEvent::KeyPress, true);
  send(QEvent::KeyRelease, false);
  EXPECT_EQ(Codes(), (std::vector<TScrollCode>{scLineDown, scLineDown, scEndScroll}));
  EXPECT_EQ(bar->Position, 5200);
}

TEST_F(ScrollBarTest, OtherKeysPassThrough) {
  QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
  QApplication::sendEvent(bar.get(), &key);
  // Qt creates events as accepted, so false means the bar turned the key down and left it to its
  // parent.
  EXPECT_FALSE(key.isAccepted());
  EXPECT_TRUE(notes.empty());
}

TEST_F(ScrollBarTest, AWheelNotchIsOneLineThenTheEnd) {
  bar->Position = 5000;
  const QPoint at = bar->rect().center();
  // An angle of 120 is one notch of an ordinary wheel, and negative turns towards the user, which
  // is a line down.
  QWheelEvent down(at, bar->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(bar.get(), &down);
  EXPECT_EQ(notes, (std::vector<Note>{{scLineDown, 5100, 5000}, {scEndScroll, 5100, 5100}}));
  notes.clear();
  // Half a notch is kept until it adds up: the first 60 gives nothing, the second completes 120
  // and steps from 5100 back to 5000.
  QWheelEvent halfUp(at, bar->mapToGlobal(at), QPoint(), QPoint(0, 60), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(bar.get(), &halfUp);
  EXPECT_TRUE(notes.empty());
  QApplication::sendEvent(bar.get(), &halfUp);
  EXPECT_EQ(Codes(), (std::vector<TScrollCode>{scLineUp, scEndScroll}));
  EXPECT_EQ(bar->Position, 5000);
}

// --- painting and accessibility ----------------------------------------------

class PaintCounter : public QObject {
 public:
  int paints = 0;
  // Sums up the areas of all paint events since the last reset, not just the latest.
  QRegion painted;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      ++paints;
      painted += static_cast<QPaintEvent*>(event)->region();
    }
    // False lets the event go on to the widget, so counting doesn't stop the painting.
    return false;
  }
};

TEST_F(ScrollBarTest, RepaintsOnlyWhenTheThumbMovesAPixel) {
  bar->Max = 3600000;  // an hour: one pixel of the groove is many seconds
  // Even if the thumb could use all 253 pixels, one would stand for over 14000 ms. The second from
  // 60000 to 61000 is less than a tenth of that.
  bar->Position = 60000;
  PaintCounter counter;
  bar->installEventFilter(&counter);
  // Lets paints still pending from the set-up arrive before the count is reset.
  QTest::qWait(50);
  counter.paints = 0;

  // The poll's ten settings a second, and settings of the value the bar holds.
  for (int ms = 60100; ms <= 61000; ms += 100) {
    bar->Position = ms;
    QTest::qWait(5);
  }
  bar->Position = 61000;
  QTest::qWait(50);
  EXPECT_EQ(counter.paints, 0);

  // Half the range away, so the thumb must move and a repaint must follow; this shows that the
  // counter works.
  bar->Position = 1800000;
  QTest::qWait(50);
  EXPECT_GE(counter.paints, 1);
}

TEST_F(ScrollBarTest, AMovingThumbRepaintsWhereItWasAndIsNotTheWholeBar) {
  bar->Max = 100000;
  bar->Position = 40000;
  PaintCounter counter;
  bar->installEventFilter(&counter);
  QTest::qWait(50);
  counter.paints = 0;
  counter.painted = QRegion();

  // Two percent of the range, about five pixels at most, so the old and the new thumb nearly
  // coincide and the repainted area should be little wider than one thumb.
  bar->Position = 42000;
  QTest::qWait(50);
  ASSERT_GE(counter.paints, 1);
  const QRect region = counter.painted.boundingRect();
  // Less than half the bar, and below clear of both ends, so the arrows are not repainted.
  EXPECT_LT(region.width(), bar->width() / 2) << region.x() << "+" << region.width();
  EXPECT_GT(region.left(), 0);
  EXPECT_LT(region.right(), bar->width() - 1);
}

// In the window, behind the bar, is the form's background: a step of the
// thumb repaints the bar alone, not what lies behind it, and the bar shows
// the window's colour wherever the style leaves it unpainted.
TEST_F(ScrollBarTest, AStepOfTheThumbRepaintsNothingBehindTheBar) {
  QWidget window;
  window.setAutoFillBackground(true);
  window.resize(300, 60);
  // Owned by the window through its parent and deleted with it.
  auto* child = new TScrollBar(&window);
  child->setGeometry(6, 20, 253, 17);
  child->Max = 30000;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QTest::qWait(50);
  PaintCounter behind;
  // Watches the window only, so the bar's own paints aren't counted.
  window.installEventFilter(&behind);
  const auto shown = [&] {
    // Reads the real window and cuts out the bar. Both sides of the comparisons use the same pixel
    // format, because images in different formats could differ without a visible reason.
    return window.screen()
        ->grabWindow(window.winId())
        .toImage()
        .copy(child->geometry())
        .convertToFormat(QImage::Format_RGB32);
  };
  const QImage before = shown();
  for (int at = 1000; at <= 12000; at += 100) {
    child->Position = at;
    // Delivers each repaint before the next step, so that 111 steps aren't merged into a few
    // paints.
    QApplication::processEvents();
  }
  EXPECT_EQ(behind.paints, 0) << "behind the bar: " << behind.painted.boundingRect().x() << "+"
                              << behind.painted.boundingRect().width();
  const QImage after = shown();
  // Proves that the grab really sees the thumb move; two blank images would otherwise look like
  // success.
  EXPECT_NE(after, before);
  EXPECT_EQ(after, child->grab().toImage().convertToFormat(QImage::Format_RGB32));
}

// Fills the groove up to the thumb, as a progress display would: the groove
// then looks different wherever the thumb is.
class PlayedPartStyle : public QProxyStyle {
 public:
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                          QPainter* painter, const QWidget* widget) const override {
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    if (control != CC_ScrollBar) return;
    const QRect groove = subControlRect(control, option, SC_ScrollBarGroove, widget);
    const QRect thumb = subControlRect(control, option, SC_ScrollBarSlider, widget);
    // The corners are inclusive, so the fill stops one pixel before the thumb. With the thumb at
    // the start of the groove the rectangle is empty and nothing is filled.
    painter->fillRect(QRect(groove.topLeft(), QPoint(thumb.left() - 1, groove.bottom())),
                      Qt::darkGreen);
  }
};

struct StepCase {
  const char* name;
  TScrollBarKind kind;
  // The sign of step gives the direction, and the loop includes to when a step lands on it.
  int from, to, step;
  bool focus;
  bool playedPartStyle;
  // Made once the bar has been painted at from: a change of its shape.
  void (*change)(TScrollBar&) = nullptr;
};

void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

class ThumbSteps : public ScrollBarTest, public ::testing::WithParamInterface<StepCase> {
 protected:
  // The bar as its style draws it now, from nothing.
  QImage Drawn() const {
    QStyleOptionSlider option = Option();
    if (bar->Kind() == sbVertical) {
      // Option describes a horizontal bar, so an upright one needs both the orientation and the
      // state flag changed.
      option.orientation = Qt::Vertical;
      option.state &= ~QStyle::State_Horizontal;
    }
    QImage image(bar->size(), QImage::Format_RGB32);
    // A colour not expected in the window, so pixels the style leaves unpainted make the
    // comparison fail.
    image.fill(Qt::magenta);
    QPainter painter(&image);
    bar->style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, bar.get());
    // The focus frame is a separate primitive on top of the control, two pixels inside the thumb,
    // and so it has to travel with the thumb.
    if (bar->hasFocus()) {
      QStyleOptionFocusRect focus;
      focus.initFrom(bar.get());
      focus.rect =
          bar->style()
              ->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar.get())
              .adjusted(2, 2, -2, -2);
      bar->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, bar.get());
    }
    return image;
  }
  // What the window shows.
  QImage OnScreen() const {
    // Taken from the screen and not rendered anew: a fresh rendering would hide remains of the old
    // thumb.
    return bar->screen()->grabWindow(bar->winId()).toImage().convertToFormat(QImage::Format_RGB32);
  }
};

// Each step repaints only where the thumb was and is; after every one the
// window shows exactly what the style draws for the new position.
TEST_P(ThumbSteps, AfterEachStepTheWindowShowsWhatTheStyleDraws) {
  const StepCase& c = GetParam();
  PlayedPartStyle playedPart;
  if (c.playedPartStyle) bar->setStyle(&playedPart);
  if (c.kind == sbVertical) {
    bar->SetKind(sbVertical);
    bar->resize(17, 253);
  }
  bar->Max = 30000;
  if (c.focus) {
    bar->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->hasFocus(); }));
  }
  // The bar of the player at rest: the mouse elsewhere (over it first, so
  // that going away is a leave).
  QCursor::setPos(bar->mapToGlobal(QPoint(1, 1)));
  QCursor::setPos(bar->mapToGlobal(QPoint(0, bar->height() + 100)));
  // The style option copies the hover state from underMouse, so a bar still under the mouse might
  // be drawn highlighted.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !bar->underMouse(); }));
  bar->Position = c.from;
  QTest::qWait(20);
  if (c.change) {
    // Paints the bar once at a second position and only then changes its shape. The first step of
    // the loop goes back to from, so a thumb area remembered from the old shape would leave
    // traces.
    bar->Position = c.from + c.step;
    QApplication::processEvents();
    c.change(*bar);
    QTest::qWait(20);
  }
  int steps = 0;
  for (int at = c.from; c.step > 0 ? at <= c.to : at >= c.to; at += c.step) {
    bar->Position = at;
    QApplication::processEvents();
    // Stops at the first difference and names the position.
    ASSERT_EQ(OnScreen(), Drawn()) << "at " << at;
    ++steps;
  }
  // Guards against a loop that hardly ran. Steps of 2900 give 11 positions, 0 to 29000, and steps
  // of 100 give 301.
  EXPECT_GT(steps, 10);
  // The bar belongs to the fixture and outlives playedPart, and setStyle takes no ownership, so
  // the bar goes back to the default style first.
  bar->setStyle(nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ThumbSteps,
    ::testing::Values(
        StepCase{"ThePollFromTheStartToTheEnd", sbHorizontal, 0, 30000, 100, false, false},
        StepCase{"BackFromTheEndToTheStart", sbHorizontal, 30000, 0, -100, false, false},
        StepCase{"WithTheKeyboardFocus", sbHorizontal, 0, 30000, 100, true, false},
        StepCase{"InStepsOfManyPixels", sbHorizontal, 0, 30000, 2900, false, false},
        StepCase{"Upright", sbVertical, 0, 30000, 100, false, false},
        StepCase{"AGrooveFilledUpToTheThumb", sbHorizontal, 0, 30000, 100, false, true},
        StepCase{"AfterTheBarWasWidened", sbHorizontal, 0, 30000, 100, false, false,
                 [](TScrollBar& b) { b.resize(400, 17); }},
        StepCase{"AfterALongerTrackWasOpened", sbHorizontal, 0, 30000, 100, false, false,
                 [](TScrollBar& b) { b.Max = 60000; }},
        StepCase{"RightToLeft", sbHorizontal, 0, 30000, 100, false, false,
                 [](TScrollBar& b) { b.setLayoutDirection(Qt::RightToLeft); }}),
    [](const auto& c) { return std::string(c.param.name); });

TEST_F(ScrollBarTest, AssistiveTechnologyReadsTheRangeAndMovesThroughNotifications) {
  bar->Position = 2500;
  QAccessibleInterface* access = QAccessible::queryAccessibleInterface(bar.get());
  ASSERT_NE(access, nullptr);
  EXPECT_EQ(access->role(), QAccessible::ScrollBar);
  EXPECT_EQ(access->text(QAccessible::Name), "Position");
  QAccessibleValueInterface* value = access->valueInterface();
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->currentValue().toInt(), 2500);
  EXPECT_EQ(value->minimumValue().toInt(), 0);
  EXPECT_EQ(value->maximumValue().toInt(), 10000);
  // Setting the value from outside goes through the handler like a finished drag: scPosition while
  // the bar still reads 2500, then scEndScroll at 7000.
  value->setCurrentValue(7000);
  EXPECT_EQ(notes, (std::vector<Note>{{scPosition, 7000, 2500}, {scEndScroll, 7000, 7000}}));
  EXPECT_EQ(value->currentValue().toInt(), 7000);
  // The spoken value takes both numbers as milliseconds, so 7000 of 10000 reads as seven of ten
  // seconds.
  EXPECT_EQ(access->text(QAccessible::Value), "0:07 of 0:10");
}

struct TimeCase {
  const char* name;
  int positionMs;
  int lengthMs;
  const char* spoken;
};

void PrintTo(const TimeCase& c, std::ostream* os) { *os << c.name; }

// Fractions are cut off, so 19999 ms is 0:19. Hours appear only in the part that needs them:
// 3723000 ms gives 1:02:03 beside a plain 0:59. INT_MAX ms is 2147483 whole seconds, or 596 hours,
// 31 minutes and 23 seconds.
const TimeCase kTimes[] = {
    {"BeforeAnyTrack", 0, 100, "0:00 of 0:00"},
    {"SecondsAreWholeNotRounded", 7313, 20000, "0:07 of 0:20"},
    {"JustBeforeTheEnd", 19999, 20000, "0:19 of 0:20"},
    {"Minutes", 65000, 754000, "1:05 of 12:34"},
    {"AnHourOrMore", 59000, 3723000, "0:59 of 1:02:03"},
    {"LongestTrack", 0, std::numeric_limits<int>::max(), "0:00 of 596:31:23"},
};

// Needs no bar or window, since PositionText is called with the two numbers alone.
class SpokenTime : public ::testing::TestWithParam<TimeCase> {};

TEST_P(SpokenTime, IsMinutesAndSeconds) {
  EXPECT_EQ(forms::ScrollBarAccessible::PositionText(GetParam().positionMs, GetParam().lengthMs),
            QString::fromUtf8(GetParam().spoken));
}

INSTANTIATE_TEST_SUITE_P(Cases, SpokenTime, ::testing::ValuesIn(kTimes),
                         [](const auto& c) { return std::string(c.param.name); });

}  // namespace

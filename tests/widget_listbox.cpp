// The playlist's list box: its entries, its selection and when it raises its click.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QPaintEvent>
#include <QSignalSpy>
#include <QTest>
#include <climits>
#include <memory>
#include <vector>

#include "forms/Application.h"
#include "forms/Exceptions.h"
#include "forms/ListBox.h"
#include "support/Modal.h"
#include "support/QtPrinters.h"

using forms::TListBox;

namespace {

// Counts the paints of the list's visible area.
class PaintCounter : public QObject {
 public:
  int paints = 0;
  // Installed on the list's viewport, where the entries are painted. Returning false lets the
  // event go on, so counting does not stop the painting.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// A source of entries that notes, at each read, whether the list may redraw.
class WatchingSource : public forms::TStringList {
 public:
  // Only borrows the list, which must outlive the source.
  explicit WatchingSource(const QWidget* list) : list_(list) {}
  // Assign reads its source through this virtual function, so the override sees the list's state
  // in the middle of the assignment.
  QString Get(int index) const override {
    redrawAllowed.push_back(list_->updatesEnabled());
    return TStringList::Get(index);
  }
  // Mutable because Get is const in the base class, yet has to write its notes here.
  mutable std::vector<bool> redrawAllowed;

 private:
  const QWidget* list_;
};

// A shown list with a clock the tests set by hand and a handler that records clicks. Tests change
// nowMs to let time pass without waiting.
class ListBox : public ::testing::Test {
 protected:
  void SetUp() override {
    list = std::make_unique<TListBox>(nullptr);
    list->resize(253, 196);
    // The function reads nowMs anew at each call, so a test only has to assign the member to move
    // the time.
    list->SetClock([this] { return nowMs; });
    // Reads the index inside the handler and not afterwards, which proves that the selection has
    // already changed when the click is raised.
    list->OnClick = [this](forms::TObject* sender) {
      EXPECT_EQ(sender, list.get());
      clicks.push_back(list->ItemIndex);
    };
    list->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list.get()));
  }

  // Goes through Assign, so it replaces what was there and leaves nothing selected. The source is
  // gone when this returns; the list has to hold its own texts.
  void Fill(const QStringList& entries) {
    forms::TStringList source;
    for (const QString& e : entries) source.Add(e);
    list->Items->Assign(source);
  }

  // In the viewport's coordinates, which is where the mouse events are sent. The index must be
  // that of an existing entry.
  QPoint EntryCentre(int index) const { return list->visualItemRect(list->item(index)).center(); }

  void Type(const QString& text) { QTest::keyClicks(list.get(), text); }

  std::unique_ptr<TListBox> list;
  std::vector<int> clicks;  // ItemIndex as each click's handler read it
  // Starts above zero, so that a first stroke is not mistaken for one close to time zero.
  qint64 nowMs = 10000;
};

const QStringList kThree = {"/home/ann/one.mp3", "/home/bob/two.mp3", "/media/three.wav"};

// ---- Entries -------------------------------------------------------------

struct GetCase {
  const char* name;
  int entries;
  int index;
  const char* expectText;   // or null
  const char* expectError;  // or null
};

// With three entries the valid indexes are 0 to 2, and 3 is the first that fails. The smallest int
// checks that the index survives unchanged into the message.
const GetCase kGetCases[] = {
    {"first", 3, 0, "/home/ann/one.mp3", nullptr},
    {"last", 3, 2, "/media/three.wav", nullptr},
    {"one past the end", 3, 3, nullptr, "List index out of bounds (3)"},
    {"below zero", 3, -1, nullptr, "List index out of bounds (-1)"},
    {"far below zero", 3, INT_MIN, nullptr, "List index out of bounds (-2147483648)"},
    {"empty list", 0, 0, nullptr, "List index out of bounds (0)"},
};

TEST_F(ListBox, EntryReadsTheTextOrFailsOutsideTheList) {
  for (const GetCase& c : kGetCases) {
    SCOPED_TRACE(c.name);
    // Taking 0 entries gives an empty list, where even index 0 is out of bounds.
    Fill(kThree.mid(0, c.entries));
    if (c.expectText) {
      // The same entry is read by the property and by the function, which must agree.
      EXPECT_EQ(list->Items->Strings[c.index], QString::fromUtf8(c.expectText));
      EXPECT_EQ(list->Items->Get(c.index), QString::fromUtf8(c.expectText));
    } else {
      try {
        (void)list->Items->Strings[c.index];
        ADD_FAILURE() << "no error";
      } catch (const forms::EStringListError& e) {
        EXPECT_EQ(e.Message(), QString::fromUtf8(c.expectError));
      }
    }
  }
}

TEST_F(ListBox, AnEntryOfAnyLengthComesBackWhole) {
  // 7 + 100000 + 4 characters, long enough to show a text cut off by a buffer of fixed size.
  const QString longPath = QStringLiteral("/music/") + QString(100000, QLatin1Char('x')) + ".mp3";
  Fill({longPath, QStringLiteral("/音樂/載入.mp3")});
  EXPECT_EQ(list->Items->Strings[0], longPath);
  EXPECT_EQ(list->Items->Strings[1], QStringLiteral("/音樂/載入.mp3"));
}

TEST_F(ListBox, CountIsReadFromTheControl) {
  EXPECT_EQ(list->Items->Count, 0);
  // Adds behind the back of Items. A count kept separately would still say 0.
  list->addItem(QStringLiteral("added by the control"));
  EXPECT_EQ(list->Items->Count, 1);
  EXPECT_EQ(list->Items->Strings[0], QStringLiteral("added by the control"));
  // Taking an item out hands it to the caller, who has to delete it.
  delete list->takeItem(0);
  EXPECT_EQ(list->Items->Count, 0);
}

TEST_F(ListBox, EntriesStayInTheOrderAdded) {
  // The order b, a, C would change under sorting, whether or not capitals count.
  list->Items->Add(QStringLiteral("b"));
  list->Items->Add(QStringLiteral("a"));
  list->Items->Add(QStringLiteral("C"));
  EXPECT_EQ(list->Items->ToStringList(), (QStringList{"b", "a", "C"}));
  EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
  // Turning either mode on is refused, while setting sorting to the value it already has is
  // allowed.
  EXPECT_THROW(list->SetSorted(true), forms::EInvalidOperation);
  EXPECT_THROW(list->SetMultiSelect(true), forms::EInvalidOperation);
  EXPECT_NO_THROW(list->SetSorted(false));
}

TEST_F(ListBox, EveryEntryIsOneItemHeightTall) {
  Fill(kThree);
  // The list places its entries in a delayed step, so pending events are handled before the
  // rectangles are read.
  QCoreApplication::processEvents();
  EXPECT_EQ(list->ItemHeight(), 13);
  EXPECT_EQ(list->visualItemRect(list->item(0)).height(), 13);
  EXPECT_EQ(list->visualItemRect(list->item(1)).top(),
            list->visualItemRect(list->item(0)).top() + 13);
  list->SetItemHeight(20);
  QCoreApplication::processEvents();
  EXPECT_EQ(list->visualItemRect(list->item(2)).height(), 20);
}

TEST_F(ListBox, AssignReplacesEverythingInOrderAndSelectsNothing) {
  Fill(kThree);
  // Selected beforehand to show that Assign does not carry the index over to the new entries.
  list->ItemIndex = 1;
  Fill({"/x/new one.mp3", "/x/new two.mp3"});
  EXPECT_EQ(list->Items->ToStringList(), (QStringList{"/x/new one.mp3", "/x/new two.mp3"}));
  EXPECT_EQ(list->ItemIndex, -1);
  Fill({});
  EXPECT_EQ(list->Items->Count, 0);
  EXPECT_EQ(list->ItemIndex, -1);
  // Neither the assignments nor setting the index from code counts as a click by the user.
  EXPECT_TRUE(clicks.empty());
}

TEST_F(ListBox, AssignRedrawsOnceAtTheEnd) {
  QStringList before;
  for (int i = 0; i < 60; ++i) before << QStringLiteral("/old/%1.mp3").arg(i);
  // 60 entries of 13 pixels need 780 and 50 need 650, both more than the 196 of the box.
  Fill(before);  // the scroll bar stays, so only the entries change
  // Lets the paints caused by filling finish, so they are not counted.
  QTest::qWait(50);
  PaintCounter counter;
  list->viewport()->installEventFilter(&counter);

  WatchingSource source(list.get());
  for (int i = 0; i < 50; ++i) source.Add(QStringLiteral("/music/%1.mp3").arg(i));
  list->Items->Assign(source);

  // Fifty reads, one for each entry, and redrawing is off during each of them.
  EXPECT_EQ(source.redrawAllowed, std::vector<bool>(50, false));
  EXPECT_TRUE(list->updatesEnabled());
  // Turning updates back on only requests a paint; it runs once events are handled again.
  EXPECT_EQ(counter.paints, 0);
  QTRY_COMPARE(counter.paints, 1);
  // The wait above ends at the first paint, so a little more time is given for a second one to
  // show up.
  QTest::qWait(50);
  EXPECT_EQ(counter.paints, 1);
  list->viewport()->removeEventFilter(&counter);
}

TEST_F(ListBox, AnEntryTheFullControlRefusesFailsAndKeepsTheEarlierOnes) {
  // Room for two entries, so the third of kThree is refused in the middle of the assignment.
  list->SetCapacityForTesting(2);
  forms::TStringList source;
  for (const QString& e : kThree) source.Add(e);
  try {
    list->Items->Assign(source);
    ADD_FAILURE() << "no error";
  } catch (const forms::EOutOfResources& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Unable to insert a line"));
  }
  EXPECT_EQ(list->Items->ToStringList(), kThree.mid(0, 2));
  // The error leaves Assign by an exception, and redrawing must be turned on again on that way out
  // too, or the list would stay frozen.
  EXPECT_TRUE(list->updatesEnabled());
  EXPECT_THROW(list->Items->Add(QStringLiteral("one more")), forms::EOutOfResources);
  EXPECT_EQ(list->Items->Count, 2);
  EXPECT_TRUE(clicks.empty());
}

// ---- Selection from code ---------------------------------------------------

struct SelectCase {
  const char* name;
  int before;  // -1: nothing selected
  int set;
  int expect;
  int expectSelectionChanges;
};

// An index outside the list counts as "nothing": with three entries, 3 and -100 both end as -1.
// Setting what is already set must cause no change at all.
const SelectCase kSelectCases[] = {
    {"select an entry", -1, 1, 1, 1},
    {"select another", 0, 2, 2, 1},
    {"the selected one again", 1, 1, 1, 0},
    {"nothing", 1, -1, -1, 1},
    {"nothing when nothing is selected", -1, -1, -1, 0},
    {"past the end", 1, 3, -1, 1},
    {"far below zero", 2, -100, -1, 1},
};

TEST_F(ListBox, SettingItemIndexChangesOnlyWhatDiffersAndNeverClicks) {
  Fill(kThree);
  for (const SelectCase& c : kSelectCases) {
    SCOPED_TRACE(c.name);
    list->ItemIndex = c.before;
    ASSERT_EQ(list->ItemIndex, c.before);
    // Created after the starting index is set, so only the assignment under test is counted.
    QSignalSpy changes(list->selectionModel(), &QItemSelectionModel::selectionChanged);
    EXPECT_NO_THROW(list->ItemIndex = c.set);
    EXPECT_EQ(list->ItemIndex, c.expect);
    EXPECT_EQ(changes.count(), c.expectSelectionChanges);
    if (c.expect >= 0) {
      EXPECT_TRUE(list->item(c.expect)->isSelected());
    }
    // Asks the control itself, so an index that says "none" while an entry is still marked would
    // fail.
    EXPECT_EQ(list->selectedItems().size(), c.expect >= 0 ? 1 : 0);
  }
  EXPECT_TRUE(clicks.empty());
}

TEST_F(ListBox, ItemIndexInAnEmptyListIsMinusOne) {
  EXPECT_EQ(list->ItemIndex, -1);
  // 0 would be the first entry, but there is none, so the index stays at -1 without an error.
  list->ItemIndex = 0;
  EXPECT_EQ(list->ItemIndex, -1);
  EXPECT_TRUE(clicks.empty());
}

// ---- Mouse -------------------------------------------------------------------

struct MouseCase {
  const char* name;
  int before;
  int entry;  // -1: below the last entry
  Qt::MouseButton button;
  Qt::KeyboardModifiers modifiers;
  std::vector<int> expectClicks;
  int expectIndex;
};

// A click on the selected entry is raised again although nothing changes. With Ctrl the toolkit
// would normally clear the selection, so that case checks that the list prevents it.
const MouseCase kMouseCases[] = {
    {"an entry", -1, 1, Qt::LeftButton, {}, {1}, 1},
    {"another entry", 0, 2, Qt::LeftButton, {}, {2}, 2},
    {"the entry already selected", 1, 1, Qt::LeftButton, {}, {1}, 1},
    {"the selected entry with Ctrl keeps it", 1, 1, Qt::LeftButton, Qt::ControlModifier, {1}, 1},
    {"an entry with Shift", 0, 2, Qt::LeftButton, Qt::ShiftModifier, {2}, 2},
    {"below the entries keeps the selection", 1, -1, Qt::LeftButton, {}, {}, 1},
    {"the right button", 0, 2, Qt::RightButton, {}, {}, 0},
    {"the middle button", 0, 2, Qt::MiddleButton, {}, {}, 0},
};

TEST_F(ListBox, AClickOnAnEntrySelectsItAndRaisesTheClick) {
  Fill(kThree);
  for (const MouseCase& c : kMouseCases) {
    SCOPED_TRACE(c.name);
    list->ItemIndex = c.before;
    // Cleared after the index is set, so only the clicks of this case remain.
    clicks.clear();
    // Three entries end after 39 pixels, so a point 5 above the bottom of the viewport lies below
    // them.
    const QPoint at =
        c.entry >= 0 ? EntryCentre(c.entry) : QPoint(20, list->viewport()->height() - 5);
    QTest::mouseClick(list->viewport(), c.button, c.modifiers, at);
    EXPECT_EQ(clicks, c.expectClicks);
    EXPECT_EQ(list->ItemIndex, c.expectIndex);
  }
}

TEST_F(ListBox, DraggingAcrossEntriesClicksOnceWithTheEntryLetGoOn) {
  Fill(kThree);
  QTest::mousePress(list->viewport(), Qt::LeftButton, {}, EntryCentre(0));
  // A move names no button of its own but lists the left one as held, which makes it a drag.
  QMouseEvent move(QEvent::MouseMove, EntryCentre(2), list->viewport()->mapToGlobal(EntryCentre(2)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(list->viewport(), &move);
  // The press and the drag already pass over entries, but the click waits for the button to be let
  // go.
  EXPECT_TRUE(clicks.empty());
  QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, EntryCentre(2));
  EXPECT_EQ(clicks, std::vector<int>{2});
  EXPECT_EQ(list->ItemIndex, 2);
}

TEST_F(ListBox, ADoubleClickRaisesOnlyTheClickOfItsFirstPress) {
  Fill(kThree);
  // Once with nothing selected and once on the selected entry, since the second press always meets
  // an entry that is selected already.
  for (int before : {-1, 1}) {
    SCOPED_TRACE(before);
    list->ItemIndex = before;
    clicks.clear();
    // Through the window, so that the toolkit makes the double click of two clicks.
    QTest::mouseDClick(list->windowHandle(), Qt::LeftButton, {},
                       list->viewport()->mapTo(list.get(), EntryCentre(1)));
    EXPECT_EQ(clicks, std::vector<int>{1});
    EXPECT_EQ(list->ItemIndex, 1);
    // Without this pause the clicks of the next round could join those of this one.
    QTest::qWait(QApplication::doubleClickInterval() +
                 10);  // the next is a double click of its own
  }
}

TEST_F(ListBox, AFailingHandlerIsReportedAndTheListGoesOn) {
  Fill(kThree);
  testsupport::BoxRecorder boxes;
  // Replaces the recording handler of the fixture, so clicks stays empty here.
  list->OnClick = [](forms::TObject*) { throw forms::EStringListError::IndexOutOfBounds(7); };
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, EntryCentre(2));
  // An exception must not travel through the toolkit's event handling; it ends in a message box,
  // which the recorder notes.
  EXPECT_EQ(boxes.texts, QStringList{"List index out of bounds (7)"});
  EXPECT_EQ(list->ItemIndex, 2);
}

// ---- Keyboard ------------------------------------------------------------------

struct KeyCase {
  const char* name;
  int before;
  Qt::Key key;
  std::vector<int> expectClicks;
  int expectIndex;
};

// Keys raise a click only when they move the selection, unlike the mouse: Up on the first entry
// and Down on the last give none. The lists of clicks for the two page keys are not compared; see
// the test.
const KeyCase kKeyCases[] = {
    {"Down", 0, Qt::Key_Down, {1}, 1},
    {"Up", 2, Qt::Key_Up, {1}, 1},
    {"Up on the first entry", 0, Qt::Key_Up, {}, 0},
    {"Down on the last entry", 5, Qt::Key_Down, {}, 5},
    {"Home", 3, Qt::Key_Home, {0}, 0},
    {"End", 1, Qt::Key_End, {5}, 5},
    {"Home on the first entry", 0, Qt::Key_Home, {}, 0},
    {"PageDown", 0, Qt::Key_PageDown, {5}, 5},
    {"PageUp", 5, Qt::Key_PageUp, {0}, 0},
    {"Tab", 2, Qt::Key_Tab, {}, 2},
};

TEST_F(ListBox, KeysThatMoveTheSelectionRaiseTheClick) {
  Fill({"/a/1", "/a/2", "/a/3", "/a/4", "/a/5", "/a/6"});
  list->resize(253, 40);  // a page is about two entries
  list->setFocus();
  for (const KeyCase& c : kKeyCases) {
    SCOPED_TRACE(c.name);
    list->ItemIndex = c.before;
    clicks.clear();
    QTest::keyClick(list.get(), c.key);
    // How far a page goes depends on how many entries fit, so only one click, a moved selection
    // and their agreement are required.
    if (c.key == Qt::Key_PageDown || c.key == Qt::Key_PageUp) {
      ASSERT_EQ(clicks.size(), 1u);
      EXPECT_NE(list->ItemIndex, c.before);
      EXPECT_EQ(clicks.front(), list->ItemIndex);
    } else {
      EXPECT_EQ(clicks, c.expectClicks);
      EXPECT_EQ(list->ItemIndex, c.expectIndex);
    }
  }
}

// ---- Type-ahead ------------------------------------------------------------------

struct Stroke {
  // Counted from the start of the case. All characters of one text are typed at the same time.
  qint64 atMs;
  const char* text;  // typed one character after another; null: Backspace
};

struct TypeAheadCase {
  const char* name;
  QStringList entries;
  int before;
  std::vector<Stroke> strokes;
  std::vector<int> expectClicks;
  int expectIndex;
};

// The two media entries differ from each other in case, so "/m" has to find entry 2 and not skip
// to 3, the first with a small m.
const QStringList kPaths = {"/home/ann/one.mp3", "/home/bob/two.mp3", "/Media/Three.wav",
                            "/media/four.wav"};

// Each stroke that finds an entry raises a click, even if the index stays. "/" fits all the paths
// and gives 0, then "m" makes the prefix "/m" and gives 2. After 500 ms the old prefix is dropped,
// so "m" alone matches nothing, as every path starts with a slash. An empty prefix after Backspace
// selects entry 0, or raises a click with -1 if the list is empty.
const TypeAheadCase kTypeAheadCases[] = {
    {"a prefix selects the first match from the top",
     kPaths,
     -1,
     {{0, "/"}, {100, "m"}},
     {0, 2},
     2},
    {"case is ignored",
     kPaths,
     -1,
     {{0, "/"}, {100, "H"}, {200, "OME/B"}},
     {0, 0, 0, 0, 0, 0, 1},
     1},
    {"the entry already selected is raised again", kPaths, 0, {{0, "/"}}, {0}, 0},
    {"no match raises nothing and keeps the selection", kPaths, 1, {{0, "/"}, {100, "x"}}, {0}, 0},
    {"a pause of 500 ms starts a new prefix", kPaths, -1, {{0, "/"}, {500, "m"}}, {0}, 0},
    {"499 ms is no pause", kPaths, -1, {{0, "/"}, {499, "m"}}, {0, 2}, 2},
    {"the pause counts from the last stroke",
     kPaths,
     -1,
     {{0, "/"}, {400, "m"}, {800, "e"}, {1200, "d"}},
     {0, 2, 2, 2},
     2},
    {"Backspace shortens the prefix",
     kPaths,
     -1,
     {{0, "/"}, {100, "m"}, {200, nullptr}},
     {0, 2, 0},
     0},
    {"Backspace to an empty prefix selects the first entry",
     kPaths,
     3,
     {{0, "/"}, {100, "m"}, {200, nullptr}, {300, nullptr}},
     {0, 2, 0, 0},
     0},
    {"Backspace alone selects the first entry", kPaths, 2, {{0, nullptr}}, {0}, 0},
    {"Backspace after a pause starts from nothing",
     kPaths,
     2,
     {{0, "/"}, {100, "m"}, {700, nullptr}},
     {0, 2, 0},
     0},
    {"Backspace in the empty list reads no selection", {}, -1, {{0, nullptr}}, {-1}, -1},
    {"typing in the empty list raises nothing", {}, -1, {{0, "/"}}, {}, -1},
    {"a space is part of the prefix",
     {"/a b/1", "/a c/2"},
     -1,
     {{0, "/a"}, {100, " c"}},
     {0, 0, 0, 1},
     1},
};

TEST_F(ListBox, TypeAheadSelectsByPrefix) {
  list->setFocus();
  for (const TypeAheadCase& c : kTypeAheadCases) {
    SCOPED_TRACE(c.name);
    Fill(c.entries);
    list->ItemIndex = c.before;
    // Much longer than the 500 ms pause, so a prefix left from the last case is dropped.
    nowMs += 10000;  // well apart from the case before
    const qint64 start = nowMs;
    clicks.clear();
    for (const Stroke& s : c.strokes) {
      // The clock is moved before the key is sent, because the list reads it while handling the
      // key.
      nowMs = start + s.atMs;
      if (s.text) {
        Type(QString::fromUtf8(s.text));
      } else {
        QTest::keyClick(list.get(), Qt::Key_Backspace);
      }
    }
    EXPECT_EQ(clicks, c.expectClicks);
    EXPECT_EQ(list->ItemIndex, c.expectIndex);
  }
}

TEST_F(ListBox, WithoutAutoCompleteBackspaceDoesNothing) {
  Fill(kPaths);
  list->SetAutoComplete(false);
  // With auto-complete on, Backspace alone would select entry 0 and raise a click; staying at 2
  // shows that the key is ignored.
  list->ItemIndex = 2;
  QTest::keyClick(list.get(), Qt::Key_Backspace);
  EXPECT_TRUE(clicks.empty());
  EXPECT_EQ(list->ItemIndex, 2);
}

// ---- Accessibility -------------------------------------------------------------

TEST_F(ListBox, AScreenReaderSeesTheListItsEntriesAndTheSelection) {
  list->setObjectName(QStringLiteral("musiclists"));
  Fill(kThree);
  list->ItemIndex = 1;
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(list.get());
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->role(), QAccessible::List);
  // No accessible name was set, so the object's name is what is spoken. Forms should therefore
  // give the list a proper name.
  EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("musiclists"));
  // Only the entries may be children; the loop below also relies on there being three.
  ASSERT_EQ(face->childCount(), 3);
  for (int i = 0; i < 3; ++i) {
    QAccessibleInterface* entry = face->child(i);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text(QAccessible::Name), kThree[i]);
    // True for entry 1 alone, so the selection is told per entry and not just for the list.
    EXPECT_EQ(entry->state().selected, i == 1);
  }
}

}  // namespace

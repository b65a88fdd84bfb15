// The window built from its stored layout, and the reader's errors.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWhatsThis>
#include <functional>

#include "Unit1.h"
#include "forms/ClassRegistry.h"
#include "forms/Exceptions.h"
#include "forms/LayoutReader.h"
#include "forms/Scaling.h"
#include "support/CaseName.h"
#include "support/ProbeForm.h"
#include "support/QtPrinters.h"

namespace probe {

// A form with the fields and handlers of the player's window, whose handlers
// only record that they ran, so that the real layout can be read into it.
class TForm1 : public forms::TForm {
  Q_OBJECT
  PROBE_FORM1_COMPONENTS(PROBE_PROPERTY)

 public:
  // Builds a bare form. Nothing is read until Read is called, so a test can first choose the
  // resolution it reads at.
  explicit TForm1() : TForm(nullptr) {}

  // The component list that was expanded for the properties above is expanded again for the
  // members, so the two sets come from one list and cannot drift apart.
  PROBE_FORM1_COMPONENTS(PROBE_FIELD)

  Q_INVOKABLE void Button1Click(forms::TObject*) {}
  Q_INVOKABLE void musiclistsClick(forms::TObject*) {}
  Q_INVOKABLE void Timer1Timer(forms::TObject*) {}
  // The two reference parameters are part of the binding rule: the reader refuses an OnScroll
  // handler that takes the code and position by value, as the "scroll handler taking values" case
  // below shows.
  Q_INVOKABLE void ScrollBar1Scroll(forms::TObject*, forms::TScrollCode&, int&) {}

  // Reads like the real form does, but with the resolution given by the caller, so the results do
  // not depend on the screen the tests run on. The resolution has to be set before Read, which
  // uses it while it places the controls.
  void Read(const QByteArray& layout, int screenPpi) {
    forms::LayoutReader reader(*this, forms::ClassRegistry::Standard());
    reader.SetScreenPpi(screenPpi);
    reader.Read(layout);
  }
};

// A small form for the reader's rules: two fields and handlers of every
// shape, right and wrong.
class TTestForm : public forms::TForm {
  Q_OBJECT
  Q_PROPERTY(forms::TButton* Button1 MEMBER Button1)
  Q_PROPERTY(forms::TScrollBar* ScrollBar1 MEMBER ScrollBar1)

 public:
  TTestForm() : TForm(nullptr) {}
  // Makes the inherited reading step callable from a test, so that a layout error surfaces from
  // this call and not from the constructor.
  void Read(const QByteArray& layout) { ReadLayoutData(layout); }

  // Null until a layout has been read. The reader finds these members through the properties of
  // the same name, and it demands a component for each: a layout without ScrollBar1 is an error,
  // not a null pointer left behind.
  forms::TButton* Button1 = nullptr;
  forms::TScrollBar* ScrollBar1 = nullptr;

  // What the handlers saw, for the tests to compare with the component that raised the event.
  forms::TObject* sender = nullptr;
  int clicks = 0;

  // Handlers must be invokable, because the layout holds only their names and the reader looks
  // them up in the form's meta-object.
  Q_INVOKABLE void Clicked(forms::TObject* Sender) {
    sender = Sender;
    ++clicks;
  }
  // Writes to both references values that differ from what the caller passes in, so a binding that
  // handed over copies would be noticed.
  Q_INVOKABLE void Scrolled(forms::TObject* Sender, forms::TScrollCode& ScrollCode,
                            int& ScrollPos) {
    sender = Sender;
    ScrollCode = forms::scEndScroll;
    ScrollPos = 42;
  }
  // From here on the handlers have a wrong shape for their event: this one has the wrong parameter
  // type.
  Q_INVOKABLE void TakesInt(int) {}
  // The types match OnScroll, but without references the handler could not pass a changed position
  // back.
  Q_INVOKABLE void ScrollsByValue(forms::TObject*, forms::TScrollCode, int) {}
  // The parameter is right for OnClick; only the int result makes it unfit.
  Q_INVOKABLE int Answers(forms::TObject*) { return 0; }
};

}  // namespace probe

namespace {

using namespace forms;

// Gives the layout compiled into the program as a resource. The check on open is an EXPECT because
// an ASSERT can only be used in a function returning void; after a failed open the result is
// empty, and reading it then fails as invalid JSON.
QByteArray StoredLayout() {
  QFile file(":/Unit1.layout.json");
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  return file.readAll();
}

// Where a control is designed to be, in the coordinates of the form's client widget, and its rank
// when tabbing.
struct Place {
  const char* name;
  QRect rect;
  int tabOrder;
};

// Listed from top to bottom, which is neither the order of creation nor the tab order. The lowest
// and rightmost edges matter too: 6 + 253 = 259 and 291 + 22 = 313 give the smallest client size
// that shows everything.
const Place kPlaces[] = {
    {"MediaPlayer1", QRect(6, 6, 141, 30), 0},
    {"ScrollBar1", QRect(6, 45, 253, 17), 3},
    {"musiclists", QRect(6, 90, 253, 196), 1},
    {"Button1", QRect(6, 291, 75, 22), 2},
};

// The component (of those placed) that widget belongs to, if any.
QWidget* OwningComponent(QWidget* widget, TForm& form) {
  // Climbs from the widget through its parents, so a part inside a compound control counts as that
  // control. The widget itself is tried first.
  for (QWidget* w = widget; w; w = w->parentWidget())
    for (const Place& place : kPlaces)
      if (w == form.FindComponent(place.name)) return w;
  // Reached for widgets outside the placed controls, such as the form itself or its scroll area.
  return nullptr;
}

// Gives each test a new form of the class from Unit1.h, not the probe of the same name, with its
// layout already read. It stays hidden until a test shows it, so tests of plain settings need no
// window on screen.
class StoredForm : public ::testing::Test {
 protected:
  void SetUp() override { form = std::make_unique<TForm1>(nullptr); }
  std::unique_ptr<TForm1> form;
};

TEST_F(StoredForm, Window) {
  EXPECT_EQ(form->objectName(), "Form1");
  EXPECT_EQ(form->Caption(), "Form1");
  EXPECT_EQ(form->windowTitle(), "Form1");
  // Width and height are those of the whole window with its frame, already reported before the
  // window is shown.
  EXPECT_EQ(QRect(form->Left(), form->Top(), form->Width(), form->Height()),
            QRect(192, 114, 278, 366));
  // Compares two palette roles instead of a fixed colour, because the button colour depends on the
  // desktop's theme.
  EXPECT_EQ(form->palette().color(QPalette::Window), form->palette().color(QPalette::Button));
  EXPECT_EQ(form->font().family(), "MS Sans Serif");
  // The size is set in pixels, which keeps it independent of the screen's resolution setting; the
  // scaled tests below start from this 11.
  EXPECT_EQ(form->font().pixelSize(), 11);
  EXPECT_FALSE(form->font().bold() || form->font().italic() || form->font().underline() ||
               form->font().strikeOut());
  const Qt::WindowFlags flags = form->windowFlags();
  for (Qt::WindowType hint :
       {Qt::WindowTitleHint, Qt::WindowSystemMenuHint, Qt::WindowMinimizeButtonHint,
        Qt::WindowMaximizeButtonHint, Qt::WindowCloseButtonHint})
    EXPECT_TRUE(flags.testFlag(hint)) << hint;
  EXPECT_FALSE(flags.testFlag(Qt::FramelessWindowHint));
}

TEST_F(StoredForm, TheOuterFrameKeepsTheDesignedSizeOnceShown) {
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  // The frame's size is known only after the window system has put the frame on, so the comparison
  // is retried until it holds.
  QTRY_COMPARE(form->frameGeometry(), QRect(192, 114, 278, 366));
  // The inner area is what the frame leaves over. If the frame adds 2 by 28 pixels, the inside
  // must be 276 by 338.
  EXPECT_EQ(form->geometry().size(),
            QSize(278, 366) - (form->frameGeometry().size() - form->size()));
}

// Checks that each component is listed in the order of creation and that the form's field points
// to the same object as a search by name.
TEST_F(StoredForm, ComponentsInOrderWithTheirFields) {
  QStringList names;
  for (QObject* component : form->Components()) names << component->objectName();
  // This order differs from the tab order: the scroll bar is created last, after two components
  // that have no place on the form.
  EXPECT_EQ(names, QStringList({"MediaPlayer1", "musiclists", "Button1", "OpenDialog1", "Timer1",
                                "ScrollBar1"}));
  EXPECT_EQ(form->FindComponent("MediaPlayer1"), form->MediaPlayer1);
  EXPECT_EQ(form->FindComponent("musiclists"), form->musiclists);
  EXPECT_EQ(form->FindComponent("Button1"), form->Button1);
  EXPECT_EQ(form->FindComponent("OpenDialog1"), form->OpenDialog1);
  EXPECT_EQ(form->FindComponent("Timer1"), form->Timer1);
  EXPECT_EQ(form->FindComponent("ScrollBar1"), form->ScrollBar1);
  // The dialog and the timer hang directly on the form, which deletes them with itself, while the
  // controls are children of the client widget.
  EXPECT_EQ(form->OpenDialog1->parent(), form.get());
  EXPECT_EQ(form->Timer1->parent(), form.get());
}

TEST_F(StoredForm, EachControlAtItsPlace) {
  for (const Place& place : kPlaces) {
    SCOPED_TRACE(place.name);
    auto* widget = qobject_cast<QWidget*>(form->FindComponent(place.name));
    // Ends the test here, because the lines below use the pointer.
    ASSERT_NE(widget, nullptr);
    // Positions are relative to the parent, so the rectangles only mean the same place if the
    // parent is the client widget.
    EXPECT_EQ(widget->parentWidget(), form->Client());
    EXPECT_EQ(widget->geometry(), place.rect);
    EXPECT_FALSE(widget->accessibleName().isEmpty());
  }
  EXPECT_EQ(form->Button1->accessibleName(), QString::fromUtf8("載入"));
  // Follows from the controls' far edges: 6 + 253 = 259 across and 291 + 22 = 313 down. Below this
  // size the form has to scroll.
  EXPECT_EQ(form->Client()->minimumSize(), QSize(259, 313));
}

// What a screen reader calls each control: what it is for, never the
// component's name.
TEST_F(StoredForm, EachControlHasASpokenName) {
  // The button is read out by its caption; the other three show no caption of their own, so their
  // names have to come from elsewhere than the visible text.
  const std::pair<QWidget*, const char*> names[] = {{form->MediaPlayer1, "Playback controls"},
                                                    {form->musiclists, "Playlist"},
                                                    {form->Button1, "載入"},
                                                    {form->ScrollBar1, "Position"}};
  for (const auto& [widget, name] : names) {
    SCOPED_TRACE(widget->objectName().toStdString());
    EXPECT_EQ(widget->accessibleName(), QString::fromUtf8(name));
  }
}

// Checks the order twice: first by walking the toolkit's focus chain without showing the form,
// then by looking at which control has the focus once the window is active.
TEST_F(StoredForm, TabOrder) {
  // Sorts pointers, so the table keeps its order. The ranks 0, 3, 1, 2 give MediaPlayer1,
  // musiclists, Button1, ScrollBar1.
  std::vector<const Place*> byOrder;
  for (const Place& place : kPlaces) byOrder.push_back(&place);
  std::sort(byOrder.begin(), byOrder.end(),
            [](const Place* a, const Place* b) { return a->tabOrder < b->tabOrder; });
  QStringList expected;
  for (const Place* place : byOrder) expected << place->name;

  // The focus chain is a ring of single widgets, and a compound control may add several. Repeats
  // in a row are therefore folded into one name. Where the ring closes, the last name can be the
  // first again, and such repeats are taken off the end before comparing.
  QStringList chain;
  QWidget* start = form->MediaPlayer1;
  QWidget* w = start;
  // The test comes after the body because the walk starts on the very widget that ends it.
  do {
    QWidget* component = OwningComponent(w, *form);
    // Skips widgets of no placed control and those Tab does not stop at; both are links in the
    // chain without being stops for the user.
    if (component && (w->focusPolicy() & Qt::TabFocus) &&
        (chain.isEmpty() || chain.back() != component->objectName()))
      chain << component->objectName();
    w = w->nextInFocusChain();
  } while (w != start);
  while (chain.size() > 1 && chain.back() == chain.front()) chain.removeLast();
  EXPECT_EQ(chain, expected);

  form->show();
  form->activateWindow();
  // Without an active window the application reports no focus widget, so the wait must succeed
  // first.
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  QWidget* focus = QApplication::focusWidget();
  ASSERT_NE(focus, nullptr);
  // The focus may sit on a part inside the player, so its owner is compared and not the widget.
  EXPECT_EQ(OwningComponent(focus, *form), form->MediaPlayer1);
}

TEST_F(StoredForm, MediaPlayerSettings) {
  const TMediaPlayer& player = *form->MediaPlayer1;
  // Compares whole sets, so an extra button fails as surely as a missing one.
  EXPECT_EQ(player.VisibleButtons(), TButtonSet(btPlay) | btPause | btStop | btStep | btBack);
  EXPECT_TRUE(player.AutoEnable());
  EXPECT_TRUE(player.AutoRewind());
  EXPECT_FALSE(player.AutoOpen());
  EXPECT_FALSE(player.Shareable());
  EXPECT_EQ(player.DeviceType(), dtAutoSelect);
  // Asks only that the visible buttons are among the coloured ones; colours for hidden buttons do
  // no harm.
  EXPECT_TRUE(player.ColoredButtons().testFlags(player.VisibleButtons()));
  EXPECT_FALSE(player.IsOpen());
}

TEST_F(StoredForm, ScrollBarSettings) {
  TScrollBar& bar = *form->ScrollBar1;
  EXPECT_EQ(bar.Kind(), sbHorizontal);
  EXPECT_EQ(bar.orientation(), Qt::Horizontal);
  EXPECT_EQ(bar.GetMin(), 0);
  EXPECT_EQ(bar.GetMax(), 100);
  EXPECT_EQ(bar.GetPosition(), 0);
  // The steps are kept as stored, although one small step already spans the whole range from 0 to
  // 100 and a large one goes far past it.
  EXPECT_EQ(bar.SmallChange(), 100);
  EXPECT_EQ(bar.LargeChange(), 1000);
  EXPECT_EQ(bar.PageSize(), 0);
  EXPECT_TRUE(bar.Ctl3D());
  EXPECT_FALSE(bar.ParentCtl3D());
}

TEST_F(StoredForm, ListAndButtonSettings) {
  const TListBox& list = *form->musiclists;
  EXPECT_EQ(list.ItemHeight(), 13);
  EXPECT_FALSE(list.Sorted());
  EXPECT_FALSE(list.MultiSelect());
  EXPECT_TRUE(list.AutoComplete());
  EXPECT_EQ(list.Items->Count, 0);
  // -1 stands for no selection, the only possible answer while the list is empty.
  EXPECT_EQ(list.GetItemIndex(), -1);

  const TButton& button = *form->Button1;
  EXPECT_EQ(button.Caption(), QString::fromUtf8("載入"));
  EXPECT_FALSE(button.Default());
  EXPECT_FALSE(button.Cancel());
}

TEST_F(StoredForm, WindowlessComponents) {
  const TOpenDialog& dialog = *form->OpenDialog1;
  // The filter alternates a shown text with its pattern, separated by bars, so this one offers two
  // kinds of file.
  EXPECT_EQ(dialog.Filter(), QString::fromUtf8("MP3音樂檔|*.MP3|WAV音樂檔|*.WAV"));
  EXPECT_EQ(dialog.FilterIndex(), 1);
  EXPECT_EQ(dialog.GetOptions(),
            TOpenOptions(ofHideReadOnly) | ofAllowMultiSelect | ofEnableSizing);
  EXPECT_TRUE(dialog.Title().isEmpty());
  EXPECT_TRUE(dialog.InitialDir().isEmpty());
  EXPECT_TRUE(dialog.DefaultExt().isEmpty());

  EXPECT_EQ(form->Timer1->Interval(), 100);
  EXPECT_TRUE(form->Timer1->Enabled());
}

// Each bound event reaches its handler: the two that fail before anything
// is loaded say so, which only the player's own handlers can.
TEST_F(StoredForm, FourEventBindings) {
  // An unbound event ends the test here, before the calls below try to run it.
  ASSERT_TRUE(form->Button1->OnClick);
  ASSERT_TRUE(form->musiclists->OnClick);
  ASSERT_TRUE(form->ScrollBar1->OnScroll);
  ASSERT_TRUE(form->Timer1->OnTimer);

  try {
    // With an empty list the selected index is -1, and the handler's attempt to read that entry
    // gives the error. The message therefore proves that this handler ran.
    form->musiclists->OnClick(form->musiclists);
    ADD_FAILURE() << "musiclistsClick did not run";
  } catch (const EStringListError& e) {
    EXPECT_EQ(e.Message(), "List index out of bounds (-1)");
  }
  // The event takes the code and the position by reference, so both have to be variables.
  TScrollCode code = scLineDown;
  int pos = 100;
  try {
    form->ScrollBar1->OnScroll(form->ScrollBar1, code, pos);
    ADD_FAILURE() << "ScrollBar1Scroll did not run";
  } catch (const EMCIDeviceError& e) {
    EXPECT_EQ(e.Message(), "No MCI device open");
  }
  // The timer keeps firing while nothing is loaded, so its handler has to accept that state
  // without an error.
  EXPECT_NO_THROW(form->Timer1->OnTimer(form->Timer1));
  // This variable is not part of the form and outlives it, so it is put back for the tests that
  // follow.
  NextIndex = 0;
}

// Guards against the toolkit or a control answering the help key with a window or a mode of its
// own.
TEST_F(StoredForm, F1DoesNothing) {
  form->show();
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  // Counted after the form is up, so a later difference can only come from the key presses.
  const auto windows = QApplication::topLevelWidgets().size();
  // The casts give both entries one type, which the braced list needs.
  for (QWidget* control :
       {static_cast<QWidget*>(form->musiclists), static_cast<QWidget*>(form->Button1)}) {
    control->setFocus();
    QTest::keyClick(control, Qt::Key_F1);
    // Shift+F1 is the toolkit's usual key for its "What's This?" mode, hence the check of that
    // mode below.
    QTest::keyClick(control, Qt::Key_F1, Qt::ShiftModifier);
  }
  // A window opened through a posted event would appear only now, so events are handled before
  // counting.
  QApplication::processEvents();
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(QApplication::topLevelWidgets().size(), windows);
  EXPECT_FALSE(QWhatsThis::inWhatsThisMode());
}

TEST_F(StoredForm, ScrollsItsContentsWhenTheyDoNotFit) {
  auto* scroller = form->findChild<QScrollArea*>();
  ASSERT_NE(scroller, nullptr);
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  // The scroll bars are judged only after the window has its designed size; until then they might
  // show for a moment.
  QTRY_COMPARE(form->frameGeometry().size(), QSize(278, 366));
  EXPECT_FALSE(scroller->horizontalScrollBar()->isVisible());
  EXPECT_FALSE(scroller->verticalScrollBar()->isVisible());
  // Makes the inside smaller than the client's minimum of 259 by 313 in both directions, so both
  // bars are needed.
  form->resize(150, 150);
  QTRY_VERIFY(scroller->horizontalScrollBar()->isVisible());
  EXPECT_TRUE(scroller->verticalScrollBar()->isVisible());
  // Scrolling moves the client widget as a whole; the controls keep their places in it and are not
  // squeezed together.
  EXPECT_EQ(form->Button1->geometry(), QRect(6, 291, 75, 22));
}

TEST(ScaledLayout, At120PpiTheFontAndTheControlsGrow) {
  probe::TForm1 form;
  // 120 / 96 is 1.25, so the stored font of 11 pixels becomes 13.75 and is rounded to 14.
  form.Read(StoredLayout(), 120);
  EXPECT_EQ(form.font().pixelSize(), 14);
  // The controls follow the real height of a text line, which depends on the installed font, so it
  // is measured here and not written down as a number.
  const int measured = QFontMetrics(form.font()).size(Qt::TextSingleLine, "0").height();
  for (const Place& place : kPlaces) {
    SCOPED_TRACE(place.name);
    auto* widget = qobject_cast<QWidget*>(form.FindComponent(place.name));
    ASSERT_NE(widget, nullptr);
    // Uses the program's own scaling function with the measured height against 13, the stored text
    // height, so rounding agrees on any machine.
    EXPECT_EQ(widget->geometry(), ScaledControlRect(place.rect, measured, 13));
  }
  // A row of the list holds a line of the grown font.
  EXPECT_EQ(form.musiclists->ItemHeight(), measured);
  // The outer size stays as designed even though the controls grow; contents that no longer fit
  // are reached by scrolling.
  EXPECT_EQ(QSize(form.Width(), form.Height()), QSize(278, 366));
}

// The counterpart at the designed resolution: 96 / 96 is 1, so the places must match the table
// exactly, without even a rounding difference.
TEST(ScaledLayout, At96PpiNothingMoves) {
  probe::TForm1 form;
  form.Read(StoredLayout(), 96);
  EXPECT_EQ(form.font().pixelSize(), 11);
  for (const Place& place : kPlaces)
    EXPECT_EQ(qobject_cast<QWidget*>(form.FindComponent(place.name))->geometry(), place.rect)
        << place.name;
  EXPECT_EQ(form.musiclists->ItemHeight(), 13);
}

// A layout of the test form: one button and one bar, with edits.
QByteArray TestLayout(const std::function<void(QJsonObject& form, QJsonArray& components)>& edit) {
  // The button is created first but has tab order 1, and the bar is created last with 0, so a
  // reader that went by creation order would be caught.
  QJsonObject button{{"class", "TButton"},
                     {"name", "Button1"},
                     {"properties", QJsonObject{{"Left", 1},
                                                {"Top", 2},
                                                {"Width", 30},
                                                {"Height", 20},
                                                {"TabOrder", 1},
                                                {"Caption", "Go"}}},
                     {"events", QJsonObject{{"OnClick", "Clicked"}}}};
  QJsonObject bar{
      {"class", "TScrollBar"},
      {"name", "ScrollBar1"},
      {"properties",
       QJsonObject{
           {"Left", 1}, {"Top", 30}, {"Width", 100}, {"Height", 17}, {"TabOrder", 0}, {"Max", 50}}},
      {"events", QJsonObject{{"OnScroll", "Scrolled"}}}};
  // The button is component 0 and the bar component 1; the edits below rely on these numbers.
  QJsonArray components{button, bar};
  // The class is written without its namespace, which the reader accepts, although its messages
  // give the full name probe::TTestForm.
  QJsonObject form{{"class", "TTestForm"},
                   {"name", "Form1"},
                   {"properties", QJsonObject{{"Caption", "Test"}, {"Width", 200}}}};
  // The edit has to come before the components are put into the form, because the form receives a
  // copy of the array. A "components" key set on the form by an edit would be overwritten.
  edit(form, components);
  form["components"] = components;
  return QJsonDocument(form).toJson();
}

// Sets properties[key] = value of component i (-1: of the form).
auto SetIn(int component, const char* part, const char* key, const QJsonValue& value) {
  // Captures by value, since the function runs long after SetIn has returned. The names are kept
  // as pointers, so they have to be string literals or live as long.
  return [=](QJsonObject& form, QJsonArray& components) {
    // The JSON classes hand out copies, so the change is made in the innermost object and then
    // stored back level by level. A part that is absent reads as an empty object and is thereby
    // created. For example, component 1 with "properties", "Max" and -1 turns the bar's 50 into
    // -1.
    QJsonObject target = component < 0 ? form : components[component].toObject();
    QJsonObject inner = target[part].toObject();
    inner[key] = value;
    target[part] = inner;
    if (component < 0)
      form = target;
    else
      components[component] = target;
  };
}

TEST(LayoutReader, TheTestLayoutReads) {
  probe::TTestForm form;
  // Every case of a bad layout starts from this one, so it must read without error for their
  // messages to mean anything. It also ends the test before the null fields could be used.
  ASSERT_NO_THROW(form.Read(TestLayout([](QJsonObject&, QJsonArray&) {})));
  EXPECT_EQ(form.Caption(), "Test");
  EXPECT_EQ(form.Button1->Caption(), "Go");
  EXPECT_EQ(form.Button1->geometry(), QRect(1, 2, 30, 20));
  EXPECT_EQ(form.ScrollBar1->GetMax(), 50);
  form.show();
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  EXPECT_EQ(QApplication::focusWidget(), form.ScrollBar1);  // tab order 0, created last
  // With two controls the second Tab leads back to the first, which shows that the chain is
  // closed.
  QTest::keyClick(form.ScrollBar1, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), form.Button1);
  QTest::keyClick(form.Button1, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), form.ScrollBar1);
}

TEST(LayoutReader, BoundHandlersGetTheSenderAndChangeReferenceArguments) {
  probe::TTestForm form;
  form.Read(TestLayout([](QJsonObject&, QJsonArray&) {}));
  form.Button1->OnClick(form.Button1);
  EXPECT_EQ(form.clicks, 1);
  EXPECT_EQ(form.sender, form.Button1);

  // Both start values differ from what Scrolled writes, scEndScroll and 42, so unchanged arguments
  // would fail the checks.
  TScrollCode code = scLineDown;
  int pos = 7;
  form.ScrollBar1->OnScroll(form.ScrollBar1, code, pos);
  EXPECT_EQ(form.sender, form.ScrollBar1);
  EXPECT_EQ(code, scEndScroll);
  EXPECT_EQ(pos, 42);
}

// The message of the error that reading gives, or "" when it reads.
QString ReadError(const std::function<void()>& read) {
  // Catches only the library's own errors; any other exception goes on to the test framework and
  // fails the test.
  try {
    read();
  } catch (const Exception& e) {
    return e.Message();
  }
  return {};
}

// One way to spoil the test layout, with the full message it must give. The description also
// serves as the name of the test.
struct BadLayout {
  const char* what;
  std::function<void(QJsonObject&, QJsonArray&)> edit;
  const char* error;
};

// Each edit spoils one thing in a layout that otherwise reads. The messages start with the form's
// name and then say what is wrong and where; a value of the wrong kind also adds what is needed.
const BadLayout kBadLayouts[] = {
    {"unknown class",
     [](QJsonObject&, QJsonArray& c) {
       // The form has no field for Edit1 either, so the message also fixes the order of the
       // checks: the class is looked up before the field.
       c.append(QJsonObject{{"class", "TEdit"}, {"name", "Edit1"}});
     },
     "Form1: unknown class \"TEdit\" of Edit1"},
    {"unknown property", SetIn(0, "properties", "Foo", 1),
     "Form1: unknown property \"Foo\" of Button1 (TButton)"},
    {"property of another class", SetIn(0, "properties", "SmallChange", 1),
     "Form1: unknown property \"SmallChange\" of Button1 (TButton)"},
    {"unknown value", SetIn(1, "properties", "Kind", "sbDiagonal"),
     "Form1: unknown value \"sbDiagonal\" of property \"Kind\" of ScrollBar1 (TScrollBar)"},
    {"text for a number", SetIn(1, "properties", "Max", "many"),
     "Form1: wrong value \"many\" of property \"Max\" of ScrollBar1 (TScrollBar): a whole number "
     "is needed"},
    {"fraction for a number", SetIn(0, "properties", "Left", 1.5),
     "Form1: wrong value 1.5 of property \"Left\" of Button1 (TButton): a whole number is needed"},
    {"number for a switch", SetIn(0, "properties", "Default", 1),
     "Form1: wrong value 1 of property \"Default\" of Button1 (TButton): true or false is needed"},
    {"value the control refuses", SetIn(1, "properties", "Max", -1),
     "Form1: wrong value -1 of property \"Max\" of ScrollBar1 (TScrollBar): Scrollbar property out "
     "of range"},
    {"negative tab order", SetIn(0, "properties", "TabOrder", -1),
     "Form1: wrong value -1 of property \"TabOrder\" of Button1 (TButton)"},
    {"number for a spoken name", SetIn(0, "properties", "AccessibleName", 7),
     "Form1: wrong value 7 of property \"AccessibleName\" of Button1 (TButton): a text is "
     "needed"},
    {"unknown event", SetIn(0, "events", "OnScroll", "Scrolled"),
     "Form1: unknown event \"OnScroll\" of Button1 (TButton)"},
    {"unknown handler", SetIn(0, "events", "OnClick", "Button1Click"),
     "Form1: unknown handler \"Button1Click\" for OnClick of Button1 (TButton)"},
    {"handler with other parameters", SetIn(0, "events", "OnClick", "TakesInt"),
     "Form1: handler \"TakesInt\" for OnClick of Button1 (TButton) must take (TObject* Sender)"},
    {"handler with a result", SetIn(0, "events", "OnClick", "Answers"),
     "Form1: handler \"Answers\" for OnClick of Button1 (TButton) must take (TObject* Sender)"},
    {"scroll handler taking values", SetIn(1, "events", "OnScroll", "ScrollsByValue"),
     "Form1: handler \"ScrollsByValue\" for OnScroll of ScrollBar1 (TScrollBar) must take "
     "(TObject* Sender, TScrollCode& ScrollCode, int& ScrollPos)"},
    {"component without a field",
     [](QJsonObject&, QJsonArray& c) {
       // The class is known here, so reading gets as far as looking for the field.
       c.append(QJsonObject{{"class", "TButton"}, {"name", "Button2"}});
     },
     "Form1: Form1 (probe::TTestForm) has no field for Button2 (TButton)"},
    {"component of another class than its field",
     [](QJsonObject&, QJsonArray& c) {
       // Keeps the name Button1 and changes only the class. The button's events and properties are
       // taken out because a scroll bar has no OnClick or Caption, and one of those could be
       // reported instead of the field.
       QJsonObject button = c[0].toObject();
       button["class"] = "TScrollBar";
       button.remove("events");
       button["properties"] = QJsonObject{};
       c[0] = button;
     },
     "Form1: field \"Button1\" of Form1 (probe::TTestForm) is a forms::TButton, which Button1 "
     "(TScrollBar) is not"},
    {"field without a component", [](QJsonObject&, QJsonArray& c) { c.removeAt(1); },
     "Form1: the layout has no component for field \"ScrollBar1\""},
    {"two components of one name", [](QJsonObject&, QJsonArray& c) { c.append(c[0]); },
     "Form1: a second component named Button1"},
    {"component without a name",
     [](QJsonObject&, QJsonArray& c) {
       // Without a name the class is all the message can use to point to the component.
       c.append(QJsonObject{{"class", "TButton"}});
     },
     "Form1: a component of class \"TButton\" has no name"},
    {"unknown key", [](QJsonObject& f, QJsonArray&) { f["comment"] = "x"; },
     "Form1: unknown key \"comment\" in the layout"},
    {"layout of another form", [](QJsonObject& f, QJsonArray&) { f["class"] = "TForm2"; },
     "Form1: the layout is of class \"TForm2\", not probe::TTestForm"},
    {"unknown form property", SetIn(-1, "properties", "KeyPreview", true),
     "Form1: unknown property \"KeyPreview\" of Form1 (probe::TTestForm)"},
    {"unknown colour", SetIn(-1, "properties", "Color", "clPuce"),
     "Form1: unknown value \"clPuce\" of property \"Color\" of Form1 (probe::TTestForm)"},
    {"unknown font style", SetIn(-1, "properties", "Font.Style", QJsonArray{"fsBold", "fsShadow"}),
     "Form1: unknown value \"fsShadow\" of property \"Font.Style\" of Form1 (probe::TTestForm)"},
    {"unknown border icon", SetIn(-1, "properties", "BorderIcons", QJsonArray{"biClose"}),
     "Form1: unknown value \"biClose\" of property \"BorderIcons\" of Form1 (probe::TTestForm)"},
    {"unknown placement", SetIn(-1, "properties", "Position", "poScreenCenter"),
     "Form1: unknown value \"poScreenCenter\" of property \"Position\" of Form1 "
     "(probe::TTestForm)"},
    {"unknown font property", SetIn(-1, "properties", "Font.Size", 8),
     "Form1: unknown property \"Font.Size\" of Form1 (probe::TTestForm)"},
    {"the font as a value", SetIn(-1, "properties", "Font", "Arial"),
     "Form1: unknown property \"Font\" of Form1 (probe::TTestForm)"},
    {"a field as a form property", SetIn(-1, "properties", "Button1", 1),
     "Form1: unknown property \"Button1\" of Form1 (probe::TTestForm)"},
    {"a window property of the toolkit", SetIn(-1, "properties", "enabled", false),
     "Form1: unknown property \"enabled\" of Form1 (probe::TTestForm)"},
    {"fraction for a font height", SetIn(-1, "properties", "Font.Height", -10.5),
     "Form1: wrong value -10.5 of property \"Font.Height\" of Form1 (probe::TTestForm): a whole "
     "number is needed"},
    {"no text height", SetIn(-1, "properties", "TextHeight", 0),
     "Form1: wrong value 0 of property \"TextHeight\" of Form1 (probe::TTestForm)"},
    {"number for the form's switch", SetIn(-1, "properties", "AutoScroll", 1),
     "Form1: wrong value 1 of property \"AutoScroll\" of Form1 (probe::TTestForm): true or false "
     "is needed"},
    {"name for a set", SetIn(-1, "properties", "BorderIcons", "biMinimize"),
     "Form1: wrong value \"biMinimize\" of property \"BorderIcons\" of Form1 (probe::TTestForm): "
     "a list of names is needed"},
    {"number for a colour", SetIn(-1, "properties", "Font.Color", 0),
     "Form1: wrong value 0 of property \"Font.Color\" of Form1 (probe::TTestForm): a text is "
     "needed"},
};

// The test framework finds this by argument type and prints the description instead of the raw
// bytes of the struct.
void PrintTo(const BadLayout& c, std::ostream* os) { *os << c.what; }

class BadLayoutTest : public ::testing::TestWithParam<BadLayout> {};

TEST_P(BadLayoutTest, IsAnErrorThatNamesIt) {
  probe::TTestForm form;
  // Compares the whole message. A layout that reads after all gives an empty text, which matches
  // none of the expected ones.
  EXPECT_EQ(ReadError([&] { form.Read(TestLayout(GetParam().edit)); }),
            QString::fromUtf8(GetParam().error));
}

// Test names may hold only letters, digits and underscores, so the descriptions are converted.
// They must also stay different from each other afterwards, or the suite is refused.
INSTANTIATE_TEST_SUITE_P(Layouts, BadLayoutTest, ::testing::ValuesIn(kBadLayouts),
                         [](const auto& c) { return testsupport::CaseName(c.param.what); });

// Uses the real layout, since the small one has no player. A known name comes before the unknown
// one, so the message must pick out the element and not quote the whole set.
TEST(LayoutReader, AnUnknownSetValueIsNamed) {
  probe::TForm1 form;
  QJsonDocument layout = QJsonDocument::fromJson(StoredLayout());
  QJsonObject root = layout.object();
  QJsonArray components = root["components"].toArray();
  // The player is the first component of the stored layout. As in SetIn, each level is a copy and
  // is put back after the change.
  QJsonObject player = components[0].toObject();
  QJsonObject properties = player["properties"].toObject();
  properties["VisibleButtons"] = QJsonArray{"btPlay", "btRewind"};
  player["properties"] = properties;
  components[0] = player;
  root["components"] = components;
  EXPECT_EQ(ReadError([&] { form.Read(QJsonDocument(root).toJson(), 96); }),
            "Form1: unknown value \"btRewind\" of property \"VisibleButtons\" of MediaPlayer1 "
            "(TMediaPlayer)");
}

TEST(LayoutReader, NotJsonIsAnError) {
  probe::TTestForm form;
  EXPECT_TRUE(ReadError([&] {
                // The text breaks off after a key, so no form name could be read; the message
                // starts with the class instead. Only its beginning is compared, leaving the
                // parser's own details free.
                form.Read("{\"class\": ");
              }).startsWith("probe::TTestForm: the layout is not valid JSON"));
}

}  // namespace

#include "widget_layout.moc"

// The Open dialog, shown for real and answered as a user would.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <functional>
#include <memory>
#include <set>

#include "forms/FileNames.h"
#include "forms/OpenDialog.h"
#include "forms/Timer.h"
#include "support/Modal.h"
#include "support/QtPrinters.h"

using forms::TOpenDialog;

namespace {

// Fields alternate between a name to show and its pattern, split at '|', so these four fields make
// two filters. Filter indexes count from 1: index 1 is the MP3 filter that the fixture sets, 2 the
// WAV one.
const QString kFilter = QStringLiteral("MP3音樂檔|*.MP3|WAV音樂檔|*.WAV");
// The name halves of kFilter in the same order, counted from 0 here: kShownFilters[0] goes with
// filter index 1.
const QStringList kShownFilters = {QStringLiteral("MP3音樂檔"), QStringLiteral("WAV音樂檔")};

// The toolkit's dialog holds a list view and a tree view and shows one of them, depending on its
// view mode. Matching by object name leaves out its other item views, such as the sidebar and
// completion popups. The helpers below use the result without a null check, so they may be called
// only while the dialog is on screen.
QAbstractItemView* VisibleView(QFileDialog* dialog) {
  for (auto* view : dialog->findChildren<QAbstractItemView*>()) {
    const QString name = view->objectName();
    if ((name == "listView" || name == "treeView") && view->isVisible()) return view;
  }
  return nullptr;
}

// Found by the object name that Qt's own widget dialog gives the box. A native dialog has no such
// child, and the result would be null.
QLineEdit* NameBox(QFileDialog* dialog) {
  return dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

QComboBox* FilterBox(QFileDialog* dialog) {
  return dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
}

// The filters as the dialog shows them.
QStringList ShownFilters(QFileDialog* dialog) {
  QStringList shown;
  QComboBox* types = FilterBox(dialog);
  for (int i = 0; i < types->count(); ++i) shown << types->itemText(i);
  return shown;
}

// The names the dialog lists in the folder it shows.
std::set<QString> Listed(QFileDialog* dialog) {
  // A set, so tests compare what is listed without depending on the model's order. It reads the
  // rows present at this moment; the model fills in the background, so callers poll this function
  // rather than trust one reading.
  std::set<QString> names;
  QAbstractItemView* view = VisibleView(dialog);
  const QModelIndex root = view->rootIndex();
  for (int row = 0; row < view->model()->rowCount(root); ++row)
    names.insert(view->model()->index(row, 0, root).data().toString());
  return names;
}

// The names chosen in the list.
QStringList Selected(QFileDialog* dialog) {
  QStringList names;
  // selectedRows gives one index per row, in the first column, so the several columns of the
  // detailed view do not repeat a name. The order is that of the selection, and callers that need
  // a fixed one sort it.
  for (const QModelIndex& index : VisibleView(dialog)->selectionModel()->selectedRows())
    names << index.data().toString();
  return names;
}

// Shows folder and waits until at least expectListed entries are listed.
void Enter(QFileDialog* dialog, const QString& folder, size_t expectListed) {
  dialog->setDirectory(folder);
  // The file system model reads a folder in a thread of its own and delivers rows through the
  // event loop, so the loop has to run here. An expectListed of 0 is met at once, for callers that
  // go on to wait for an exact set. A timeout is recorded as a failure but does not stop the
  // caller.
  EXPECT_TRUE(QTest::qWaitFor([&] { return Listed(dialog).size() >= expectListed; }, 5000))
      << "listed " << Listed(dialog).size();
}

// Clicks the entry called name, with Ctrl to add it to the selection.
void ClickName(QFileDialog* dialog, const QString& name, bool add) {
  // A completion popup, once gone, may have left another window active.
  dialog->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
  QAbstractItemView* view = VisibleView(dialog);
  const QModelIndex root = view->rootIndex();
  for (int row = 0; row < view->model()->rowCount(root); ++row) {
    const QModelIndex index = view->model()->index(row, 0, root);
    if (index.data().toString() != name) continue;
    // A row outside the visible part has its rectangle outside the viewport, where the click would
    // miss it. Scrolling comes first, and visualRect is asked for afterwards.
    view->scrollTo(index);
    // Item views take mouse events on their viewport, and visualRect is in viewport coordinates,
    // so the click goes there and not to the view itself.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, add ? Qt::ControlModifier : Qt::NoModifier,
                      view->visualRect(index).center());
    return;
  }
  ADD_FAILURE() << "not listed: " << name.toStdString();
}

void PressOpen(QFileDialog* dialog) {
  auto* buttons = dialog->findChild<QDialogButtonBox*>();
  // A failed ASSERT leaves only this helper, not the test. If the dialog is then still open when
  // the test's lambda ends, Execute reports it and closes it.
  ASSERT_NE(buttons, nullptr);
  QPushButton* open = buttons->button(QDialogButtonBox::Open);
  ASSERT_NE(open, nullptr);
  // A click on a disabled button does nothing, which would only show up later as a dialog left
  // open.
  ASSERT_TRUE(open->isEnabled());
  QTest::mouseClick(open, Qt::LeftButton);
}

void TypeName(QFileDialog* dialog, const QString& text) {
  QLineEdit* box = NameBox(dialog);
  ASSERT_NE(box, nullptr);
  // Typing happens in the focused box: the dialog rewrites a box without focus.
  dialog->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
  // Focus is asked for again on each poll until the box really has it.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        box->setFocus();
        return box->hasFocus();
      },
      2000));
  box->clear();
  // Goes by code point and not by QChar, so that a character stored as two UTF-16 units, such as
  // the emoji in kHostileNames, arrives as one key event and is not split in half.
  for (const char32_t c : text.toUcs4()) {
    const QString typed = QString::fromUcs4(&c, 1);
    if (c == '\n') {
      box->insert(typed);  // pasted: Return would press OK
    } else if (c < 0x80) {
      QTest::keyClick(box, static_cast<char>(c));
    } else {  // as an input method hands it over
      QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, typed, Qt::NoModifier);
    }
  }
  // Confirms that nothing completed, dropped or rewrote a character on the way, so a later
  // mismatch comes from how the dialog reads the text and not from the typing.
  ASSERT_EQ(box->text(), text);
}

// Each test gets a fresh folder with five files and the folder "sub", a visible active window and
// a configured TOpenDialog. The counts passed to Enter follow from this: the MP3 filter lists four
// entries (a.mp3, B.MP3, e.mp3, sub), the WAV filter two (c.wav, sub), and no filter six. Adding a
// file to SetUp changes those numbers throughout.
class OpenDialog : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The toolkit's dialog keeps its own state; keep it out of the user's settings.
    static QTemporaryDir settings;
    // Qt looks up the settings folder from this variable, so it has to be set before the first
    // dialog exists. The directory is static and therefore outlives every test of the suite.
    qputenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit());
  }

  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // B.MP3 is there to show that patterns ignore case, and d.txt matches neither of the two
    // default filters.
    for (const char* name : {"a.mp3", "B.MP3", "c.wav", "d.txt", "e.mp3"}) MakeFile(name);
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    // Links in the temporary path are resolved once here, so that the paths the tests expect are
    // spelled in one way only.
    folder = QDir(dir.path()).canonicalPath();

    window.resize(278, 366);
    window.show();
    // The dialog takes the active window as its parent, as TheKeptDialogGoesWithItsWindow checks,
    // so this window has to be active before a test calls Execute.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    dialog = std::make_unique<TOpenDialog>(nullptr);
    dialog->SetFilter(kFilter);
    dialog->SetFilterIndex(1);
    dialog->Options = forms::TOpenOptions(forms::ofHideReadOnly) | forms::ofAllowMultiSelect |
                      forms::ofEnableSizing;
  }

  // The name may carry a folder, as in "sub/f.wav", but that folder must exist already: opening a
  // file for writing creates the file and no folders. The file stays empty and is closed when
  // QFile goes out of scope.
  void MakeFile(const QString& name) {
    QFile file(QDir(dir.path()).filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }

  // Shows the dialog; inside runs in its loop and must close it.
  bool Execute(std::function<void(QFileDialog*)> inside) {
    // Without this flag a dialog that never came up would let a test pass with none of the checks
    // in its lambda run.
    bool ran = false;
    // Registered before dialog->Execute(), which does not return until the dialog is closed. The
    // callback runs inside that call, so the locals it captures by reference are still alive.
    testsupport::OnNextModal([&](QWidget* modal) {
      ran = true;
      auto* shown = qobject_cast<QFileDialog*>(modal);
      EXPECT_NE(shown, nullptr);
      if (!shown) {
        // Some other modal widget came up. It is closed so that the loop waiting on it can end.
        modal->close();
        return;
      }
      inside(shown);
      // A lambda that returned early from a failed ASSERT, or whose Open did not close the dialog,
      // ends up here. Rejecting makes the blocked Execute return false, and the test fails where
      // it would otherwise hang.
      if (shown->isVisible()) {
        ADD_FAILURE() << "the dialog was left open";
        shown->reject();
      }
    });
    const bool result = dialog->Execute();
    EXPECT_TRUE(ran);
    return result;
  }

  // Plain concatenation, with no cleaning of the path, so that backslashes, quotes and line breaks
  // in a name reach the comparison unchanged.
  QString Path(const QString& name) const { return folder + QLatin1Char('/') + name; }

  QTemporaryDir dir;
  QString folder;
  QWidget window;
  // Members are destroyed in reverse order: this component goes first, while the window that may
  // be parent to a kept dialog still exists, and the temporary folder is removed last.
  std::unique_ptr<TOpenDialog> dialog;
};

TEST_F(OpenDialog, ShowsTheToolkitsOwnDialogAsConfigured) {
  QString expectedFolder;
  {
    // The expected starting folder is read from a plain toolkit dialog and not written out, since
    // it depends on where the tests run. The block destroys the probe before the real dialog
    // opens.
    QFileDialog probe;
    probe.setOption(QFileDialog::DontUseNativeDialog);
    expectedFolder = probe.directory().absolutePath();
  }
  const bool result = Execute([&](QFileDialog* shown) {
    EXPECT_TRUE(shown->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(shown->windowTitle(), QStringLiteral("Open"));
    EXPECT_EQ(shown->directory().absolutePath(), expectedFolder);
    EXPECT_EQ(ShownFilters(shown), kShownFilters);
    EXPECT_EQ(FilterBox(shown)->currentText(), kShownFilters[0]);
    // Follows from ofAllowMultiSelect in SetUp; WithoutMultipleSelectionOneFileIsChosen checks the
    // opposite case.
    EXPECT_EQ(VisibleView(shown)->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_TRUE(shown->findChildren<QCheckBox*>().isEmpty());  // no read-only box
    EXPECT_EQ(NameBox(shown)->text(), QString());

    EXPECT_TRUE(shown->isSizeGripEnabled());
    // A minimum below the maximum means the user can resize the dialog, which is what
    // ofEnableSizing asks for. Without that option the two sizes are equal.
    EXPECT_LT(shown->minimumWidth(), shown->maximumWidth());
    EXPECT_LT(shown->minimumHeight(), shown->maximumHeight());

    EXPECT_EQ(QApplication::activeModalWidget(), shown);
    EXPECT_EQ(shown->windowModality(), Qt::ApplicationModal);

    const QRect area = window.screen()->availableGeometry();
    const QRect frame = shown->frameGeometry();
    // Centred across, and with a third of the spare height above. On an area of 1000 by 800 a
    // frame of 600 by 500 stands 200 from the left and 100 from the top. The max keeps a frame
    // larger than the area at its top left corner rather than at a negative offset.
    EXPECT_EQ(frame.left() - area.left(), std::max(0, area.width() - frame.width()) / 2);
    EXPECT_EQ(frame.top() - area.top(), std::max(0, area.height() - frame.height()) / 3);
    shown->reject();
  });
  EXPECT_FALSE(result);
  EXPECT_EQ(dialog->Files->Count, 0);
}

TEST_F(OpenDialog, TheFiltersMatchTheirExtensionInAnyCase) {
  Execute([&](QFileDialog* shown) {
    Enter(shown, folder, 4);
    EXPECT_EQ(Listed(shown), (std::set<QString>{"sub", "a.mp3", "B.MP3", "e.mp3"}));
    // Down on the closed combo box moves to the next entry and applies it, as a user would with
    // the keyboard, so no popup has to be handled.
    QTest::keyClick(FilterBox(shown), Qt::Key_Down);
    EXPECT_EQ(FilterBox(shown)->currentText(), kShownFilters[1]);
    // The list still holds the four MP3 entries when the key returns; the count falls to 2 once
    // the WAV filter is in force.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Listed(shown).size() == 2; }, 5000));
    EXPECT_EQ(Listed(shown), (std::set<QString>{"sub", "c.wav"}));
    shown->reject();
  });
}

// One filter string, the names the combo box should then offer, and the entries expected in the
// fixture's folder.
struct FilterCase {
  const char* filter;
  QStringList shown;
  std::set<QString> listed;  // under the first filter
};

TEST_F(OpenDialog, EachFilterIsShownByItsNameAlone) {
  // Beyond the default, the cases cover several patterns in one filter, split at ';'; a name that
  // already contains its pattern in brackets, which is shown unchanged and not doubled; and a last
  // name with no pattern after it, which is left out of the box.
  const FilterCase cases[] = {
      {"MP3音樂檔|*.MP3|WAV音樂檔|*.WAV", kShownFilters, {"sub", "a.mp3", "B.MP3", "e.mp3"}},
      {"Audio|*.mp3;*.WAV", {"Audio"}, {"sub", "a.mp3", "B.MP3", "c.wav", "e.mp3"}},
      {"Audio (*.wav)|*.wav", {"Audio (*.wav)"}, {"sub", "c.wav"}},
      {"Text|*.TXT|Dangling", {"Text"}, {"sub", "d.txt"}},
  };
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(c.filter);
    // The same component is used for every case. Each round is cancelled, so no choice is
    // remembered, and the filter index stays at the 1 from SetUp.
    dialog->SetFilter(QString::fromUtf8(c.filter));
    Execute([&](QFileDialog* shown) {
      EXPECT_EQ(ShownFilters(shown), c.shown);
      Enter(shown, folder, c.listed.size());
      EXPECT_EQ(Listed(shown), c.listed);
      shown->reject();
    });
  }
}

TEST_F(OpenDialog, OneFileChosenGivesItsFullPath) {
  const bool result = Execute([&](QFileDialog* shown) {
    Enter(shown, folder, 4);
    ClickName(shown, "B.MP3", false);
    // The box holds the bare name while the folder is shown; the full path is put together only
    // for the result.
    EXPECT_EQ(NameBox(shown)->text(), QStringLiteral("B.MP3"));
    PressOpen(shown);
  });
  EXPECT_TRUE(result);
  EXPECT_EQ(dialog->Files->ToStringList(), QStringList{Path("B.MP3")});
  EXPECT_EQ(dialog->FileName, Path("B.MP3"));
}

TEST_F(OpenDialog, SeveralFilesShareTheFolderInTheDialogsOrder) {
  // The order of several files is the dialog's own and not the order of the clicks, so it is read
  // from the box before Open is pressed and used as the expected one.
  QString box;
  const bool result = Execute([&](QFileDialog* shown) {
    Enter(shown, folder, 4);
    ClickName(shown, "e.mp3", false);
    ClickName(shown, "a.mp3", true);
    ClickName(shown, "B.MP3", true);
    box = NameBox(shown)->text();
    PressOpen(shown);
  });
  ASSERT_TRUE(result);
  QStringList expected;
  // Splitting "a.mp3" "e.mp3" at the quotes gives an empty piece, a.mp3, a space, e.mp3 and
  // another empty piece; dropping the blank ones leaves the names. This works only because no name
  // here contains a quote.
  for (const QString& token : box.split(QLatin1Char('"'))) {
    if (!token.trimmed().isEmpty()) expected << Path(token);
  }
  ASSERT_EQ(expected.size(), 3) << box.toStdString();
  EXPECT_EQ(dialog->Files->ToStringList(), expected);
  // The expected list came from the dialog itself, so this separately checks that it names exactly
  // the three files clicked.
  EXPECT_EQ(std::set<QString>(expected.begin(), expected.end()),
            (std::set<QString>{Path("a.mp3"), Path("B.MP3"), Path("e.mp3")}));
  EXPECT_EQ(dialog->FileName, expected.first());
}

TEST_F(OpenDialog, CancellingYieldsNoAndKeepsWhatWasRemembered) {
  // A first round ended with OK, so that there is a remembered path for the cancelled round to
  // leave alone.
  ASSERT_TRUE(Execute([&](QFileDialog* shown) {
    Enter(shown, folder, 4);
    ClickName(shown, "a.mp3", false);
    PressOpen(shown);
  }));
  const bool result = Execute([&](QFileDialog* shown) {
    QTest::keyClick(FilterBox(shown), Qt::Key_Down);
    // The remembered folder is read again in the background.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Listed(shown).count("sub") > 0; }, 5000));
    // "sub" is listed under both filters, so the click finds it after the change of filter. By now
    // both the filter and the selection differ from what was remembered.
    ClickName(shown, "sub", false);
    QTest::keyClick(shown, Qt::Key_Escape);
  });
  EXPECT_FALSE(result);
  // Files describes the last Execute only and is emptied by a cancel. FileName and the filter
  // index change only with OK, so they still hold the values of the first round.
  EXPECT_EQ(dialog->Files->Count, 0);
  EXPECT_EQ(dialog->FileName, Path("a.mp3"));
  EXPECT_EQ(dialog->FilterIndex(), 1);
}

// The text and the expected paths are functions because the fixture's folder is known only once a
// test runs.
struct Typed {
  const char* name;
  std::function<QString(const QString& folder)> text;
  std::function<QStringList(const QString& folder)> expect;
};

TEST_F(OpenDialog, ATypedNameIsTakenWhetherItExistsOrNot) {
  // c.wav is expected although the filter in force is the MP3 one: a filter limits what is listed,
  // not what may be typed. The last case shows that one missing name among several does not spoil
  // the others.
  const Typed cases[] = {
      {"a missing name", [](const QString&) { return QStringLiteral("missing.mp3"); },
       [](const QString& f) { return QStringList{f + "/missing.mp3"}; }},
      {"a missing path elsewhere", [](const QString&) { return QStringLiteral("/no/such/x.mp3"); },
       [](const QString&) { return QStringList{"/no/such/x.mp3"}; }},
      {"an existing name", [](const QString&) { return QStringLiteral("c.wav"); },
       [](const QString& f) { return QStringList{f + "/c.wav"}; }},
      {"existing and missing names",
       [](const QString&) { return QStringLiteral("\"a.mp3\" \"gone.mp3\""); },
       [](const QString& f) {
         return QStringList{f + "/a.mp3", f + "/gone.mp3"};
       }},
  };
  for (const Typed& c : cases) {
    SCOPED_TRACE(c.name);
    const bool result = Execute([&](QFileDialog* shown) {
      // The rounds share one component, which remembers a path such as /no/such/x.mp3. Going back
      // to the folder each time gives the bare names a known folder to be joined to.
      Enter(shown, folder, 4);
      TypeName(shown, c.text(folder));
      QTest::keyClick(NameBox(shown), Qt::Key_Return);
    });
    EXPECT_TRUE(result);
    EXPECT_EQ(dialog->Files->ToStringList(), c.expect(folder));
  }
}

TEST_F(OpenDialog, ATypedFolderIsEnteredNotChosen) {
  const bool result = Execute([&](QFileDialog* shown) {
    Enter(shown, folder, 4);
    TypeName(shown, "sub");
    QTest::keyClick(NameBox(shown), Qt::Key_Return);
    // Return on a folder keeps the dialog open, and the new folder is already in force when the
    // key click returns, so there is no waiting before the checks.
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->directory().absolutePath(), Path("sub"));
    shown->reject();
  });
  EXPECT_FALSE(result);
}

struct PatternCase {
  const char* typed;    // after the folder shown
  const char* folder;   // shown afterwards, under the fixture's folder
  const char* pattern;  // left in the box
  std::set<QString> listed;
  // The entry clicked afterwards; its full path shows that files found by a typed pattern are
  // joined to the right folder.
  const char* pick;
};

TEST_F(OpenDialog, ATypedPatternFiltersTheView) {
  MakeFile("sub/f.wav");
  MakeFile("sub/g.mp3");
  const PatternCase cases[] = {
      {"*.wav", "", "*.wav", {"sub", "c.wav"}, "c.wav"},
      {"?.TXT", "", "?.TXT", {"sub", "d.txt"}, "d.txt"},
      {"/sub/*.WAV", "/sub", "*.WAV", {"f.wav"}, "f.wav"},
  };
  for (const PatternCase& c : cases) {
    SCOPED_TRACE(c.typed);
    const QString shownFolder = folder + c.folder;
    const bool result = Execute([&](QFileDialog* shown) {
      Enter(shown, folder, 4);
      const QString typed = QString::fromUtf8(c.typed);
      TypeName(shown, typed.startsWith('/') ? folder + typed : typed);
      // The spy has to exist before Return is pressed, or the signal for a quickly read folder
      // could be missed.
      QSignalSpy loaded(shown->findChild<QFileSystemModel*>(), &QFileSystemModel::directoryLoaded);
      QTest::keyClick(NameBox(shown), Qt::Key_Return);
      // The folder already on show was read by Enter, so there is a new reading to wait for only
      // when the pattern names another one.
      if (shownFolder != folder) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return loaded.contains({shownFolder}); }, 5000));
      }
      // The completions of the typed path stay away once the folder has been read.
      EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
      ASSERT_TRUE(shown->isVisible());
      EXPECT_EQ(shown->directory().absolutePath(), shownFolder);
      // Of a typed path only the pattern stays in the box; its folder part has become the folder
      // shown.
      EXPECT_EQ(NameBox(shown)->text(), QString::fromUtf8(c.pattern));
      // Polls for the exact set, since rows of the wrong kind may still be there at first. The
      // comparison after it prints both sets if the wait ran out.
      EXPECT_TRUE(QTest::qWaitFor([&] { return Listed(shown) == c.listed; }, 5000));
      EXPECT_EQ(Listed(shown), c.listed);
      ClickName(shown, c.pick, false);
      PressOpen(shown);
    });
    EXPECT_TRUE(result);
    EXPECT_EQ(dialog->Files->ToStringList(), QStringList{shownFolder + '/' + c.pick});
  }
}

// Names that Linux allows and that the dialog lists under its first filter.
const char* const kHostileNames[] = {
    "say \"hi\".mp3", "\"quoted\".mp3", "a\" \"b.mp3", "back\\slash.mp3",
    "new\nline.mp3",  "#hash.mp3",      "-dash.mp3",   " two  spaces .mp3",
    "名字.mp3",       "🎵 emoji.mp3",    "star*.mp3",   "what?.mp3",
};

// How the name reaches the dialog: by clicks in the list, or typed as a bare name or as a full
// path, each alone or along with other.mp3.
enum class Way {
  Selected,
  SelectedWithOther,
  Typed,
  TypedPathElsewhere,
  TypedWithOther,
  TypedPathsElsewhere
};

struct WayCase {
  const char* name;
  Way way;
};

// Quotes inside a name are not escaped. For other.mp3 and a" "b.mp3 the result is "other.mp3" "a"
// "b.mp3", which reads just as well as three names; the tests expect the dialog to find the two
// that were meant.
QString Quoted(const QStringList& names) {
  QStringList quoted;
  for (const QString& name : names) quoted << '"' + name + '"';
  return quoted.join(' ');
}

TEST_F(OpenDialog, EveryNameComesBackWholeSelectedOrTyped) {
  const QString hostile = Path("hostile");
  ASSERT_TRUE(QDir(folder).mkdir("hostile"));
  for (const char* name : kHostileNames) MakeFile("hostile/" + QString::fromUtf8(name));
  MakeFile("hostile/other.mp3");
  // What a name cut at its quotes would find, in the folder shown instead or
  // unlisted beside it.
  for (const char* decoy : {"hi", "quoted", "a", "b.mp3", "say", "other.mp3"})
    MakeFile(QStringLiteral("sub/") + decoy);
  for (const char* decoy : {"hi", "quoted", "say"}) MakeFile(QStringLiteral("hostile/") + decoy);
  // Twelve hostile names and other.mp3 make 13. The decoys in this folder have no .mp3 ending, so
  // the filter hides them and they do not count.
  const size_t listed = std::size(kHostileNames) + 1;

  const WayCase ways[] = {
      {"selected", Way::Selected},
      {"selected with another", Way::SelectedWithOther},
      {"typed", Way::Typed},
      {"typed as a path while another folder is shown", Way::TypedPathElsewhere},
      {"typed with another", Way::TypedWithOther},
      {"typed as paths with another while another folder is shown", Way::TypedPathsElsewhere},
  };
  for (const char* utf8 : kHostileNames) {
    const QString name = QString::fromUtf8(utf8);
    const QString path = hostile + '/' + name;
    const QString other = hostile + "/other.mp3";
    // Twelve names in six ways, plus a second opening after each plain selection, make 84 dialogs
    // on one component. Each round therefore also starts from what the last one remembered.
    for (const WayCase& way : ways) {
      SCOPED_TRACE(std::string(utf8) + ", " + way.name);
      QStringList expected{path};
      const bool result = Execute([&](QFileDialog* shown) {
        switch (way.way) {
          case Way::Selected:
            Enter(shown, hostile, listed);
            ClickName(shown, name, false);
            // Returning here skips the Return key after the switch, because the dialog has been
            // closed by the button. The typed cases break out instead and are confirmed by that
            // key.
            return PressOpen(shown);
          case Way::SelectedWithOther:
            Enter(shown, hostile, listed);
            ClickName(shown, "other.mp3", false);
            ClickName(shown, name, true);
            // The dialog's order is its own.
            expected = NameBox(shown)->text().startsWith("\"other.mp3\"")
                           ? QStringList{other, path}
                           : QStringList{path, other};
            return PressOpen(shown);
          case Way::Typed:
            Enter(shown, hostile, listed);
            TypeName(shown, name);
            // The list shows what was typed chosen.
            EXPECT_EQ(Selected(shown), QStringList{name});
            break;
          case Way::TypedPathElsewhere:
            Enter(shown, Path("sub"), 1);
            TypeName(shown, path);
            // "sub" holds files named like pieces of the typed path, other.mp3 and b.mp3 among
            // them. None of them may become chosen because of a path into another folder.
            EXPECT_EQ(Selected(shown), QStringList());
            break;
          case Way::TypedWithOther:
            Enter(shown, hostile, listed);
            TypeName(shown, Quoted({"other.mp3", name}));
            expected = QStringList{other, path};
            break;
          case Way::TypedPathsElsewhere:
            Enter(shown, Path("sub"), 1);
            TypeName(shown, Quoted({path, other}));
            expected = QStringList{path, other};
            break;
        }
        QTest::keyClick(NameBox(shown), Qt::Key_Return);
      });
      EXPECT_TRUE(result);
      EXPECT_EQ(dialog->Files->ToStringList(), expected);
      // The reopening below is tried only for the plain selection, where a single known path is
      // remembered.
      if (way.way != Way::Selected) continue;
      // The box then holds the path, the list shows it chosen, and OK hands it back.
      Execute([&](QFileDialog* shown) {
        // For a name such as a" "b.mp3 this shows that the remembered path goes into the box whole
        // and comes out whole, although its quotes look like separators.
        EXPECT_EQ(NameBox(shown)->text(), path);
        EXPECT_EQ(Selected(shown), QStringList{name});
        PressOpen(shown);
      });
      EXPECT_EQ(dialog->Files->ToStringList(), expected) << "OK straight away";
    }
  }
}

// The dialog writes the names of what the list holds chosen into its box; it
// must not read them back into the list (a name with quotes would choose a
// file beside it, and a large selection would take seconds).
TEST_F(OpenDialog, WhatTheListHoldsChosenIsChosenAndNothingBeside) {
  ASSERT_TRUE(QDir(folder).mkdir("quotes"));
  // Read as quoted text, the first name falls into a and b.mp3, and b.mp3 exists. A selection
  // rebuilt from the box would therefore pick up a file that was never clicked.
  for (const char* name : {"a\" \"b.mp3", "b.mp3", "other.mp3"})
    MakeFile(QStringLiteral("quotes/") + name);
  const QString quotes = Path("quotes");
  QStringList selected;
  const bool result = Execute([&](QFileDialog* shown) {
    Enter(shown, quotes, 3);
    ClickName(shown, "other.mp3", false);
    ClickName(shown, "a\" \"b.mp3", true);
    // A wrong change to the selection would come later through the event loop, and its absence
    // gives no event to wait for, so the loop simply runs for a moment before the selection is
    // read.
    QTest::qWait(50);
    selected = Selected(shown);
    PressOpen(shown);
  });
  EXPECT_TRUE(result);
  // Both lists are sorted before they are compared, since only which files are chosen matters here
  // and not their order.
  selected.sort();
  EXPECT_EQ(selected, QStringList({"a\" \"b.mp3", "other.mp3"}));
  QStringList chosen = dialog->Files->ToStringList();
  chosen.sort();
  EXPECT_EQ(chosen, QStringList({quotes + "/a\" \"b.mp3", quotes + "/other.mp3"}));
}

TEST_F(OpenDialog, RemembersTheFilterAndTheFirstPathOfTheLastOK) {
  ASSERT_TRUE(Execute([&](QFileDialog* shown) {
    Enter(shown, folder, 4);
    QTest::keyClick(FilterBox(shown), Qt::Key_Down);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Listed(shown).size() == 2; }, 5000));
    ClickName(shown, "c.wav", false);
    PressOpen(shown);
  }));
  EXPECT_EQ(dialog->FilterIndex(), 2);
  EXPECT_EQ(dialog->FileName, Path("c.wav"));

  const bool again = Execute([&](QFileDialog* shown) {
    EXPECT_EQ(FilterBox(shown)->currentText(), kShownFilters[1]);
    EXPECT_EQ(shown->directory().absolutePath(), folder);
    // Held whole and selected, so that typing replaces it.
    EXPECT_EQ(NameBox(shown)->text(), Path("c.wav"));
    EXPECT_EQ(NameBox(shown)->selectedText(), Path("c.wav"));
    // The box is compared again once the list has loaded, because filling the list must not
    // replace the remembered path with a bare name or clear it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Listed(shown).size() == 2; }, 5000));
    EXPECT_EQ(NameBox(shown)->text(), Path("c.wav"));
    PressOpen(shown);
  });
  EXPECT_TRUE(again);
  EXPECT_EQ(dialog->Files->ToStringList(), QStringList{Path("c.wav")});
}

// The remembered path names a file of the other filter: it is in the box,
// and the list still shows only what the filter shown matches.
TEST_F(OpenDialog, AWavInTheBoxIsNotListedUnderTheMp3Filter) {
  // Set directly, as if remembered from an earlier OK, while the filter index stays at 1.
  dialog->FileName = Path("c.wav");
  Execute([&](QFileDialog* shown) {
    EXPECT_EQ(FilterBox(shown)->currentText(), kShownFilters[0]);
    EXPECT_EQ(NameBox(shown)->text(), Path("c.wav"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Listed(shown).size() >= 4; }, 5000));
    // Four rows are already enough for the wait above. The extra time lets a fifth one, c.wav,
    // turn up late and be caught by the exact comparison.
    QTest::qWait(100);
    EXPECT_EQ(Listed(shown), (std::set<QString>{"sub", "a.mp3", "B.MP3", "e.mp3"}));
    PressOpen(shown);
  });
  EXPECT_EQ(dialog->Files->ToStringList(), QStringList{Path("c.wav")});
}

// Names that are not UTF-8, beside one that only looks like the first: each
// is listed readably and comes back as the bytes of its own name.
TEST_F(OpenDialog, ANameNotUtf8IsListedReadablyAndChosenAsItIs) {
  const QString odd = Path("odd");
  ASSERT_TRUE(QDir(folder).mkdir("odd"));
  const QByteArray bytes = QFile::encodeName(odd);
  // The first name has a byte that UTF-8 never uses; the second is valid UTF-8 and contains U+FFFD
  // itself, the character decoders put in place of such a byte. Decoded that way the two would
  // look the same. In the third, \xc3 opens a two-byte sequence that "(" cannot continue, so only
  // \xc3 is shown escaped and the bracket stays.
  for (const QByteArray& name : {QByteArray("bad\xff.wav"), QByteArray("bad\xef\xbf\xbd.wav"),
                                 QByteArray("bad\xc3\x28.mp3"), QByteArray("x\xfe.txt")}) {
    // Created through the system call because the name must reach the file system as these exact
    // bytes, without a trip through QString.
    const int fd = ::open(bytes + '/' + name, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  enum class How { Click, WithTheLookAlike, DoubleClick };
  // The name as the dialog lists it, what is done with it, and the raw names expected back.
  struct Pick {
    const char* shown;
    How how;
    QList<QByteArray> chosen;
  };
  const Pick picks[] = {
      {"bad\\xFF.wav", How::Click, {"bad\xff.wav"}},
      {"bad\uFFFD.wav", How::Click, {"bad\xef\xbf\xbd.wav"}},
      {"bad\\xFF.wav", How::WithTheLookAlike, {"bad\xff.wav", "bad\xef\xbf\xbd.wav"}},
      {"bad\\xC3(.mp3", How::DoubleClick, {"bad\xc3\x28.mp3"}}};
  for (const Pick& pick : picks) {
    const QString shownName = QString::fromUtf8(pick.shown);
    SCOPED_TRACE(shownName.toStdString() +
                 (pick.how == How::WithTheLookAlike ? " and another" : ""));
    // An OK in the previous round left a path and perhaps the WAV filter behind. Both are reset,
    // since each round starts from the MP3 list and steps down from there.
    dialog->FileName.clear();
    dialog->SetFilterIndex(1);
    ASSERT_TRUE(Execute([&](QFileDialog* shown) {
      // No count is awaited here because the exact set is awaited next.
      Enter(shown, odd, 0);
      const std::set<QString> mp3{QStringLiteral("bad\\xC3(.mp3")};
      EXPECT_TRUE(QTest::qWaitFor([&] { return Listed(shown) == mp3; }, 5000))
          << "listed " << Listed(shown).size();
      if (shownName.endsWith(".wav")) {
        QTest::keyClick(FilterBox(shown), Qt::Key_Down);
        const std::set<QString> wav{QStringLiteral("bad\\xFF.wav"),
                                    QStringLiteral("bad\uFFFD.wav")};
        EXPECT_TRUE(QTest::qWaitFor([&] { return Listed(shown) == wav; }, 5000))
            << "listed " << Listed(shown).size();
      }
      // A double click both chooses and confirms, so this branch returns without pressing Open.
      if (pick.how == How::DoubleClick) {
        QAbstractItemView* view = VisibleView(shown);
        const QModelIndex root = view->rootIndex();
        for (int row = 0; row < view->model()->rowCount(root); ++row) {
          const QModelIndex index = view->model()->index(row, 0, root);
          if (index.data().toString() == shownName)
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                               view->visualRect(index).center());
        }
        return;
      }
      ClickName(shown, shownName, false);
      // Written into the box as the toolkit writes a name chosen in the list.
      EXPECT_EQ(NameBox(shown)->text(), shownName);
      if (pick.how == How::WithTheLookAlike)
        ClickName(shown, QStringLiteral("bad\uFFFD.wav"), true);
      PressOpen(shown);
    }));
    QList<QByteArray> chosen;
    for (const QString& path : dialog->Files->ToStringList())
      chosen << forms::FileNames::ToBytes(path);
    std::sort(chosen.begin(), chosen.end());
    QList<QByteArray> expected;
    for (const QByteArray& name : pick.chosen) expected << bytes + '/' + name;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(chosen, expected);
  }
}

TEST_F(OpenDialog, AfterSeveralFilesTheBoxHoldsTheFirstPath) {
  ASSERT_TRUE(Execute([&](QFileDialog* shown) {
    Enter(shown, folder, 4);
    ClickName(shown, "e.mp3", false);
    ClickName(shown, "a.mp3", true);
    PressOpen(shown);
  }));
  // Stops the test before Get(0) if nothing was chosen. Which of the two files comes first is left
  // to the dialog, so the test reads it from Files.
  ASSERT_EQ(dialog->Files->Count, 2);
  const QString first = dialog->Files->Get(0);
  EXPECT_EQ(dialog->FileName, first);

  const bool again = Execute([&](QFileDialog* shown) {
    EXPECT_EQ(shown->directory().absolutePath(), folder);
    EXPECT_EQ(NameBox(shown)->text(), first);
    PressOpen(shown);
  });
  EXPECT_TRUE(again);
  // Only the first path goes into the box on reopening, so an immediate OK gives one file and not
  // the two chosen before.
  EXPECT_EQ(dialog->Files->ToStringList(), QStringList{first});
}

TEST_F(OpenDialog, ThePathOfAFolderThatIsGoneIsStillHeld) {
  ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("gone")));
  const QString path = Path("gone/x.mp3");
  ASSERT_TRUE(Execute([&](QFileDialog* shown) {
    // An absolute path is typed without entering the folder first. The file itself is never made;
    // only its folder exists, until it is removed below.
    TypeName(shown, path);
    QTest::keyClick(NameBox(shown), Qt::Key_Return);
  }));
  ASSERT_TRUE(QDir(Path("gone")).removeRecursively());

  const bool again = Execute([&](QFileDialog* shown) {
    // The dialog has to show some folder that exists, while the box keeps the full path into the
    // missing one.
    EXPECT_TRUE(shown->directory().exists()) << shown->directory().absolutePath().toStdString();
    EXPECT_EQ(NameBox(shown)->text(), path);
    PressOpen(shown);
  });
  EXPECT_TRUE(again);
  EXPECT_EQ(dialog->Files->ToStringList(), QStringList{path});
}

TEST_F(OpenDialog, ALargeSelectionIsTakenWhole) {
  QDir(dir.path()).mkdir(QStringLiteral("many"));
  const QString many = Path("many");
  QStringList expected;
  for (int i = 0; i < 400; ++i) {
    // The number is padded to three digits, so the names sort as text in the order they are made
    // and the expected list needs no sorting. Each name has 208 characters: 3 digits, a dash, 200
    // times x and ".mp3".
    const QString name =
        QStringLiteral("%1-%2.mp3").arg(i, 3, 10, QLatin1Char('0')).arg(QString(200, 'x'));
    QFile file(many + "/" + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    expected << many + "/" + name;
  }
  const bool result = Execute([&](QFileDialog* shown) {
    Enter(shown, many, 400);
    QAbstractItemView* view = VisibleView(shown);
    view->setFocus();
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    PressOpen(shown);
  });
  ASSERT_TRUE(result);
  QStringList chosen = dialog->Files->ToStringList();
  // The names alone come to 400 x 208 = 83200 characters, so the total passes this bound even
  // before the folder is added to each.
  EXPECT_GT(chosen.join(QString()).size(), 65519);
  chosen.sort();
  EXPECT_EQ(chosen, expected);
}

// Ctrl+A in either view chooses every file the folder lists under the
// filter, those whose names are not UTF-8 too, and no folder.
TEST_F(OpenDialog, SelectAllChoosesEveryFileListedAndNoFolder) {
  const QString odd = Path("odd");
  ASSERT_TRUE(QDir(folder).mkdir("odd"));
  // A folder whose name matches the MP3 pattern, so that it can be kept out of the result only for
  // being a folder and not by the filter.
  ASSERT_TRUE(QDir(odd).mkdir("inner.mp3"));
  const QByteArray bytes = QFile::encodeName(odd);
  for (const QByteArray& name : {QByteArray("bad\xc3\x28.mp3"), QByteArray("good.mp3"),
                                 QByteArray("other.wav"), QByteArray("zz.mp3")}) {
    const int fd = ::open(bytes + '/' + name, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  // Written in byte order already, so only the chosen list has to be sorted.
  const QList<QByteArray> expected{bytes + "/bad\xc3\x28.mp3", bytes + "/good.mp3",
                                   bytes + "/zz.mp3"};
  for (const auto mode : {QFileDialog::Detail, QFileDialog::List}) {
    SCOPED_TRACE(mode == QFileDialog::Detail ? "detailed" : "list");
    ASSERT_TRUE(Execute([&](QFileDialog* shown) {
      shown->setViewMode(mode);
      Enter(shown, odd, 0);
      const std::set<QString> listed{"bad\\xC3(.mp3", "good.mp3", "inner.mp3", "zz.mp3"};
      EXPECT_TRUE(QTest::qWaitFor([&] { return Listed(shown) == listed; }, 5000))
          << "listed " << Listed(shown).size();
      QAbstractItemView* view = VisibleView(shown);
      view->setFocus();
      QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
      // The folder inner.mp3 is selected in the view along with the three files, yet the result
      // holds the files alone.
      EXPECT_EQ(Selected(shown).size(), 4);
      PressOpen(shown);
    }));
    QList<QByteArray> chosen;
    for (const QString& path : dialog->Files->ToStringList())
      chosen << forms::FileNames::ToBytes(path);
    std::sort(chosen.begin(), chosen.end());
    EXPECT_EQ(chosen, expected);
    // Clears the remembered path, so the second view mode starts without a name in the box, like
    // the first.
    dialog->FileName.clear();
  }
}

// A dialog on a large folder is kept between opens; a small one is not.
TEST_F(OpenDialog, OnlyADialogOnALargeFolderIsKept) {
  for (const int keptFrom : {10000, 6}) {
    SCOPED_TRACE(keptFrom);
    dialog->SetKeptFromRows(keptFrom);
    // A QPointer turns null when its dialog is destroyed. It shows whether the dialog still exists
    // without owning it.
    QPointer<QFileDialog> first;
    ASSERT_TRUE(Execute([&](QFileDialog* shown) {
      first = shown;
      Enter(shown, folder, 4);
      ClickName(shown, "a.mp3", false);
      PressOpen(shown);
    }));
    // The MP3 filter lists three files and the folder beside them.
    EXPECT_EQ(first.isNull(), keptFrom > 4);
    ASSERT_TRUE(Execute([&](QFileDialog* shown) {
      EXPECT_EQ(shown == first, keptFrom <= 4);
      PressOpen(shown);
    }));
  }
}

// The dialog is kept between opens: each opens as a new one would, with
// nothing of the last one's choice, typing or filters left over.
TEST_F(OpenDialog, EachOpenStartsAfreshWhereTheLastOneLeftOff) {
  // With 0 as the limit any number of rows is enough, so the dialog of even this small folder is
  // kept.
  dialog->SetKeptFromRows(0);
  // Load is clicked in the window, which has the keyboard again.
  const auto backToTheWindow = [&] {
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  };
  // A pattern typed and Enter, then pick chosen of what it lists.
  const auto chooseByPattern = [](QFileDialog* shown, const QString& pattern,
                                  const std::set<QString>& listed, const QString& pick) {
    TypeName(shown, pattern);
    QTest::keyClick(NameBox(shown), Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Listed(shown) == listed; }, 5000));
    ClickName(shown, pick, false);
    PressOpen(shown);
  };
  QPointer<QFileDialog> kept;
  ASSERT_TRUE(Execute([&](QFileDialog* shown) {
    kept = shown;
    Enter(shown, folder, 4);
    chooseByPattern(shown, "*.wav", {"sub", "c.wav"}, "c.wav");
  }));
  EXPECT_EQ(dialog->Files->ToStringList(), QStringList{Path("c.wav")});
  backToTheWindow();
  // The filter is the MP3 one again, the box names the last choice alone.
  ASSERT_TRUE(Execute([&](QFileDialog* shown) {
    EXPECT_EQ(shown, kept);
    EXPECT_EQ(shown->directory().absolutePath(), folder);
    // All four MP3 entries return although "*.wav" was typed in this same dialog last time: the
    // typed pattern does not survive the reopening.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          return Listed(shown) == std::set<QString>{"sub", "a.mp3", "B.MP3", "e.mp3"};
        },
        5000))
        << "listed " << Listed(shown).size();
    EXPECT_EQ(NameBox(shown)->text(), Path("c.wav"));
    QAbstractItemView* view = VisibleView(shown);
    view->setFocus();
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    PressOpen(shown);
  }));
  // Ctrl+A also marks the folder "sub", which is not handed back, so three files are left.
  EXPECT_EQ(dialog->Files->Count, 3);
  backToTheWindow();
  // Nothing chosen before is chosen again: OK takes what the box names.
  dialog->FileName = Path("e.mp3");
  ASSERT_TRUE(Execute([&](QFileDialog* shown) {
    EXPECT_EQ(shown, kept);
    // The three files selected in the previous round are no longer marked; the selection follows
    // the path in the box.
    EXPECT_EQ(Selected(shown), QStringList{"e.mp3"});
    PressOpen(shown);
  }));
  EXPECT_EQ(dialog->Files->ToStringList(), QStringList{Path("e.mp3")});
  // Other filters and another title make it anew.
  dialog->SetFilter(QStringLiteral("Text|*.txt"));
  dialog->SetTitle(QStringLiteral("Pick"));
  dialog->FileName.clear();
  ASSERT_TRUE(Execute([&](QFileDialog* shown) {
    EXPECT_EQ(ShownFilters(shown), QStringList{"Text"});
    EXPECT_EQ(shown->windowTitle(), "Pick");
    EXPECT_EQ(NameBox(shown)->text(), QString());
    // Under the text filter the folder lists two entries, "sub" and d.txt.
    Enter(shown, folder, 2);
    ClickName(shown, "d.txt", false);
    PressOpen(shown);
  }));
  EXPECT_EQ(dialog->Files->ToStringList(), QStringList{Path("d.txt")});
  // Without filters of its own a pattern typed last time is forgotten too.
  dialog->SetFilter(QString());
  ASSERT_TRUE(Execute([&](QFileDialog* shown) {
    chooseByPattern(shown, "*.txt", {"sub", "d.txt"}, "d.txt");
  }));
  ASSERT_TRUE(Execute([&](QFileDialog* shown) {
    // Six is the whole content, five files and "sub", so the typed "*.txt" no longer applies. The
    // box still names d.txt, which the OK below takes.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Listed(shown).size() == 6; }, 5000))
        << "listed " << Listed(shown).size();
    PressOpen(shown);
  }));
  EXPECT_EQ(dialog->Files->ToStringList(), QStringList{Path("d.txt")});
}

// A dialog kept for a window goes with it; the next open makes another.
TEST_F(OpenDialog, TheKeptDialogGoesWithItsWindow) {
  dialog->SetKeptFromRows(0);
  // On the heap, so that the test can destroy the window in the middle, while the component lives
  // on.
  auto other = std::make_unique<QWidget>();
  other->show();
  other->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(other.get()));
  QPointer<QFileDialog> first;
  ASSERT_TRUE(Execute([&](QFileDialog* shown) {
    first = shown;
    EXPECT_EQ(shown->parentWidget(), other.get());
    Enter(shown, folder, 4);
    ClickName(shown, "a.mp3", false);
    PressOpen(shown);
  }));
  // A QObject deletes its children, so the kept dialog dies here without the component asking for
  // it. The next Execute must notice that and make a new one under the window then active.
  other.reset();
  EXPECT_TRUE(first.isNull());
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  ASSERT_TRUE(Execute([&](QFileDialog* shown) {
    EXPECT_EQ(shown->parentWidget(), &window);
    ClickName(shown, "B.MP3", false);
    PressOpen(shown);
  }));
  EXPECT_EQ(dialog->Files->ToStringList(), QStringList{Path("B.MP3")});
}

// A selection of thousands of names is shown in the box by its end until the
// box is typed in, which then holds all of it; OK takes what it stands for.
TEST_F(OpenDialog, ALongSelectionIsShownByItsEndAndTypedInWhole) {
  ASSERT_TRUE(QDir(folder).mkdir("long"));
  QStringList names;
  for (int i = 0; i < 1000; ++i) {
    // The four padded digits give every name the same length, 14 characters.
    names << QStringLiteral("%1 track.mp3").arg(i, 4, 10, QLatin1Char('0'));
    MakeFile("long/" + names.last());
  }
  for (const bool typeIn : {false, true}) {
    SCOPED_TRACE(typeIn ? "the first name taken out of the box" : "OK at once");
    dialog->FileName.clear();
    QStringList chosen;
    const bool result = Execute([&](QFileDialog* shown) {
      Enter(shown, Path("long"), names.size());
      ClickName(shown, names.first(), false);
      QTest::keyClick(VisibleView(shown), Qt::Key_A, Qt::ControlModifier);
      // In the list's order, which is its own.
      chosen = Selected(shown);
      EXPECT_EQ(chosen.size(), names.size());
      QLineEdit* box = NameBox(shown);
      EXPECT_TRUE(box->text().startsWith(QStringLiteral("\u2026 \"")))
          << box->text().left(40).toStdString();
      // The shortened text ends with the last ten of the thousand names, quoted in full, so the
      // end of the selection reads the same as in the complete text.
      EXPECT_TRUE(box->text().endsWith(Quoted(chosen.mid(990))));
      EXPECT_LT(box->text().size(), Quoted(chosen).size());
      if (!typeIn) return PressOpen(shown);
      // A click near its right end gives it the focus and the whole text,
      // and places the cursor in the last names, which it showed there.
      QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier,
                        QPoint(box->width() - 8, box->height() / 2));
      ASSERT_TRUE(QTest::qWaitFor([&] { return box->hasFocus(); }, 2000));
      EXPECT_EQ(box->text(), Quoted(chosen));
      // The last five names take up the end of the full text; a cursor beyond their start shows
      // that the click landed among them and not at the place the shortened text would give.
      EXPECT_GT(box->cursorPosition(), box->text().size() - Quoted(chosen.mid(995)).size())
          << box->cursorPosition() << " of " << box->text().size();
      box->setCursorPosition(0);
      // Selects the first name, its two quotes and the space after it, 14 + 2 + 1 = 17 characters,
      // so that deleting them leaves a well-formed list of the other 999.
      box->cursorForward(true, static_cast<int>(Quoted({chosen.first()}).size()) + 1);
      box->del();
      // Changes the list declared outside the lambda, so the expected paths built afterwards leave
      // this name out as well.
      chosen.removeFirst();
      EXPECT_EQ(box->text(), Quoted(chosen));
      QTest::keyClick(box, Qt::Key_Return);
    });
    EXPECT_TRUE(result);
    QStringList expected;
    for (const QString& name : chosen) expected << Path("long/" + name);
    EXPECT_EQ(dialog->Files->ToStringList(), expected);
  }
}

// OK is available as the toolkit makes it from what is chosen: a folder
// chosen in the list is entered, nothing chosen in an empty box is nothing
// to open, and the box keeps the last file that was chosen.
TEST_F(OpenDialog, OkFollowsWhatTheListHoldsChosen) {
  MakeFile("sub/inside.mp3");
  ASSERT_TRUE(Execute([&](QFileDialog* shown) {
    Enter(shown, folder, 4);
    QPushButton* ok = shown->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open);
    // One click and the state it must leave: the text in the box and whether OK is available. Each
    // row starts from the selection the row before it left, so their order matters.
    struct Click {
      const char* name;
      bool add;
      const char* box;
      bool ok;
    };
    // Ctrl on an entry already chosen takes it out again. So the second click leaves nothing
    // chosen and an empty box, and OK goes off. After the sixth nothing is chosen either, but the
    // box still names e.mp3 and OK stays on.
    const Click clicks[] = {
        {"sub", false, "", true},        {"sub", true, "", false},
        {"a.mp3", false, "a.mp3", true}, {"e.mp3", true, "\"a.mp3\" \"e.mp3\"", true},
        {"a.mp3", true, "e.mp3", true},  {"e.mp3", true, "e.mp3", true},
        {"sub", false, "e.mp3", true},
    };
    EXPECT_FALSE(ok->isEnabled());
    for (const Click& click : clicks) {
      ClickName(shown, click.name, click.add);
      EXPECT_EQ(NameBox(shown)->text(), QString::fromUtf8(click.box))
          << (click.add ? "with Ctrl: " : "") << click.name;
      EXPECT_EQ(ok->isEnabled(), click.ok) << (click.add ? "with Ctrl: " : "") << click.name;
    }
    // The box still names e.mp3 at this point. It is emptied so that Open acts on the folder
    // chosen in the list.
    NameBox(shown)->clear();
    ClickName(shown, "sub", false);
    PressOpen(shown);
    ASSERT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->directory().absolutePath(), Path("sub"));
    Enter(shown, Path("sub"), 1);
    ClickName(shown, "inside.mp3", false);
    PressOpen(shown);
  }));
  EXPECT_EQ(dialog->Files->ToStringList(), QStringList{Path("sub/inside.mp3")});
}

TEST_F(OpenDialog, TheTimerKeepsTickingWhileItIsOpen) {
  forms::TTimer timer(nullptr);
  timer.SetInterval(10);
  int ticksWhileOpen = 0;
  timer.OnTimer = [&](forms::TObject*) {
    // Only ticks that arrive while a file dialog is the active modal widget are counted, so ticks
    // before it opens or after it closes prove nothing by mistake.
    if (qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) ++ticksWhileOpen;
  };
  Execute([&](QFileDialog* shown) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticksWhileOpen >= 3; }, 5000));
    shown->reject();
  });
  EXPECT_GE(ticksWhileOpen, 3);
}

TEST_F(OpenDialog, WithoutMultipleSelectionOneFileIsChosen) {
  // Replaces the options from SetUp, dropping both multiple selection and sizing, which is why the
  // dialog below has one fixed size.
  dialog->Options = forms::TOpenOptions(forms::ofHideReadOnly);
  const bool result = Execute([&](QFileDialog* shown) {
    EXPECT_EQ(VisibleView(shown)->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(shown->minimumSize(), shown->maximumSize());
    Enter(shown, folder, 4);
    ClickName(shown, "a.mp3", false);
    // In single selection Ctrl cannot add a second entry, so the count of 1 holds whichever of the
    // two names stays chosen.
    ClickName(shown, "e.mp3", true);
    PressOpen(shown);
  });
  EXPECT_TRUE(result);
  EXPECT_EQ(dialog->Files->Count, 1);
}

struct Join {
  const char* folder;
  const char* name;
  const char* expect;
};

TEST(OpenDialogPaths, EachChosenNameIsJoinedToTheFolder) {
  // A slash at the end of the folder is not doubled, a name with a folder in it is appended, and
  // an absolute name replaces the folder altogether. Qt reads paths starting with a colon as
  // resources, so ":colon.mp3" checks that such a name is still joined as an ordinary file.
  const Join cases[] = {
      {"/music", "a.mp3", "/music/a.mp3"},
      {"/music/", "a.mp3", "/music/a.mp3"},
      {"/", "a.mp3", "/a.mp3"},
      {"/music", "sub/b.mp3", "/music/sub/b.mp3"},
      {"/music", "/elsewhere/c.mp3", "/elsewhere/c.mp3"},
      {"/music", "名字.mp3", "/music/名字.mp3"},
      {"/music", ":colon.mp3", "/music/:colon.mp3"},
  };
  for (const Join& c : cases) {
    // ChosenPath is called on the class and needs no dialog, window or files, so this test does
    // without the fixture.
    EXPECT_EQ(TOpenDialog::ChosenPath(QString::fromUtf8(c.folder), QString::fromUtf8(c.name)),
              QString::fromUtf8(c.expect))
        << c.folder << " + " << c.name;
  }
}

}  // namespace

// The Open dialog, shown for real and answered as a user would.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>
#include <set>

#include "forms/OpenDialog.h"
#include "forms/Timer.h"
#include "support/Modal.h"
#include "support/QtPrinters.h"

using forms::TOpenDialog;

namespace {

const QString kFilter = QStringLiteral("MP3音樂檔|*.MP3|WAV音樂檔|*.WAV");
const QStringList kShownFilters = {QStringLiteral("MP3音樂檔 (*.MP3)"),
                                   QStringLiteral("WAV音樂檔 (*.WAV)")};

QAbstractItemView* VisibleView(QFileDialog* dialog) {
  for (auto* view : dialog->findChildren<QAbstractItemView*>()) {
    const QString name = view->objectName();
    if ((name == "listView" || name == "treeView") && view->isVisible()) return view;
  }
  return nullptr;
}

QLineEdit* NameBox(QFileDialog* dialog) {
  return dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

// The names the dialog lists in the folder it shows.
std::set<QString> Listed(QFileDialog* dialog) {
  std::set<QString> names;
  QAbstractItemView* view = VisibleView(dialog);
  const QModelIndex root = view->rootIndex();
  for (int row = 0; row < view->model()->rowCount(root); ++row)
    names.insert(view->model()->index(row, 0, root).data().toString());
  return names;
}

// Shows folder and waits until at least expectListed entries are listed.
void Enter(QFileDialog* dialog, const QString& folder, size_t expectListed) {
  dialog->setDirectory(folder);
  EXPECT_TRUE(QTest::qWaitFor([&] { return Listed(dialog).size() >= expectListed; }, 5000))
      << "listed " << Listed(dialog).size();
}

// Clicks the entry called name, with Ctrl to add it to the selection.
void ClickName(QFileDialog* dialog, const QString& name, bool add) {
  QAbstractItemView* view = VisibleView(dialog);
  const QModelIndex root = view->rootIndex();
  for (int row = 0; row < view->model()->rowCount(root); ++row) {
    const QModelIndex index = view->model()->index(row, 0, root);
    if (index.data().toString() != name) continue;
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, add ? Qt::ControlModifier : Qt::NoModifier,
                      view->visualRect(index).center());
    return;
  }
  ADD_FAILURE() << "not listed: " << name.toStdString();
}

void PressOpen(QFileDialog* dialog) {
  auto* buttons = dialog->findChild<QDialogButtonBox*>();
  ASSERT_NE(buttons, nullptr);
  QPushButton* open = buttons->button(QDialogButtonBox::Open);
  ASSERT_NE(open, nullptr);
  ASSERT_TRUE(open->isEnabled());
  QTest::mouseClick(open, Qt::LeftButton);
}

void TypeName(QFileDialog* dialog, const QString& text) {
  QLineEdit* box = NameBox(dialog);
  ASSERT_NE(box, nullptr);
  // Typing happens in the focused box: the dialog rewrites a box without focus.
  dialog->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
  box->setFocus();
  ASSERT_TRUE(box->hasFocus());
  box->clear();
  QTest::keyClicks(box, text);
}

class OpenDialog : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The toolkit's dialog keeps its own state; keep it out of the user's settings.
    static QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit());
  }

  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    for (const char* name : {"a.mp3", "B.MP3", "c.wav", "d.txt", "e.mp3"}) MakeFile(name);
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    folder = QDir(dir.path()).canonicalPath();

    window.resize(278, 366);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    dialog = std::make_unique<TOpenDialog>(nullptr);
    dialog->SetFilter(kFilter);
    dialog->SetFilterIndex(1);
    dialog->Options = forms::TOpenOptions(forms::ofHideReadOnly) | forms::ofAllowMultiSelect |
                      forms::ofEnableSizing;
  }

  void MakeFile(const QString& name) {
    QFile file(QDir(dir.path()).filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }

  // Shows the dialog; inside runs in its loop and must close it.
  bool Execute(std::function<void(QFileDialog*)> inside) {
    bool ran = false;
    testsupport::OnNextModal([&](QWidget* modal) {
      ran = true;
      auto* shown = qobject_cast<QFileDialog*>(modal);
      EXPECT_NE(shown, nullptr);
      if (!shown) {
        modal->close();
        return;
      }
      inside(shown);
      if (shown->isVisible()) {
        ADD_FAILURE() << "the dialog was left open";
        shown->reject();
      }
    });
    const bool result = dialog->Execute();
    EXPECT_TRUE(ran);
    return result;
  }

  QString Path(const QString& name) const { return folder + QLatin1Char('/') + name; }

  QTemporaryDir dir;
  QString folder;
  QWidget window;
  std::unique_ptr<TOpenDialog> dialog;
};

TEST_F(OpenDialog, ShowsTheToolkitsOwnDialogAsConfigured) {
  QString expectedFolder;
  {
    QFileDialog probe;
    probe.setOption(QFileDialog::DontUseNativeDialog);
    expectedFolder = probe.directory().absolutePath();
  }
  const bool result = Execute([&](QFileDialog* shown) {
    EXPECT_TRUE(shown->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(shown->windowTitle(), QStringLiteral("Open"));
    EXPECT_EQ(shown->directory().absolutePath(), expectedFolder);
    EXPECT_EQ(shown->nameFilters(), kShownFilters);
    EXPECT_EQ(shown->selectedNameFilter(), kShownFilters[0]);
    EXPECT_EQ(VisibleView(shown)->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_TRUE(shown->findChildren<QCheckBox*>().isEmpty());  // no read-only box
    EXPECT_EQ(NameBox(shown)->text(), QString());

    EXPECT_TRUE(shown->isSizeGripEnabled());
    EXPECT_LT(shown->minimumWidth(), shown->maximumWidth());
    EXPECT_LT(shown->minimumHeight(), shown->maximumHeight());

    EXPECT_EQ(QApplication::activeModalWidget(), shown);
    EXPECT_EQ(shown->windowModality(), Qt::ApplicationModal);

    const QRect area = window.screen()->availableGeometry();
    const QRect frame = shown->frameGeometry();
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
    auto* types = shown->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(types, nullptr);
    QTest::keyClick(types, Qt::Key_Down);
    EXPECT_EQ(shown->selectedNameFilter(), kShownFilters[1]);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Listed(shown).size() == 2; }, 5000));
    EXPECT_EQ(Listed(shown), (std::set<QString>{"sub", "c.wav"}));
    shown->reject();
  });
}

TEST_F(OpenDialog, OneFileChosenGivesItsFullPath) {
  const bool result = Execute([&](QFileDialog* shown) {
    Enter(shown, folder, 4);
    ClickName(shown, "B.MP3", false);
    EXPECT_EQ(NameBox(shown)->text(), QStringLiteral("B.MP3"));
    PressOpen(shown);
  });
  EXPECT_TRUE(result);
  EXPECT_EQ(dialog->Files->ToStringList(), QStringList{Path("B.MP3")});
  EXPECT_EQ(dialog->FileName, Path("B.MP3"));
}

TEST_F(OpenDialog, SeveralFilesShareTheFolderInTheDialogsOrder) {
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
  for (const QString& token : box.split(QLatin1Char('"'))) {
    if (!token.trimmed().isEmpty()) expected << Path(token);
  }
  ASSERT_EQ(expected.size(), 3) << box.toStdString();
  EXPECT_EQ(dialog->Files->ToStringList(), expected);
  EXPECT_EQ(std::set<QString>(expected.begin(), expected.end()),
            (std::set<QString>{Path("a.mp3"), Path("B.MP3"), Path("e.mp3")}));
  EXPECT_EQ(dialog->FileName, expected.first());
}

TEST_F(OpenDialog, CancellingYieldsNoAndKeepsWhatWasRemembered) {
  ASSERT_TRUE(Execute([&](QFileDialog* shown) {
    Enter(shown, folder, 4);
    ClickName(shown, "a.mp3", false);
    PressOpen(shown);
  }));
  const bool result = Execute([&](QFileDialog* shown) {
    auto* types = shown->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    QTest::keyClick(types, Qt::Key_Down);
    // The remembered folder is read again in the background.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Listed(shown).count("sub") > 0; }, 5000));
    ClickName(shown, "sub", false);
    QTest::keyClick(shown, Qt::Key_Escape);
  });
  EXPECT_FALSE(result);
  EXPECT_EQ(dialog->Files->Count, 0);
  EXPECT_EQ(dialog->FileName, Path("a.mp3"));
  EXPECT_EQ(dialog->FilterIndex(), 1);
}

struct Typed {
  const char* name;
  std::function<QString(const QString& folder)> text;
  std::function<QStringList(const QString& folder)> expect;
};

TEST_F(OpenDialog, ATypedNameIsTakenWhetherItExistsOrNot) {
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
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->directory().absolutePath(), Path("sub"));
    shown->reject();
  });
  EXPECT_FALSE(result);
}

TEST_F(OpenDialog, RemembersTheFilterAndTheFirstPathOfTheLastOK) {
  ASSERT_TRUE(Execute([&](QFileDialog* shown) {
    Enter(shown, folder, 4);
    auto* types = shown->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    QTest::keyClick(types, Qt::Key_Down);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Listed(shown).size() == 2; }, 5000));
    ClickName(shown, "c.wav", false);
    PressOpen(shown);
  }));
  EXPECT_EQ(dialog->FilterIndex(), 2);
  EXPECT_EQ(dialog->FileName, Path("c.wav"));

  const bool again = Execute([&](QFileDialog* shown) {
    EXPECT_EQ(shown->selectedNameFilter(), kShownFilters[1]);
    EXPECT_EQ(shown->directory().absolutePath(), folder);
    EXPECT_EQ(NameBox(shown)->text(), QStringLiteral("c.wav"));
    PressOpen(shown);
  });
  EXPECT_TRUE(again);
  EXPECT_EQ(dialog->Files->ToStringList(), QStringList{Path("c.wav")});
}

TEST_F(OpenDialog, ALargeSelectionIsTakenWhole) {
  QDir(dir.path()).mkdir(QStringLiteral("many"));
  const QString many = Path("many");
  QStringList expected;
  for (int i = 0; i < 400; ++i) {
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
  EXPECT_GT(chosen.join(QString()).size(), 65519);
  chosen.sort();
  EXPECT_EQ(chosen, expected);
}

TEST_F(OpenDialog, TheTimerKeepsTickingWhileItIsOpen) {
  forms::TTimer timer(nullptr);
  timer.SetInterval(10);
  int ticksWhileOpen = 0;
  timer.OnTimer = [&](forms::TObject*) {
    if (qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) ++ticksWhileOpen;
  };
  Execute([&](QFileDialog* shown) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticksWhileOpen >= 3; }, 5000));
    shown->reject();
  });
  EXPECT_GE(ticksWhileOpen, 3);
}

TEST_F(OpenDialog, WithoutMultipleSelectionOneFileIsChosen) {
  dialog->Options = forms::TOpenOptions(forms::ofHideReadOnly);
  const bool result = Execute([&](QFileDialog* shown) {
    EXPECT_EQ(VisibleView(shown)->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(shown->minimumSize(), shown->maximumSize());
    Enter(shown, folder, 4);
    ClickName(shown, "a.mp3", false);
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
  const Join cases[] = {
      {"/music", "a.mp3", "/music/a.mp3"},
      {"/music/", "a.mp3", "/music/a.mp3"},
      {"/", "a.mp3", "/a.mp3"},
      {"/music", "sub/b.mp3", "/music/sub/b.mp3"},
      {"/music", "/elsewhere/c.mp3", "/elsewhere/c.mp3"},
      {"/music", "名字.mp3", "/music/名字.mp3"},
  };
  for (const Join& c : cases) {
    EXPECT_EQ(TOpenDialog::ChosenPath(QString::fromUtf8(c.folder), QString::fromUtf8(c.name)),
              QString::fromUtf8(c.expect))
        << c.folder << " + " << c.name;
  }
}

struct FilterCase {
  const char* filter;
  QStringList expect;
};

TEST(OpenDialogPaths, TheFilterStringBecomesNamedPatterns) {
  const FilterCase cases[] = {
      {"MP3音樂檔|*.MP3|WAV音樂檔|*.WAV", kShownFilters},
      {"Audio|*.mp3;*.wav", {"Audio (*.mp3 *.wav)"}},
      {"Audio (*.mp3)|*.mp3", {"Audio (*.mp3)"}},
      {"One|*.a|Dangling", {"One (*.a)"}},
      {"", {}},
  };
  for (const FilterCase& c : cases) {
    EXPECT_EQ(TOpenDialog::NameFilters(QString::fromUtf8(c.filter)), c.expect) << c.filter;
  }
}

}  // namespace

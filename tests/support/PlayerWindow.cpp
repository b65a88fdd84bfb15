/*
 * Gives each test a new form whose media player uses a fake backend, then drives it with mouse
 * clicks and reads results from the playlist and the backend. The fixture shares ownership of the
 * backend, so it can look at the device the form opened.
 */
#include "support/PlayerWindow.h"

#include <QFile>
#include <QTest>

#include "forms/Application.h"
#include "support/Modal.h"

namespace testsupport {

void PlayerWindow::SetUp() {
  NextIndex = 0;
  Application->Initialize();
  form = std::make_unique<TForm1>(nullptr);
  backend = std::make_shared<FakeBackend>();
  form->MediaPlayer1->SetBackend(backend);
  form->Timer1->SetEnabled(false);  // the tests tick by hand
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
}

void PlayerWindow::TearDown() {
  // The form goes while the backend still lives, since a closing device writes to its log.
  form.reset();
  NextIndex = 0;
}

QStringList PlayerWindow::MakeFiles(const QStringList& names) {
  QStringList paths;
  for (const QString& name : names) {
    QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    paths << path;
  }
  return paths;
}

void PlayerWindow::Load(const QStringList& paths) {
  // Scheduled before the click: the dialog's modal loop runs inside the click, and only a timer
  // already started can answer it.
  AnswerNextDialog(paths);
  QTest::mouseClick(form->Button1, Qt::LeftButton);
}

void PlayerWindow::ClickEntry(int index) {
  QListWidgetItem* item = form->musiclists->item(index);
  ASSERT_NE(item, nullptr);
  // The rectangle is in viewport coordinates, hence the click on the viewport.
  QRect rect = form->musiclists->visualItemRect(item);
  QTest::mouseClick(form->musiclists->viewport(), Qt::LeftButton, {}, rect.center());
}

QString PlayerWindow::Playing() const {
  return backend->current ? QString::fromStdString(backend->current->path) : QString();
}

FakeDevice& PlayerWindow::Device() const {
  EXPECT_NE(backend->current, nullptr);
  return *backend->current;
}

QStringList PlayerWindow::Entries() const { return form->musiclists->Items->ToStringList(); }

}  // namespace testsupport

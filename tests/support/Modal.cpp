#include "support/Modal.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTest>

namespace testsupport {

void OnNextModal(std::function<void(QWidget*)> action) {
  auto* poll = new QTimer(qApp);
  poll->setInterval(5);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, action]() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    poll->stop();
    poll->deleteLater();
    action(modal);
  });
  poll->start();
}

void ChooseFiles(QFileDialog* dialog, const QStringList& paths) {
  if (paths.isEmpty()) {
    dialog->reject();
    return;
  }
  // The folder is read in the background; once it is shown, the dialog's own
  // selection (the last accepted file) would otherwise join the typed names.
  // A folder without a file that the filter shows lists nothing: then it is
  // the model's word that the folder has been read.
  auto* model = dialog->findChild<QFileSystemModel*>();
  bool loaded = false;
  QMetaObject::Connection watch;
  if (model) {
    watch =
        QObject::connect(model, &QFileSystemModel::directoryLoaded, [&loaded] { loaded = true; });
  }
  dialog->setDirectory(QFileInfo(paths.first()).absolutePath());
  auto* view = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
  if (view) {
    // A folder that is slow to list is still tried: the choice below says what went wrong.
    (void)QTest::qWaitFor([&] { return loaded || view->model()->rowCount(view->rootIndex()) > 0; },
                          2000);
    QTest::qWait(20);
    view->clearSelection();
  }
  QObject::disconnect(watch);
  // A name outside the first one's folder is typed whole, as a user may.
  const QString folder = QFileInfo(paths.first()).absolutePath();
  QStringList quoted;
  for (const QString& p : paths) {
    const QFileInfo info(p);
    const QString name = info.absolutePath() == folder ? info.fileName() : p;
    quoted << QLatin1Char('"') + name + QLatin1Char('"');
  }
  auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  if (edit) {
    edit->setText(paths.size() == 1 ? QFileInfo(paths.first()).fileName() : quoted.join(' '));
  } else {
    for (const QString& p : paths) dialog->selectFile(p);
  }
  static_cast<QDialog*>(dialog)->accept();  // public in QDialog, protected in QFileDialog
}

void AnswerNextDialog(const QStringList& paths) {
  OnNextModal([paths](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (dialog) ChooseFiles(dialog, paths);
  });
}

BoxRecorder::BoxRecorder() {
  timer_.setInterval(5);
  QObject::connect(&timer_, &QTimer::timeout, [this]() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    texts << box->text();
    captions << box->windowTitle();
    box->done(QMessageBox::Ok);
  });
  timer_.start();
}

BoxRecorder::~BoxRecorder() { timer_.stop(); }

}  // namespace testsupport

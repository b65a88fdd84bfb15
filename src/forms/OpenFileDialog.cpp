#include "forms/OpenFileDialog.h"

#include <QAbstractItemView>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <algorithm>
#include <limits>

namespace forms {

namespace {

QLineEdit* FileNameBox(const QFileDialog* dialog) {
  return dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

}  // namespace

OpenFileDialog::OpenFileDialog(QWidget* parent, bool multiSelect)
    : QFileDialog(parent), multiSelect_(multiSelect) {
  setOption(QFileDialog::DontUseNativeDialog);
  setAcceptMode(QFileDialog::AcceptOpen);
  // Any name may be typed; the views still let several files be chosen.
  setFileMode(QFileDialog::AnyFile);
  const auto views = findChildren<QAbstractItemView*>();
  for (QAbstractItemView* view : views) {
    if (view->objectName() == QLatin1String("listView") ||
        view->objectName() == QLatin1String("treeView")) {
      view->setSelectionMode(multiSelect ? QAbstractItemView::ExtendedSelection
                                         : QAbstractItemView::SingleSelection);
    }
  }
  // The filters name upper-case extensions, the files often have lower-case ones.
  setFilter(filter() & ~QDir::CaseSensitive);
  // The box holds the names of the whole selection, however many.
  if (QLineEdit* box = FileNameBox(this)) box->setMaxLength(std::numeric_limits<int>::max());
}

void OpenFileDialog::PlaceOn(QScreen* screen, QSize frameMargins) {
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  const QSize frame = size() + frameMargins;
  const int spareWidth = std::max(0, area.width() - frame.width());
  const int spareHeight = std::max(0, area.height() - frame.height());
  move(area.left() + spareWidth / 2, area.top() + spareHeight / 3);
}

QStringList OpenFileDialog::NamesInBox() const {
  const QLineEdit* box = FileNameBox(this);
  if (!box) return {};
  const QString text = box->text();
  if (!text.contains(QLatin1Char('"'))) return text.isEmpty() ? QStringList() : QStringList{text};
  QStringList names;
  const QStringList tokens = text.split(QLatin1Char('"'));
  for (qsizetype i = 1; i < tokens.size(); i += 2) {
    if (!tokens[i].isEmpty()) names << tokens[i];
  }
  return names;
}

void OpenFileDialog::accept() {
  const QString folder = directory().absolutePath();
  QStringList names = NamesInBox();
  if (names.isEmpty()) names = selectedFiles();
  if (names.isEmpty()) return;
  if (!multiSelect_) names = names.mid(0, 1);
  // A folder alone is entered, as the dialog does it.
  if (names.size() == 1 && QFileInfo(QDir(folder).filePath(names.first())).isDir()) {
    QFileDialog::accept();
    return;
  }
  chosenFolder_ = folder;
  chosenNames_ = names;
  QDialog::accept();
}

}  // namespace forms

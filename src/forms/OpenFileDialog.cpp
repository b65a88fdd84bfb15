#include "forms/OpenFileDialog.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <algorithm>
#include <limits>

#include "forms/FileNameBox.h"

namespace forms {

namespace {

QLineEdit* NameEdit(const QFileDialog* dialog) {
  return dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

}  // namespace

OpenFileDialog::OpenFileDialog(QWidget* parent, bool multiSelect)
    : QFileDialog(parent), multiSelect_(multiSelect) {
  setOption(QFileDialog::DontUseNativeDialog);
  setAcceptMode(QFileDialog::AcceptOpen);
  // Any name may be typed; the views still let several files be chosen.
  setFileMode(QFileDialog::AnyFile);
  // The filters are shown by their names alone.
  setOption(QFileDialog::HideNameFilterDetails);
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
  if (QLineEdit* box = NameEdit(this)) box->setMaxLength(std::numeric_limits<int>::max());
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

int OpenFileDialog::ChosenFilter() const {
  // Of filters that share a name, the text would tell only the first.
  const auto* types = findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
  return types ? types->currentIndex() : -1;
}

QStringList OpenFileDialog::ListedNames(const QString& boxText) const {
  const auto* view = findChild<QAbstractItemView*>(QStringLiteral("listView"));
  const auto* model = view ? qobject_cast<const QFileSystemModel*>(view->model()) : nullptr;
  if (!model) return {};
  QStringList shown, names;
  for (const QModelIndex& index : view->selectionModel()->selectedRows()) {
    if (model->isDir(index)) continue;
    shown << index.data().toString();
    names << index.data(QFileSystemModel::FileNameRole).toString();
  }
  if (names.isEmpty() || FileNameBox::TextFor(shown) != boxText) return {};
  return names;
}

bool OpenFileDialog::ShowOnly(const QString& pattern) {
  const qsizetype slash = pattern.lastIndexOf(QLatin1Char('/'));
  const QString name = pattern.mid(slash + 1);
  const QString within = slash < 0 ? QString() : pattern.left(slash + 1);
  if (!FileNameBox::IsPattern(name) || FileNameBox::IsPattern(within)) return false;
  if (!within.isEmpty()) {
    const QString folder = directory().filePath(within);
    if (!QFileInfo(folder).isDir()) return false;
    setDirectory(folder);
  }
  auto* model = findChild<QFileSystemModel*>();
  if (!model) return false;
  model->setNameFilters({name});
  if (QLineEdit* box = NameEdit(this)) box->setText(name);
  return true;
}

void OpenFileDialog::accept() {
  const QDir folder = directory();
  QLineEdit* box = NameEdit(this);
  const QString text = box ? box->text() : QString();
  QStringList names = ListedNames(text);
  if (names.isEmpty()) {
    names = FileNameBox::Names(
        text, [&folder](const QString& name) { return QFileInfo::exists(folder.filePath(name)); });
  }
  if (names.isEmpty()) names = selectedFiles();
  if (names.isEmpty()) return;
  if (!multiSelect_) names = names.mid(0, 1);
  if (names.size() == 1) {
    const QFileInfo only(folder.filePath(names.first()));
    // A folder alone is entered, as the dialog does it.
    if (only.isDir()) {
      setDirectory(only.absoluteFilePath());
      if (box) box->clear();
      return;
    }
    if (!only.exists() && ShowOnly(names.first())) return;
  }
  chosenFolder_ = folder.absolutePath();
  chosenNames_ = names;
  QDialog::accept();
}

}  // namespace forms

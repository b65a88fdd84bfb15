#include "forms/OpenFileDialog.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTreeView>
#include <algorithm>
#include <limits>
#include <vector>

#include "forms/FileNameBox.h"
#include "forms/FolderListModel.h"

namespace forms {

namespace {

// How much of the names chosen in the list the box shows until it is typed in.
constexpr qsizetype kShownChars = 8192;

QLineEdit* NameEdit(const QFileDialog* dialog) {
  return dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

// The names typed in the box, read against the folder shown.
QStringList NamesIn(const QString& text, const QDir& folder) {
  return FileNameBox::Names(
      text, [&folder](const QString& name) { return QFileInfo::exists(folder.filePath(name)); });
}

}  // namespace

OpenFileDialog::OpenFileDialog(QWidget* parent, bool multiSelect)
    : QFileDialog(parent), folderList_(new FolderListModel(this)), multiSelect_(multiSelect) {
  setOption(QFileDialog::DontUseNativeDialog);
  setProxyModel(folderList_);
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
      view->installEventFilter(this);
      view->viewport()->installEventFilter(this);
    }
  }
  // Every row of the detailed list is one line high: told so, the view does
  // not lay out each row's text to find where a selection of thousands lies.
  if (auto* details = findChild<QTreeView*>(QStringLiteral("treeView"))) {
    details->setUniformRowHeights(true);
    // The header asks the selection, as it paints, whether each column is
    // chosen whole, a question about every row; it shows nothing chosen.
    details->header()->setSelectionModel(
        new QItemSelectionModel(details->model(), details->header()));
  }
  if (auto* model = findChild<QFileSystemModel*>())
    connect(model, &QFileSystemModel::rootPathChanged, this, &OpenFileDialog::ListFolder);
  connect(this, &QFileDialog::filterSelected, this, &OpenFileDialog::ListFolder);
  // The filters name upper-case extensions, the files often have lower-case ones.
  setFilter(filter() & ~QDir::CaseSensitive);
  // The box holds the names of the whole selection, however many.
  if (QLineEdit* box = NameEdit(this)) {
    box->setMaxLength(std::numeric_limits<int>::max());
    // The toolkit reads what the box holds back into the list, one search of
    // the folder for each name: seconds for its own echo of a large
    // selection, which the list holds already, and names cut at their
    // quotes choose the files beside them. SelectNamesInBox does what is
    // needed of it for what the user types.
    disconnect(box, SIGNAL(textChanged(QString)), this, SLOT(_q_autoCompleteFileName(QString)));
    // Runs after the toolkit's own choice from the box, and mends it.
    connect(box, &QLineEdit::textChanged, this, &OpenFileDialog::SelectNamesInBox);
    box->installEventFilter(this);
  }
  // The toolkit's own echo of the selection leaves added files out, and asks
  // the selection of every row whether it is chosen, then again for the OK
  // button and for what the box says: seconds for a large selection.
  if (auto* view = findChild<QAbstractItemView*>(QStringLiteral("listView"))) {
    disconnect(view->selectionModel(), SIGNAL(selectionChanged(QItemSelection, QItemSelection)),
               this, SLOT(_q_selectionChanged()));
    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &OpenFileDialog::EchoSelection);
  }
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

void OpenFileDialog::Restart() {
  chosenFolder_.clear();
  chosenNames_.clear();
  if (auto* view = findChild<QAbstractItemView*>(QStringLiteral("listView")))
    view->selectionModel()->clear();
  echoedText_.clear();
  echoedShown_.clear();
  echoedWhole_.clear();
  echoedNames_.clear();
  if (QLineEdit* box = NameEdit(this)) box->clear();
}

QString OpenFileDialog::ShownFilter() const {
  // By its whole text, which the toolkit reads its patterns from (the name it
  // shows alone would be read as patterns itself).
  const QStringList filters = nameFilters();
  const int shown = ChosenFilter();
  return shown >= 0 && shown < filters.size() ? filters[shown] : QString();
}

void OpenFileDialog::StartWith(const QString& path) {
  const QFileInfo info(path);
  if (info.isAbsolute() && info.absoluteDir().exists()) setDirectory(info.absolutePath());
  if (QLineEdit* box = NameEdit(this)) {
    box->setText(path);
    box->selectAll();
  }
  // The toolkit looked the named file up in the model, which then lists it
  // whatever the filter; filtering afresh forgets that.
  if (auto* model = findChild<QFileSystemModel*>()) model->setNameFilters(model->nameFilters());
}

int OpenFileDialog::ListedRows() const {
  const auto* view = findChild<QAbstractItemView*>(QStringLiteral("listView"));
  return view ? folderList_->rowCount(view->rootIndex()) : 0;
}

int OpenFileDialog::ChosenFilter() const {
  // Of filters that share a name, the text would tell only the first.
  const auto* types = findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
  return types ? types->currentIndex() : -1;
}

// The folder and the filter it opens with are set once it is made.
void OpenFileDialog::showEvent(QShowEvent* event) {
  QFileDialog::showEvent(event);
  ListFolder();
}

void OpenFileDialog::ListFolder() {
  auto* model = findChild<QFileSystemModel*>();
  if (model) folderList_->ShowFolder(model, directory().absolutePath(), model->nameFilters());
}

// A file added to the toolkit's listing is chosen here: the toolkit, which
// cannot name it, would take it for a folder.
bool OpenFileDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn && watched == NameEdit(this)) {
    // About to be typed in: the box gets all it stands for.
    auto* box = static_cast<QLineEdit*>(watched);
    if (!echoedNames_.isEmpty() && box->text() == echoedText_ && EchoedWhole() != echoedText_) {
      {
        const QSignalBlocker quiet(box);
        box->setText(EchoedWhole());
      }
      // Scrolled to the end, where it showed the end of the shorter text, at
      // once: a click that gave the focus lands there.
      box->repaint();
    }
    return QFileDialog::eventFilter(watched, event);
  }
  auto* view = qobject_cast<QAbstractItemView*>(watched);
  if (!view && watched->parent()) view = qobject_cast<QAbstractItemView*>(watched->parent());
  if (!view) return QFileDialog::eventFilter(watched, event);
  if (event->type() == QEvent::KeyPress && watched == view && multiSelect_ &&
      static_cast<QKeyEvent*>(event)->matches(QKeySequence::SelectAll)) {
    SelectAll(view);
    return true;
  }
  QModelIndex index;
  if (event->type() == QEvent::MouseButtonDblClick && watched == view->viewport()) {
    index = view->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
  } else if (event->type() == QEvent::KeyPress && watched == view) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) index = view->currentIndex();
  }
  if (!folderList_->IsAdded(index)) return QFileDialog::eventFilter(watched, event);
  chosenFolder_ = directory().absolutePath();
  chosenNames_ = {index.data(QFileSystemModel::FileNameRole).toString()};
  QDialog::accept();
  return true;
}

void OpenFileDialog::SelectAll(QAbstractItemView* view) {
  // The detailed list would walk its rows, asking each for its parent, to
  // build a selection of as many ranges; the folder's rows are one.
  const QModelIndex root = view->rootIndex();
  const int rows = folderList_->rowCount(root);
  const int columns = folderList_->columnCount(root);
  if (rows <= 0 || columns <= 0) return;
  const QItemSelection all(folderList_->index(0, 0, root),
                           folderList_->index(rows - 1, columns - 1, root));
  view->selectionModel()->select(all,
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void OpenFileDialog::EchoSelection() {
  echoedText_.clear();
  echoedShown_.clear();
  echoedWhole_.clear();
  echoedNames_.clear();
  QLineEdit* box = NameEdit(this);
  if (!box) return;
  QStringList shown;
  QStringList names = ListedNames(&shown);
  // As the toolkit does it: a box being typed in is left alone.
  if (names.isEmpty() || box->hasFocus() || !box->isVisible()) {
    QMetaObject::invokeMethod(this, "_q_updateOkButton", Qt::DirectConnection);
    return;
  }
  // The whole text is written when it is needed, which it seldom is.
  echoedText_ = FileNameBox::ShortenedFor(shown, kShownChars);
  echoedShown_ = std::move(shown);
  echoedNames_ = std::move(names);
  {
    // The toolkit would read its own echo back to set the OK button, which
    // files chosen in the list always make available.
    const QSignalBlocker quiet(box);
    box->setText(echoedText_);
  }
  if (auto* buttons = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))) {
    if (QPushButton* ok = buttons->button(QDialogButtonBox::Open)) ok->setEnabled(true);
  }
}

const QString& OpenFileDialog::EchoedWhole() const {
  if (echoedWhole_.isEmpty() && !echoedShown_.isEmpty())
    echoedWhole_ = FileNameBox::TextFor(echoedShown_);
  return echoedWhole_;
}

QStringList OpenFileDialog::ListedNames(const QString& boxText) const {
  if (!echoedNames_.isEmpty() && (boxText == echoedText_ || boxText == EchoedWhole()))
    return echoedNames_;
  QStringList shown;
  const QStringList names = ListedNames(&shown);
  if (names.isEmpty() || FileNameBox::TextFor(shown) != boxText) return {};
  return names;
}

QStringList OpenFileDialog::ListedNames(QStringList* shown) const {
  const auto* model = findChild<QFileSystemModel*>();
  const auto* view = findChild<QAbstractItemView*>(QStringLiteral("listView"));
  if (!model || !view) return {};
  const QModelIndex root = view->rootIndex();
  // The rows of the toolkit's listing are this one's first rows, the added
  // files after them; asked of the listing itself, a row costs less.
  const QModelIndex folder = folderList_->mapToSource(root);
  const int listed = model->rowCount(folder);
  const QList<int> rows = SelectedRows();
  QStringList names;
  names.reserve(rows.size());
  shown->reserve(rows.size());
  for (const int row : rows) {
    if (row >= listed) {
      // The toolkit takes an added file (no file of its own) for a folder.
      const QModelIndex added = folderList_->index(row, 0, root);
      *shown << added.data().toString();
      names << added.data(QFileSystemModel::FileNameRole).toString();
      continue;
    }
    const QModelIndex file = model->index(row, 0, folder);
    if (model->isDir(file)) continue;
    // A file of the listing is shown by its name.
    names << model->fileName(file);
    *shown << names.constLast();
  }
  return names;
}

QList<int> OpenFileDialog::SelectedRows() const {
  const auto* view = findChild<QAbstractItemView*>(QStringLiteral("listView"));
  if (!view) return {};
  const QItemSelectionModel* chosen = view->selectionModel();
  const QItemSelection ranges = chosen->selection();
  const QModelIndex root = view->rootIndex();
  const int rows = folderList_->rowCount(root);
  const int columns = folderList_->columnCount(root);
  // The views choose whole rows of the folder shown: then the ranges name the
  // rows, in the order the selection model would give them, without asking
  // of each row whether all of it is chosen.
  const bool wholeRows =
      std::all_of(ranges.begin(), ranges.end(), [&](const QItemSelectionRange& range) {
        return range.isValid() && range.parent() == root && range.left() == 0 &&
               range.right() == columns - 1 && range.bottom() < rows;
      });
  QList<int> selected;
  if (!wholeRows) {
    for (const QModelIndex& index : chosen->selectedRows()) {
      if (index.parent() == root) selected << index.row();
    }
    return selected;
  }
  std::vector<bool> seen(static_cast<size_t>(rows), false);
  for (const QItemSelectionRange& range : ranges) {
    for (int row = range.top(); row <= range.bottom(); ++row) {
      if (seen[static_cast<size_t>(row)]) continue;
      seen[static_cast<size_t>(row)] = true;
      selected << row;
    }
  }
  return selected;
}

void OpenFileDialog::SelectNamesInBox() {
  const QLineEdit* box = NameEdit(this);
  // A box without the focus in a dialog on screen is the dialog's echo of the list.
  if (!box || (isVisible() && !box->hasFocus())) return;
  auto* view = findChild<QAbstractItemView*>(QStringLiteral("listView"));
  auto* model = findChild<QFileSystemModel*>();
  if (!view || !model) return;
  const QDir folder = directory();
  QItemSelection named;
  for (const QString& name : NamesIn(box->text(), folder)) {
    const QModelIndex index = folderList_->mapFromSource(model->index(folder.filePath(name)));
    if (index.isValid() && index.parent() == view->rootIndex()) named.select(index, index);
  }
  view->selectionModel()->select(named,
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void OpenFileDialog::Enter(const QString& folder, const QString& text) {
  setDirectory(folder);
  QLineEdit* box = NameEdit(this);
  if (!box) return;
  box->setText(text);
  // The completions of what was typed would come back as folders are read:
  // they go on from what the box holds now.
  if (QCompleter* completer = box->completer()) {
    completer->setCompletionPrefix(text);
    completer->popup()->hide();
  }
}

bool OpenFileDialog::ShowOnly(const QString& pattern) {
  const qsizetype slash = pattern.lastIndexOf(QLatin1Char('/'));
  const QString name = pattern.mid(slash + 1);
  const QString within = slash < 0 ? QString() : pattern.left(slash + 1);
  if (!FileNameBox::IsPattern(name) || FileNameBox::IsPattern(within)) return false;
  const QString folder = directory().filePath(within);
  auto* model = findChild<QFileSystemModel*>();
  if (!model || !QFileInfo(folder).isDir()) return false;
  model->setNameFilters({name});
  Enter(folder, name);
  ListFolder();
  return true;
}

void OpenFileDialog::accept() {
  const QDir folder = directory();
  QLineEdit* box = NameEdit(this);
  const QString text = box ? box->text() : QString();
  QStringList names = ListedNames(text);
  if (names.isEmpty()) names = NamesIn(text, folder);
  if (names.isEmpty()) names = selectedFiles();
  if (names.isEmpty()) return;
  if (!multiSelect_) names = names.mid(0, 1);
  if (names.size() == 1) {
    const QFileInfo only(folder.filePath(names.first()));
    // A folder alone is entered, as the dialog does it.
    if (only.isDir()) {
      Enter(only.absoluteFilePath(), QString());
      return;
    }
    if (!only.exists() && ShowOnly(names.first())) return;
  }
  chosenFolder_ = folder.absolutePath();
  chosenNames_ = names;
  QDialog::accept();
}

}  // namespace forms

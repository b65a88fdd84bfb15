/*
 * Puts the files of a folder whose names are not UTF-8 after the rows that the source model has
 * for it. ShowFolder takes away the rows added before, then reads the new folder on a worker
 * thread, which hands the names to Add through the application's event queue and touches no field
 * of the model itself. Rows below SourceRows are passed on to the source model; those from there
 * on stand for entries of added_ and carry a pointer to kAddedTag, by which IsAdded lets the
 * overrides answer for them.
 */
#include "forms/FolderListModel.h"

#include <dirent.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileIconProvider>
#include <QLocale>
#include <QMetaObject>
#include <QPointer>
#include <algorithm>
#include <memory>
#include <thread>

#include "forms/FileNames.h"

namespace forms {

namespace {

// Marks the indexes of the added files.
char kAddedTag;

// The names in folder that are not UTF-8, of what is not a folder, and sizes.
QList<FolderListModel::Added> NamesNotUtf8(const QString& folder) {
  QList<FolderListModel::Added> names;
  const QByteArray path = FileNames::ToBytes(folder);
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(path.constData()), ::closedir);
  // A folder that cannot be opened yields an empty list, like one with no such names.
  if (!dir) return names;
  while (const dirent* entry = ::readdir(dir.get())) {
    const QByteArray bytes(entry->d_name);
    const QString name = FileNames::FromBytes(bytes);
    // A name of valid UTF-8 comes back as the same bytes and is left to the toolkit's listing. The
    // byte marks are lone surrogates, which toUtf8 replaces, so a name with one differs.
    if (name.toUtf8() == bytes) continue;
    struct stat info {};
    // With no flags fstatat follows links: a link to a folder counts as a folder, and one that
    // leads nowhere fails and is left out.
    if (::fstatat(::dirfd(dir.get()), entry->d_name, &info, 0) != 0 || S_ISDIR(info.st_mode))
      continue;
    names.append({name, static_cast<qint64>(info.st_size)});
  }
  std::sort(names.begin(), names.end(),
            [](const auto& a, const auto& b) { return a.name < b.name; });
  return names;
}

}  // namespace

FolderListModel::FolderListModel(QObject* parent) : QIdentityProxyModel(parent) {}

void FolderListModel::ShowFolder(QFileSystemModel* model, const QString& folder,
                                 const QStringList& filters) {
  // The old rows go while folderIndex_ still names the old folder, as it gives both their parent
  // and their first row. With 10 source rows and 3 added, rows 10 to 12 are removed.
  if (!added_.isEmpty()) {
    const int first = SourceRows();
    beginRemoveRows(mapFromSource(folderIndex_), first, first + added_.size() - 1);
    added_.clear();
    endRemoveRows();
  }
  folderIndex_ = model->index(folder);
  // A slow read of an earlier folder can end after this one's; its number then differs from
  // listings_ and its names are dropped.
  const quint64 asked = ++listings_;
  // Read on a thread of its own, as the toolkit reads its listing: a folder
  // on a mount that does not answer holds up no one.
  std::thread([self = QPointer<FolderListModel>(this), folder, filters, asked] {
    QList<Added> names = NamesNotUtf8(folder);
    // Matched as shown: patterns take no text that is not all Unicode.
    if (!filters.isEmpty()) {
      names.removeIf(
          [&](const Added& a) { return !QDir::match(filters, FileNames::Readable(a.name)); });
    }
    if (names.isEmpty()) return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, names = std::move(names), asked] {
          // Tested here, in the application's thread, rather than on the worker, where the model
          // could be deleted between the test and the call.
          if (self && self->listings_ == asked) self->Add(names);
        },
        Qt::QueuedConnection);
  }).detach();
}

void FolderListModel::Add(const QList<Added>& names) {
  // The persistent index turns invalid when the source model drops the folder, and then there is
  // no parent to put rows under.
  if (!folderIndex_.isValid()) return;
  const int first = SourceRows();
  beginInsertRows(mapFromSource(folderIndex_), first, first + names.size() - 1);
  added_ = names;
  endInsertRows();
}

bool FolderListModel::IsAdded(const QModelIndex& index) const {
  // The model is compared first, since the internal pointer of another model's index means
  // something else.
  return index.isValid() && index.model() == this && index.internalPointer() == &kAddedTag;
}

bool FolderListModel::IsFolder(const QModelIndex& parent) const {
  return folderIndex_.isValid() && !IsAdded(parent) &&
         QIdentityProxyModel::mapToSource(parent) == folderIndex_;
}

// Counted afresh at each call, because the source's listing can change while the added files stay;
// their rows are reckoned from this count.
int FolderListModel::SourceRows() const {
  return folderIndex_.isValid() ? sourceModel()->rowCount(folderIndex_) : 0;
}

int FolderListModel::rowCount(const QModelIndex& parent) const {
  if (IsAdded(parent)) return 0;
  const int rows = QIdentityProxyModel::rowCount(parent);
  // The added rows belong to the shown folder alone; other folders keep the source's count.
  return IsFolder(parent) ? rows + static_cast<int>(added_.size()) : rows;
}

int FolderListModel::columnCount(const QModelIndex& parent) const {
  return IsAdded(parent) ? 0 : QIdentityProxyModel::columnCount(parent);
}

QModelIndex FolderListModel::index(int row, int column, const QModelIndex& parent) const {
  // With 10 source rows and 2 added, rows 10 and 11 get the tag and row 12 gives an invalid index.
  if (IsFolder(parent) && row >= SourceRows()) {
    if (row - SourceRows() >= added_.size() || column < 0 || column >= columnCount(parent))
      return {};
    return createIndex(row, column, &kAddedTag);
  }
  return QIdentityProxyModel::index(row, column, parent);
}

QModelIndex FolderListModel::parent(const QModelIndex& child) const {
  // An added file has no source index to ask for a parent, but its parent is known: it can only be
  // the shown folder.
  if (IsAdded(child)) return mapFromSource(folderIndex_);
  return QIdentityProxyModel::parent(child);
}

QModelIndex FolderListModel::sibling(int row, int column, const QModelIndex& index) const {
  // Goes through index() with the folder as parent, so a row below SourceRows leads from an added
  // file to one of the source's.
  if (IsAdded(index)) return this->index(row, column, parent(index));
  return QIdentityProxyModel::sibling(row, column, index);
}

bool FolderListModel::hasChildren(const QModelIndex& parent) const {
  if (IsAdded(parent)) return false;
  return QIdentityProxyModel::hasChildren(parent) || (IsFolder(parent) && !added_.isEmpty());
}

QModelIndex FolderListModel::mapToSource(const QModelIndex& proxyIndex) const {
  // An invalid index tells callers that the source has no such file.
  if (IsAdded(proxyIndex)) return {};
  return QIdentityProxyModel::mapToSource(proxyIndex);
}

// For an added file, column 0 gives the name and column 1 the size; the other columns stay empty.
QVariant FolderListModel::data(const QModelIndex& index, int role) const {
  if (!IsAdded(index)) return QIdentityProxyModel::data(index, role);
  // An index kept from an earlier listing may point past the present one, hence the range check.
  const qsizetype at = index.row() - SourceRows();
  if (at < 0 || at >= added_.size()) return {};
  const Added& added = added_[at];
  if (index.column() == 1 && role == Qt::DisplayRole)
    return QLocale().formattedDataSize(added.bytes);
  if (index.column() == 1 && role == Qt::TextAlignmentRole)
    return QVariant::fromValue(Qt::AlignTrailing | Qt::AlignVCenter);
  if (index.column() != 0) return {};
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      return FileNames::Readable(added.name);
    case Qt::DecorationRole:
      if (const auto* model = qobject_cast<const QFileSystemModel*>(sourceModel())) {
        if (model->iconProvider()) return model->iconProvider()->icon(QFileIconProvider::File);
      }
      return {};
    case QFileSystemModel::FileNameRole:
      // Unlike the display text, this keeps the byte marks, so FileNames::ToBytes can give the
      // file's real name.
      return added.name;
    // No path: the toolkit would look it up in its own listing, which, not
    // knowing such names, would add the file of the name it makes of it.
    default:
      return {};
  }
}

Qt::ItemFlags FolderListModel::flags(const QModelIndex& index) const {
  if (IsAdded(index)) return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
  return QIdentityProxyModel::flags(index);
}

}  // namespace forms

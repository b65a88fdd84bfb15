// What the Open dialog lists of a folder: the toolkit's own listing, with
// the files whose names it leaves out (names that are not UTF-8, which it
// cannot show as text) added at the end, shown readably (see FileNames).
#pragma once

#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QList>
#include <QPersistentModelIndex>
#include <QString>

namespace forms {

class FolderListModel : public QIdentityProxyModel {
 public:
  struct Added {
    QString name;
    qint64 bytes = 0;
  };

  explicit FolderListModel(QObject* parent);

  // Lists the left-out files of `folder` (the folder shown) that match
  // filters; they come a moment later.
  void ShowFolder(QFileSystemModel* model, const QString& folder, const QStringList& filters);
  // Whether index is one of the files added here.
  bool IsAdded(const QModelIndex& index) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  QModelIndex sibling(int row, int column, const QModelIndex& index) const override;
  bool hasChildren(const QModelIndex& parent = {}) const override;
  QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  void Add(const QList<Added>& names);
  bool IsFolder(const QModelIndex& parent) const;
  int SourceRows() const;

  QPersistentModelIndex folderIndex_;
  QList<Added> added_;
  // Counts the listings asked for: only the last one's names are added.
  quint64 listings_ = 0;
};

}  // namespace forms

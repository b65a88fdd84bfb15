// Qt's own file dialog as the Open dialog shows it: several files at once, a
// typed name accepted whether it exists or not, placed in the upper middle of
// a screen.
#pragma once

#include <QFileDialog>
#include <QModelIndexList>
#include <QStringList>

class QAbstractItemView;
class QScreen;

namespace forms {

class OpenFileDialog : public QFileDialog {
 public:
  OpenFileDialog(QWidget* parent, bool multiSelect);

  // Centred horizontally, a third of the spare height above and two thirds
  // below, on screen (the primary screen when null).
  void PlaceOn(QScreen* screen, QSize frameMargins);

  // Before it is shown again: nothing chosen, the box empty, the folder and
  // the way it is viewed as they were left.
  void Restart();
  // The filter shown, as it was given; empty when none is.
  QString ShownFilter() const;

  // Opens in path's folder, if it is there, with path in the file-name box.
  void StartWith(const QString& path);

  // After OK: the folder shown and the names the user chose, relative to it
  // or absolute as typed, in the dialog's order.
  QString ChosenFolder() const { return chosenFolder_; }
  QStringList ChosenNames() const { return chosenNames_; }
  // How many entries the folder shown lists.
  int ListedRows() const;
  // The filter shown, counted from 0; -1 without filters.
  int ChosenFilter() const;

  void accept() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // Lists the folder shown, with the files the toolkit leaves out.
  void ListFolder();
  // The files selected in the list, if the box still holds what the dialog
  // wrote there for them.
  QStringList ListedNames(const QString& boxText) const;
  // The files selected in the list, and how each is shown.
  QStringList ListedNames(QStringList* shown) const;
  // The rows of the folder shown selected in the list, in the toolkit's order.
  QList<int> SelectedRows() const;
  // Selects every row of the folder view shows.
  void SelectAll(QAbstractItemView* view);
  // Writes the files selected in the list into the box, as the toolkit does,
  // added files too, and keeps their names for OK.
  void EchoSelection();
  // Selects in the list what the box names, in place of the toolkit's own
  // choice, which cuts names at their quotes.
  void SelectNamesInBox();
  // Shows folder, the box holding text.
  void Enter(const QString& folder, const QString& text);
  // Shows only what a typed pattern such as *.wav or /music/*.mp3 matches;
  // false when pattern is not one.
  bool ShowOnly(const QString& pattern);

  class FolderListModel* folderList_;
  bool multiSelect_;
  QString chosenFolder_;
  QStringList chosenNames_;
  // The whole text of what EchoSelection wrote into the box, which the box
  // gets once it is typed in.
  const QString& EchoedWhole() const;

  // What EchoSelection last wrote into the box, how the list shows each name
  // (the whole text is made of them, once asked for), and the names.
  QString echoedText_;
  QStringList echoedShown_;
  mutable QString echoedWhole_;
  QStringList echoedNames_;
};

}  // namespace forms

// The Open dialog: filters, multiple selection, the list of chosen files.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

#include "forms/Strings.h"
#include "forms/Types.h"

class QFileDialog;
class QWidget;

namespace forms {

class OpenFileDialog;

class TOpenDialog : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString Filter READ Filter WRITE SetFilter)
  Q_PROPERTY(int FilterIndex READ FilterIndex WRITE SetFilterIndex)
  Q_PROPERTY(forms::TOpenOptions Options READ GetOptions WRITE SetOptions)
  Q_PROPERTY(QString Title READ Title WRITE SetTitle)
  Q_PROPERTY(QString InitialDir READ InitialDir WRITE SetInitialDir)
  Q_PROPERTY(QString DefaultExt READ DefaultExt WRITE SetDefaultExt)

 public:
  explicit TOpenDialog(QObject* owner);
  ~TOpenDialog() override;

  QString Filter() const { return filter_; }
  void SetFilter(const QString& filter) { filter_ = filter; }
  int FilterIndex() const { return filterIndex_; }
  void SetFilterIndex(int index) { filterIndex_ = index; }
  TOpenOptions GetOptions() const { return options_; }
  void SetOptions(TOpenOptions options) { options_ = options; }
  QString Title() const { return title_; }
  void SetTitle(const QString& t) { title_ = t; }
  QString InitialDir() const { return initialDir_; }
  void SetInitialDir(const QString& d) { initialDir_ = d; }
  QString DefaultExt() const { return defaultExt_; }
  void SetDefaultExt(const QString& e) { defaultExt_ = e; }

  Property<TOpenDialog, TOpenOptions, &TOpenDialog::GetOptions, &TOpenDialog::SetOptions> Options{
      this};

  // Shows the dialog modally; true on OK. Files is emptied first.
  bool Execute();
  // How many entries the folder shown must list for the dialog to be kept
  // for the next open made the same way.
  void SetKeptFromRows(int rows) { keptFromRows_ = rows; }

  // One entry of Files: folder, '/' unless it ends in one, name; an absolute
  // name unchanged.
  static QString ChosenPath(const QString& folder, const QString& name);
  // The filter string "name|patterns|name|patterns" as the toolkit takes it,
  // each entry "name (patterns)".
  static QStringList NameFilters(const QString& filter);

  QString FileName;  // the first chosen path
  TStrings* Files;   // the chosen paths; points at files_, owns nothing

 private:
  QString filter_;
  int filterIndex_ = 1;
  TOpenOptions options_ = TOpenOptions(ofHideReadOnly) | ofEnableSizing;
  QString title_, initialDir_, defaultExt_;
  std::unique_ptr<TStringList> files_;
  // What the dialog is made with; one made otherwise is made afresh.
  struct Shape {
    QWidget* parent = nullptr;
    bool multiSelect = false;
    bool sizing = false;
    QString title, filter, defaultExt;
    bool operator==(const Shape&) const = default;
  };
  Shape shape_;
  // Kept between opens; goes with the window it belongs to, if that goes first.
  QPointer<OpenFileDialog> dialog_;
  // Freeing a listing takes the window's thread about 2.5 microseconds an
  // entry: from here on it would be felt.
  int keptFromRows_ = 10000;
};

}  // namespace forms

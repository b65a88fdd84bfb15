#include "forms/OpenDialog.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "forms/OpenFileDialog.h"

namespace forms {

TOpenDialog::TOpenDialog(QObject* owner) : QObject(owner), files_(std::make_unique<TStringList>()) {
  Files = files_.get();
}

TOpenDialog::~TOpenDialog() = default;

QString TOpenDialog::ChosenPath(const QString& folder, const QString& name) {
  // Not QDir::isAbsolutePath, which takes a name that begins with a colon
  // for one of the program's own resources.
  if (name.startsWith(QLatin1Char('/'))) return name;
  if (folder.endsWith(QLatin1Char('/'))) return folder + name;
  return folder + QLatin1Char('/') + name;
}

QStringList TOpenDialog::NameFilters(const QString& filter) {
  QStringList filters;
  const QStringList parts = filter.split(QLatin1Char('|'));
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1].trimmed();
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    // The dialog reads the patterns from the last parentheses and shows what precedes them.
    filters << parts[i] + QStringLiteral(" (%1)").arg(patterns);
  }
  return filters;
}

bool TOpenDialog::Execute() {
  files_->Clear();
  QWidget* active = QApplication::activeWindow();
  const bool multiSelect = options_.testFlag(ofAllowMultiSelect);
#ifdef __GLIBC__
  // The dialog's folder views leave megabytes of freed heap behind; give them
  // back once the dialog has gone (this guard outlives the dialog below).
  struct TrimHeapOnExit {
    ~TrimHeapOnExit() { malloc_trim(0); }
  } trimHeap;
#endif
  // Owned here unless the window it belongs to goes first, taking it along.
  auto owned = std::make_unique<OpenFileDialog>(active, multiSelect);
  QPointer<OpenFileDialog> dialog = owned.get();

  if (!title_.isEmpty()) dialog->setWindowTitle(title_);
  const QStringList filters = NameFilters(filter_);
  if (!filters.isEmpty()) {
    dialog->setNameFilters(filters);
    const int index = filterIndex_ >= 1 && filterIndex_ <= filters.size() ? filterIndex_ : 1;
    dialog->selectNameFilter(filters[index - 1]);
  }
  if (!initialDir_.isEmpty()) dialog->setDirectory(initialDir_);
  if (!FileName.isEmpty()) dialog->StartWith(FileName);
  if (!defaultExt_.isEmpty()) dialog->setDefaultSuffix(defaultExt_);
  if (options_.testFlag(ofEnableSizing)) {
    dialog->setSizeGripEnabled(true);
  } else {
    dialog->setFixedSize(dialog->size());
  }
  QSize frameMargins;
  if (active) frameMargins = active->frameGeometry().size() - active->geometry().size();
  dialog->PlaceOn(active ? active->screen() : nullptr, frameMargins);

  const bool accepted = dialog->exec() == QDialog::Accepted;
  if (!dialog) {
    (void)owned.release();
    return false;
  }
  if (!accepted) return false;

  const int chosenFilter = dialog->ChosenFilter();
  if (chosenFilter >= 0 && chosenFilter < filters.size()) filterIndex_ = chosenFilter + 1;
  const QString folder = dialog->ChosenFolder();
  for (const QString& name : dialog->ChosenNames()) files_->Add(ChosenPath(folder, name));
  FileName = files_->GetCount() > 0 ? files_->Get(0) : QString();
  return true;
}

}  // namespace forms

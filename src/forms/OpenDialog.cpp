#include "forms/OpenDialog.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>
#ifdef __GLIBC__
#include <malloc.h>

#include <thread>
#endif

#include "forms/OpenFileDialog.h"

namespace forms {

TOpenDialog::TOpenDialog(QObject* owner) : QObject(owner), files_(std::make_unique<TStringList>()) {
  Files = files_.get();
}

TOpenDialog::~TOpenDialog() { delete dialog_.data(); }

QString TOpenDialog::ChosenPath(const QString& folder, const QString& name) {
  // Not QDir::isAbsolutePath, which takes a name that begins with a colon
  // for one of the program's own resources.
  if (name.startsWith(QLatin1Char('/'))) return name;
  // Made at its length at once: OK may hand over a hundred thousand.
  QString path;
  path.reserve(folder.size() + 1 + name.size());
  path += folder;
  if (!folder.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
  path += name;
  return path;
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
  // A window just closed (the kept dialog, a box or popup of its own) may
  // still be the active one a moment: the dialog belongs to the window on
  // screen that it belongs to, if any.
  QWidget* active = QApplication::activeWindow();
  while (active && !active->isVisible()) {
    QWidget* owner = active->parentWidget();
    active = owner ? owner->window() : nullptr;
  }
  const bool multiSelect = options_.testFlag(ofAllowMultiSelect);
#ifdef __GLIBC__
  // The dialog's folder views leave megabytes of freed heap behind; give them
  // back once it has closed (this guard outlives the dialog's loop below), on
  // a thread of its own: after a folder of thousands it takes tens of
  // milliseconds, which the window need not wait for.
  struct TrimHeapOnExit {
    ~TrimHeapOnExit() {
      std::thread([] { malloc_trim(0); }).detach();
    }
  } trimHeap;
#endif
  const QStringList filters = NameFilters(filter_);
  // One dialog serves every open made the same way while it shows a large
  // folder: it opens again as it was left, its folder listed, and a listing
  // of a hundred thousand is neither read again nor freed, which takes the
  // window's thread a quarter of a second. A small one goes when it closes.
  const Shape shape{.parent = active,
                    .multiSelect = multiSelect,
                    .sizing = options_.testFlag(ofEnableSizing),
                    .title = title_,
                    .filter = filter_,
                    .defaultExt = defaultExt_};
  if (dialog_ && shape == shape_) {
    dialog_->Restart();
  } else {
    delete dialog_.data();
    dialog_ = new OpenFileDialog(active, multiSelect);
    shape_ = shape;
    if (!title_.isEmpty()) dialog_->setWindowTitle(title_);
    if (!filters.isEmpty()) dialog_->setNameFilters(filters);
    if (!defaultExt_.isEmpty()) dialog_->setDefaultSuffix(defaultExt_);
    if (shape.sizing) {
      dialog_->setSizeGripEnabled(true);
    } else {
      dialog_->setFixedSize(dialog_->size());
    }
  }
  QPointer<OpenFileDialog> dialog = dialog_;

  // Chosen afresh each time, which also forgets a pattern typed last time
  // that showed only what it matched.
  if (!filters.isEmpty()) {
    const int index = filterIndex_ >= 1 && filterIndex_ <= filters.size() ? filterIndex_ : 1;
    dialog->selectNameFilter(filters[index - 1]);
  } else if (const QString shown = dialog->ShownFilter(); !shown.isEmpty()) {
    dialog->selectNameFilter(shown);
  }
  if (!initialDir_.isEmpty()) dialog->setDirectory(initialDir_);
  if (!FileName.isEmpty()) dialog->StartWith(FileName);
  QSize frameMargins;
  if (active) frameMargins = active->frameGeometry().size() - active->geometry().size();
  dialog->PlaceOn(active ? active->screen() : nullptr, frameMargins);

  const bool accepted = dialog->exec() == QDialog::Accepted;
  // Gone with the window it belonged to.
  if (!dialog) return false;
  struct LetGoIfSmall {
    QPointer<OpenFileDialog> dialog;
    int keptFrom;
    ~LetGoIfSmall() {
      if (dialog && dialog->ListedRows() < keptFrom) delete dialog.data();
    }
  } letGo{dialog, keptFromRows_};
  if (!accepted) return false;

  const int chosenFilter = dialog->ChosenFilter();
  if (chosenFilter >= 0 && chosenFilter < filters.size()) filterIndex_ = chosenFilter + 1;
  const QString folder = dialog->ChosenFolder();
  const QStringList names = dialog->ChosenNames();
  files_->Reserve(names.size());
  for (const QString& name : names) files_->Add(ChosenPath(folder, name));
  FileName = files_->GetCount() > 0 ? files_->Get(0) : QString();
  return true;
}

}  // namespace forms

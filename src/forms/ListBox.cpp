/*
 * Keeps a single-selection list and raises OnClick for what the user does, not for a selection set
 * by the program. Keys, mouse and type-ahead change the selection first and call Click afterwards,
 * so a handler finds the new ItemIndex. Printable keys and Backspace go to TypeAhead while
 * AutoComplete is on; other keys keep the toolkit's handling. A left press records the state that
 * the matching release needs to decide whether it was a click.
 */
#include "forms/ListBox.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <chrono>

#include "forms/Application.h"
#include "forms/Exceptions.h"

namespace forms {

namespace {

// Every entry takes the list's item height, whatever its font measures.
class ItemHeightDelegate : public QStyledItemDelegate {
 public:
  explicit ItemHeightDelegate(TListBox* list) : QStyledItemDelegate(list), list_(list) {}

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Only the height is replaced; the width stays as measured from the entry.
    size.setHeight(list_->ItemHeight());
    return size;
  }

 private:
  const TListBox* list_;
};

// A steady clock, so that setting the system time can neither join nor split typed prefixes.
qint64 SteadyNowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Space counts as text, while Enter, Escape and Tab yield control characters and do not. Shift is
// allowed, for capitals.
bool IsTypeAheadText(const QKeyEvent* event) {
  if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  const QString text = event->text();
  if (text.isEmpty()) return false;
  for (QChar c : text) {
    if (!c.isPrint()) return false;
  }
  return true;
}

}  // namespace

TListBox::TListBox(QWidget* parent)
    : QListWidget(parent), items_(std::make_unique<TListBoxStrings>(this)), clock_(&SteadyNowMs) {
  Items = items_.get();
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSortingEnabled(false);
  // A view does not own its delegate; this one is freed as a child of the list.
  setItemDelegate(new ItemHeightDelegate(this));
  // Every entry has the item height: the view need not measure each of them,
  // which with a hundred thousand paths costs half a second.
  setUniformItemSizes(true);
  // A screen reader names the list after its component unless told otherwise.
  connect(this, &QObject::objectNameChanged, this, [this](const QString& name) {
    if (accessibleName().isEmpty()) setAccessibleName(name);
  });
}

TListBox::~TListBox() = default;

// Read from the selection, not the current row, because a row can be current without being
// selected.
int TListBox::GetItemIndex() const {
  const QModelIndexList selected = selectionModel()->selectedIndexes();
  return selected.isEmpty() ? -1 : selected.first().row();
}

void TListBox::SetItemIndex(int index) {
  if (index == GetItemIndex()) return;
  if (index < 0 || index >= count()) {
    selectionModel()->clear();
    return;
  }
  setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
}

void TListBox::SetItemHeight(int v) {
  if (v <= 0 || v == itemHeight_) return;
  itemHeight_ = v;
  // The view has laid its rows out at the old height and needs a new layout to move them.
  scheduleDelayedItemsLayout();
}

void TListBox::SetSorted(bool v) {
  if (v) throw EInvalidOperation(QStringLiteral("A sorted list box is not supported"));
}

void TListBox::SetMultiSelect(bool v) {
  if (v) throw EInvalidOperation(QStringLiteral("A multiple-selection list box is not supported"));
}

void TListBox::SetClock(std::function<qint64()> nowMs) { clock_ = std::move(nowMs); }

void TListBox::SetCapacityForTesting(int maxEntries) { items_->SetCapacity(maxEntries); }

void TListBox::Click() { Application->Dispatch(OnClick, this); }

void TListBox::keyPressEvent(QKeyEvent* event) {
  if (autoComplete_ && event->key() == Qt::Key_Backspace &&
      !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
    event->accept();
    TypeAhead(QString(), true);
    return;
  }
  if (autoComplete_ && IsTypeAheadText(event)) {
    event->accept();
    TypeAhead(event->text(), false);
    return;
  }
  // The toolkit moves the selection itself, so comparing before and after tells whether to raise
  // OnClick: Down on the last entry raises nothing.
  const int before = GetItemIndex();
  QListWidget::keyPressEvent(event);
  if (GetItemIndex() != before) Click();
}

void TListBox::keyboardSearch(const QString& search) {
  if (autoComplete_) {
    TypeAhead(search, false);
  } else {
    QListWidget::keyboardSearch(search);
  }
}

// Finds the first entry that starts with the prefix, ignoring case, and searches from the top each
// time. With "a" typed at 1000 ms and "b" at 1400, the prefix is "ab"; a "c" at 1900 is 500 ms
// later and starts anew as "c". Without a match the selection stays and the typed text remains in
// the prefix.
void TListBox::TypeAhead(const QString& typed, bool backspace) {
  const qint64 now = clock_();
  if (now - lastKeyMs_ >= kTypeAheadPauseMs) prefix_.clear();
  lastKeyMs_ = now;
  if (backspace) {
    prefix_.chop(1);
    if (prefix_.isEmpty()) {
      // With nothing left to match, the first entry is selected; in an empty list index 0 is out
      // of range and selects nothing, yet OnClick is still raised.
      SetItemIndex(0);
      Click();
      return;
    }
  } else {
    prefix_ += typed;
  }
  const int entries = count();
  for (int i = 0; i < entries; ++i) {
    if (item(i)->text().startsWith(prefix_, Qt::CaseInsensitive)) {
      SetItemIndex(i);
      Click();
      return;
    }
  }
}

// Must run before the toolkit handles the press, which may already change the selection.
void TListBox::BeginGesture(bool onEntry) {
  gesture_ = true;
  pressedOnEntry_ = onEntry;
  selectionAtPress_ = GetItemIndex();
}

void TListBox::mousePressEvent(QMouseEvent* event) {
  // Only the left button selects, as in a plain list box.
  if (event->button() != Qt::LeftButton) {
    event->accept();
    return;
  }
  const bool onEntry = itemAt(event->position().toPoint()) != nullptr;
  BeginGesture(onEntry);
  // The blank space below the entries would clear the selection; a list box keeps it.
  if (!onEntry) {
    event->accept();
    return;
  }
  QListWidget::mousePressEvent(event);
}

void TListBox::mouseReleaseEvent(QMouseEvent* event) {
  QListWidget::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton || !gesture_) return;
  gesture_ = false;
  // Pressing the entry already selected counts as a click too; a press on blank space counts only
  // if the selection has changed by the release.
  if (pressedOnEntry_ || GetItemIndex() != selectionAtPress_) Click();
}

QItemSelectionModel::SelectionFlags TListBox::selectionCommand(const QModelIndex& index,
                                                               const QEvent* event) const {
  QItemSelectionModel::SelectionFlags flags = QListWidget::selectionCommand(index, event);
  // Ctrl with a click or Space would deselect: a single-selection list keeps its entry.
  if (flags & QItemSelectionModel::Deselect) {
    flags &= ~QItemSelectionModel::SelectionFlags(QItemSelectionModel::Deselect);
    flags |= QItemSelectionModel::ClearAndSelect;
  }
  return flags;
}

}  // namespace forms

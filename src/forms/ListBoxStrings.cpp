#include "forms/ListBoxStrings.h"

#include <QListWidget>

#include "forms/Exceptions.h"
#include "forms/FileNames.h"

namespace forms {

namespace {

constexpr int kNameRole = Qt::UserRole;

}  // namespace

TListBoxStrings::TListBoxStrings(QListWidget* list) : list_(list) {}

int TListBoxStrings::GetCount() const { return list_->count(); }

QString TListBoxStrings::Get(int index) const {
  if (index < 0 || index >= list_->count()) throw EStringListError::IndexOutOfBounds(index);
  const QListWidgetItem* item = list_->item(index);
  const QVariant name = item->data(kNameRole);
  return name.isValid() ? name.toString() : item->text();
}

void TListBoxStrings::Clear() { list_->clear(); }

int TListBoxStrings::Add(const QString& text) {
  const int index = list_->count();
  if (index >= capacity_) throw EOutOfResources(QStringLiteral("Unable to insert a line"));
  // A name that is not all UTF-8 is shown readably and kept as it is.
  const QString shown = FileNames::Readable(text);
  list_->addItem(shown);
  if (shown != text) list_->item(index)->setData(kNameRole, text);
  return index;
}

void TListBoxStrings::BeginUpdate() {
  if (updateDepth_++ == 0) list_->setUpdatesEnabled(false);
}

// The view lays its entries out on a timer of its own after they change,
// and redraws again then: laid out here, while it may not draw, the one
// redraw that enabling it asks for shows them all.
void TListBoxStrings::EndUpdate() {
  if (updateDepth_ > 0 && --updateDepth_ == 0) {
    list_->doItemsLayout();
    list_->setUpdatesEnabled(true);
  }
}

}  // namespace forms

#include "forms/ListBoxStrings.h"

#include <QListWidget>

#include "forms/Exceptions.h"

namespace forms {

TListBoxStrings::TListBoxStrings(QListWidget* list) : list_(list) {}

int TListBoxStrings::GetCount() const { return list_->count(); }

QString TListBoxStrings::Get(int index) const {
  if (index < 0 || index >= list_->count()) throw EStringListError::IndexOutOfBounds(index);
  return list_->item(index)->text();
}

void TListBoxStrings::Clear() { list_->clear(); }

int TListBoxStrings::Add(const QString& text) {
  const int index = list_->count();
  if (index >= capacity_) throw EOutOfResources(QStringLiteral("Unable to insert a line"));
  list_->addItem(text);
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

/*
 * Copies lists through the virtual Get, Add and Clear, so that Assign and ToStringList work with
 * whatever storage a subclass keeps.
 */
#include "forms/Strings.h"

#include "forms/Exceptions.h"

namespace forms {

void TStrings::Assign(const TStrings& source) {
  BeginUpdate();
  // Ends the update even when Get or Add throws, so that BeginUpdate is not left without its
  // EndUpdate.
  struct EndOnExit {
    TStrings* self;
    ~EndOnExit() { self->EndUpdate(); }
  } end{this};
  Clear();
  const int count = source.GetCount();
  for (int i = 0; i < count; ++i) Add(source.Get(i));
}

QStringList TStrings::ToStringList() const {
  QStringList out;
  const int count = GetCount();
  out.reserve(count);
  for (int i = 0; i < count; ++i) out.append(Get(i));
  return out;
}

QString TStringList::Get(int index) const {
  if (index < 0 || index >= lines_.size()) throw EStringListError::IndexOutOfBounds(index);
  return lines_.at(index);
}

int TStringList::Add(const QString& text) {
  lines_.append(text);
  return static_cast<int>(lines_.size()) - 1;
}

}  // namespace forms

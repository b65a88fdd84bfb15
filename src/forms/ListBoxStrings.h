// The entries of a list box seen as a TStrings: every read goes to the control.
#pragma once

#include <limits>

#include "forms/Strings.h"

class QListWidget;

namespace forms {

class TListBoxStrings : public TStrings {
 public:
  explicit TListBoxStrings(QListWidget* list);

  int GetCount() const override;
  QString Get(int index) const override;
  void Clear() override;
  // Fails with EOutOfResources "Unable to insert a line" when the control is
  // full; the entries before it stay.
  int Add(const QString& text) override;
  // Nested; the control redraws once when the outermost update ends.
  void BeginUpdate() override;
  void EndUpdate() override;

  // The most entries the control takes; lowered only by tests.
  void SetCapacity(int maxEntries) { capacity_ = maxEntries; }

 private:
  QListWidget* list_;
  int capacity_ = std::numeric_limits<int>::max() - 1;
  int updateDepth_ = 0;
};

}  // namespace forms

// A list of text lines, as the list box's entries or the dialog's chosen files.
#pragma once

#include <QString>
#include <QStringList>

#include "forms/Property.h"

namespace forms {

class TStrings {
 public:
  TStrings() : Count(this), Strings(this) {}
  TStrings(const TStrings&) = delete;
  TStrings& operator=(const TStrings&) = delete;
  virtual ~TStrings() = default;

  virtual int GetCount() const = 0;
  // Throws EStringListError "List index out of bounds (%d)" outside 0..Count-1.
  virtual QString Get(int index) const = 0;
  virtual void Clear() = 0;
  // Appends; returns the new entry's index.
  virtual int Add(const QString& text) = 0;
  virtual void BeginUpdate() {}
  virtual void EndUpdate() {}

  // Replaces all entries with those of source, in order, in one update.
  virtual void Assign(const TStrings& source);
  QStringList ToStringList() const;

  ReadOnlyProperty<TStrings, int, &TStrings::GetCount> Count;
  IndexedProperty<TStrings, QString, &TStrings::Get> Strings;
};

class TStringList : public TStrings {
 public:
  int GetCount() const override { return static_cast<int>(lines_.size()); }
  QString Get(int index) const override;
  void Clear() override { lines_.clear(); }
  void Reserve(qsizetype count) { lines_.reserve(count); }
  int Add(const QString& text) override;

 private:
  QStringList lines_;
};

}  // namespace forms

// The playlist's list: one text entry per line, single selection, type-ahead.
#pragma once

#include <QListWidget>
#include <functional>
#include <memory>

#include "forms/Events.h"
#include "forms/ListBoxStrings.h"
#include "forms/Property.h"
#include "forms/Strings.h"

namespace forms {

class TListBox : public QListWidget {
  Q_OBJECT
  Q_PROPERTY(int ItemHeight READ ItemHeight WRITE SetItemHeight)
  Q_PROPERTY(bool Sorted READ Sorted WRITE SetSorted)
  Q_PROPERTY(bool MultiSelect READ MultiSelect WRITE SetMultiSelect)
  Q_PROPERTY(bool AutoComplete READ AutoComplete WRITE SetAutoComplete)

 public:
  explicit TListBox(QWidget* parent);
  ~TListBox() override;

  TStrings* Items;  // the entries; points at items_, owns nothing

  int GetItemIndex() const;
  // Changes the selection only when index differs; never fails, raises nothing.
  // An index outside the entries selects nothing.
  void SetItemIndex(int index);
  Property<TListBox, int, &TListBox::GetItemIndex, &TListBox::SetItemIndex> ItemIndex{this};

  TNotifyEvent OnClick;

  int ItemHeight() const { return itemHeight_; }
  void SetItemHeight(int v);
  bool Sorted() const { return false; }
  // Only false is supported: true fails with EInvalidOperation.
  void SetSorted(bool v);
  bool MultiSelect() const { return false; }
  // Only false is supported: true fails with EInvalidOperation.
  void SetMultiSelect(bool v);
  bool AutoComplete() const { return autoComplete_; }
  void SetAutoComplete(bool v) { autoComplete_ = v; }

  // The clock that times the pauses between typed characters, in milliseconds.
  void SetClock(std::function<qint64()> nowMs);
  // Makes the list refuse entries beyond maxEntries, as a full control does.
  void SetCapacityForTesting(int maxEntries);

  // How long a pause between typed characters starts a new prefix.
  static constexpr qint64 kTypeAheadPauseMs = 500;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void keyboardSearch(const QString& search) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                       const QEvent* event) const override;

 private:
  void Click();
  void TypeAhead(const QString& typed, bool backspace);
  void BeginGesture(bool onEntry);

  std::unique_ptr<TListBoxStrings> items_;
  int itemHeight_ = 13;
  bool autoComplete_ = true;
  QString prefix_;
  qint64 lastKeyMs_ = 0;
  std::function<qint64()> clock_;
  // The mouse gesture in progress: a left press until its release.
  bool gesture_ = false;
  bool pressedOnEntry_ = false;
  int selectionAtPress_ = -1;
};

}  // namespace forms

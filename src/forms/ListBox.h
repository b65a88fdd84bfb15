// The playlist's list: one text entry per line, single selection, type-ahead.
#pragma once

#include <QListWidget>
#include <memory>

#include "forms/Events.h"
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

  TStrings* Items;  // owned; the entries

  int GetItemIndex() const;
  // Changes the selection only when index differs; never fails, raises nothing.
  void SetItemIndex(int index);
  Property<TListBox, int, &TListBox::GetItemIndex, &TListBox::SetItemIndex> ItemIndex{this};

  TNotifyEvent OnClick;

  int ItemHeight() const { return itemHeight_; }
  void SetItemHeight(int v);
  bool Sorted() const { return false; }
  void SetSorted(bool v);
  bool MultiSelect() const { return false; }
  void SetMultiSelect(bool v);
  bool AutoComplete() const { return autoComplete_; }
  void SetAutoComplete(bool v) { autoComplete_ = v; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void keyboardSearch(const QString& search) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void Click();

  std::unique_ptr<TStrings> items_;
  int itemHeight_ = 13;
  bool autoComplete_ = true;
  QString prefix_;
  qint64 lastKeyMs_ = 0;
};

}  // namespace forms

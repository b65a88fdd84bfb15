// What assistive technology reads of a TScrollBar (its position in its range,
// as a number and as a time)
// and how it moves one: through the bar's own notifications, as a thumb
// released at the new place, never behind the handler's back.
#pragma once

#include <QAccessibleWidget>

namespace forms {

class TScrollBar;

class ScrollBarAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  explicit ScrollBarAccessible(TScrollBar* bar);

  // Registers the interface with Qt's accessibility once per process.
  static void Install();

  void* interface_cast(QAccessible::InterfaceType type) override;
  QString text(QAccessible::Text type) const override;
  // "0:07 of 0:20": the position and the length, in whole seconds.
  static QString PositionText(int positionMs, int lengthMs);

  QVariant currentValue() const override;
  void setCurrentValue(const QVariant& value) override;
  QVariant maximumValue() const override;
  QVariant minimumValue() const override;
  QVariant minimumStepSize() const override;

 private:
  TScrollBar* Bar() const;
};

}  // namespace forms

/*
 * Shows the bar to screen readers and other assistive tools as a widget with a numeric value. Once
 * the factory is registered, Qt asks it for an interface, and reads of value, range and step go
 * straight to the bar's getters. A write goes through the bar's ScrollTo instead of its position
 * setter, so the scroll handler takes part. Spoken text comes from the same position and maximum,
 * read as milliseconds.
 */
#include "forms/ScrollBarAccessible.h"

#include <QCoreApplication>
#include <algorithm>

#include "forms/ScrollBar.h"

namespace forms {

namespace {

// Qt offers the name of the object's class and then those of its base classes, so a subclass is
// still matched when its turn reaches TScrollBar. A null result leaves the name to other
// factories.
QAccessibleInterface* MakeInterface(const QString& className, QObject* object) {
  if (className != QLatin1String(TScrollBar::staticMetaObject.className())) return nullptr;
  auto* bar = qobject_cast<TScrollBar*>(object);
  // Qt's accessibility owns the interfaces that its factories make.
  return bar ? new ScrollBarAccessible(bar) : nullptr;
}

}  // namespace

ScrollBarAccessible::ScrollBarAccessible(TScrollBar* bar)
    : QAccessibleWidget(bar, QAccessible::ScrollBar) {}

void ScrollBarAccessible::Install() {
  static const bool installed = [] {
    QAccessible::installFactory(&MakeInterface);
    return true;
  }();
  (void)installed;
}

// The cast holds because the constructor accepts nothing but a TScrollBar.
TScrollBar* ScrollBarAccessible::Bar() const { return static_cast<TScrollBar*>(widget()); }

void* ScrollBarAccessible::interface_cast(QAccessible::InterfaceType type) {
  // The value interface is a second base class at its own address within the object, so the cast
  // must come before the pointer turns into void*.
  if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
  return QAccessibleWidget::interface_cast(type);
}

QString ScrollBarAccessible::text(QAccessible::Text type) const {
  // The description carries the time as well: the toolkit's bridge to the
  // desktop's screen readers passes on the number alone as the value.
  if (type == QAccessible::Value ||
      (type == QAccessible::Description && Bar()->accessibleDescription().isEmpty()))
    return PositionText(Bar()->GetPosition(), Bar()->GetMax());
  return QAccessibleWidget::text(type);
}

// The bar's values are the track's milliseconds; a listener hears the time.
QString ScrollBarAccessible::PositionText(int positionMs, int lengthMs) {
  // Cuts off part seconds and counts a negative time as zero. 7000 ms gives 0:07; 3725000 ms is
  // 3725 seconds, one hour with 2 minutes and 5 seconds over, and gives 1:02:05.
  const auto time = [](int ms) {
    const qint64 seconds = std::max(0, ms) / 1000;
    const qint64 hours = seconds / 3600;
    const QString minutesSeconds =
        QStringLiteral("%1:%2")
            .arg(hours ? (seconds / 60) % 60 : seconds / 60, hours ? 2 : 1, 10, QChar(u'0'))
            .arg(seconds % 60, 2, 10, QChar(u'0'));
    return hours ? QStringLiteral("%1:%2").arg(hours).arg(minutesSeconds) : minutesSeconds;
  };
  return QCoreApplication::translate("ScrollBarAccessible", "%1 of %2")
      .arg(time(positionMs), time(lengthMs));
}

QVariant ScrollBarAccessible::currentValue() const { return Bar()->GetPosition(); }

void ScrollBarAccessible::setCurrentValue(const QVariant& value) {
  bool ok = false;
  const int position = value.toInt(&ok);
  // A value that does not convert to an int is dropped and the bar stays put.
  if (ok) Bar()->ScrollTo(position);
}

QVariant ScrollBarAccessible::maximumValue() const { return Bar()->GetMax(); }

QVariant ScrollBarAccessible::minimumValue() const { return Bar()->GetMin(); }

QVariant ScrollBarAccessible::minimumStepSize() const { return Bar()->SmallChange(); }

}  // namespace forms

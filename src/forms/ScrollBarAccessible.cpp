#include "forms/ScrollBarAccessible.h"

#include "forms/ScrollBar.h"

namespace forms {

namespace {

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

TScrollBar* ScrollBarAccessible::Bar() const { return static_cast<TScrollBar*>(widget()); }

void* ScrollBarAccessible::interface_cast(QAccessible::InterfaceType type) {
  if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
  return QAccessibleWidget::interface_cast(type);
}

QString ScrollBarAccessible::text(QAccessible::Text type) const {
  if (type == QAccessible::Value) return QString::number(Bar()->GetPosition());
  return QAccessibleWidget::text(type);
}

QVariant ScrollBarAccessible::currentValue() const { return Bar()->GetPosition(); }

void ScrollBarAccessible::setCurrentValue(const QVariant& value) {
  bool ok = false;
  const int position = value.toInt(&ok);
  if (ok) Bar()->ScrollTo(position);
}

QVariant ScrollBarAccessible::maximumValue() const { return Bar()->GetMax(); }

QVariant ScrollBarAccessible::minimumValue() const { return Bar()->GetMin(); }

QVariant ScrollBarAccessible::minimumStepSize() const { return Bar()->SmallChange(); }

}  // namespace forms

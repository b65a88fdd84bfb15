/*
 * An application-wide event filter notes the widget that took the first button press, letting
 * every event through, and Release later sends that widget a made-up button release.
 */
#include "forms/MouseCapture.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

namespace forms {

MouseCapture::MouseCapture(QObject* parent) : QObject(parent) {}

void MouseCapture::Install() {
  // Without an application installed_ stays false, so a later call can still succeed.
  if (installed_ || !QCoreApplication::instance()) return;
  QCoreApplication::instance()->installEventFilter(this);
  installed_ = true;
}

bool MouseCapture::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
      type != QEvent::MouseButtonRelease)
    return false;
  // Mouse events also reach window objects that are not widgets; the cast to QWidget below relies
  // on this check.
  if (!watched->isWidgetType()) return false;
  auto* mouse = static_cast<QMouseEvent*>(event);
  if (type == QEvent::MouseButtonRelease) {
    // buttons() holds those still down: with left and right pressed, letting go of right keeps
    // pressed_.
    if (mouse->buttons() == Qt::NoButton) pressed_ = nullptr;
    return false;
  }
  // The press travels from the widget under the mouse up to its parents; the
  // first to see it is the one that keeps the mouse until the release.
  const bool initialPress = mouse->buttons() == mouse->button();
  if (initialPress && (!pressed_ || mouse->timestamp() != pressTimestamp_)) {
    pressed_ = static_cast<QWidget*>(watched);
    pressedButton_ = mouse->button();
    pressTimestamp_ = mouse->timestamp();
  }
  return false;
}

void MouseCapture::Release() {
  // The release sent below runs widget code, which may call Release again.
  if (releasing_) return;
  releasing_ = true;
  if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
  if (QWidget* widget = pressed_) {
    pressed_ = nullptr;
    const QPointF away(-1, -1);
    QMouseEvent release(QEvent::MouseButtonRelease, away, widget->mapToGlobal(away), pressedButton_,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &release);
  }
  releasing_ = false;
}

}  // namespace forms

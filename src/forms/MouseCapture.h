// Remembers which widget holds the mouse, so that an error can end a drag
// (or an auto-repeating press) that was in progress when it arose.
#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace forms {

class MouseCapture : public QObject {
  Q_OBJECT
 public:
  explicit MouseCapture(QObject* parent = nullptr);

  // Watches the presses of the running toolkit; call once it exists.
  void Install();
  // Releases any explicit grab and ends the press in progress: the pressed
  // widget gets its button release, away from the widget so that a button
  // does not take it for a click.
  void Release();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool installed_ = false;
  bool releasing_ = false;
  QPointer<QWidget> pressed_;
  Qt::MouseButton pressedButton_ = Qt::NoButton;
  quint64 pressTimestamp_ = 0;
};

}  // namespace forms

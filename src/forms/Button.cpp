#include "forms/Button.h"

#include <QKeyEvent>

#include "forms/Application.h"

namespace forms {

TButton::TButton(QWidget* parent) : QPushButton(parent) {
  setAutoDefault(false);
  setDefault(false);
  connect(this, &QAbstractButton::clicked, this, [this] { Application->Dispatch(OnClick, this); });
}

QString TButton::Caption() const { return text(); }

void TButton::SetCaption(const QString& caption) { setText(caption); }

void TButton::keyPressEvent(QKeyEvent* event) {
  // Outside a dialog a push button ignores Enter; this one clicks, once per press.
  const int key = event->key();
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
      !(event->modifiers() & ~Qt::KeypadModifier)) {
    event->accept();
    if (!event->isAutoRepeat()) click();
    return;
  }
  QPushButton::keyPressEvent(event);
}

}  // namespace forms

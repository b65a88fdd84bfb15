/*
 * Gives Qt's accessibility its interfaces for the player bar and its buttons. Install registers a
 * factory, which picks the interface by class name; the bar then finds its focused child by asking
 * each button's state, and that state comes from the button's focus mark rather than from Qt's
 * keyboard focus.
 */
#include "forms/PlayerAccessible.h"

#include "forms/MediaPlayer.h"
#include "forms/PlayerButton.h"

namespace forms {

namespace {

QAccessibleInterface* MakeInterface(const QString& className, QObject* object) {
  // Qt's accessibility owns the interfaces that its factories make.
  if (className == QLatin1String(TMediaPlayer::staticMetaObject.className()))
    if (auto* player = qobject_cast<TMediaPlayer*>(object)) return new PlayerAccessible(player);
  if (className == QLatin1String(PlayerButton::staticMetaObject.className()))
    if (auto* button = qobject_cast<PlayerButton*>(object))
      return new PlayerButtonAccessible(button);
  // Null tells Qt that this factory does not serve the class.
  return nullptr;
}

}  // namespace

PlayerAccessible::PlayerAccessible(TMediaPlayer* player)
    : QAccessibleWidget(player, QAccessible::ToolBar) {}

void PlayerAccessible::Install() {
  // A function's static is initialised once, so later calls do not register the factory again.
  static const bool installed = [] {
    QAccessible::installFactory(&MakeInterface);
    return true;
  }();
  (void)installed;
}

QAccessibleInterface* PlayerAccessible::focusChild() const {
  for (int i = 0; i < childCount(); ++i) {
    QAccessibleInterface* button = child(i);
    if (button && button->state().focused) return button;
  }
  // With no button marked, Qt's own answer stands.
  return QAccessibleWidget::focusChild();
}

PlayerButtonAccessible::PlayerButtonAccessible(PlayerButton* button)
    : QAccessibleWidget(button, QAccessible::Button) {}

PlayerButton* PlayerButtonAccessible::Button() const {
  // The cast holds because the constructor accepts nothing but a PlayerButton.
  return static_cast<PlayerButton*>(widget());
}

// The keyboard stays with the bar; the button it marks is the one in focus.
QAccessible::State PlayerButtonAccessible::state() const {
  // The base supplies the rest, such as greyed or hidden; the two focus flags are set by hand
  // because the button itself refuses the keyboard focus.
  QAccessible::State state = QAccessibleWidget::state();
  state.focusable = true;
  state.focused = Button()->FocusMark();
  return state;
}

QStringList PlayerButtonAccessible::actionNames() const {
  return QStringList{pressAction()} + QAccessibleWidget::actionNames();
}

// As the mouse presses it: a greyed button does nothing.
void PlayerButtonAccessible::doAction(const QString& actionName) {
  if (actionName == pressAction())
    Button()->click();
  else
    QAccessibleWidget::doAction(actionName);
}

}  // namespace forms

// What assistive technology reads of the media-player control: a tool bar of
// buttons named by what they do, whose focus is the button the bar would
// press (the bar itself keeps the keyboard), each available or greyed.
#pragma once

#include <QAccessibleWidget>

namespace forms {

class PlayerButton;
class TMediaPlayer;

class PlayerAccessible : public QAccessibleWidget {
 public:
  explicit PlayerAccessible(TMediaPlayer* player);

  // Registers the interfaces of the bar and of its buttons with Qt's
  // accessibility, once per process.
  static void Install();

  QAccessibleInterface* focusChild() const override;
};

class PlayerButtonAccessible : public QAccessibleWidget {
 public:
  explicit PlayerButtonAccessible(PlayerButton* button);

  QAccessible::State state() const override;
  QStringList actionNames() const override;
  void doAction(const QString& actionName) override;

 private:
  PlayerButton* Button() const;
};

}  // namespace forms

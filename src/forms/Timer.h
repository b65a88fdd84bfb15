// Calls OnTimer every Interval milliseconds while Enabled, also inside modal
// loops. A tick that falls while the previous one still runs is skipped; a
// failure that repeats tick after tick is reported once.
#pragma once

#include <QObject>
#include <QTimer>

#include "forms/Events.h"

namespace forms {

class TTimer : public QObject {
  Q_OBJECT
  Q_PROPERTY(int Interval READ Interval WRITE SetInterval)
  Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)

 public:
  explicit TTimer(QObject* owner);

  int Interval() const;
  void SetInterval(int ms);
  bool Enabled() const;
  void SetEnabled(bool on);

  TNotifyEvent OnTimer;

  // One tick, as the clock makes it (tests call it directly).
  void Tick();

 private:
  QTimer timer_;
  bool enabled_ = true;
  bool inTick_ = false;
};

}  // namespace forms

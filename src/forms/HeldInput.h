// Holds back the user's input while the program waits on its media device,
// and hands it on, in the order it came, once the wait is over: nothing the
// user does reaches a handler in the middle of another one. Dropped instead,
// the release of a press or a drag begun before the wait would be lost.
#pragma once

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <memory>
#include <vector>

namespace forms {

class HeldInput : public QObject {
 public:
  // Holds from now on (the toolkit must run).
  HeldInput();
  // Stops holding and posts what was held to where it was going.
  ~HeldInput() override;

  static bool IsInput(QEvent::Type type);

 protected:
  bool eventFilter(QObject* receiver, QEvent* event) override;

 private:
  struct Held {
    QPointer<QObject> receiver;
    std::unique_ptr<QEvent> event;
  };
  std::vector<Held> held_;
};

}  // namespace forms

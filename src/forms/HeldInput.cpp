/*
 * Filters all events of the application and keeps copies of the input events while it lives. The
 * constructor installs the filter; eventFilter appends to held_ and stops the event; the
 * destructor removes the filter and posts the copies in order. They are delivered only when the
 * event loop runs again.
 */
#include "forms/HeldInput.h"

#include <QCoreApplication>
#include <QMouseEvent>

namespace forms {

HeldInput::HeldInput() { QCoreApplication::instance()->installEventFilter(this); }

HeldInput::~HeldInput() {
  QCoreApplication::instance()->removeEventFilter(this);
  // postEvent takes ownership, hence release(). An event whose receiver has been deleted meanwhile
  // is dropped.
  for (Held& held : held_)
    if (held.receiver) QCoreApplication::postEvent(held.receiver, held.event.release());
}

bool HeldInput::IsInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
    case QEvent::HoverLeave:
    case QEvent::ContextMenu:
      return true;
    default:
      return false;
  }
}

bool HeldInput::eventFilter(QObject* receiver, QEvent* event) {
  // A key taken as a shortcut would act at once: it stays a plain key, held.
  if (event->type() == QEvent::ShortcutOverride) {
    event->accept();
    // Not kept itself: with the override accepted, the toolkit sends the key as a plain KeyPress,
    // which is held below.
    return true;
  }
  if (!IsInput(event->type())) return false;
  // Of a run of moves only where the pointer ended up matters.
  if (event->type() == QEvent::MouseMove && !held_.empty()) {
    // Only the last held event may be replaced, so a move never passes a press: move, move, press,
    // move is held as the second move, the press and the last move.
    Held& last = held_.back();
    if (last.receiver == receiver && last.event->type() == QEvent::MouseMove &&
        static_cast<QMouseEvent*>(last.event.get())->buttons() ==
            static_cast<QMouseEvent*>(event)->buttons()) {
      last.event.reset(event->clone());
      return true;
    }
  }
  // The toolkit's event does not outlive its delivery, so a copy is kept.
  held_.push_back({receiver, std::unique_ptr<QEvent>(event->clone())});
  return true;
}

}  // namespace forms

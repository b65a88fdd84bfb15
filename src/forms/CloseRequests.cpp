#include "forms/CloseRequests.h"

#include <QApplication>
#include <QWindow>
#include <QtGui/qpa/qwindowsysteminterface_p.h>

namespace forms {

// The toolkit's handler of window-system events sees every close request
// before the toolkit decides to drop it; it lets each one go on as it came.
class CloseRequests::Handler : public QWindowSystemEventHandler {
 public:
  Handler(QWidget* window, std::function<void()> onBlockedClose)
      : window_(window), onBlockedClose_(std::move(onBlockedClose)) {}

  bool sendEvent(QWindowSystemInterfacePrivate::WindowSystemEvent* event) override {
    if (event->type == QWindowSystemInterfacePrivate::Close && Blocked(event)) onBlockedClose_();
    return QWindowSystemEventHandler::sendEvent(event);
  }

 private:
  bool Blocked(QWindowSystemInterfacePrivate::WindowSystemEvent* event) const {
    const QWindow* asked = static_cast<QWindowSystemInterfacePrivate::CloseEvent*>(event)->window;
    // Unblocked, the toolkit closes the window itself.
    return window_ && asked && asked == window_->windowHandle() &&
           QApplication::activeModalWidget() && onBlockedClose_;
  }

  QPointer<QWidget> window_;
  std::function<void()> onBlockedClose_;
};

CloseRequests::CloseRequests(QWidget* window, std::function<void()> onBlockedClose)
    : handler_(std::make_unique<Handler>(window, std::move(onBlockedClose))) {
  QWindowSystemInterfacePrivate::installWindowSystemEventHandler(handler_.get());
}

CloseRequests::~CloseRequests() {
  QWindowSystemInterfacePrivate::removeWindowSystemEventhandler(handler_.get());
}

}  // namespace forms

// Sees the window system ask a window to close (its close box, Alt+F4, the
// compositor's close) while a modal box blocks that window. The toolkit drops
// such a request without a word; the program is to stop all the same.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

namespace forms {

class CloseRequests {
 public:
  // onBlockedClose runs on the UI thread when `window` is asked to close
  // while a modal box is open. On every platform: X11 and Wayland alike hand
  // their close requests to the toolkit as the same window-system event.
  CloseRequests(QWidget* window, std::function<void()> onBlockedClose);
  ~CloseRequests();
  CloseRequests(const CloseRequests&) = delete;
  CloseRequests& operator=(const CloseRequests&) = delete;

 private:
  class Handler;
  std::unique_ptr<Handler> handler_;
};

}  // namespace forms

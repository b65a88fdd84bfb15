// Sees the window manager ask a window to close (its close box, Alt+F4)
// while a modal box blocks that window. The toolkit drops such a request
// without a word; the program is to stop all the same.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>

namespace forms {

class CloseRequests : public QAbstractNativeEventFilter {
 public:
  // onBlockedClose runs on the UI thread when `window` is asked to close
  // while a modal box is open. Does nothing unless the display is X11.
  CloseRequests(QWidget* window, std::function<void()> onBlockedClose);
  ~CloseRequests() override;
  CloseRequests(const CloseRequests&) = delete;
  CloseRequests& operator=(const CloseRequests&) = delete;

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  QPointer<QWidget> window_;
  std::function<void()> onBlockedClose_;
  std::uint32_t protocolsAtom_ = 0;
  std::uint32_t deleteAtom_ = 0;
};

}  // namespace forms

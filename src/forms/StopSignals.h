// Turns SIGTERM, SIGINT and SIGHUP into a call on the UI thread, so that the
// program stops the way closing its window does.
#pragma once

#include <QObject>
#include <csignal>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace forms {

class StopSignals : public QObject {
  Q_OBJECT
 public:
  // onStop runs on the event loop of the calling thread, once per signal.
  explicit StopSignals(std::function<void()> onStop, QObject* parent = nullptr);
  ~StopSignals() override;
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  void Drain();

  std::function<void()> onStop_;
  int readFd_ = -1;
  int writeFd_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
  struct sigaction previous_[3] = {};
};

}  // namespace forms

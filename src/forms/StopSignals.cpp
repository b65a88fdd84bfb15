/*
 * Carries a stop signal out of its handler, where hardly any call is allowed, to the event loop
 * through a pipe. The handler writes one byte, the notifier sees the read end become readable, and
 * Drain empties the pipe and calls onStop_.
 */
#include "forms/StopSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>

namespace forms {

namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

// A signal handler can reach nothing but a plain value; this is the write end
// of the pipe of the one StopSignals that is active.
volatile std::sig_atomic_t signalWriteFd = -1;

void OnSignal(int) {
  // The interrupted code may be about to look at errno, which write can change.
  const int savedErrno = errno;
  const char byte = 1;
  if (signalWriteFd >= 0) {
    [[maybe_unused]] const ssize_t written = write(signalWriteFd, &byte, 1);
  }
  errno = savedErrno;
}

}  // namespace

StopSignals::StopSignals(std::function<void()> onStop, QObject* parent)
    : QObject(parent), onStop_(std::move(onStop)) {
  int fds[2];
  // Non-blocking, so that a full pipe cannot hang the handler and Drain's loop ends once the pipe
  // is empty.
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  readFd_ = fds[0];
  writeFd_ = fds[1];
  notifier_ = std::make_unique<QSocketNotifier>(readFd_, QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &StopSignals::Drain);
  signalWriteFd = writeFd_;
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int i = 0; i < 3; ++i) sigaction(kStopSignals[i], &action, &previous_[i]);
}

StopSignals::~StopSignals() {
  if (readFd_ < 0) return;
  // The old handlers return before the pipe closes, so that OnSignal does not write to a closed
  // descriptor.
  for (int i = 0; i < 3; ++i) sigaction(kStopSignals[i], &previous_[i], nullptr);
  signalWriteFd = -1;
  notifier_.reset();
  close(readFd_);
  close(writeFd_);
}

void StopSignals::Drain() {
  char buffer[64];
  bool any = false;
  while (read(readFd_, buffer, sizeof buffer) > 0) any = true;
  if (any && onStop_) onStop_();
}

}  // namespace forms

#include "support/MonitorRecording.h"

#include <unistd.h>

#include <csignal>
#include <cstring>

#include "support/Polling.h"

namespace testsupport {

MonitorRecording::MonitorRecording(const PulseSandbox& sandbox) {
  ChildProcess::Options options;
  options.environment = sandbox.clientEnvironment();
  options.pipeStdout = true;
  parec_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"parec", "--server=" + sandbox.serverAddress(),
                               "--device=" + std::string(PulseSandbox::kMonitor), "--raw",
                               "--format=s16le", "--rate=" + std::to_string(kRateHz),
                               "--channels=2", "--latency-msec=10"},
      options);
  reader_ = std::thread([this] { read(); });
  restartSinkClock(sandbox);
}

// A null sink renders ahead in blocks of two seconds until someone asks for
// less, and keeps to the block it started with: without a fresh start the
// first samples would come two seconds late. PipeWire's runs on the graph's
// clock in small steps; suspending it there would leave the streams playing
// to it silent for good.
void MonitorRecording::restartSinkClock(const PulseSandbox& sandbox) {
  if (sandbox.pipewire()) return;
  const auto recorded = [&] { return !sandbox.pactl({"list", "short", "source-outputs"}).empty(); };
  waitUntil(recorded, std::chrono::seconds(5), std::chrono::milliseconds(5));
  sandbox.pactl({"suspend-sink", PulseSandbox::kSink, "1"});
  sandbox.pactl({"suspend-sink", PulseSandbox::kSink, "0"});
}

MonitorRecording::~MonitorRecording() {
  parec_->stop(SIGTERM);
  reader_.join();
}

void MonitorRecording::read() {
  std::vector<char> buffer(16384);
  std::vector<char> pending;
  for (;;) {
    const ssize_t n = ::read(parec_->stdoutFd(), buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    pending.insert(pending.end(), buffer.begin(), buffer.begin() + n);
    const std::size_t whole = pending.size() / 4 * 4;
    std::lock_guard lock(mutex_);
    const std::size_t old = samples_.size();
    samples_.resize(old + whole / 2);
    std::memcpy(samples_.data() + old, pending.data(), whole);
    pending.erase(pending.begin(), pending.begin() + static_cast<long>(whole));
  }
}

std::size_t MonitorRecording::frames() const {
  std::lock_guard lock(mutex_);
  return samples_.size() / 2;
}

bool MonitorRecording::waitForFrames(std::size_t count, std::chrono::milliseconds timeout) const {
  return waitUntil([&] { return frames() >= count; }, timeout, std::chrono::milliseconds(5));
}

Samples MonitorRecording::channel(int which) const {
  std::lock_guard lock(mutex_);
  Samples result(samples_.size() / 2);
  for (std::size_t i = 0; i < result.size(); ++i)
    result[i] = samples_[2 * i + static_cast<std::size_t>(which)] / 32768.0f;
  return result;
}

Samples MonitorRecording::mono() const {
  std::lock_guard lock(mutex_);
  Samples result(samples_.size() / 2);
  for (std::size_t i = 0; i < result.size(); ++i)
    result[i] = (samples_[2 * i] + samples_[2 * i + 1]) / 65536.0f;
  return result;
}

}  // namespace testsupport

// A private PulseAudio server with one null sink, in a temporary folder of its
// own, for tests and benchmarks that play real sound: nothing of the user's
// sound set-up is used or touched. Works as root and as a normal user. With
// MUSIC_TEST_SOUND_SERVER=pipewire in the environment it is PipeWire instead,
// with its PulseAudio service and WirePlumber (a 48 kHz graph, as desktops).
//
//   PulseSandbox pulse;
//   MUSIC_SKIP_UNLESS_STARTED(pulse);
//   pulse.useInThisProcess();          // libpulse here now talks to it
//   MonitorRecording recording(pulse); // what the sink plays, recorded
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace testsupport {

// Whether this run is CI's (CI=true), where every test must really run.
bool inCi();

// A sandbox that did not start skips the test where a machine has no sound
// server to give, and fails it in CI, where a skip would pass unseen.
#define MUSIC_SKIP_UNLESS_STARTED(sandbox)                        \
  if (!(sandbox).started()) {                                     \
    if (::testsupport::inCi()) FAIL() << (sandbox).failure();     \
    GTEST_SKIP() << (sandbox).failure();                          \
  }

class PulseSandbox {
 public:
  static constexpr const char* kSink = "sandbox";
  static constexpr const char* kMonitor = "sandbox.monitor";
  static constexpr int kRateHz = 44100;
  static constexpr int kChannels = 2;

  // Starts the server; started() tells whether that worked.
  PulseSandbox();
  // Stops the server and gives this process its environment back.
  ~PulseSandbox();
  PulseSandbox(const PulseSandbox&) = delete;
  PulseSandbox& operator=(const PulseSandbox&) = delete;

  bool started() const { return server_ != nullptr; }
  bool pipewire() const { return pipewire_; }
  // Why the server did not start (its own log included).
  const std::string& failure() const { return failure_; }

  // "unix:<socket>", as PULSE_SERVER takes it.
  std::string serverAddress() const;
  // "NAME=value" entries that point a client program at this server.
  std::vector<std::string> clientEnvironment() const;
  // Points libpulse in this process at this server until destruction.
  void useInThisProcess();

  // Ends the server, as when it crashes or the user stops it.
  void stopServer();
  // Starts it again on the same socket; false when it would not start.
  bool startServer();

  // Takes the null sink away (as when a sound card is unplugged) and puts it
  // back; streams on it end, as there is no other sink to move them to.
  void removeSink();
  void addSink();

  // Runs pactl against this server and returns what it printed.
  std::string pactl(const std::vector<std::string>& arguments) const;

 private:
  bool startPipeWire(ChildProcess::Options options);
  bool waitUntilServing();
  std::string sinkArguments() const;

  TempDir dir_;
  std::string socket_;
  std::string config_;
  std::string clientConfig_;
  std::string log_;
  bool pipewire_ = false;
  // The server; on PipeWire, the graph, the session manager and its bus
  // beside it.
  std::unique_ptr<ChildProcess> server_;
  std::unique_ptr<ChildProcess> graph_;
  std::unique_ptr<ChildProcess> sessionManager_;
  std::unique_ptr<ChildProcess> bus_;
  std::string failure_;
  // The variables useInThisProcess() changed, with their values before.
  std::vector<std::pair<std::string, std::unique_ptr<std::string>>> saved_;
};

}  // namespace testsupport

/*
 * Runs a private sound server in a temporary folder, either PulseAudio alone or PipeWire with its
 * own bus, session manager and Pulse front end. Both serve on a Unix socket in that folder, and
 * clients reach it through an environment that names the socket, so the rest of the class works
 * alike for both. A start counts as successful once the socket accepts a connection, and on
 * PipeWire once the sink is also the default; otherwise the reason stays in failure_. Sinks are
 * changed by running pactl and reading its text output.
 */
#include "support/PulseSandbox.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/Polling.h"

namespace testsupport {

namespace {

// A socket file can exist before its server listens or after it has died, so only a connection
// that is accepted counts.
bool canConnect(const std::string& socketPath) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeFile(const std::string& path, const std::string& text) {
  // The temporary stream closes at the end of the statement, so the text is written out before a
  // server is started to read it.
  std::ofstream(path, std::ios::trunc) << text;
}

}  // namespace

bool inCi() {
  const char* ci = std::getenv("CI");
  return ci && std::string(ci) == "true";
}

PulseSandbox::PulseSandbox() {
  // Only the exact value "pipewire" selects PipeWire; unset or other values give PulseAudio.
  const char* server = std::getenv("MUSIC_TEST_SOUND_SERVER");
  pipewire_ = server && std::string(server) == "pipewire";
  ::mkdir(dir_.file("home").c_str(), 0700);
  ::mkdir(dir_.file("runtime").c_str(), 0700);
  // pipewire-pulse serves in PULSE_RUNTIME_PATH, the runtime folder.
  socket_ = pipewire_ ? dir_.file("runtime/native") : dir_.file("native");
  config_ = dir_.file("server.pa");
  clientConfig_ = dir_.file("client.conf");
  log_ = dir_.file("server.log");
  writeFile(config_, "load-module module-null-sink " + sinkArguments() + "\n" +
                         "load-module module-native-protocol-unix auth-anonymous=1 socket=" +
                         socket_ + "\n" + "set-default-sink " + kSink + "\n");
  writeFile(clientConfig_, "autospawn = no\n");
  // The result is not looked at here: a failed start does not throw but leaves its reason in
  // failure_.
  startServer();
}

PulseSandbox::~PulseSandbox() {
  stopServer();
  // A null value marks a variable that did not exist before; it is removed again, which differs
  // from setting it to an empty text.
  for (auto& [name, value] : saved_) {
    if (value)
      ::setenv(name.c_str(), value->c_str(), 1);
    else
      ::unsetenv(name.c_str());
  }
}

// On PipeWire the sink runs at the graph's rate, as a desktop's does.
std::string PulseSandbox::sinkArguments() const {
  // The name comes first and is followed by a space in both variants; removeSink() searches for
  // exactly that text.
  return "sink_name=" + std::string(kSink) +
         (pipewire_ ? std::string() : " rate=" + std::to_string(kRateHz)) +
         " channels=" + std::to_string(kChannels);
}

// By its module's index: other null sinks a test added stay.
void PulseSandbox::removeSink() {
  // Each line holds tab-separated fields with the index first, so one starting "23", tab,
  // "module-null-sink" unloads module 23. The space after the name keeps a sink whose name merely
  // begins with kSink from matching.
  std::istringstream modules(pactl({"list", "short", "modules"}));
  for (std::string line; std::getline(modules, line);)
    if (line.find("sink_name=" + std::string(kSink) + " ") != std::string::npos)
      pactl({"unload-module", line.substr(0, line.find('\t'))});
}

void PulseSandbox::addSink() {
  pactl({"load-module", "module-null-sink", sinkArguments()});
  pactl({"set-default-sink", kSink});
}

std::string PulseSandbox::serverAddress() const { return "unix:" + socket_; }

std::vector<std::string> PulseSandbox::clientEnvironment() const {
  return {"PULSE_SERVER=" + serverAddress(), "PULSE_CLIENTCONFIG=" + clientConfig_,
          "PULSE_COOKIE=" + dir_.file("cookie")};
}

void PulseSandbox::useInThisProcess() {
  for (const auto& entry : clientEnvironment()) {
    // Splits at the first equals sign only, so a value may contain further ones.
    const auto equals = entry.find('=');
    const std::string name = entry.substr(0, equals);
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old ? std::make_unique<std::string>(old) : nullptr);
    ::setenv(name.c_str(), entry.c_str() + equals + 1, 1);
  }
}

bool PulseSandbox::startServer() {
  // A server object already held counts as started; a restart needs stopServer() first.
  if (server_) return true;
  ChildProcess::Options options;
  const std::string home = dir_.file("home");
  const std::string runtime = dir_.file("runtime");
  options.environment = {"HOME=" + home,
                         "XDG_RUNTIME_DIR=" + runtime,
                         "XDG_CONFIG_HOME=" + home + "/.config",
                         "PULSE_RUNTIME_PATH=" + runtime,
                         "PULSE_STATE_PATH=" + runtime,
                         "PULSE_CLIENTCONFIG=" + clientConfig_,
                         "DBUS_SESSION_BUS_ADDRESS=disabled:"};
  options.stderrPath = log_;
  options.stdoutPath = log_;
  if (pipewire_) return startPipeWire(options);
  // -n: none of the system's default modules. As root the server warns
  // that it should not run so, and serves all the same. A minute without
  // any client ends it, should a test die without stopping it.
  const std::vector<std::string> argv{"pulseaudio",
                                      "-n",
                                      "--daemonize=no",
                                      "--exit-idle-time=60",
                                      "--disallow-exit",
                                      "--use-pid-file=no",
                                      "--realtime=no",
                                      "--high-priority=no",
                                      "--log-target=stderr",
                                      "-F",
                                      config_};
  try {
    server_ = std::make_unique<ChildProcess>(argv, options);
  } catch (const std::exception& error) {
    failure_ = error.what();
    return false;
  }
  // Success clears the reason left by an earlier failed attempt.
  if (waitUntilServing()) {
    failure_.clear();
    return true;
  }
  // The process is ended before its log is read, so the message includes what it wrote while
  // stopping.
  server_.reset();
  failure_ = "pulseaudio did not start; its log:\n" + readFile(log_);
  return false;
}

// WirePlumber wants a session bus: one of the sandbox's own.
bool PulseSandbox::startPipeWire(ChildProcess::Options options) {
  // The options came by value, so pointing this copy at the private bus leaves the caller's
  // untouched.
  const std::string busSocket = dir_.file("bus");
  for (auto& entry : options.environment)
    if (entry.rfind("DBUS_SESSION_BUS_ADDRESS=", 0) == 0)
      entry = "DBUS_SESSION_BUS_ADDRESS=unix:path=" + busSocket;
  try {
    bus_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--nopidfile",
                                 "--address=unix:path=" + busSocket},
        options);
    // The order matters: the session manager needs both the bus and the graph, and each socket is
    // given up to ten seconds to accept before the next program starts.
    waitUntil([&] { return canConnect(busSocket); }, std::chrono::seconds(10));
    // WirePlumber's settings for a private desktop, shared with the Python
    // one (tests/desktop/wireplumber/README).
    // A server started again finds them there.
    const std::string config = dir_.file("home/.config");
    ::mkdir(config.c_str(), 0700);
    // The link survives a stop, and creating it a second time would throw and make the restart
    // fail.
    if (!std::filesystem::is_symlink(config + "/wireplumber"))
      std::filesystem::create_directory_symlink(MUSIC_WIREPLUMBER_SETTINGS,
                                                config + "/wireplumber");
    graph_ = std::make_unique<ChildProcess>(std::vector<std::string>{"pipewire"}, options);
    const std::string graphSocket = dir_.file("runtime/pipewire-0");
    waitUntil([&] { return canConnect(graphSocket); }, std::chrono::seconds(10));
    sessionManager_ =
        std::make_unique<ChildProcess>(std::vector<std::string>{"wireplumber"}, options);
    server_ = std::make_unique<ChildProcess>(std::vector<std::string>{"pipewire-pulse"}, options);
  } catch (const std::exception& error) {
    // Some of the four processes may be running by now; stopServer() ends those and skips the ones
    // never made.
    stopServer();
    failure_ = error.what();
    return false;
  }
  if (waitUntilServing()) {
    // Like the PulseAudio one, it has no stand-in sink for when the last
    // one goes (desktops load module-always-sink in both servers).
    pactl({"unload-module", "module-always-sink"});
    addSink();
    // WirePlumber makes the sink the default one: without it nothing plays.
    if (waitUntil(
            [&] {
              // A dead session manager ends the wait at once instead of using up the ten seconds;
              // running() is therefore asked again afterwards to tell the two outcomes apart.
              // Comparing only the start of the answer allows for the newline that pactl prints.
              return !sessionManager_->running() ||
                     pactl({"get-default-sink"}).rfind(kSink, 0) == 0;
            },
            std::chrono::seconds(10), std::chrono::milliseconds(20)) &&
        sessionManager_->running()) {
      failure_.clear();
      return true;
    }
    stopServer();
    failure_ = "wireplumber did not make the sandbox's sink the default one; the log:\n" +
               readFile(log_);
    return false;
  }
  stopServer();
  failure_ = "pipewire-pulse did not start; the log:\n" + readFile(log_);
  return false;
}

bool PulseSandbox::waitUntilServing() {
  bool serving = false;
  // Stops early when the server exits. The assignment inside the condition keeps the outcome, so
  // false means either that it died or that ten seconds passed. server_ must be set before the
  // call.
  waitUntil([&] { return !server_->running() || (serving = canConnect(socket_)); },
            std::chrono::seconds(10));
  return serving;
}

void PulseSandbox::stopServer() {
  // Clients go before what they depend on, the reverse of the starting order, with the bus last.
  // With PulseAudio only server_ is set and the others are skipped. Resetting each pointer lets
  // startServer() begin anew.
  for (auto* child : {&server_, &sessionManager_, &graph_, &bus_}) {
    if (*child) (*child)->stop(SIGTERM);
    child->reset();
  }
  ::unlink(socket_.c_str());
}

// The exit code is dropped, so callers judge by the text alone. All calls write to the same file
// in the sandbox's folder, so two must not run at the same time.
std::string PulseSandbox::pactl(const std::vector<std::string>& arguments) const {
  const std::string out = dir_.file("pactl.out");
  std::vector<std::string> argv{"pactl", "--server=" + serverAddress()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  ChildProcess::Options options;
  options.environment = clientEnvironment();
  options.stdoutPath = out;
  ChildProcess::run(argv, options);
  return readFile(out);
}

}  // namespace testsupport

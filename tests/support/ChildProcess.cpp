/*
 * Starts a program with its standard streams redirected, and waits for it, polls it or stops it.
 * The exit code is stored when the child is reaped, and from then on the stored value answers
 * instead of the process id, which the system may give to another process.
 */
#include "support/ChildProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <map>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace testsupport {

namespace {

// Keyed by the name before '=', so an override replaces the inherited entry: LANG=C ousts LANG=de.
// An entry without '=' is its own key.
std::vector<std::string> mergedEnvironment(const std::vector<std::string>& overrides) {
  std::map<std::string, std::string> entries;
  auto add = [&entries](const std::string& entry) {
    const auto equals = entry.find('=');
    entries[entry.substr(0, equals)] = entry;
  };
  for (char** e = environ; *e; ++e) add(*e);
  for (const auto& entry : overrides) add(entry);
  std::vector<std::string> result;
  for (auto& [name, entry] : entries) result.push_back(entry);
  return result;
}

// The result points into `strings`, which must stay alive and unchanged while it is used; the
// closing null ends the list for the spawn call.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> result;
  for (auto& s : strings) result.push_back(s.data());
  result.push_back(nullptr);
  return result;
}

// A child ended by a signal has no exit code and gives -1.
int exitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const Options& options) {
  std::vector<std::string> args = argv;
  std::vector<std::string> env = mergedEnvironment(options.environment);
  auto argp = pointers(args);
  auto envp = pointers(env);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int pipeFds[2] = {-1, -1};
  if (options.pipeStdout) {
    // Close-on-exec keeps both pipe ends out of the child; the copy that dup2 makes on its stdout
    // lacks the flag and stays open.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, options.stdoutPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  // Appending keeps what earlier children wrote to this file, whereas the stdout file is emptied
  // at each start.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, options.stderrPath.c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // Returns the error number itself, so errno is not consulted.
  const int error = ::posix_spawnp(&pid_, argp[0], &actions, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held the write end, a reader of the pipe would never see its end.
  if (pipeFds[1] >= 0) ::close(pipeFds[1]);
  if (error != 0) {
    if (pipeFds[0] >= 0) ::close(pipeFds[0]);
    pid_ = -1;
    throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(error));
  }
  stdoutFd_ = pipeFds[0];
}

ChildProcess::~ChildProcess() {
  stop(SIGTERM);
  if (stdoutFd_ >= 0) ::close(stdoutFd_);
}

int ChildProcess::run(const std::vector<std::string>& argv, const Options& options) {
  ChildProcess child(argv, options);
  int status = 0;
  while (::waitpid(child.pid_, &status, 0) < 0 && errno == EINTR) {
  }
  // Stored so that the destructor's stop() finds nothing left to signal.
  child.exitCode_ = exitCodeOf(status);
  return *child.exitCode_;
}

// A child found to have ended is reaped here too, and its exit code kept.
bool ChildProcess::running() { return !waitFor(std::chrono::milliseconds(0)).has_value(); }

std::optional<int> ChildProcess::waitFor(std::chrono::milliseconds timeout) {
  if (exitCode_ || pid_ < 0) return exitCode_;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    // Asked before the deadline is looked at, so a timeout of 0 still checks once.
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      exitCode_ = exitCodeOf(status);
      return exitCode_;
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void ChildProcess::stop(int signal) {
  if (pid_ < 0 || exitCode_) return;
  ::kill(pid_, signal);
  // Five seconds to end by itself, then SIGKILL, which cannot be caught; the second wait reaps the
  // child.
  if (waitFor(std::chrono::seconds(5))) return;
  ::kill(pid_, SIGKILL);
  waitFor(std::chrono::seconds(5));
}

}  // namespace testsupport

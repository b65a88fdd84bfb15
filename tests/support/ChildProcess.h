// A program run by a test: started with an argument list (no shell, so no
// quoting), with extra environment, its output sent to a file or a pipe;
// stopped and reaped when the object goes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

class ChildProcess {
 public:
  struct Options {
    // "NAME=value" entries that override or add to this process's environment.
    std::vector<std::string> environment;
    // Where standard output and error go; a pipe for standard output when
    // pipeStdout is set (read it from stdoutFd()).
    std::string stdoutPath = "/dev/null";
    std::string stderrPath = "/dev/null";
    bool pipeStdout = false;
  };

  // Throws std::runtime_error when the program cannot be started.
  ChildProcess(const std::vector<std::string>& argv, const Options& options);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Runs to the end and returns the exit code (-1 when killed by a signal).
  static int run(const std::vector<std::string>& argv, const Options& options);

  pid_t pid() const { return pid_; }
  int stdoutFd() const { return stdoutFd_; }
  bool running();
  // The exit code once it has ended within `timeout`.
  std::optional<int> waitFor(std::chrono::milliseconds timeout);
  // Sends the signal and reaps the process (SIGKILL if it will not end).
  void stop(int signal);

 private:
  pid_t pid_ = -1;
  int stdoutFd_ = -1;
  std::optional<int> exitCode_;
};

}  // namespace testsupport

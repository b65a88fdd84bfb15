// Waiting for something that another process or thread brings about.
#pragma once

#include <chrono>
#include <thread>

namespace testsupport {

// Asks done() every interval until it says true or timeout has passed;
// returns its last answer.
template <class Done>
bool waitUntil(Done done, std::chrono::milliseconds timeout,
               std::chrono::milliseconds interval = std::chrono::milliseconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(interval);
  }
  return true;
}

}  // namespace testsupport

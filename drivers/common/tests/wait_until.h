// Waits for a condition with a bound; tests never sleep to synchronise.
#pragma once

#include <chrono>
#include <thread>

namespace drivers::common::testing {

template <class Condition>
bool waitUntil(Condition condition, std::chrono::milliseconds bound = std::chrono::seconds(5)) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

}  // namespace drivers::common::testing

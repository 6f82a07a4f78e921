// Bounded waits for tests: conditions, not sleeps.
#pragma once

#include <chrono>
#include <thread>

#include "kernel/ntddk.h"

namespace test_wait {

inline constexpr std::chrono::seconds kBound{10};

// A relative NT time-out of that many milliseconds.
inline LARGE_INTEGER Milliseconds(LONGLONG ms) {
  LARGE_INTEGER timeout;
  timeout.QuadPart = -ms * 10'000;
  return timeout;
}

inline NTSTATUS WaitBounded(PVOID object) {
  LARGE_INTEGER timeout = Milliseconds(std::chrono::milliseconds(kBound).count());
  return KeWaitForSingleObject(object, Executive, KernelMode, FALSE, &timeout);
}

template <class Condition>
bool Eventually(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + kBound;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

}  // namespace test_wait

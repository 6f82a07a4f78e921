// Bounded waits on kernel objects for the host tests.
#pragma once

#include <chrono>

#include "kernel/ntddk.h"
#include "testing/wait_until.h"

namespace test_wait {

inline constexpr std::chrono::milliseconds kBound = test_support::kWaitBound;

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

}  // namespace test_wait

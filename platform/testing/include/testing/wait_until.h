// Bounded waits for tests: a test waits for a condition, never sleeps and
// then checks. Needs nothing but the standard library.
#pragma once

#include <algorithm>
#include <chrono>
#include <thread>

namespace test_support {

// Long enough for a loaded sanitizer build; a condition that holds ends the
// wait at once, so only a failing test ever waits this long.
inline constexpr std::chrono::milliseconds kWaitBound = std::chrono::seconds(10);

// Waits until condition() holds or `bound` has passed, and says which.
// Between looks, idle(slice) passes at most `slice` of time: it may sleep or
// serve an event queue. The slices grow from 50 us to 5 ms, so a condition
// that comes true quickly is seen quickly and a slow one costs no processor.
template <class Condition, class Idle>
bool WaitUntil(Condition&& condition, std::chrono::milliseconds bound, Idle&& idle) {
  using std::chrono::steady_clock;
  constexpr std::chrono::microseconds kLongestSlice{5000};
  const steady_clock::time_point deadline = steady_clock::now() + bound;
  std::chrono::microseconds slice{50};
  while (!condition()) {
    const steady_clock::time_point now = steady_clock::now();
    if (now >= deadline) return false;
    idle(std::min(slice, std::chrono::ceil<std::chrono::microseconds>(deadline - now)));
    slice = std::min(slice * 2, kLongestSlice);
  }
  return true;
}

template <class Condition>
bool WaitUntil(Condition&& condition, std::chrono::milliseconds bound = kWaitBound) {
  return WaitUntil(condition, bound, [](std::chrono::microseconds slice) { std::this_thread::sleep_for(slice); });
}

}  // namespace test_support

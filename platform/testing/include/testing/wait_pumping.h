// The bounded wait of a test that runs in a single-threaded apartment: the
// calls posted to the thread's queue are served while it waits. Needs com.
#pragma once

#include <chrono>
#include <functional>

#include "com/apartment.h"
#include "testing/wait_until.h"

namespace test_support {

// Waits until done() holds or `bound` has passed, and says which; done() is
// looked at after each served call and at least every 10 ms.
inline bool WaitUntilPumping(const std::function<bool()>& done, std::chrono::milliseconds bound = kWaitBound) {
  return com::WaitPumping(done, bound) == S_OK;
}

}  // namespace test_support

// Host time for tests: the clock the driver host gives the drivers and the
// simulated hardware, so a test checks how long the code waited in the time
// the code itself waited on (time scale included), not in wall-clock time a
// loaded machine stretches. Needs kernel.
#pragma once

#include <chrono>
#include <cstdint>
#include <ratio>

#include "kernel/clock.h"

namespace test_support {

// Host time spans, in the host's 100-ns ticks; compare with any duration.
using HostDuration = std::chrono::duration<std::int64_t, std::ratio<1, kernel::kTicksPerSecond>>;

inline HostDuration HostNow() { return HostDuration(kernel::HostTimeTicks()); }

// Host time since it was started.
class HostStopwatch {
 public:
  HostStopwatch() : start_(HostNow()) {}
  HostDuration elapsed() const { return HostNow() - start_; }

 private:
  HostDuration start_;
};

}  // namespace test_support

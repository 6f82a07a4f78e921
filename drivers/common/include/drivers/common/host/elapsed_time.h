// Time as the portable-unit drivers measure it: 100-ns units from the
// performance counter (the host clock, so a benchmark's time scale applies).
#pragma once

#include <cstdint>

#include "drivers/common/host/os_form.h"

namespace drivers::common {

// With start 0, the current counter reading itself (a start stamp for a
// later call); otherwise the time since that reading in 100-ns units.
std::uint64_t getElapsedTime(std::uint64_t start);
// The unit's form of the same: the performance counter above, or under a VxD
// shell the timer device's real-time count (0.8-us ticks, taken as 100-ns
// units with the VxD 64-bit arithmetic). Readings of one form are compared
// only with readings of the same form.
std::uint64_t getElapsedTime(OsForm form, std::uint64_t start);

// Busy-waits, without yielding, for that many microseconds. Only for short
// settling and hardware delays.
void delayExecution(std::uint32_t microseconds);
// The unit's form of the delay: the busy wait above, or under a VxD shell
// the manager's wait service given the same count.
void delayExecution(OsForm form, std::uint32_t microseconds);

// A settle of whole milliseconds that need not hold the processor: the
// kernel's sleep of the calling thread, or under a VxD shell the manager's
// wait service given the count in microseconds.
void settleMilliseconds(OsForm form, std::uint32_t milliseconds);

}  // namespace drivers::common

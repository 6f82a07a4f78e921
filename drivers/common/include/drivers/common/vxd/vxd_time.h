// The time routines of the 9x drivers, on the virtual timer device's
// real-time counter and the sign-magnitude 64-bit integer.
#pragma once

#include <cstdint>

#include "drivers/common/vxd/vxd_int64.h"

namespace drivers::common {

// The counter reading in 100-ns units minus `start`: with start 0 the
// current reading (a start stamp), otherwise the time since that stamp.
VxdInt64 vxdElapsedTime(const VxdInt64& start);

// Samples per second of `samples` read between two readings of the
// real-time counter: the elapsed ticks taken modulo 2^32 (the counter's low
// word), and at least one tick, so no reading divides by nothing.
std::uint32_t vxdSamplesPerSecond(std::uint32_t samples, std::uint64_t beginTicks, std::uint64_t endTicks);

// Busy-waits until `microseconds` have passed since the call; for waits of
// more than 100 us each look at the counter first gives up the processor for
// 2 ms through the manager's wait.
void vxdDelay(std::uint32_t microseconds);

}  // namespace drivers::common

// The counter factory: the counter class of a DeviceCounterType.
#pragma once

#include "quendo/counters_timers.h"

namespace quendo {

// A new counter, not yet initialised, with one reference for the caller.
// A type other than the two direct ones: "Invalid counter type -- must be
// Direct16bit, or Direct32bit" (VYX_E_INVALID_VALUE).
HRESULT CreateCounterExpansion(DeviceCounterType type, ICounter** counter) noexcept;

}  // namespace quendo

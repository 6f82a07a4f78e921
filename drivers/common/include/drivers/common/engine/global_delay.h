// The global settling delay: engine code that switches something needing
// time to settle records the wait instead of taking it, and the wait is
// taken once, before the next operation that needs the settled hardware, so
// several settling times overlap.
#pragma once

#include <cstdint>

#include "drivers/common/host/os_form.h"

namespace drivers::common {

class DebugLog;

struct GlobalDelay {
  std::uint32_t pending = 0;  // 100-ns units still owed, counted from `stamp`
  std::uint64_t stamp = 0;    // counter reading when `pending` was set
};

// Lowers the pending delay by the time passed since its stamp, raises it to
// `microseconds` when that is longer, and restamps it now.
// The stamp is a reading of the unit's form of the counter (elapsed_time.h).
void StartGlobalDelay(GlobalDelay& delay, OsForm form, std::uint32_t microseconds, DebugLog* log);
// Waits until the pending delay has passed, then clears it: the kernel's
// form sleeps through a long one but its last 2 ms and busy-waits the rest
// (a short one wholly), the manager's (under a VxD shell) gives what is still
// owed, in whole microseconds, to its wait service. Does nothing (and logs
// nothing) when none is pending.
void CompleteGlobalDelay(GlobalDelay& delay, OsForm form, DebugLog* log);

// The same with the counter reading given, for callers that read it already
// (and for tests, which need time to stand still).
void StartGlobalDelayAt(GlobalDelay& delay, std::uint32_t microseconds, std::uint64_t now, DebugLog* log);

}  // namespace drivers::common

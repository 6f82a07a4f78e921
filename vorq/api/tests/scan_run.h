// A short acquisition through the library's exports, armed in the order the
// object model arms a device: `scans` scans of four bipolar channels at
// 1 kHz, stopped by the scan count, every sample read checked against its
// channel's simulated input level. Used by the tests and by the second
// process they start, so both sides say the same thing the same way.
#pragma once

#include <string>

#include "vorq/vorq.h"

namespace vorq::api::testing {

// "acquired <scans read> <samples off their level>", or "failed <error
// number>" at the first call that failed.
std::string acquireScans(LONG handle, DWORD scans);

}  // namespace vorq::api::testing

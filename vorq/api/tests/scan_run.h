// A short acquisition through the library's exports, armed in the order the
// object model arms a device: `scans` scans of four bipolar channels at
// 1 kHz, stopped by the scan count, every sample read checked against its
// channel's simulated input level. Used by the tests and by the second
// process they start, so both sides say the same thing the same way.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "vorq/vorq.h"

namespace vorq::api::testing {

// The level a channel's samples must show.
using ChannelLevel = std::function<std::uint16_t(DWORD channel)>;

// "acquired <scans read> <samples off their level>", or "failed <error
// number>" at the first call that failed. Without `levelOf` every channel
// must show its default simulated input level.
std::string acquireScans(LONG handle, DWORD scans, const ChannelLevel& levelOf = {});

}  // namespace vorq::api::testing

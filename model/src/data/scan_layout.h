// Arithmetic on scan arrays and counts that the data store needs; no COM.
#pragma once

#include <cstddef>
#include <span>

#include "wintypes/wintypes.h"

namespace quendo {

// By-scan values (item p of scan s at s x width + p) into channel order
// (item p of scan s at p x scans + s). `out` has the size of `byScan`.
void ToChannelOrder(std::span<const float> byScan, std::size_t scans, std::size_t width, std::span<float> out) noexcept;

// How many of the `written` scans of a run were taken before the start
// condition: the run collects up to `preStart` of them, then `scanCount`
// after the start. A complete run's excess over `scanCount` is exact; a run
// that ended early is taken to have ended in or right after its pre-start
// part.
LONG PreStartScansWritten(LONG preStart, LONG scanCount, LONG written, bool complete) noexcept;

}  // namespace quendo

// The scan periods each family's driver and pacer run as asked, for the
// devices outside the Ostrane/2000 boards and the Pelmora/2000 series (those
// take their shortest period from their channels' sampling intervals).
#pragma once

#include "com/automation.h"
#include "wintypes/wintypes.h"

namespace quendo {

struct PacingLimits {
  double shortestUs;  // for the whole scan
  double longestUs;
};

// A device of `deviceType` scanning `samplesPerScan` samples; `tremolux`
// says whether it is a Tremolux unit by its model (the Pelmora112 shares
// its type bit with one).
PacingLimits ScanPacingLimits(LONG deviceType, bool tremolux, LONG samplesPerScan) noexcept;

// The lowest rate whose period, counted in whole microseconds as the
// drivers are handed it, is at most `longestUs`.
FLOAT LowestPacedRate(double longestUs) noexcept;

}  // namespace quendo

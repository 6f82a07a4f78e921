// Small questions about kinds of ranges, starts and expansions, and how many
// module positions an expansion kind offers at one place.
#pragma once

#include "wintypes/wintypes.h"

namespace quendo {

// rtTypeCJC to rtPxm9RTD.
bool IsThermocoupleRange(LONG rangeType) noexcept;
// sttHWLevelAbove to sttHWEdgeFalling.
bool IsHardwareStartType(LONG startType) noexcept;
// The Pxm input cards (aiotPxm4 to aiotPxm90) and the output cards.
bool IsPxmExpansionType(LONG analogIOType) noexcept;
// The Tremolux measuring modules (not the option cards Tqm11 to Tqm13).
bool IsTqmModuleType(LONG analogIOType) noexcept;

LONG ModulePositionsPerBaseChannel(LONG analogIOType) noexcept;
LONG ModulePositionsPerBaseAddress(LONG digitalIOType) noexcept;

}  // namespace quendo

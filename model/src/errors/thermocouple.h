// Codes the hardware API takes for thermocouple readings, by range type and
// the kind of card (and device) that makes the reading.
#pragma once

#include "wintypes/wintypes.h"

namespace quendo {

// The hardware API's thermocouple type code; on a card without a table of
// its own, the range type itself.
LONG ThermocoupleTypeCode(LONG rangeType, LONG analogIOType) noexcept;
// The gain code of a thermocouple reading; 4 where no table entry applies.
LONG ThermocoupleGainCode(LONG rangeType, LONG deviceType, LONG analogIOType) noexcept;
// The scan-list flag bits of a thermocouple range; 0 for any other range.
LONG ThermocoupleScanFlags(LONG rangeType) noexcept;

}  // namespace quendo

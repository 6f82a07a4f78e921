// The tables of the direct channels: their ranges, gain codes and gain
// factors by device family, and the rules of their differential mode.
#pragma once

#include <span>

#include "com/automation.h"
#include "quendo/enums.h"
#include "quendo/range_types.h"
#include "wintypes/wintypes.h"

namespace quendo {

// The ranges a direct channel offers on that device, the first selected.
std::span<const RangeType> DirectChannelRanges(LONG deviceType) noexcept;
// How many positions the direct channel's range list once had on that
// device: files of the earlier version name positions up to there, past the
// ranges offered now (0 where the list never shrank).
LONG DirectChannelFormerRangeCount(LONG deviceType) noexcept;
// The gain code of a selected range type (0 when the family has none for it).
LONG DirectGainCode(LONG deviceType, RangeType range) noexcept;
// The gain factors of the device's family, indexed by gain code (a device
// outside the families knows code 0 only).
std::span<const FLOAT> DirectGains(LONG deviceType) noexcept;
// What a new channel's DifferentialMode starts from: the device's own
// setting (the devices that set it at the device level: the 100 and 200
// series, Pelmora units and Ostrane ISA boards, and the PC cards), 0, or
// unchanged (Tremolux, unknown).
enum class DiffModeAtInit { kUnchanged, kSingleEnded, kFromDevice };
DiffModeAtInit DirectDiffModeAtInit(LONG deviceType) noexcept;

}  // namespace quendo

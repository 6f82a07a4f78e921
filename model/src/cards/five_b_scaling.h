// The scaling of the 5B signal-conditioning modules by their RangeType.
#pragma once

#include "com/automation.h"

namespace quendo {

inline constexpr LONG kFirstFiveBRange = 219;
inline constexpr LONG kLastFiveBRange = 335;

struct FiveBScaling {
  FLOAT offset;
  FLOAT scale;
};

// The module's pair; null outside the 5B RangeTypes.
const FiveBScaling* FiveBScalingOf(LONG rangeType) noexcept;

}  // namespace quendo

/*
 * Settles the defaults first, then derives both the scan count and the time-out from the corrected
 * values.
 */
#include "auto_range_args.h"

#include <cmath>
#include <limits>

namespace scanlist_util {

AutoRangeArgs NormaliseAutoRangeArgs(float rate, std::int32_t timeMs) {
  if (rate == 0.0f || std::isnan(rate)) rate = 1000.0f;
  if (timeMs == 0) timeMs = 1000;
  if (timeMs < 100) timeMs = 100;
  // Whole seconds: every time under a second gives one scan.
  const float product = static_cast<float>(timeMs / 1000) * rate;
  constexpr float kLargest = static_cast<float>(std::numeric_limits<std::int32_t>::max());
  std::int32_t scans = 1;
  // As a float the largest count rounds up to 2147483648, so this test must precede the cast,
  // which is undefined from there on.
  if (product >= kLargest) {
    scans = std::numeric_limits<std::int32_t>::max();
  } else if (product >= 1.0f) {
    scans = static_cast<std::int32_t>(product);
  }
  return {rate, scans, 2 * static_cast<std::int64_t>(timeMs)};
}

}  // namespace scanlist_util

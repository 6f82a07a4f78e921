// The test acquisition an auto-range asks for, from the caller's rate and time.
#pragma once

#include <cstdint>

namespace scanlist_util {

struct AutoRangeArgs {
  float rate;               // Hz
  std::int32_t scans;       // at least 1
  std::int64_t timeoutMs;   // how long the run waits for the test acquisition
};

// A rate of 0 (or not a number) becomes 1000 Hz; a time of 0 becomes 1000 ms
// and any time below 100 ms 100 ms. The scan count is the time in whole
// seconds times the rate, truncated, at least 1 and at most the largest
// count there is; the time-out is twice the time.
AutoRangeArgs NormaliseAutoRangeArgs(float rate, std::int32_t timeMs);

}  // namespace scanlist_util

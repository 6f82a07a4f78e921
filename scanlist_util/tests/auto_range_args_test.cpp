// The test acquisition an auto-range asks for, from the caller's rate and time.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "auto_range_args.h"

namespace scanlist_util {
namespace {

struct ArgsCase {
  float rate;
  std::int32_t timeMs;
  float expectedRate;
  std::int32_t expectedScans;
  std::int64_t expectedTimeoutMs;
};

constexpr std::int32_t kMaxLong = std::numeric_limits<std::int32_t>::max();

TEST(AutoRangeArgs, RateAndTimeGiveTheTestScansAndTimeOut) {
  const ArgsCase cases[] = {
      {1000.0f, 2500, 1000.0f, 2000, 5000},
      {0.0f, 0, 1000.0f, 1000, 2000},
      {std::nanf(""), 1000, 1000.0f, 1000, 2000},
      {50.5f, 3000, 50.5f, 151, 6000},
      {5000.0f, 500, 5000.0f, 1, 1000},
      {123.0f, 999, 123.0f, 1, 1998},    // under a second: one scan
      {1000.0f, 1999, 1000.0f, 1000, 3998},  // whole seconds only
      {1000.0f, 50, 1000.0f, 1, 200},    // below 100 ms: 100 ms
      {1000.0f, -5, 1000.0f, 1, 200},
      {-20.0f, 5000, -20.0f, 1, 10000},  // a negative rate is passed on (the model refuses it)
      // Counts beyond the largest one, and times whose double would not fit.
      {1e9f, 65535, 1e9f, kMaxLong, 131070},
      {INFINITY, 2000, INFINITY, kMaxLong, 4000},
      // 2147483 s at 1 kHz, as a 32-bit float product.
      {1000.0f, kMaxLong, 1000.0f, 2147483008, 2 * static_cast<std::int64_t>(kMaxLong)},
  };
  for (const ArgsCase& c : cases) {
    const AutoRangeArgs args = NormaliseAutoRangeArgs(c.rate, c.timeMs);
    EXPECT_EQ(args.rate, c.expectedRate) << c.rate << " Hz, " << c.timeMs << " ms";
    EXPECT_EQ(args.scans, c.expectedScans) << c.rate << " Hz, " << c.timeMs << " ms";
    EXPECT_EQ(args.timeoutMs, c.expectedTimeoutMs) << c.rate << " Hz, " << c.timeMs << " ms";
  }
}

}  // namespace
}  // namespace scanlist_util

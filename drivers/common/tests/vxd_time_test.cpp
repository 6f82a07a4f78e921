// The 9x drivers' elapsed time and delay, read from the real-time counter.
#include <gtest/gtest.h>

#include "drivers/common/vxd_time.h"
#include "kernel/clock.h"
#include "testing/wait_until.h"

namespace {

using drivers::common::VxdInt64;
using drivers::common::vxdDelay;
using drivers::common::vxdElapsedTime;

// Counter ticks are eight 100-ns units, so a reading trails host time by
// less than one tick.
constexpr std::int64_t kTick = 8;

std::int64_t Units(const VxdInt64& value) {
  return value.positive() ? static_cast<std::int64_t>(value.magnitude()) : -static_cast<std::int64_t>(value.magnitude());
}

TEST(VxdTime, ElapsedTimeCountsHostTimeInHundredNanosecondUnits) {
  const std::int64_t before = kernel::HostTimeTicks();
  const VxdInt64 stamp = vxdElapsedTime(VxdInt64{});
  const std::int64_t afterStamp = kernel::HostTimeTicks();
  EXPECT_GE(Units(stamp), before - kTick);
  EXPECT_LE(Units(stamp), afterStamp);
  EXPECT_EQ(Units(stamp) % kTick, 0);

  constexpr std::int64_t kSpan = 5 * kernel::kTicksPerMillisecond;
  ASSERT_TRUE(test_support::WaitUntil([&] { return kernel::HostTimeTicks() >= afterStamp + kSpan; }));
  const VxdInt64 elapsed = vxdElapsedTime(stamp);
  const std::int64_t after = kernel::HostTimeTicks();
  EXPECT_GE(Units(elapsed), kSpan - kTick);
  EXPECT_LE(Units(elapsed), after - before + kTick);
  // A stamp from the future gives a negative span rather than a huge one.
  EXPECT_FALSE(vxdElapsedTime(stamp + std::uint32_t{100'000'000}).positive());
}

TEST(VxdTime, DelayWaitsAtLeastItsTime) {
  for (const std::uint32_t microseconds : {20u, 150u}) {
    const std::int64_t before = kernel::HostTimeTicks();
    vxdDelay(microseconds);
    EXPECT_GE(kernel::HostTimeTicks() - before, std::int64_t{microseconds} * 10 - kTick) << microseconds;
  }
}

}  // namespace

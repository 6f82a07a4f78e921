// The 9x drivers' elapsed time and delay, read from the real-time counter.
#include <gtest/gtest.h>

#include "drivers/common/host/elapsed_time.h"
#include "drivers/common/vxd/vxd_time.h"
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

// The engines' elapsed time in the manager's form is the counter's reading
// in the same units, so stamps of either kind of call agree.
TEST(VxdTime, TheEnginesElapsedTimeUnderTheManagerIsTheCountersReading) {
  using drivers::common::OsForm;
  const std::int64_t before = Units(vxdElapsedTime(VxdInt64{}));
  const auto stamp = static_cast<std::int64_t>(drivers::common::getElapsedTime(OsForm::Vmm, 0));
  const std::int64_t after = Units(vxdElapsedTime(VxdInt64{}));
  EXPECT_GE(stamp, before);
  EXPECT_LE(stamp, after);
  EXPECT_EQ(stamp % kTick, 0);

  constexpr std::int64_t kSpan = 5 * kernel::kTicksPerMillisecond;
  ASSERT_TRUE(test_support::WaitUntil([&] { return Units(vxdElapsedTime(VxdInt64{})) >= after + kSpan; }));
  const auto passed = static_cast<std::int64_t>(drivers::common::getElapsedTime(OsForm::Vmm, static_cast<std::uint64_t>(stamp)));
  EXPECT_GE(passed, kSpan);
  EXPECT_LE(passed, Units(vxdElapsedTime(VxdInt64{})) - before);
  // A stamp from the future has no time passed since it.
  EXPECT_EQ(drivers::common::getElapsedTime(OsForm::Vmm, static_cast<std::uint64_t>(after + 100'000'000)), 0u);
}

struct RateCase {
  std::uint32_t samples;
  std::uint64_t begin, end;
  std::uint32_t rate;
};

// 1,250,000 ticks a second; no elapsed tick counts as one, and the ticks are
// taken across the low word's wrap.
TEST(VxdTime, SamplesPerSecondFromCounterTicks) {
  const RateCase cases[] = {
      {246, 1000, 1000 + 1250, 246'000},
      {246, 5000, 5000, 246u * 1'250'000},
      {100, 0xFFFFFF00ull, 0x1'0000'0100ull, 100u * 1'250'000 / 0x200},
      {10, 0, 0x1'0000'0010ull, 10u * 1'250'000 / 0x10},  // only the low word's 16 ticks count
      {10, 0x2'0000'0000ull, 0x2'0000'0000ull + 12'500, 1'000},
  };
  for (const RateCase& c : cases) {
    EXPECT_EQ(drivers::common::vxdSamplesPerSecond(c.samples, c.begin, c.end), c.rate) << c.begin << ".." << c.end;
  }
}

TEST(VxdTime, DelayWaitsAtLeastItsTime) {
  for (const std::uint32_t microseconds : {20u, 150u}) {
    const std::int64_t before = kernel::HostTimeTicks();
    vxdDelay(microseconds);
    EXPECT_GE(kernel::HostTimeTicks() - before, std::int64_t{microseconds} * 10 - kTick) << microseconds;
  }
}

}  // namespace

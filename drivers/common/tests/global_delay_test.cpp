#include "drivers/common/global_delay.h"

#include <gtest/gtest.h>

#include "drivers/common/debug_log.h"
#include "drivers/common/elapsed_time.h"

namespace drivers::common {
namespace {

constexpr std::uint64_t kMicro = 10;  // 100-ns units

TEST(DriverGlobalDelay, ALongerDelayReplacesWhatIsLeftAndAShorterOneKeepsIt) {
  struct Case {
    std::uint32_t microseconds;
    std::uint32_t pendingAfter;  // 100-ns units
  };
  // 30 µs of an earlier 50 µs delay have passed.
  const Case cases[] = {{100, 100 * kMicro}, {10, 20 * kMicro}};
  for (const Case& c : cases) {
    GlobalDelay delay;
    StartGlobalDelayAt(delay, 50, 1000, nullptr);
    StartGlobalDelayAt(delay, c.microseconds, 1000 + 30 * kMicro, nullptr);
    EXPECT_EQ(delay.pending, c.pendingAfter) << c.microseconds;
    EXPECT_EQ(delay.stamp, 1000 + 30 * kMicro) << c.microseconds;
  }
}

TEST(DriverGlobalDelay, AnExpiredDelayCountsForNothing) {
  GlobalDelay delay;
  StartGlobalDelayAt(delay, 50, 1000, nullptr);
  StartGlobalDelayAt(delay, 10, 1000 + 80 * kMicro, nullptr);
  EXPECT_EQ(delay.pending, 10 * kMicro);
}

TEST(DriverGlobalDelay, CompleteWaitsOutThePendingTimeThenClearsIt) {
  DebugLog log;
  log.setMask(0x12000);
  GlobalDelay delay;
  StartGlobalDelay(delay, 300, &log);
  const std::uint64_t stamp = delay.stamp;
  CompleteGlobalDelay(delay, &log);
  EXPECT_GE(getElapsedTime(stamp), 300 * kMicro);
  EXPECT_EQ(delay.pending, 0u);
  std::string text(1000, '\0');
  text.resize(log.ring().take(text).copied);
  EXPECT_EQ(text,
            "StartGlobalDelay: Entry...uSec=300StartGlobalDelay: Exit...GlobalDelay=3000"
            "CompleteGlobalDelay: Entry...CompleteGlobalDelay: Exit...");
}

TEST(DriverGlobalDelay, CompleteWithNothingPendingDoesNothing) {
  DebugLog log;
  log.setMask(0xFFFFFFFF);
  GlobalDelay delay;
  CompleteGlobalDelay(delay, &log);
  EXPECT_EQ(log.ring().unread(), 0u);
}

TEST(DriverElapsedTime, ZeroGivesAReadingAndAReadingGivesTheTimeSince) {
  const std::uint64_t start = getElapsedTime(0);
  EXPECT_NE(start, 0u);
  delayExecution(200);
  EXPECT_GE(getElapsedTime(start), 200 * kMicro);
}

}  // namespace
}  // namespace drivers::common

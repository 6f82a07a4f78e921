#include "drivers/common/engine/global_delay.h"

#include <gtest/gtest.h>

#include <time.h>

#include <string>

#include "drivers/common/log/debug_log.h"
#include "drivers/common/host/elapsed_time.h"
#include "vmm/sync.h"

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

// Both forms wait the delay out and log alike; only the manager's asks its
// wait service, for no more than the delay.
TEST(DriverGlobalDelay, CompleteWaitsOutThePendingTimeThenClearsIt) {
  struct Case {
    OsForm form;
    std::uint32_t microseconds;
    bool waitService;
  };
  const Case cases[] = {{OsForm::Kernel, 300, false}, {OsForm::Vmm, 300, true}, {OsForm::Vmm, 20'000, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.microseconds);
    DebugLog log;
    log.setMask(0x12000);
    GlobalDelay delay;
    const vmm::WaitServiceUse before = vmm::WaitServiceCalls();
    StartGlobalDelay(delay, c.form, c.microseconds, &log);
    const std::uint64_t stamp = delay.stamp;
    CompleteGlobalDelay(delay, c.form, &log);
    EXPECT_GE(getElapsedTime(c.form, stamp), c.microseconds * kMicro);
    EXPECT_EQ(delay.pending, 0u);
    const vmm::WaitServiceUse after = vmm::WaitServiceCalls();
    if (c.waitService) {
      // Only a thread held off for the whole delay would find nothing owed.
      EXPECT_GE(after.calls - before.calls, 1u);
      EXPECT_GT(after.lastMicroseconds, 0u);
      EXPECT_LE(after.lastMicroseconds, c.microseconds);
    } else {
      EXPECT_EQ(after.calls, before.calls);
    }
    std::string text(1000, '\0');
    text.resize(log.ring().take(text).copied);
    EXPECT_EQ(text, "StartGlobalDelay: Entry...uSec=" + std::to_string(c.microseconds) +
                        "StartGlobalDelay: Exit...GlobalDelay=" + std::to_string(c.microseconds * kMicro) +
                        "CompleteGlobalDelay: Entry...CompleteGlobalDelay: Exit...");
  }
}

std::uint64_t threadCpuNs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(now.tv_nsec);
}

// A filter's or a module's settling time (0.5 s, 2 s) is waited out with
// the processor given away: before, a Tremolux open spent its 2.5 s of
// settling spinning on the counter.
TEST(DriverGlobalDelay, ALongDelayIsSleptThroughNotSpun) {
  constexpr std::uint32_t kMicroseconds = 300'000;
  GlobalDelay delay;
  StartGlobalDelay(delay, OsForm::Kernel, kMicroseconds, nullptr);
  const std::uint64_t stamp = delay.stamp;
  const std::uint64_t cpuBefore = threadCpuNs();
  CompleteGlobalDelay(delay, OsForm::Kernel, nullptr);
  const std::uint64_t cpuNs = threadCpuNs() - cpuBefore;
  EXPECT_GE(getElapsedTime(OsForm::Kernel, stamp), kMicroseconds * kMicro);
  EXPECT_EQ(delay.pending, 0u);
  EXPECT_LT(cpuNs, kMicroseconds * 1'000u / 4) << "the wait held the processor";
}

TEST(DriverGlobalDelay, CompleteWithNothingPendingDoesNothing) {
  for (const OsForm form : {OsForm::Kernel, OsForm::Vmm}) {
    DebugLog log;
    log.setMask(0xFFFFFFFF);
    GlobalDelay delay;
    const std::uint64_t waits = vmm::WaitServiceCalls().calls;
    CompleteGlobalDelay(delay, form, &log);
    EXPECT_EQ(log.ring().unread(), 0u);
    EXPECT_EQ(vmm::WaitServiceCalls().calls, waits);
  }
}

TEST(DriverElapsedTime, ZeroGivesAReadingAndAReadingGivesTheTimeSince) {
  const std::uint64_t start = getElapsedTime(0);
  EXPECT_NE(start, 0u);
  delayExecution(200);
  EXPECT_GE(getElapsedTime(start), 200 * kMicro);
}

}  // namespace
}  // namespace drivers::common

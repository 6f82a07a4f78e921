// Global events and time-outs: one at a time on the event thread, in order,
// time-outs not before they are due, cancel only what has not run.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "kernel/clock.h"
#include "testing/wait_until.h"
#include "vmm/events.h"

namespace {

TEST(VmmEvents, GlobalEventsRunInOrderOneAtATimeOnTheEventThread) {
  std::mutex mutex;
  std::vector<int> order;
  std::atomic<int> running{0};
  std::atomic<bool> overlapped{false};
  std::atomic<bool> offThread{false};
  constexpr int kEvents = 20;
  for (int i = 0; i < kEvents; ++i) {
    // The index is captured by copy because the loop may have moved on by the time the callback
    // runs.
    const vmm::EventHandle handle = vmm::ScheduleGlobalEvent([&, i] {
      // A non-zero old count means another callback has not reached its fetch_sub yet. The flag
      // stays true once raised and is checked at the end.
      if (running.fetch_add(1) != 0) overlapped = true;
      if (!vmm::InEventCallback()) offThread = true;
      {
        std::lock_guard lock(mutex);
        order.push_back(i);
      }
      running.fetch_sub(1);
    });
    EXPECT_NE(handle, 0u);
  }
  ASSERT_TRUE(test_support::WaitUntil([&] {
    std::lock_guard lock(mutex);
    return order.size() == kEvents;
  }));
  // Read without the mutex: all twenty entries are in, so no callback writes to the vector any
  // more.
  for (int i = 0; i < kEvents; ++i) EXPECT_EQ(order[i], i);
  EXPECT_FALSE(overlapped);
  EXPECT_FALSE(offThread);
  EXPECT_FALSE(vmm::InEventCallback());
}

TEST(VmmEvents, TimeOutRunsWhenDueAndCancelStopsOnlyWhatHasNotRun) {
  std::atomic<std::int64_t> ranAt{0};
  std::atomic<bool> cancelledRan{false};
  const std::int64_t start = kernel::HostTimeTicks();
  const vmm::EventHandle due = vmm::SetAsyncTimeOut(5, [&] { ranAt = kernel::HostTimeTicks(); });
  // A minute away, so it is still pending when it is cancelled.
  const vmm::EventHandle far = vmm::SetAsyncTimeOut(60'000, [&] { cancelledRan = true; });
  EXPECT_NE(due, far);
  EXPECT_TRUE(vmm::CancelEvent(far));
  // A second cancel finds nothing pending and reports false, as does the cancel further down of
  // the time-out that has run.
  EXPECT_FALSE(vmm::CancelEvent(far));
  ASSERT_TRUE(test_support::WaitUntil([&] { return ranAt != 0; }));
  EXPECT_GE(ranAt - start, 5 * kernel::kTicksPerMillisecond);
  EXPECT_FALSE(vmm::CancelEvent(due));
  EXPECT_FALSE(cancelledRan);
}

TEST(VmmEvents, YieldGivesUpAtLeastItsTime) {
  const std::int64_t start = kernel::HostTimeTicks();
  vmm::Yield(1000);
  // Ten ticks for each unit given to Yield: 1000 must take at least 10,000 ticks, or 1 ms.
  EXPECT_GE(kernel::HostTimeTicks() - start, 1000 * 10);
}

}  // namespace

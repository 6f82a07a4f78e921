// The manager's mutexes (owned, re-entered by their owner), semaphores
// (counted tokens) and its wait for a count of microseconds.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "kernel/clock.h"
#include "testing/wait_until.h"
#include "vmm/sync.h"

namespace {

TEST(VmmMutex, TheOwnerReentersAndOthersWaitForTheLastLeave) {
  const vmm::MutexHandle mutex = vmm::CreateMutex(0x1000, vmm::kMutexNoProcessEvents);
  ASSERT_NE(mutex, nullptr);
  vmm::EnterMutex(mutex, vmm::kMutexNoProcessEvents);
  // Two enters by the same thread, so two leaves are due before another thread can get in.
  vmm::EnterMutex(mutex, vmm::kMutexNoProcessEvents);
  EXPECT_TRUE(vmm::OwnsMutex(mutex));

  std::atomic<bool> entered{false};
  // Starts true so that the change to false shows the refused leave has been tried.
  std::atomic<bool> strangerLeft{true};
  std::thread other([&] {
    strangerLeft = vmm::LeaveMutex(mutex);  // not the owner: refused
    vmm::EnterMutex(mutex, vmm::kMutexNoProcessEvents);
    entered = true;
    EXPECT_TRUE(vmm::LeaveMutex(mutex));
  });
  ASSERT_TRUE(test_support::WaitUntil([&] { return !strangerLeft; }));
  EXPECT_FALSE(vmm::DestroyMutex(mutex)) << "owned";
  EXPECT_TRUE(vmm::LeaveMutex(mutex));
  // One enter is left, so the other thread cannot be inside, however the threads are scheduled.
  EXPECT_FALSE(entered) << "one enter is still held";
  EXPECT_TRUE(vmm::LeaveMutex(mutex));
  EXPECT_TRUE(test_support::WaitUntil([&] { return entered.load(); }));
  // The flag is raised before the other thread leaves, so the join is what guarantees that the
  // mutex is free for the destroy below.
  other.join();
  EXPECT_FALSE(vmm::OwnsMutex(mutex));
  // With no owner, a leave is refused just as it is for a stranger.
  EXPECT_FALSE(vmm::LeaveMutex(mutex));
  EXPECT_TRUE(vmm::DestroyMutex(mutex));
}

TEST(VmmMutex, EachLiveMutexIsListedInTheOrderMadeUntilItIsDestroyed) {
  // Other mutexes may already be live in the process, so counts and positions are taken relative
  // to this one.
  const std::size_t before = vmm::LiveMutexCount();
  const vmm::MutexHandle first = vmm::CreateMutex(0x1000, vmm::kMutexNoProcessEvents);
  const vmm::MutexHandle second = vmm::CreateMutex(0, 0);
  EXPECT_EQ(vmm::LiveMutexCount(), before + 2);
  std::vector<vmm::MutexHandle> live = vmm::LiveMutexes();
  ASSERT_EQ(live.size(), before + 2);
  EXPECT_EQ(live[before], first);
  EXPECT_EQ(live[before + 1], second);
  vmm::EnterMutex(first, vmm::kMutexNoProcessEvents);
  EXPECT_FALSE(vmm::DestroyMutex(first));
  EXPECT_EQ(vmm::LiveMutexCount(), before + 2) << "a refused destroy leaves it counted";
  EXPECT_TRUE(vmm::LeaveMutex(first));
  EXPECT_TRUE(vmm::DestroyMutex(first));
  live = vmm::LiveMutexes();
  ASSERT_EQ(live.size(), before + 1);
  // With the first gone, the second moves up from position before + 1 to before, and is still
  // last.
  EXPECT_EQ(live.back(), second);
  EXPECT_TRUE(vmm::DestroyMutex(second));
  EXPECT_EQ(vmm::LiveMutexCount(), before);
}

TEST(VmmMutex, AThreadBlockedInItsEnterIsCountedAsAWaiter) {
  const vmm::MutexHandle mutex = vmm::CreateMutex(0x1000, vmm::kMutexNoProcessEvents);
  vmm::EnterMutex(mutex, vmm::kMutexNoProcessEvents);
  EXPECT_EQ(vmm::MutexWaiters(mutex), 0u) << "the owner's enter does not wait";
  std::atomic<bool> entered{false};
  std::thread other([&] {
    vmm::EnterMutex(mutex, vmm::kMutexNoProcessEvents);
    entered = true;
    vmm::LeaveMutex(mutex);
  });
  // The thread reaches its enter at an unknown moment, so the count is polled. Once it reads 1 the
  // thread is known to be blocked, which gives the check that it has not entered its meaning.
  ASSERT_TRUE(test_support::WaitUntil([&] { return vmm::MutexWaiters(mutex) == 1; }));
  EXPECT_FALSE(entered);
  EXPECT_TRUE(vmm::LeaveMutex(mutex));
  EXPECT_TRUE(test_support::WaitUntil([&] { return entered.load(); }));
  other.join();
  // The waiter was counted while blocked and no longer is once it has entered.
  EXPECT_EQ(vmm::MutexWaiters(mutex), 0u);
  EXPECT_TRUE(vmm::DestroyMutex(mutex));
}

// Short waits (the link's few microseconds) and long ones (above the point
// where the waiter sleeps) both last at least their count and are recorded
// with the count as given.
TEST(VmmWait, AWaitLastsAtLeastItsCountAndIsRecordedUnchanged) {
  for (const std::uint32_t microseconds : {0u, 1u, 5u, 50u, 150u, 1'000u, 3'000u}) {
    // The counters run on across the whole process, so each pass compares them with readings taken
    // just before its own wait. This holds as long as no other thread waits through the service
    // meanwhile.
    const vmm::WaitServiceUse before = vmm::WaitServiceCalls();
    const std::uint64_t ofCountBefore = vmm::WaitServiceCallsOf(microseconds);
    const std::int64_t start = kernel::HostTimeTicks();
    vmm::WaitMicroseconds(microseconds);
    const std::int64_t waited = kernel::HostTimeTicks() - start;
    // Ten ticks to a microsecond: 150 us must last at least 1,500 ticks. There is no upper bound,
    // since the scheduler may add any delay.
    EXPECT_GE(waited, std::int64_t{microseconds} * 10) << microseconds << " us";
    const vmm::WaitServiceUse after = vmm::WaitServiceCalls();
    EXPECT_EQ(after.calls, before.calls + 1);
    EXPECT_EQ(after.lastMicroseconds, microseconds);
    EXPECT_EQ(vmm::WaitServiceCallsOf(microseconds), ofCountBefore + 1) << microseconds << " us";
  }
}

TEST(VmmSemaphore, EachWaitTakesOneTokenAndASignalWakesOneWaiter) {
  const vmm::SemaphoreHandle semaphore = vmm::CreateSemaphore(2);
  ASSERT_NE(semaphore, nullptr);
  // Takes the first of the two tokens without blocking; the next line takes the second with a time
  // of 0, and the third attempt finds none.
  vmm::WaitSemaphore(semaphore, 0);
  EXPECT_TRUE(vmm::WaitSemaphoreFor(semaphore, 0));
  EXPECT_FALSE(vmm::WaitSemaphoreFor(semaphore, 10)) << "no token left";

  std::atomic<int> woken{0};
  std::thread waiter([&] {
    vmm::WaitSemaphore(semaphore, 0);
    ++woken;
  });
  // The signal may come before or after the thread starts to wait. The token is counted, so it is
  // not lost in either order.
  vmm::SignalSemaphore(semaphore);
  EXPECT_TRUE(test_support::WaitUntil([&] { return woken == 1; }));
  waiter.join();
  // One signal adds one token, and the woken thread has used it.
  EXPECT_FALSE(vmm::WaitSemaphoreFor(semaphore, 0)) << "the waiter took the token";
  // The waiter has been joined, so no thread is still inside the semaphore when it goes.
  vmm::DestroySemaphore(semaphore);
}

}  // namespace

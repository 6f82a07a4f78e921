// The manager's mutexes (owned, re-entered by their owner) and semaphores
// (counted tokens).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "testing/wait_until.h"
#include "vmm/sync.h"

namespace {

TEST(VmmMutex, TheOwnerReentersAndOthersWaitForTheLastLeave) {
  const vmm::MutexHandle mutex = vmm::CreateMutex(0x1000, vmm::kMutexNoProcessEvents);
  ASSERT_NE(mutex, nullptr);
  vmm::EnterMutex(mutex, vmm::kMutexNoProcessEvents);
  vmm::EnterMutex(mutex, vmm::kMutexNoProcessEvents);
  EXPECT_TRUE(vmm::OwnsMutex(mutex));

  std::atomic<bool> entered{false};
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
  EXPECT_FALSE(entered) << "one enter is still held";
  EXPECT_TRUE(vmm::LeaveMutex(mutex));
  EXPECT_TRUE(test_support::WaitUntil([&] { return entered.load(); }));
  other.join();
  EXPECT_FALSE(vmm::OwnsMutex(mutex));
  EXPECT_FALSE(vmm::LeaveMutex(mutex));
  EXPECT_TRUE(vmm::DestroyMutex(mutex));
}

TEST(VmmSemaphore, EachWaitTakesOneTokenAndASignalWakesOneWaiter) {
  const vmm::SemaphoreHandle semaphore = vmm::CreateSemaphore(2);
  ASSERT_NE(semaphore, nullptr);
  vmm::WaitSemaphore(semaphore, 0);
  EXPECT_TRUE(vmm::WaitSemaphoreFor(semaphore, 0));
  EXPECT_FALSE(vmm::WaitSemaphoreFor(semaphore, 10)) << "no token left";

  std::atomic<int> woken{0};
  std::thread waiter([&] {
    vmm::WaitSemaphore(semaphore, 0);
    ++woken;
  });
  vmm::SignalSemaphore(semaphore);
  EXPECT_TRUE(test_support::WaitUntil([&] { return woken == 1; }));
  waiter.join();
  EXPECT_FALSE(vmm::WaitSemaphoreFor(semaphore, 0)) << "the waiter took the token";
  vmm::DestroySemaphore(semaphore);
}

}  // namespace

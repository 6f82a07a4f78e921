// The synchronisation wrappers in both forms: the kernel's objects under the
// NT shell, the manager's mutexes and wait service under a VxD shell.
#include "drivers/common/host/os_sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "drivers/common/engine/acq_status.h"
#include "drivers/common/host/elapsed_time.h"
#include "drivers/common/engine/engine_mutex.h"
#include "kernel/clock.h"
#include "kernel/thread.h"
#include "testing/wait_until.h"
#include "vmm/sync.h"

namespace drivers::common {
namespace {

struct FormCase {
  OsForm form;
  const char* name;
  std::size_t vmmMutexes;  // what one lock of the form adds to the manager's
};
const FormCase kForms[] = {{OsForm::Kernel, "kernel", 0}, {OsForm::Vmm, "manager", 1}};

TEST(OsSync, EachFormsLocksMakeAndReleaseTheirObjectsOnce) {
  for (const FormCase& c : kForms) {
    SCOPED_TRACE(c.name);
    const std::size_t before = vmm::LiveMutexCount();
    OsMutex mutex;
    OsSpinLock lock;
    ASSERT_TRUE(osMutexInit(mutex, c.form));
    ASSERT_TRUE(osSpinLockInit(lock, c.form));
    ASSERT_TRUE(osMutexInit(mutex, c.form)) << "made again without a release";
    ASSERT_TRUE(osSpinLockInit(lock, c.form));
    EXPECT_EQ(vmm::LiveMutexCount(), before + 2 * c.vmmMutexes);

    // The mutex is re-entered by its owner; the spin lock is taken once.
    EXPECT_EQ(osMutexWait(mutex), STATUS_SUCCESS);
    EXPECT_EQ(osMutexWait(mutex), STATUS_SUCCESS);
    osMutexRelease(mutex);
    osMutexRelease(mutex);
    const KIRQL previous = osSpinLockAcquire(lock);
    osSpinLockRelease(lock, previous);

    osNoOp(mutex);
    osNoOp(lock);
    osNoOp(lock);  // a second release finds nothing
    EXPECT_EQ(vmm::LiveMutexCount(), before);
  }
}

TEST(OsSync, TheManagersLinkLockHoldsOffAnotherThreadUntilTheSequenceEnds) {
  OsSpinLock lock;
  ASSERT_TRUE(osSpinLockInit(lock, OsForm::Vmm));
  ASSERT_NE(lock.vmm, nullptr);
  const KIRQL previous = osSpinLockAcquire(lock);
  std::atomic<bool> inside{false};
  std::thread other([&] {
    const KIRQL otherPrevious = osSpinLockAcquire(lock);
    inside = true;
    osSpinLockRelease(lock, otherPrevious);
  });
  ASSERT_TRUE(test_support::WaitUntil([&] { return vmm::MutexWaiters(lock.vmm) == 1; }));
  EXPECT_FALSE(inside);
  osSpinLockRelease(lock, previous);
  EXPECT_TRUE(test_support::WaitUntil([&] { return inside.load(); }));
  other.join();
  osNoOp(lock);
  EXPECT_EQ(lock.vmm, nullptr);
}

// The manager's mutex of a status block is made at init, held by every
// access, and destroyed when the block is freed.
TEST(OsSync, AStatusBlockUnderTheManagerLivesFromInitToFree) {
  const std::size_t before = vmm::LiveMutexCount();
  AcqStatusBlock block{};
  ASSERT_TRUE(adcStatusInit(block, OsForm::Vmm));
  ASSERT_TRUE(adcStatusInit(block, OsForm::Vmm));
  EXPECT_EQ(vmm::LiveMutexCount(), before + 1);
  adcStatusPublish(block, {acqbit::kAcqArmed | acqbit::kAcqActive, 21, 3, 4, 5, 6});

  ASSERT_EQ(osMutexWait(block.mutex), STATUS_SUCCESS);
  std::atomic<std::uint32_t> fetchedError{0};
  std::thread request([&] { fetchedError = adcStatusFetch(block, true)[kStatusError]; });
  ASSERT_TRUE(test_support::WaitUntil([&] { return vmm::MutexWaiters(block.mutex.vmm) == 1; }));
  EXPECT_EQ(block.shared[kStatusError], 21u) << "the fetch waits for the holder";
  osMutexRelease(block.mutex);
  request.join();
  EXPECT_EQ(fetchedError.load(), 21u);
  EXPECT_EQ(adcStatusFetch(block, false)[kStatusError], 0u);

  adcStatusFree(block);
  EXPECT_EQ(vmm::LiveMutexCount(), before);
}

// A delay lasts at least its count in both forms; only the manager's form
// asks the wait service, with the count as the engine gave it.
TEST(OsSync, ADelayUnderTheManagerGoesThroughItsWaitServiceUnchanged) {
  struct Case {
    OsForm form;
    std::uint32_t microseconds;
    std::uint64_t waitCalls;
  };
  const Case cases[] = {{OsForm::Kernel, 37, 0}, {OsForm::Vmm, 37, 1}, {OsForm::Vmm, 1, 1}, {OsForm::Vmm, 250, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.microseconds);
    const vmm::WaitServiceUse before = vmm::WaitServiceCalls();
    const std::int64_t start = kernel::HostTimeTicks();
    delayExecution(c.form, c.microseconds);
    EXPECT_GE(kernel::HostTimeTicks() - start, std::int64_t{c.microseconds} * 10);
    const vmm::WaitServiceUse after = vmm::WaitServiceCalls();
    EXPECT_EQ(after.calls - before.calls, c.waitCalls);
    if (c.waitCalls != 0) {
      EXPECT_EQ(after.lastMicroseconds, c.microseconds);
    }
  }
}

// Whole-millisecond settles last at least their count in both forms; the
// manager's form asks its wait service for the count in microseconds.
TEST(OsSync, AMillisecondSettleUnderTheManagerIsItsWaitOfTheCountInMicroseconds) {
  struct Case {
    OsForm form;
    std::uint32_t milliseconds;
    std::uint64_t waitCalls;
  };
  const Case cases[] = {{OsForm::Kernel, 3, 0}, {OsForm::Vmm, 3, 1}, {OsForm::Vmm, 10, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.milliseconds);
    const std::uint32_t microseconds = c.milliseconds * 1000;
    const std::uint64_t before = vmm::WaitServiceCallsOf(microseconds);
    const std::int64_t start = kernel::HostTimeTicks();
    settleMilliseconds(c.form, c.milliseconds);
    EXPECT_GE(kernel::HostTimeTicks() - start, std::int64_t{microseconds} * 10);
    EXPECT_EQ(vmm::WaitServiceCallsOf(microseconds) - before, c.waitCalls);
  }
}

// The numbers a log line prints: the kernel's processor and interrupt level,
// or under the manager processor 0 and the thread's Win32 priority, whatever
// the level.
TEST(OsSync, LogLinesPrintTheLevelOnNtAndTheThreadsPriorityUnderTheManager) {
  struct Case {
    OsForm form;
    bool raised;  // at DISPATCH_LEVEL
    std::uint32_t level;
  };
  constexpr KPRIORITY kPriority = 13;
  const Case cases[] = {{OsForm::Kernel, false, PASSIVE_LEVEL},
                        {OsForm::Kernel, true, DISPATCH_LEVEL},
                        {OsForm::Vmm, false, kPriority},
                        {OsForm::Vmm, true, kPriority}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.form == OsForm::Vmm ? "manager" : "kernel") << " raised " << c.raised);
    std::uint32_t processor = 0xFFFF;
    std::uint32_t level = 0xFFFF;
    std::uint32_t kernelProcessor = 0;
    std::thread thread([&] {
      KeSetPriorityThread(KeGetCurrentThread(), kPriority);
      KIRQL previous = PASSIVE_LEVEL;
      if (c.raised) KeRaiseIrql(DISPATCH_LEVEL, &previous);
      kernelProcessor = KeGetCurrentProcessorNumber();
      processor = getCurrentProcessor(c.form);
      level = getCurrentIrql(c.form);
      if (c.raised) KeLowerIrql(previous);
    });
    thread.join();
    EXPECT_EQ(processor, c.form == OsForm::Vmm ? 0u : kernelProcessor);
    EXPECT_EQ(level, c.level);
  }
}

// An engine's mutex: plain on NT; under a VxD shell the manager's, made
// once, holding off another thread, and destroyed by its release.
TEST(EngineMutex, TheManagersFormLivesFromItsStartUpToItsRelease) {
  const std::size_t before = vmm::LiveMutexCount();
  {
    EngineMutex plain;
    std::lock_guard guard(plain);
    EXPECT_EQ(vmm::LiveMutexCount(), before) << "the NT form is no manager's object";
  }
  EngineMutex mutex;
  ASSERT_TRUE(mutex.useVmmForm());
  ASSERT_TRUE(mutex.useVmmForm());
  ASSERT_EQ(vmm::LiveMutexCount(), before + 1);
  const vmm::MutexHandle handle = vmm::LiveMutexes().back();
  std::atomic<bool> inside{false};
  std::thread other;
  {
    std::lock_guard guard(mutex);
    std::lock_guard again(mutex);  // its owner enters again
    other = std::thread([&] {
      std::lock_guard otherGuard(mutex);
      inside = true;
    });
    EXPECT_TRUE(test_support::WaitUntil([&] { return vmm::MutexWaiters(handle) == 1; }));
    EXPECT_FALSE(inside);
  }
  other.join();
  EXPECT_TRUE(inside);
  mutex.release();
  EXPECT_EQ(vmm::LiveMutexCount(), before);
  mutex.release();
  EXPECT_EQ(vmm::LiveMutexCount(), before);
}

}  // namespace
}  // namespace drivers::common

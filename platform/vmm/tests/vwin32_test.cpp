// A Win32 program's event set by a VxD through its ring-0 handle from a
// priority VM event, and the timer device's date.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "kernel/thread.h"
#include "kernel/timing.h"
#include "testing/wait_until.h"
#include "vmm/events.h"
#include "vmm/vtd.h"
#include "vmm/vwin32.h"

namespace {

TEST(Vwin32, APriorityVmEventSetsTheProgramsEventInsideItsVm) {
  vmm::Win32Event event(false);
  const vmm::Ring0Event handle = event.ring0Handle();
  ASSERT_NE(handle, 0u);
  EXPECT_FALSE(event.wait(0));
  std::atomic<vmm::VmHandle> ranIn{0};
  const vmm::VmHandle systemVm = vmm::SystemVmHandle();
  vmm::VmHandle dosBox = 0;
  {
    vmm::ScopedOtherVm other;  // scheduled from a DOS box, run in the system VM
    dosBox = other.handle();
    EXPECT_NE(vmm::CallPriorityVmEvent(vmm::kHighPriorityDeviceBoost, systemVm, [&] {
      ranIn = vmm::CurrentVmHandle();
      vmm::Vwin32SetWin32Event(handle);
    }), 0u);
  }
  EXPECT_TRUE(event.wait(10'000));
  EXPECT_EQ(ranIn.load(), systemVm);
  EXPECT_NE(ranIn.load(), dosBox);
  EXPECT_FALSE(event.isSet()) << "an auto-reset event is cleared by the wait";
}

TEST(Vwin32, AManualResetEventStaysSetAndAHandleOutlivesNoEvent) {
  vmm::Ring0Event gone = 0;
  {
    vmm::Win32Event event(true);
    gone = event.ring0Handle();
    EXPECT_TRUE(vmm::Vwin32SetWin32Event(gone));
    EXPECT_TRUE(event.wait(0));
    EXPECT_TRUE(event.isSet());
    EXPECT_TRUE(vmm::Vwin32ResetWin32Event(gone));
    EXPECT_FALSE(event.isSet());
  }
  EXPECT_FALSE(vmm::Vwin32SetWin32Event(gone));
  EXPECT_FALSE(vmm::Vwin32SetWin32Event(0));
}

TEST(VtdDate, DaysSince1980AndMillisecondsSinceMidnightMatchTheSystemTime) {
  LARGE_INTEGER before{};
  KeQuerySystemTime(&before);
  const vmm::DateAndTime now = vmm::VtdGetDateAndTime();
  LARGE_INTEGER after{};
  KeQuerySystemTime(&after);
  EXPECT_LT(now.milliseconds, 86'400'000u);
  const std::uint64_t systemTime = vmm::SystemTimeOf(now);
  // Milliseconds are whole: at most 1 ms before the earlier reading.
  EXPECT_GE(systemTime + 10'000, static_cast<std::uint64_t>(before.QuadPart));
  EXPECT_LE(systemTime, static_cast<std::uint64_t>(after.QuadPart));
  // 1 January 2000 is day 7,305; noon of it as a system time.
  EXPECT_EQ(vmm::SystemTimeOf({7'305, 43'200'000}), 125'911'584'000'000'000ull + 432'000'000'000ull);
}

// What a VxD logs in place of an interrupt level: the calling thread's own
// priority, normal until the thread changes it.
TEST(Vwin32, TheCurrentThreadPriorityIsTheCallingThreadsOwn) {
  std::uint32_t normal = 0;
  std::uint32_t raised = 0;
  std::thread thread([&] {
    normal = vmm::Vwin32GetCurrentThreadPriority();
    KeSetPriorityThread(KeGetCurrentThread(), 13);
    raised = vmm::Vwin32GetCurrentThreadPriority();
  });
  thread.join();
  EXPECT_EQ(normal, 8u);
  EXPECT_EQ(raised, 13u);
  EXPECT_EQ(vmm::Vwin32GetCurrentThreadPriority(), 8u) << "another thread's change is not this one's";
}

}  // namespace

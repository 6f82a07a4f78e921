// A VxD's hardware-interrupt routine reached by the simulated bus's lines
// through the interrupt controller's virtualisation: masked from the start,
// one request in service at a time, requests latched meanwhile.
#include <gtest/gtest.h>

#include <atomic>

#include "sim/bus.h"
#include "testing/wait_until.h"
#include "vmm/vpicd.h"

namespace {

constexpr std::uint32_t kLine = 5;

// Shared between the interrupt routine and the test that polls it, hence the atomics. With
// endAtOnce false a request stays in service until the test ends it.
struct Handler {
  std::atomic<int> calls{0};
  std::atomic<bool> endAtOnce{true};
  std::atomic<vmm::VmHandle> vm{0};
};

bool hwInt(vmm::IrqHandle irq, vmm::VmHandle vm, void* refData) {
  auto& handler = *static_cast<Handler*>(refData);
  // Stored before the count goes up, so a test that sees the new count also sees this call's VM.
  handler.vm = vm;
  ++handler.calls;
  if (handler.endAtOnce) vmm::VpicdPhysEoi(irq);
  return true;
}

TEST(Vpicd, TheBusLineReachesTheRoutineOnceUnmaskedAndEachRequestEndsBeforeTheNext) {
  sim::Bus bus;
  Handler handler;
  handler.endAtOnce = false;
  vmm::IrqDescriptor descriptor;
  descriptor.irqNumber = kLine;
  descriptor.hwIntProc = hwInt;
  descriptor.refData = &handler;
  descriptor.iretTimeOutMs = 500;
  const vmm::IrqHandle irq = vmm::VpicdVirtualizeIrq(descriptor);
  ASSERT_NE(irq, nullptr);
  EXPECT_EQ(vmm::VpicdVirtualizeIrq(descriptor), nullptr) << "the line is taken";

  bus.pulseInterrupt(kLine);  // masked: latched
  vmm::VpicdPhysicallyUnmask(irq);
  ASSERT_TRUE(test_support::WaitUntil([&] { return handler.calls == 1; }));
  EXPECT_EQ(handler.vm.load(), vmm::SystemVmHandle());

  bus.pulseInterrupt(kLine);  // the first is still in service
  bus.pulseInterrupt(kLine);  // latched once, as a controller latches
  // Waits for something that must not happen: a second call within 50 ms would fail the test.
  EXPECT_FALSE(test_support::WaitUntil([&] { return handler.calls != 1; }, std::chrono::milliseconds(50)));
  // Set before the first request is ended, because the latched one may arrive at once and has to
  // end itself; otherwise it would stay in service and hold back the third.
  handler.endAtOnce = true;
  vmm::VpicdPhysEoi(irq);
  // Two pulses came during service but one was latched, so the count goes to 2 and not 3.
  ASSERT_TRUE(test_support::WaitUntil([&] { return handler.calls == 2; }));

  vmm::VpicdPhysicallyMask(irq);
  bus.pulseInterrupt(kLine);
  EXPECT_FALSE(test_support::WaitUntil([&] { return handler.calls != 2; }, std::chrono::milliseconds(50)));
  vmm::VpicdPhysicallyUnmask(irq);
  // The pulse sent while masked was held and is delivered on unmasking.
  ASSERT_TRUE(test_support::WaitUntil([&] { return handler.calls == 3; }));

  vmm::VpicdForceDefaultBehavior(irq);
  bus.pulseInterrupt(kLine);
  const vmm::IrqHandle again = vmm::VpicdVirtualizeIrq(descriptor);
  ASSERT_NE(again, nullptr) << "the line was given back";
  vmm::VpicdForceDefaultBehavior(again);
  // The pulse after the line was given back did not reach the routine, and taking the line again
  // starts it masked.
  EXPECT_EQ(handler.calls, 3);
}

TEST(Vpicd, ADescriptorWithoutARoutineIsRefused) {
  vmm::IrqDescriptor descriptor;
  // The line itself is free, so the missing routine is what gets the descriptor refused.
  descriptor.irqNumber = kLine;
  EXPECT_EQ(vmm::VpicdVirtualizeIrq(descriptor), nullptr);
}

}  // namespace

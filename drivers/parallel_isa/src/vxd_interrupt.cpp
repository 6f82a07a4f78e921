#include "vxd_interrupt.h"

#include <utility>

#include "vmm/events.h"

namespace drivers::parallel_isa {
namespace {

constexpr std::uint32_t kIretTimeOutMs = 500;
// Register 30: bit 1 lets the unit raise its interrupt at all, bits 2 and 3
// are its half-full and not-empty sources.
constexpr std::uint16_t kInterruptBits = 0x0E;
constexpr std::uint8_t kServiceBits = unit_status::kHalfFull | unit_status::kNotEmpty;
// How long a run waits for the interrupt it expects: 1,000 yields of 1 ms.
constexpr std::uint32_t kWaitTries = 1000;
constexpr std::uint32_t kWaitYieldMicroseconds = 1000;
// The quiet pause before the runs: 20 ms, tried up to 50 times.
constexpr std::uint32_t kQuietMicroseconds = 20'000;
constexpr std::uint32_t kQuietTries = 50;

}  // namespace

bool VxdInterrupt::take(std::uint32_t level) {
  status_ = 0;
  Registers& registers = core_.registers();
  registers.soReg(30, 0, 0xFF);
  (void)registers.read(31);
  if (core_.model() == Model::IsaBoard) {
    registers.soReg(20, 0, 0xFF);
    (void)registers.read(24);
  }
  irq_ = vmm::VpicdTakeIrq(level, onInterrupt, this, kIretTimeOutMs);
  if (irq_ == nullptr) return false;
  return true;
}

void VxdInterrupt::giveBack() {
  if (irq_ == nullptr) return;
  vmm::VpicdPhysicallyMask(irq_);
  vmm::VpicdForceDefaultBehavior(std::exchange(irq_, nullptr));
}

bool VxdInterrupt::onInterrupt(vmm::IrqHandle irq, vmm::VmHandle, void* refData) {
  auto& self = *static_cast<VxdInterrupt*>(refData);
  const std::uint8_t read = self.core_.registers().read(31);
  const std::uint8_t status = self.status_.fetch_or(read) | read;
  // The interrupt test counts every request the line brings: by the time
  // the routine reads the status the test may have drained the FIFO.
  if (self.counting_) {
    self.status_.fetch_and(static_cast<std::uint8_t>(~kServiceBits));
    ++self.counted_;
  } else if ((status & kServiceBits) != 0) {
    self.status_.fetch_and(static_cast<std::uint8_t>(~kServiceBits));
    self.core_.scheduleVxdStep();
  }
  vmm::VpicdPhysEoi(irq);
  return true;
}

void VxdInterrupt::waitForQuietLine() {
  for (std::uint32_t i = 0; vmm::VpicdRequestOutstanding(irq_) && i < kWaitTries; ++i) {
    vmm::Yield(kWaitYieldMicroseconds);
  }
}

std::uint32_t VxdInterrupt::countDuring(bool enabled) {
  core_.registers().soReg(30, enabled ? kInterruptBits : 0, kInterruptBits);
  // A request the last acquisition raised may reach the routine only now:
  // it is counted before this one's count begins.
  waitForQuietLine();
  counted_ = 0;
  const bool filled = core_.fillHalfFull();
  // The request reaches the routine on the interrupt thread; an expected
  // one is waited for, within a bound.
  for (std::uint32_t i = 0; enabled && filled && counted_.load() == 0 && i < kWaitTries; ++i) {
    vmm::Yield(kWaitYieldMicroseconds);
  }
  core_.adcDisarm();
  return counted_.load();
}

std::uint32_t VxdInterrupt::test(std::uint32_t runs) {
  const std::uint16_t before = core_.registers().shadow(30) & kInterruptBits;
  counting_ = true;
  // A request the unit raised before the test may still be on its way to
  // the routine: with the unit's interrupt off, the line must stay quiet
  // for a whole pause before the runs count anything.
  core_.registers().soReg(30, 0, kInterruptBits);
  for (std::uint32_t i = 0; i < kQuietTries; ++i) {
    counted_ = 0;
    vmm::Yield(kQuietMicroseconds);
    if (counted_.load() == 0) break;
  }
  std::uint32_t failed = 0;
  for (std::uint32_t run = 0; run < runs; ++run) {
    const std::uint32_t first = countDuring(false);
    const std::uint32_t second = countDuring(true);
    const std::uint32_t third = countDuring(false);
    if (first != 0 || second == 0 || third != 0) ++failed;
  }
  core_.registers().soReg(30, before, kInterruptBits);
  counting_ = false;
  return failed;
}

}  // namespace drivers::parallel_isa

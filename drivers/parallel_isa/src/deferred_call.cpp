// The units' deferred call: what the interrupt asked for, read through the
// link; and the DMA self-test.
#include "drivers/parallel_isa/unit_core.h"
#include "drivers/parallel_isa/unit_records.h"
#include "kernel/caller_buffers.h"
#include "kernel/clock.h"
#include "kernel/timing.h"

namespace drivers::parallel_isa {
namespace {

constexpr std::uint32_t kDmaTestSamples = 500;
constexpr std::uint32_t kDmaTestPeriodNs = 500'000;
// Two seconds, against the 0.25 s that 500 samples at 500,000 ns each take, so the time limit is
// eight times the nominal run.
constexpr std::int64_t kDmaTestTicks = 2 * kernel::kTicksPerSecond;

}  // namespace

// Wakes the thread if either the masked status or a latched bit asks for service, and clears the
// two FIFO bits first. Only when nothing is pending does it drop busy_.
void UnitCore::unitDeferredCall() {
  const std::uint8_t mask = interruptMask();
  latchInterruptStatus(registers_.read(31) & mask);
  const std::uint8_t status = registers_.read(11);
  if ((status & mask) != 0 || latchedInterrupt_.load() != 0) {
    latchedInterrupt_.fetch_and(static_cast<std::uint8_t>(~(unit_status::kHalfFull | unit_status::kNotEmpty)));
    thread_.wake();
  } else {
    busy_ = false;
  }
}

void UnitCore::enableDma(bool on) {
  const std::lock_guard lock(stateLock_);
  acq_.dmaEnabled = on;
}

std::uint32_t UnitCore::dmaUsageTest() {
  adcStop();
  adcDisarm();
  configureForTest(kDmaTestSamples, kDmaTestPeriodNs);
  CommandRecord arm;
  adcArm(arm);
  if (!dmaRead_) {
    adcStop();
    adcDisarm();
    return 1;
  }
  std::vector<std::uint16_t> samples(kDmaTestSamples);
  // Gives the local vector an address that can go in the record like a caller's buffer, so the
  // test takes the normal adcStart path.
  const kernel::ScopedCallerBuffer buffer(samples.data(), samples.size() * sizeof(std::uint16_t));
  {
    // The test flags must be set before adcStart, so that the acquisition begins in test mode.
    const std::lock_guard lock(stateLock_);
    acq_.dmaTestDone = false;
    acq_.dmaTestMode = true;
    acq_.dmaEnabled = true;
  }
  CommandRecord start = CommandRecord::with({{AdcStart::bufferSamples, kDmaTestSamples},
                                             {AdcStart::buffer, buffer.address()}});
  adcStart(start);
  const std::int64_t end = kernel::HostTimeTicks() + kDmaTestTicks;
  std::uint32_t result = 1;
  for (;;) {
    {
      const std::lock_guard lock(stateLock_);
      if (acq_.dmaTestDone || kernel::HostTimeTicks() >= end) {
        acq_.dmaTestMode = false;
        result = acq_.dmaTestResult;
        break;
      }
    }
    LARGE_INTEGER pause;
    // A negative value is a relative wait, here 1 ms. It happens outside stateLock_ so that the
    // other side can take the lock and set dmaTestDone.
    pause.QuadPart = -kernel::kTicksPerMillisecond;
    KeDelayExecutionThread(KernelMode, FALSE, &pause);
  }
  adcStop();
  adcDisarm();
  return result;
}

}  // namespace drivers::parallel_isa

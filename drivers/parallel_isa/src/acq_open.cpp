// The acquisition core's life: bring-up at open (the FIFO's half-full
// size, the thread), the end at close, and the tests that run at open or
// by VYX_TEST.
#include <algorithm>
#include <vector>

#include "drivers/parallel_isa/unit_core.h"
#include "drivers/parallel_isa/unit_link.h"
#include "kernel/clock.h"
#include "kernel/thread.h"
#include "kernel/timing.h"

namespace drivers::parallel_isa {
namespace {

constexpr std::int64_t kFillTicks = 2 * kernel::kTicksPerSecond;
constexpr std::int64_t kReadyTicks = 2 * kernel::kTicksPerSecond;
// The VxDs give the settling step 12,000,000 real-time ticks (9.6 s).
constexpr std::int64_t kVxdReadyTicks = 96 * kernel::kTicksPerSecond / 10;
constexpr std::int64_t kLaunchTicks = 20 * 100 * kernel::kTicksPerMillisecond;
constexpr std::uint32_t kMaxDrainReads = 50'000;
constexpr std::uint32_t kEcpHalfFull = 256;
// Above the 20,000 ns a slow model needs for one channel, so adcSetPeriod doesn't raise it.
constexpr std::uint32_t kMeasurePeriodNs = 25'000;

constexpr char kFifoTestText[] =
    "Unable to run valid half full FIFO test acquisition.\r\n\r\nPlease try different communication protocol.";
constexpr char kFifoEmptyText[] =
    "adcCalcFifoHalfFull function call failed.\r\n\r\nUnable to empty the FIFO by reading from the data register.";
// The VxDs write the same on one line.
constexpr char kVxdFifoEmptyText[] =
    "adcCalcFifoHalfFull function call failed. Unable to empty the FIFO by reading from the data register.";
constexpr char kThreadText[] = "Unable to launch adcEventThread.\r\n\r\nInsufficient resources.";
constexpr char kMutexText[] = "CreateMutex function call in initializeAdc failed.";

bool hasReadyHandshake(std::uint32_t deviceType) {
  return deviceType == 3 || deviceType == 4 || deviceType == 7 || deviceType == 8;
}

// n samples per second from the performance counter's ticks.
std::uint32_t perSecond(std::uint32_t n, std::int64_t elapsed, std::int64_t frequency) {
  // Takes the low 32 bits of the elapsed ticks, and at least 1 so that the division has a divisor.
  // 512 samples in 1,000 ticks at 10,000,000 ticks a second give 5,120,000.
  const std::uint64_t ticks = std::max<std::uint64_t>(static_cast<std::uint32_t>(elapsed), 1);
  return static_cast<std::uint32_t>(std::uint64_t{n} * static_cast<std::uint64_t>(frequency) / ticks);
}

}  // namespace

UnitCore::UnitCore(Model model, std::uint32_t deviceType, std::uint32_t protocol,
                   std::function<void(const char*)> writeLastError)
    : model_(model), deviceType_(deviceType), protocol_(protocol), writeLastError_(std::move(writeLastError)) {
  // A notification event stays set until it is reset, so a change signalled before
  // waitForStatusChg starts to wait still ends that wait.
  KeInitializeEvent(&statusChange_, NotificationEvent, FALSE);
}

UnitCore::~UnitCore() {
  closing_ = true;
  waitForVxdSteps();
  watch_.reset();
  chain_.reset();
  // The thread runs adcEvent on this object, so it has to end before the members go.
  thread_.stop();
}

// Returns 0 when register 14 reads back 0xE4 after the writes, otherwise the bits that differ: a
// read of 0xFF gives 0x1B.
std::uint32_t UnitCore::testcomm() {
  const Registers::Guard guard(registers_.lock());
  registers_.write(15, 26);
  registers_.write(12, 255);
  registers_.write(15, 113);
  registers_.write(13, 2);
  registers_.write(15, 164);
  registers_.write(15, 238);
  (void)registers_.read(12);
  (void)registers_.read(13);
  const std::uint8_t status = registers_.read(14);
  registers_.write(13, 0);
  registers_.write(15, 228);
  return status ^ 0xE4u;
}

// Runs the unit until half full shows, halts it and reads until that bit drops, which leaves the
// FIFO just under the mark. Fails when the bit doesn't come within 2 s or doesn't go within 50,000
// reads.
bool UnitCore::adcAcquireHalfFull() {
  adcStop();
  adcDisarm();
  configureForTest(1, kMeasurePeriodNs);
  registers_.soReg(10, 0, 0x70);
  // adcArm's commands, but without setting kArmed, so takeRestOfFifo doesn't take these samples
  // for a run's.
  for (std::uint8_t command : {12, 15, 128}) registers_.write(11, command);
  const std::int64_t end = kernel::HostTimeTicks() + kFillTicks;
  while ((registers_.read(11) & unit_status::kHalfFull) == 0) {
    if (kernel::HostTimeTicks() >= end) {
      adcHaltAcq();
      busy_ = false;
      return false;
    }
  }
  // Halted rather than disarmed: the disarm would empty the FIFO that the callers go on to read.
  adcHaltAcq();
  std::uint32_t reads = 0;
  while ((registers_.read(11) & unit_status::kHalfFull) != 0) {
    if (++reads > kMaxDrainReads) {
      busy_ = false;
      return false;
    }
    (void)registers_.readSample();
  }
  busy_ = false;
  return true;
}

std::uint32_t UnitCore::adcCalcFifoHalfFull() {
  // The VxDs measure in every protocol.
  if (!vxdForms_ && model_ != Model::IsaBoard && protocol_ == unit_protocol::kEcp) return kEcpHalfFull;
  if (!adcAcquireHalfFull()) {
    writeLastError_(kFifoTestText);
    return 0;
  }
  busy_ = true;
  std::uint32_t i = 0;
  std::uint8_t status = 0;
  // The pass that finds the FIFO empty is counted too. With 511 samples left under the mark, pass
  // 512 sees it empty and the result is 512, the half-full size.
  do {
    status = registers_.read(11);
    if (i % 20 == 0) KeStallExecutionProcessor(10);
    (void)registers_.readSample();
    if (++i > kMaxDrainReads) {
      writeLastError_(vxdForms_ ? kVxdFifoEmptyText : kFifoEmptyText);
      busy_ = false;
      return 0;
    }
  } while ((status & unit_status::kNotEmpty) != 0);
  adcDisarm();
  busy_ = false;
  adcDisarm();
  return i;
}

bool UnitCore::initializeAdc() {
  closing_ = false;
  // The state lock has to take its VMM form before its first use just below.
  if (vxdForms_ && !stateLock_.useVmmForm()) {
    writeLastError_(kMutexText);
    return false;
  }
  {
    const std::lock_guard lock(stateLock_);
    acq_.flags = 0;
  }
  registers_.soReg(30, 2, 0x0E);
  adcStop();
  adcDisarm();
  if (hasReadyHandshake(deviceType_)) {
    registers_.write(11, 9);
    registers_.soReg(10, 0, 0x70);
    const std::int64_t end = kernel::HostTimeTicks() + (vxdForms_ ? kVxdReadyTicks : kReadyTicks);
    // Running out of time is no error here; the bring-up goes on either way.
    while ((registers_.read(8) & 0x80) == 0 && kernel::HostTimeTicks() < end) {
    }
    registers_.write(11, 1);
  }
  halfFull_ = adcCalcFifoHalfFull();
  if (halfFull_ == 0) return false;
  if (vxdForms_) return true;
  // Started last, because its steps move blocks of halfFull_ samples and would read the FIFO
  // during the measurement. A thread that started but isn't running within 2 s is stopped too.
  if (!thread_.start([this] { adcEvent(); }, HIGH_PRIORITY) || !thread_.waitUntilRunning(kLaunchTicks)) {
    writeLastError_(kThreadText);
    thread_.stop();
    return false;
  }
  return true;
}

void UnitCore::uninitializeAdc() {
  closing_ = true;
  waitForVxdSteps();
  if (watch_) watch_->stop();
  if (chain_) chain_->stop();
  thread_.stop();
  // Nothing may go on writing into the caller's buffer once the device is
  // closed.
  adcStop();
  // The stop has ended the transfer, so this disarm halts and resets the unit without moving a
  // sample.
  adcDisarm();
}

std::uint32_t UnitCore::adcTestFifoInputSpeed(std::uint32_t count) {
  std::vector<std::uint16_t> samples(halfFull_);
  busy_ = true;
  if (!adcAcquireHalfFull()) return 0;
  // Keeps the read inside the buffer: a count of 1,000 with a half-full size of 512 times 512
  // samples.
  const std::uint32_t n = std::min(count, halfFull_);
  LARGE_INTEGER frequency{};
  const LARGE_INTEGER begin = KeQueryPerformanceCounter(&frequency);
  registers_.readFifo(std::span<std::uint16_t>(samples.data(), n));
  const LARGE_INTEGER end = KeQueryPerformanceCounter(nullptr);
  busy_ = false;
  return perSecond(n, end.QuadPart - begin.QuadPart, frequency.QuadPart);
}

}  // namespace drivers::parallel_isa

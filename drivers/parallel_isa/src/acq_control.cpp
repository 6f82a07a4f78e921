// Arm, start, stop, disarm, the software trigger and the status commands.
#include "driver_contract/acquisition_codes.h"
#include "driver_contract/error_numbers.h"
#include "drivers/parallel_isa/unit_core.h"
#include "drivers/parallel_isa/unit_records.h"
#include "kernel/clock.h"

namespace drivers::parallel_isa {
namespace {

namespace trigger_source = driver_contract::trigger_source;

namespace err = driver_contract::err;

constexpr std::uint8_t kHaltCommands[] = {4, 18};
constexpr std::uint8_t kHaltDone = 7;
constexpr std::uint8_t kDisarmCommand = 32;
constexpr std::uint8_t kSoftTrigger = 128;
constexpr std::uint8_t kArmInternalClock = 12;
constexpr std::uint8_t kArmReducedPeriod = 26;
constexpr std::uint8_t kArmGo = 15;
constexpr std::int64_t kHaltTicks = 2 * kernel::kTicksPerSecond;
// Status bits that wake the thread: overrun and half full; with the drain
// asked for, not empty too.
constexpr std::uint8_t kServiceMask = unit_status::kOverrun | unit_status::kHalfFull;
constexpr std::uint8_t kDrainMask = kServiceMask | unit_status::kNotEmpty;

}  // namespace

// Lock-free: the interrupt may arrive inside a port access made under the
// state lock.
bool UnitCore::armed() { return (acq_.flags.load() & acq_flag::kArmed) != 0; }

std::uint8_t UnitCore::interruptMask() { return acq_.interruptMask.load(); }

void UnitCore::setStatusChanged() { KeSetEvent(&statusChange_, 0, FALSE); }

void UnitCore::adcHaltAcq() {
  registers_.soReg(10, 0x10, 0x70);
  for (std::uint8_t command : kHaltCommands) registers_.write(11, command);
  const std::int64_t end = kernel::HostTimeTicks() + kHaltTicks;
  bool asked = false;
  for (std::uint8_t status = registers_.read(11); (status & unit_status::kRunning) != 0;
       status = registers_.read(11)) {
    if (kernel::HostTimeTicks() >= end) break;
    // A unit gone reads all ones, its running bit included: once it is
    // known gone there is nothing to wait for.
    if (boardGone(status) && !asked) {
      asked = true;
      if (!unitAnswers()) break;
    }
  }
  registers_.write(11, kHaltDone);
}

void UnitCore::adcDisarm() {
  adcHaltAcq();
  {
    // A step reads its status and its block under this lock: the reset
    // falls before or after both.
    const std::lock_guard transfer(transferLock_);
    // Every scan converted before the stop reaches the buffer.
    takeRestOfFifo();
    registers_.write(11, kDisarmCommand);
    fifoReadSinceCleanStatus_ = 0;
  }
  const std::lock_guard lock(stateLock_);
  if ((acq_.flags & (acq_flag::kArmed | acq_flag::kTriggered)) != 0) {
    latchedInterrupt_.fetch_and(static_cast<std::uint8_t>(~unit_status::kOverrun));
    acq_.flags &= ~(acq_flag::kArmed | acq_flag::kTriggered);
  }
}

void UnitCore::adcSoftTrig() { registers_.write(11, kSoftTrigger); }

void UnitCore::adcArm(CommandRecord& record) {
  if (armed()) {
    record.errorCode() = err::kArmed;
    return;
  }
  adcDisarm();
  std::uint32_t source = 0;
  std::uint32_t clock = 0;
  {
    const std::lock_guard lock(stateLock_);
    const auto& c = acq_.config;
    acq_.flags |= acq_flag::kArmed;
    acq_.preLeft = c[AdcConfig::preCount.index];
    acq_.postLeft = c[AdcConfig::postCount.index];
    acq_.chanCount = c[AdcConfig::chanCount.index];
    acq_.level1 = c[AdcTrigger::level1.index];
    acq_.level2 = c[AdcTrigger::level2.index];
    acq_.mode = c[AdcConfig::acqMode.index];
    acq_.triggerSource = c[AdcTrigger::source.index] & ~AdcTrigger::kRising;
    acq_.rising = (c[AdcTrigger::source.index] & AdcTrigger::kRising) != 0;
    acq_.triggerIndex = c[AdcTrigger::channelIndex.index];
    acq_.triggered = false;
    acq_.levelArmed = false;
    acq_.kept = 0;
    acq_.pendingError = 0;
    // The disarm emptied the FIFO: an overrun latched before it (the open's
    // FIFO measurement runs over on a host that leaves it alone) is no
    // run's.
    latchedInterrupt_.fetch_and(static_cast<std::uint8_t>(~unit_status::kOverrun));
    source = acq_.triggerSource;
    clock = c[AdcConfig::clockSource.index];
  }
  registers_.soReg(10, acq_.triggerSelect, 0x70);
  if (clock == 0 || clock == 1) {
    registers_.write(11, kArmInternalClock);
    if (acq_.reducedPeriod) registers_.write(11, kArmReducedPeriod);
  }
  registers_.write(11, kArmGo);
  if (source == trigger_source::kImmediate || source == trigger_source::kLevel) adcSoftTrig();
  if (!wakeWorker()) {
    // No step would ever run for this arm.
    adcDisarm();
    record.errorCode() = err::kArmed;
  }
}

void UnitCore::adcStart(CommandRecord& record) {
  {
    const std::lock_guard lock(stateLock_);
    if ((acq_.flags & acq_flag::kTransfer) != 0) {
      record.errorCode() = err::kTransferRunning;
      return;
    }
  }
  const std::uint32_t samples = record[AdcStart::bufferSamples];
  auto buffer = std::make_unique<common::UserBufferLock>(record[AdcStart::buffer], samples * 2);
  if (samples == 0 || !buffer->ok()) {
    record.errorCode() = err::kBufferNotLocked;
    return;
  }
  {
    // No step runs between the transfer's start and its ring's.
    const std::lock_guard transfer(transferLock_);
    bool ring = false;
    {
      const std::lock_guard lock(stateLock_);
      std::copy_n(record.word.begin(), acq_.start.size(), acq_.start.begin());
      acq_.bufferStart = reinterpret_cast<std::uint16_t*>(buffer->bytes().data());
      acq_.buffer = std::move(buffer);
      acq_.flags |= acq_flag::kTransfer;
      acq_.wrapCount = 0;
      acq_.spaceLeft = samples;
      acq_.writePointer = acq_.bufferStart;
      acq_.draining = (record[AdcStart::flags] & 2) != 0;
      acq_.interruptMask = acq_.draining ? kDrainMask : kServiceMask;
      acq_.dmaTestResult = 1;
      ring = dmaRing_ != nullptr && acq_.dmaEnabled && !acq_.dmaTestMode;
    }
    ringRunning_ = ring && dmaRing_->start();
  }
  wakeWorker();
}

void UnitCore::adcStop() {
  {
    const std::lock_guard transfer(transferLock_);
    const std::lock_guard lock(stateLock_);
    acq_.interruptMask = 0;
    registers_.soReg(30, 0, 0x0C);
    if ((acq_.flags & acq_flag::kTransfer) != 0) {
      acq_.flags &= ~acq_flag::kTransfer;
      acq_.buffer.reset();
      acq_.bufferStart = nullptr;
      acq_.writePointer = nullptr;
      setStatusChanged();
    }
    if (ringRunning_) {
      dmaRing_->stop();
      ringRunning_ = false;
    }
  }
  wakeWorker();
}

void UnitCore::adcGetStatus(CommandRecord& record) {
  const std::lock_guard lock(stateLock_);
  record.errorCode() = acq_.pendingError;
  if (!vxdForms_) acq_.pendingError = 0;
  record[AdcStatus::status] = acq_.flags;
  const std::uint32_t samples = acq_.start[AdcStart::bufferSamples.index];
  record[AdcStatus::transferred] = samples * (acq_.wrapCount + 1) - acq_.spaceLeft;
}

void UnitCore::waitForStatusChg(CommandRecord& record) {
  LARGE_INTEGER timeout;
  timeout.QuadPart = -static_cast<LONGLONG>(record[AdcStatusChange::timeoutMs]) * kernel::kTicksPerMillisecond;
  const NTSTATUS status = KeWaitForSingleObject(&statusChange_, Executive, KernelMode, FALSE, &timeout);
  if (status != STATUS_SUCCESS) record[AdcStatusChange::timedOut] = 1;
  KeResetEvent(&statusChange_);
}

}  // namespace drivers::parallel_isa

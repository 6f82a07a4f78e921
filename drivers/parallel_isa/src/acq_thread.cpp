// The acquisition thread: moves samples from the unit's FIFO into the
// caller's buffer, finds the level trigger, counts the pre- and
// post-trigger samples and ends the acquisition.
#include <algorithm>
#include <cstring>

#include "driver_contract/acquisition_codes.h"
#include "drivers/parallel_isa/unit_core.h"
#include "drivers/parallel_isa/unit_records.h"
#include "kernel/clock.h"

namespace drivers::parallel_isa {
namespace {

namespace acq_mode = driver_contract::acq_mode;
namespace trigger_source = driver_contract::trigger_source;

constexpr std::int64_t kIdleWaitTicks = 10 * kernel::kTicksPerSecond;
constexpr std::int64_t kArmedPollTicks = 10 * kernel::kTicksPerMillisecond;
constexpr std::uint32_t kNotOnlineError = 2;
constexpr std::uint32_t kOverrunError = 5;
constexpr std::uint32_t kDmaError = 6;
constexpr std::uint32_t kMinDmaSamples = 10;
// The rest of a halted FIFO is less than its capacity; the bound only
// keeps a unit that never shows it empty from holding the stop.
constexpr std::uint32_t kMaxRestReads = 50'000;

}  // namespace

void UnitCore::adcEvent() {
  std::int64_t timeout = kIdleWaitTicks;
  while (!thread_.stopRequested()) {
    std::uint8_t status = registers_.read(11);
    bool stop = false;
    while ((status & interruptMask()) == 0) {
      if (thread_.stopRequested()) {
        stop = true;
        break;
      }
      busy_ = false;
      thread_.waitForWake(timeout);
      busy_ = true;
      // The DMA ring drains the FIFO: what it took waits for the step.
      if (ringPending()) break;
      if (armed()) {
        timeout = kArmedPollTicks;
        status = registers_.read(11);
        // Nothing due for a while: a unit pulled from its port shows no
        // request at all, and the run must not wait for it forever.
        if ((status & interruptMask()) == 0 && transferActive() && !unitAnswers()) endUnanswered(timeout);
      }
    }
    if (stop || thread_.stopRequested()) break;
    // Step while samples move; each step reads the status it acts on.
    // A ring step took all there was: the next waits for a wake.
    while (transferStep(timeout) != 0 && interruptMask() != 0 && !ringRunning()) {
    }
  }
  busy_ = false;
}

bool UnitCore::ringRunning() {
  const std::lock_guard transfer(transferLock_);
  return ringRunning_;
}

bool UnitCore::ringPending() {
  const std::lock_guard transfer(transferLock_);
  if (!ringRunning_) return false;
  const std::optional<std::uint32_t> pending = dmaRing_->pending();
  return !pending || *pending != 0;
}

bool UnitCore::unitAnswers() {
  if (model_ == Model::IsaBoard) return !boardGone(registers_.read(11));
  return registers_.online();
}

void UnitCore::endUnanswered(std::int64_t& timeoutTicks) {
  {
    const std::lock_guard state(stateLock_);
    acq_.pendingError = kNotOnlineError;
  }
  timeoutTicks = kIdleWaitTicks;
  adcStop();
  adcDisarm();
}

void UnitCore::takeRestOfFifo() {
  if (!armed() || !transferActive()) return;
  const std::lock_guard transfer(transferLock_);
  std::uint8_t mask = 0;
  bool draining = false;
  {
    const std::lock_guard state(stateLock_);
    if ((acq_.flags & acq_flag::kTransfer) == 0) return;
    mask = acq_.interruptMask;
    draining = acq_.draining;
    // Half-full blocks while there are, then sample by sample.
    acq_.interruptMask = mask | unit_status::kOverrun | unit_status::kHalfFull | unit_status::kNotEmpty;
    acq_.draining = true;
  }
  std::int64_t timeout = kIdleWaitTicks;
  // Ends once a step finds nothing due in the FIFO or the ring.
  for (std::uint32_t step = 0; step < kMaxRestReads && transferStep(timeout) != 0; ++step) {
  }
  {
    const std::lock_guard state(stateLock_);
    // A run the rest ended (its count reached, a full buffer) keeps what its
    // end set.
    if ((acq_.flags & acq_flag::kTransfer) != 0) {
      acq_.interruptMask = mask;
      acq_.draining = draining;
    }
  }
}

void UnitCore::endOverrun(std::int64_t& timeoutTicks) {
  latchedInterrupt_.fetch_and(static_cast<std::uint8_t>(~unit_status::kOverrun));
  // The halted pacer adds nothing after the scans the FIFO kept.
  adcHaltAcq();
  {
    const std::lock_guard state(stateLock_);
    acq_.overrunDrain = true;
  }
  // A drain that completes the scans asked for ends the run complete.
  takeRestOfFifo();
  {
    const std::lock_guard state(stateLock_);
    acq_.overrunDrain = false;
    if ((acq_.flags & acq_flag::kTransfer) != 0) acq_.pendingError = kOverrunError;
  }
  timeoutTicks = kIdleWaitTicks;
  adcStop();
  adcDisarm();
}

bool UnitCore::levelSearch(std::uint32_t& n) {
  // Under stateLock_.
  const std::uint32_t scan = acq_.chanCount;
  while (!acq_.triggered && scan != 0 && n >= scan) {
    const std::uint16_t raw = acq_.writePointer[acq_.triggerIndex];
    const bool isSigned = acq_.signedTrigger == 4;
    const std::int32_t sample = isSigned ? static_cast<std::int16_t>(raw) : raw;
    const std::int64_t level1 = isSigned ? static_cast<std::int16_t>(acq_.level1) : static_cast<std::uint32_t>(acq_.level1);
    const std::int64_t level2 = isSigned ? static_cast<std::int16_t>(acq_.level2) : static_cast<std::uint32_t>(acq_.level2);
    if (!acq_.rising) {
      if (sample >= level2) acq_.levelArmed = true;
      if (acq_.levelArmed && sample <= level1) acq_.triggered = true;
    } else {
      if (sample <= level2) acq_.levelArmed = true;
      if (acq_.levelArmed && sample >= level1) acq_.triggered = true;
    }
    if (acq_.triggered) {
      acq_.flags |= acq_flag::kTriggered;
      break;
    }
    acq_.writePointer += scan;
    n -= scan;
    if (acq_.mode == acq_mode::kPreTrigger) acq_.spaceLeft -= scan;
  }
  if (!acq_.triggered) acq_.kept = n;
  if (acq_.mode != acq_mode::kPreTrigger && acq_.writePointer != acq_.bufferStart) {
    std::memmove(acq_.bufferStart, acq_.writePointer, std::size_t{n} * sizeof(std::uint16_t));
    acq_.writePointer = acq_.bufferStart;
  }
  return acq_.triggered;
}

std::uint32_t UnitCore::transferStep(std::int64_t& timeoutTicks) {
  const std::lock_guard transfer(transferLock_);
  // Read under the lock every reset or drain of the FIFO takes, so what it
  // promises is still there when the block is read: a status read before
  // (by a step that then waited, across a stop, a disarm or a start) may
  // count samples the FIFO no longer holds.
  const std::uint8_t status = registers_.read(11);
  if ((status & unit_status::kOverrun) == 0) fifoReadSinceCleanStatus_ = 0;
  if (model_ == Model::IsaBoard && boardGone(status)) {
    endUnanswered(timeoutTicks);
    return 0;
  }
  // An overrun read from a unit that no longer answers is the floating
  // lines', not the unit's.
  if ((status & unit_status::kOverrun) != 0 && model_ != Model::IsaBoard && !unitAnswers()) {
    endUnanswered(timeoutTicks);
    return 0;
  }
  // What the DMA ring holds; nullopt when it went round over samples not
  // yet taken.
  std::optional<std::uint32_t> ring = 0;
  if (ringRunning_) ring = dmaRing_->pending();
  std::unique_lock state(stateLock_);
  const std::uint8_t s = status & acq_.interruptMask;
  // An overrun loses the scans after the FIFO filled; those it holds came
  // before it, and are taken before the run ends, when nothing was read
  // since a status showed no overrun: a read made room for scans after the
  // gap, and what the FIFO holds no longer says which came before it.
  const bool overrun = !acq_.overrunDrain && (acq_.flags & acq_flag::kTransfer) != 0 &&
                       ((s & unit_status::kOverrun) != 0 || (latchedInterrupt_.load() & unit_status::kOverrun) != 0);
  const bool keepFifo = overrun && !ringRunning_ && fifoReadSinceCleanStatus_ == 0;
  std::uint32_t c = 0;
  if (overrun || (acq_.flags & acq_flag::kTransfer) == 0) {
    c = 0;
  } else if (ringRunning_) {
    c = ring.value_or(0);
  } else if ((s & unit_status::kHalfFull) != 0) {
    c = halfFull_;
  } else if ((s & unit_status::kNotEmpty) != 0) {
    if (!acq_.draining && acq_.mode != acq_mode::kContinuous && acq_.postLeft < halfFull_ &&
        (acq_.triggered || acq_.triggerSource != trigger_source::kLevel)) {
      acq_.interruptMask |= unit_status::kNotEmpty;
      acq_.draining = true;
    }
    c = acq_.draining ? 1 : 0;
  }

  std::uint16_t* destination = acq_.writePointer;
  bool search = false;
  bool preTrigger = false;
  if (acq_.triggered) {
    c = std::min(c, acq_.spaceLeft);
    if (acq_.mode != acq_mode::kContinuous) c = std::min(c, acq_.postLeft);
  } else if (acq_.mode == acq_mode::kPreTrigger && acq_.preLeft > 0) {
    c = std::min({c, acq_.spaceLeft, acq_.preLeft});
    preTrigger = true;
  } else if (acq_.triggerSource == trigger_source::kLevel) {
    c = std::min(c, acq_.spaceLeft > acq_.kept ? acq_.spaceLeft - acq_.kept : 0);
    if (acq_.mode != acq_mode::kContinuous) c = std::min(c, acq_.postLeft);
    destination = acq_.writePointer != nullptr ? acq_.writePointer + acq_.kept : nullptr;
    search = true;
  } else {
    c = std::min(c, acq_.spaceLeft);
    if (acq_.mode != acq_mode::kContinuous) c = std::min(c, acq_.postLeft);
    if (c != 0) {
      acq_.triggered = true;
      acq_.flags |= acq_flag::kTriggered;
    }
  }
  if (destination == nullptr) c = 0;

  const bool wasTriggered = acq_.triggered && !search;
  std::uint32_t moved = c;
  if (c != 0) {
    const bool useDma = !ringRunning_ && acq_.dmaEnabled && c >= kMinDmaSamples && dmaRead_;
    const bool testMode = acq_.dmaTestMode;
    state.unlock();
    std::uint32_t dmaError = 0;
    if (ringRunning_) {
      dmaRing_->take(destination, c);
    } else if (useDma) {
      dmaError = dmaRead_(destination, c);
    } else {
      registers_.readFifo(std::span<std::uint16_t>(destination, c));
    }
    if (!ringRunning_) fifoReadSinceCleanStatus_ += c;
    // What a unit that no longer answers gave is not its data: the run
    // ends with the scans taken before.
    if (!unitAnswers()) {
      endUnanswered(timeoutTicks);
      return 0;
    }
    state.lock();
    if (useDma) {
      if (dmaError != 0) {
        acq_.pendingError = kDmaError;
        acq_.dmaEnabled = false;
      }
      if (testMode) {
        if (acq_.pendingError == 0) acq_.dmaTestResult = 0;
        acq_.dmaTestDone = true;
      }
    }
    setStatusChanged();
    if (search) {
      moved = c + acq_.kept;
      std::uint32_t n = moved;
      if (levelSearch(n)) {
        acq_.kept = 0;
        acq_.spaceLeft -= n;
        if (acq_.mode != acq_mode::kContinuous) acq_.postLeft -= std::min(acq_.postLeft, n);
        acq_.writePointer += n;
      }
    } else if (wasTriggered) {
      acq_.spaceLeft -= c;
      if (acq_.mode != acq_mode::kContinuous) acq_.postLeft -= c;
      acq_.writePointer += c;
    } else if (preTrigger) {
      acq_.spaceLeft -= c;
      acq_.preLeft -= c;
      acq_.writePointer += c;
    }
  }

  if ((overrun && !keepFifo) || !ring) {
    latchedInterrupt_.fetch_and(static_cast<std::uint8_t>(~unit_status::kOverrun));
    acq_.pendingError = kOverrunError;
  }
  bool stopNow = false;
  if ((acq_.flags & acq_flag::kTransfer) != 0 && acq_.spaceLeft == 0) {
    if ((acq_.start[AdcStart::flags.index] & AdcStart::kCycle) != 0) {
      ++acq_.wrapCount;
      acq_.spaceLeft = acq_.start[AdcStart::bufferSamples.index];
      acq_.writePointer = acq_.bufferStart;
    } else {
      stopNow = true;
    }
  }
  const bool ended =
      (acq_.triggered && acq_.mode != acq_mode::kContinuous && acq_.postLeft == 0) || acq_.pendingError != 0;
  state.unlock();
  if (keepFifo) {
    endOverrun(timeoutTicks);
    return moved;
  }
  if (stopNow) adcStop();
  if (ended) {
    timeoutTicks = kIdleWaitTicks;
    adcStop();
    adcDisarm();
  }
  return moved;
}

}  // namespace drivers::parallel_isa

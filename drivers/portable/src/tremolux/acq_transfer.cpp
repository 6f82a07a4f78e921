// ADC_START, ADC_STOP, ADC_SOFTTRIG and ADC_STATUS: the caller's buffer is
// locked for the transfer and unlocked when it ends; status reports the
// error once, the samples transferred and the status bits, and takes the
// caller's read position when position tracking is on.
#include <limits>

#include "driver_contract/error_numbers.h"
#include "drivers/common/net/net_background.h"
#include "drivers/portable/tremolux/acq_run.h"
#include "drivers/portable/tremolux/fifo.h"
#include "drivers/portable/tremolux/handlers.h"

namespace drivers::portable::tremolux {
namespace {

namespace cerr = driver_contract::err;
namespace bit = common::acqbit;

constexpr std::uint32_t kEntryLog = logcat::kAcquisition | logcat::kEntryExit;    // 0x100080
constexpr std::uint32_t kChangeLog = logcat::kAcquisition | logcat::kStatus;      // 0x100040
constexpr std::uint32_t kInfoLog = logcat::kAcquisition | logcat::kInfo;          // 0x100020
constexpr std::uint8_t kSoftwareTrigger = 1;

// ADC_STATUS's input words.
struct StatusQuery {
  static constexpr driver_contract::RecordWord readPosition = driver_contract::recordWord(1);
  static constexpr driver_contract::RecordWord hasPosition = driver_contract::recordWord(2);
};

bool packedMode(Unit& unit) { return (engineOf(unit).fifo.commandShadow & fifo::kPacked) != 0; }

void takeCallerPosition(Unit& unit, std::uint32_t p) {
  AcqRun& state = engineOf(unit).run;
  if (p < state.lastCallerPosition) ++state.callerWraps;
  state.lastCallerPosition = p;
  const std::uint64_t v = state.callerWraps << 32 | p;
  const CallerPoint point = callerPoint(v, state.bufferSamples, packedMode(unit));
  common::adcStatusSetUserPos(unit.status, {point.position, point.cycle});
}

void logStatus(Unit& unit, const common::StatusWords& words, std::uint32_t count) {
  AcqRun& state = engineOf(unit).run;
  const std::uint32_t error = words[common::kStatusError], bits = words[common::kStatusBits];
  if (error != state.loggedError) unit.log().print(kChangeLog, "adcGetStatus: Info...errorCode=%u", error);
  if (bits != state.loggedStatus) {
    unit.log().print(kChangeLog, "adcGetStatus: Info...adcAcqStatus=%08x ( %s%s%s%s%s)", bits,
                     bits & bit::kAcqActive ? "AcqActive " : "", bits & bit::kAcqTriggered ? "AcqTriggered " : "",
                     bits & bit::kTransferActive ? "TransferActive " : "", bits & bit::kAcqArmed ? "AcqArmed " : "",
                     bits & bit::kAcqDataPresent ? "AcqDataPresent " : "");
  }
  if (count != state.loggedCount) unit.log().print(kChangeLog, "adcGetStatus: Info...adcXferCount=%u", count);
  const std::uint64_t caller = state.callerWraps << 32 | state.lastCallerPosition;
  if (caller != state.loggedCaller)
    unit.log().print(kChangeLog, "adcGetStatus: Info...userPos=%llu", static_cast<unsigned long long>(caller));
  state.loggedError = error;
  state.loggedStatus = bits;
  state.loggedCount = count;
  state.loggedCaller = caller;
}

}  // namespace

void publishRun(Unit& unit) {
  AcqRun& state = engineOf(unit).run;
  // An error a look reported from the published status is not brought back.
  if (const std::uint32_t reported = state.errorReported.exchange(0);
      reported != 0 && state.working[common::kStatusError] == reported)
    state.working[common::kStatusError] = 0;
  common::adcStatusPublish(unit.status, state.working);
}

void adcStart(Unit& unit, Record& record) {
  Tremolux& engine = engineOf(unit);
  std::lock_guard guard(engine.run.lock);
  AcqRun& state = engine.run;
  std::uint32_t& bits = state.working[common::kStatusBits];
  if (common::adcStatusTest(bits, bit::kTransferActive)) {
    record.errorCode() = cerr::kTransferRunning;
    return;
  }
  const std::uint32_t samples = record[AdcStart::bufferSamples];
  // An empty buffer could never advance; a size whose bytes pass 32 bits
  // names no buffer a caller could register.
  if (samples == 0) {
    record.errorCode() = cerr::kBadCount;
    return;
  }
  const std::uint64_t bytes = std::uint64_t{samples} * sizeof(std::uint16_t);
  std::unique_ptr<common::UserBufferLock> buffer;
  if (bytes <= std::numeric_limits<std::uint32_t>::max())
    buffer = std::make_unique<common::UserBufferLock>(record[AdcStart::buffer], static_cast<std::uint32_t>(bytes));
  if (!buffer || !buffer->ok()) {
    record.errorCode() = cerr::kBufferNotLocked;
    return;
  }
  unit.log().print(kEntryLog, "adcStart: Entry...");
  state.buffer = std::move(buffer);
  state.bufferSamples = samples;
  state.startFlags = record[AdcStart::flags];
  state.lastCallerPosition = 0;
  state.callerWraps = 0;
  state.autoXferLoopCount = 0;
  state.autoXferSampleCount = 0;
  common::adcStatusSetUserPos(unit.status, {0, 0});
  common::adcStatusSetBits(bits, true, bit::kTransferActive);
  state.working[run::kBufferPosition] = 0;
  state.working[run::kCycleCount] = 0;
  publishRun(unit);
  const bool armed = common::adcStatusTest(bits, bit::kAcqArmed);
  if (!armed) {
    readRegister(unit, reg::kControl);
    state.intIdBits &= static_cast<std::uint8_t>(~run::kIdClearedAtArm);
  }
  // The event task runs in finite mode too: it is what drains the FIFO.
  if (!engine.fifo.finiteMode && engine.net != nullptr) common::StartAdcBackgroundTransfer(*engine.net, armed, true);
  unit.eventTask.start(armed, true);
  unit.log().print(kEntryLog, "adcStart: Exit...");
}

void adcStop(Unit& unit, bool wait) {
  AcqRun& state = engineOf(unit).run;
  unit.log().print(kEntryLog, "adcStop: Entry...");
  std::uint32_t& bits = state.working[common::kStatusBits];
  common::adcStatusSetBits(bits, false, bit::kTransferActive);
  unit.eventTask.stop(common::adcStatusTest(bits, bit::kAcqArmed), false, wait);
  publishRun(unit);
  state.buffer.reset();
  unit.log().print(kEntryLog, "adcStop: Exit...");
}

void adcStopCommand(Unit& unit, Record&) {
  Tremolux& engine = engineOf(unit);
  // The step stopped the transfer for this stop: its disarm goes on under
  // the run lock, which whatever the client does next waits for.
  if (common::settleHandedOverDisarm(engine.run.commandSide, engine.net.get())) return;
  bool questionOut = false;
  {
    std::lock_guard guard(engine.run.lock);
    adcStop(unit, false);
    questionOut = engine.run.commandSide.questionOut();
  }
  // Waits for the step to go idle outside the lock the step takes; not
  // behind the step's question, which may wait out the link (the step that
  // follows it finds the transfer stopped).
  if (!questionOut && !unit.eventTask.started()) unit.eventTask.suspend();
}

void adcSoftTrig(Unit& unit, Record&) {
  std::lock_guard guard(engineOf(unit).run.lock);
  unit.log().print(kInfoLog, "adcSoftTrig: Entry...protected");
  writeRegister(unit, reg::kControl, kSoftwareTrigger);
  flushingRead(unit);
}

void adcGetStatus(Unit& unit, Record& record) {
  Tremolux& engine = engineOf(unit);
  unit.log().print(kEntryLog, "adcGetStatus: Entry...");
  if (unit.link.online == 0) {
    record[AdcStatus::status] = 0;
    record[AdcStatus::transferred] = 0;
    record.errorCode() = cerr::kNotOnline;
    unit.log().print(kEntryLog, "adcGetStatus: Exit...");
    return;
  }
  // A look at a network unit never waits behind the step's exchange with a
  // unit that answers late: it answers from the published status, which it
  // clears of the error it reports (the step's next publish leaves that
  // error out); the caller's position waits for the next look.
  std::unique_lock guard(engine.run.lock, std::defer_lock);
  if (engine.net != nullptr)
    guard.try_lock();
  else
    guard.lock();
  if (!guard.owns_lock()) {
    const common::StatusWords words = common::adcStatusFetch(unit.status, true);
    if (words[common::kStatusError] != 0) engine.run.errorReported = words[common::kStatusError];
    record.errorCode() = words[common::kStatusError];
    record[AdcStatus::status] = words[common::kStatusBits];
    record[AdcStatus::transferred] = transferCount(engine.run.bufferSamples, words[run::kCycleCount],
                                                   words[run::kBufferPosition], packedMode(unit),
                                                   words[run::kPackedCompletions]);
    return;
  }
  const common::StatusWords words = common::adcStatusFetch(unit.status, true);
  // Reported now: the next publish must not bring it back.
  engine.run.working[common::kStatusError] = 0;
  if ((engine.run.startFlags & run::kPositionTracking) != 0 && record[StatusQuery::hasPosition] != 0)
    takeCallerPosition(unit, record[StatusQuery::readPosition]);
  const std::uint32_t count = transferCount(engine.run.bufferSamples, words[run::kCycleCount],
                                            words[run::kBufferPosition], packedMode(unit), words[run::kPackedCompletions]);
  record.errorCode() = words[common::kStatusError];
  record[AdcStatus::status] = words[common::kStatusBits];
  record[AdcStatus::transferred] = count;
  if (unit.log().enabled(kChangeLog)) logStatus(unit, words, count);
  unit.log().print(kEntryLog, "adcGetStatus: Exit...");
}

}  // namespace drivers::portable::tremolux

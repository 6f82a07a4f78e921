// ADC_ARM and the arm step: the unit is halted, the acquisition program
// generated again when the configuration changed, the FIFO put in its
// mode and the trigger hardware started; then the run is marked armed and
// the event task started. The simulated acquisition loads the ramp program
// in place of the configured one.
#include "driver_contract/error_numbers.h"
#include "drivers/common/engine/acq_status.h"
#include "drivers/common/engine/global_delay.h"
#include "drivers/common/net/net_background.h"
#include "drivers/portable/tremolux/acq_run.h"
#include "drivers/portable/tremolux/fifo.h"
#include "drivers/portable/tremolux/handlers.h"
#include "drivers/portable/tremolux/program.h"

namespace drivers::portable::tremolux {
namespace {

// Arms the unit for a new run. adcArm works under the run lock: it clears what the last run left
// in the engine's run state, then takes either the simulated load or armStep. Only a result of 0
// lets it set the armed bit, publish the run and start the transfer. rearmStep derives the
// settings again before it hands over to armStep. Both steps look at acq.reconfigure, which the
// configuration code sets, to learn whether there is anything to build.
constexpr std::uint32_t kEntryLog = logcat::kAcquisition | logcat::kEntryExit;  // 0x100080
constexpr std::uint8_t kStart = 1;

// ADC_ARM's words for the simulated acquisition.
struct SimulatedArm {
  static constexpr driver_contract::RecordWord request = driver_contract::recordWord(1);
  static constexpr driver_contract::RecordWord fifoCommand = driver_contract::recordWord(2);
  static constexpr driver_contract::RecordWord count = driver_contract::recordWord(3);
  static constexpr driver_contract::RecordWord frequency = driver_contract::recordWord(4);
  static constexpr driver_contract::RecordWord mode = driver_contract::recordWord(5);
  static constexpr driver_contract::RecordWord start = driver_contract::recordWord(6);
};

// Words 2 to 6 of the record go to the load, the FIFO command and start word cut to their low 16
// bits. The ids are cleared even when the load fails; its result is returned unchanged.
std::uint32_t loadSimulated(Unit& unit, const Record& record) {
  const std::uint32_t result = loadSimulatedAcquisition(
      unit, static_cast<std::uint16_t>(record[SimulatedArm::fifoCommand]), record[SimulatedArm::count],
      record[SimulatedArm::frequency], record[SimulatedArm::mode], static_cast<std::uint16_t>(record[SimulatedArm::start]));
  // What a run before this one left in the collected interrupt ids is not
  // this run's.
  engineOf(unit).run.intIdBits &= static_cast<std::uint8_t>(~run::kIdClearedAtArm);
  return result;
}

void drainNetworkQueue(Unit& unit) {
  if (Tremolux& engine = engineOf(unit); engine.net != nullptr) common::FlushAdcBackgroundTransferQueue(*engine.net);
}

}  // namespace

// Returns 0 or an error number, and refuses an armed unit before touching the hardware. It takes
// no lock itself; adcArm calls it with the run lock held.
std::uint32_t armStep(Unit& unit) {
  Tremolux& engine = engineOf(unit);
  if (common::adcStatusTest(engine.run.working[common::kStatusBits], common::acqbit::kAcqArmed))
    return driver_contract::err::kArmed;
  takeDspCommFailure(unit);
  haltUnit(unit);
  if (engine.acq.reconfigure) {
    // A failed build returns with reconfigure still set, so the next arm builds again instead of
    // starting an old program.
    if (const std::uint32_t result = armBuildProgram(unit)) {
      takeDspCommFailure(unit);
      return result;
    }
    engine.acq.reconfigure = false;
  }
  if (const std::uint32_t result = adcFifoSetMode(unit)) return result;
  common::CompleteGlobalDelay(unit.globalDelay, unit.link.os, &unit.log());
  readRegister(unit, reg::kControl);
  // Must come before the trigger starts: an id left over here would be taken by the event step for
  // an event of the new run.
  engine.run.intIdBits &= static_cast<std::uint8_t>(~run::kIdClearedAtArm);
  if (engine.family516()) {
    startTrigger516(unit);
  } else {
    startTrigger512(unit);
  }
  if (takeDspCommFailure(unit)) return kDspCommFailed;
  engine.acq.reconfigure = false;
  return 0;
}

std::uint32_t rearmStep(Unit& unit) {
  Tremolux& engine = engineOf(unit);
  if (common::adcStatusTest(engine.run.working[common::kStatusBits], common::acqbit::kAcqArmed))
    return driver_contract::err::kArmed;
  takeDspCommFailure(unit);
  haltUnit(unit);
  if (engine.acq.reconfigure) {
    if (const std::uint32_t result = adcRederive(unit)) {
      takeDspCommFailure(unit);
      return result;
    }
  }
  // Tested before the flag is cleared, so that a failed link leaves the configuration marked for
  // another try.
  if (takeDspCommFailure(unit)) return kDspCommFailed;
  // With the flag down, armStep skips armBuildProgram and goes straight to the FIFO mode and the
  // trigger.
  engine.acq.reconfigure = false;
  return armStep(unit);
}

void adcArm(Unit& unit, Record& record) {
  Tremolux& engine = engineOf(unit);
  std::lock_guard guard(engine.run.lock);
  AcqRun& state = engine.run;
  unit.log().print(kEntryLog, "adcArm: Entry...");
  if (acquisitionArmed(unit)) {
    record.errorCode() = driver_contract::err::kArmed;
    return;
  }
  adcDisarm(unit);
  state.endedByStep = false;
  adcFifoReset(unit, 0);
  flushingRead(unit);
  drainNetworkQueue(unit);
  // The event step steers by these flags. An old idleSeen, for example, would send its first look
  // at an empty FIFO into afterIdle, which can end the run before a sample arrives.
  state.idleSeen = false;
  state.idleAtCount = false;
  state.packedFlushPending = false;
  state.endWait = false;
  const bool simulated = record[SimulatedArm::request] == run::kSimulatedRequest;
  const std::uint32_t result = simulated ? loadSimulated(unit, record) : armStep(unit);
  if (result != 0) {
    record.errorCode() = result;
    unit.log().print(kEntryLog, "adcArm: Exit...");
    return;
  }
  // checkRamp expects the simulated samples to count up from 1, wrapping from 0xFFFF to 0.
  state.nextRamp = 1;
  state.rampCount = 0;
  std::uint32_t& bits = state.working[common::kStatusBits];
  common::adcStatusSetBits(bits, false, common::acqbit::kAcqTriggered);
  common::adcStatusSetBits(bits, true, common::acqbit::kAcqArmed);
  state.working[common::kStatusError] = 0;
  state.working[run::kPackedCompletions] = 0;
  publishRun(unit);
  if (simulated || engine.acq.immediate) {
    writeRegister(unit, reg::kControl, kStart);
    flushingRead(unit);
  }
  // In finite mode the network transfer is not started here; unitWentIdle starts it once the unit
  // has gone idle.
  if (!engine.fifo.finiteMode) {
    const bool transfer = common::adcStatusTest(bits, common::acqbit::kTransferActive);
    const bool armed = common::adcStatusTest(bits, common::acqbit::kAcqArmed);
    if (engine.net != nullptr) common::StartAdcBackgroundTransfer(*engine.net, armed, transfer);
    unit.eventTask.start(armed, transfer);
  }
  unit.log().print(kEntryLog, "adcArm: Exit...");
}

}  // namespace drivers::portable::tremolux

// Halting and disarming the unit: the trigger logic is stopped so the
// signal processor's program takes no more samples, the FIFO is reset and
// AcqArmed is cleared in the shared status.
#include "drivers/common/engine/acq_status.h"
#include "drivers/common/net/net_background.h"
#include "drivers/portable/tremolux/acq_run.h"
#include "drivers/portable/tremolux/handlers.h"

namespace drivers::portable::tremolux {
namespace {

constexpr std::uint8_t kHaltFlags = 0xC0;
// The four trigger events with no source (event 0 the primary, then the
// start and the two stop events), as the /516 trigger logic holds them idle.
constexpr std::uint8_t kIdleEvents[] = {0x10, 80, 144, 208};
constexpr std::uint8_t kReconfigureBits = 0x3C;
constexpr std::uint8_t kFifoEventIds = 0x0E;
constexpr std::uint32_t kEntryLog = logcat::kAcquisition | logcat::kEntryExit;  // 0x100080

}  // namespace

void haltUnit(Unit& unit) {
  if (engineOf(unit).family516()) {
    for (std::uint8_t event : kIdleEvents) writeRegister(unit, reg::kTriggerEvent, event);
  }
  writeRegister(unit, reg::kTriggerFlags, kHaltFlags);
  flushingRead(unit);
}

bool acquisitionArmed(Unit& unit) { return common::adcStatusTestShared(unit.status, common::acqbit::kAcqArmed); }

void adcDisarm(Unit& unit) {
  Tremolux& engine = engineOf(unit);
  unit.log().print(kEntryLog, "adcDisarm: Entry...");
  engine.savedTriggerFlags = readRegister(unit, reg::kTriggerFlags);
  if (engine.savedTriggerFlags & kReconfigureBits) {
    unit.log().print(kEntryLog, "adcDisarm: Info...Setting reconfig");
    engine.acq.reconfigure = true;
  }
  haltUnit(unit);
  AcqRun& state = engine.run;
  if (!engine.fifo.keepOnDisarm) {
    adcFifoReset(unit, 0);
    // A reset FIFO holds nothing: no data and no FIFO events are left to report.
    state.intIdBits &= static_cast<std::uint8_t>(~kFifoEventIds);
    common::adcStatusSetBits(state.working[common::kStatusBits], false, common::acqbit::kAcqDataPresent);
    flushingRead(unit);
    if (engine.net != nullptr) common::FlushAdcBackgroundTransferQueue(*engine.net);
  }
  common::adcStatusSetBits(state.working[common::kStatusBits], false, common::acqbit::kAcqArmed);
  state.idleSeen = true;
  state.idleAtCount = false;
  publishRun(unit);
  unit.log().print(kEntryLog, "adcDisarm: Exit...");
}

void stopHaltedTransfer(Unit& unit) {
  // The unit is halted and its rest taken: it is neither armed nor holding
  // data for the caller, whatever the disarm still does.
  common::adcStatusSetBits(engineOf(unit).run.working[common::kStatusBits], false,
                           common::acqbit::kAcqArmed | common::acqbit::kAcqDataPresent);
  adcStop(unit, false);
}

void stopTransferForStop(Unit& unit) {
  Tremolux& engine = engineOf(unit);
  engine.run.commandSide.stopTransferForStop(engine.net.get(), [&] { stopHaltedTransfer(unit); });
}

void disarmRun(Unit& unit) {
  Tremolux& engine = engineOf(unit);
  takeRestOfFifo(unit);
  stopTransferForStop(unit);
  adcDisarm(unit);
  // A transfer still active keeps the step running to drain what is left.
  const std::uint32_t bits = engine.run.working[common::kStatusBits];
  unit.eventTask.stop(common::adcStatusTest(bits, common::acqbit::kAcqArmed),
                      common::adcStatusTest(bits, common::acqbit::kTransferActive), false);
}

void adcDisarmCommand(Unit& unit, Record&) {
  Tremolux& engine = engineOf(unit);
  // A network unit disarmed already (a disarm handed over, done by the
  // step) is not asked again, and its client does not wait for the step.
  // The first disarm after a run that ended by itself still halts the unit
  // (its acquisition status may ask for the program again).
  if (engine.net != nullptr && !engine.net->streaming() && !acquisitionArmed(unit) && !engine.run.endedByStep) return;
  std::unique_lock guard(engine.run.lock);
  // A streaming network unit may answer late, up to the link's time-out:
  // the step disarms, and the client waits on neither it nor the unit.
  if (engine.run.commandSide.handOverDisarm(engine.net.get())) return;
  // So does a network unit whose run the step ended: the step is resumed to
  // halt it, and the client waits for that only a short while.
  if (engine.net != nullptr && engine.run.endedByStep &&
      engine.run.commandSide.handOverDisarm(engine.net.get(), true)) {
    engine.run.endedByStep = false;
    guard.unlock();
    unit.eventTask.resume();
    common::awaitHandedOverDisarm(engine.run.commandSide);
    return;
  }
  // A network unit disarmed already is not asked again while its client waits.
  const std::uint32_t bits = engine.run.working[common::kStatusBits];
  if (engine.net != nullptr && !engine.net->streaming() && !common::adcStatusTest(bits, common::acqbit::kAcqArmed) &&
      !engine.run.endedByStep) {
    publishRun(unit);
    return;
  }
  engine.run.endedByStep = false;
  disarmRun(unit);
}

}  // namespace drivers::portable::tremolux

// The acquisition run: arm and disarm, the transfer into the caller's
// buffer, the software trigger, status, and the 20 ms step that drains the
// unit's FIFO into the ring and finds the start and stop events.
#include <algorithm>
#include <cstring>
#include <utility>

#include "driver_contract/error_numbers.h"
#include "drivers/common/net/net_background.h"
#include "drivers/common/requests/served_request.h"
#include "drivers/common/engine/trigger_level.h"
#include "drivers/portable/pelmora2000/handlers.h"

namespace drivers::portable::pelmora2000 {
namespace {

namespace err = driver_contract::err;

// Status word 0 of this engine.
constexpr std::uint32_t kArmedBit = 0x1;
constexpr std::uint32_t kTriggeredBit = 0x2;
constexpr std::uint32_t kTransferBit = 0x4;
constexpr std::size_t kTransferredWord = 5;

constexpr std::uint32_t kOverrun = 5;
constexpr std::uint32_t kRingFull = 44;
constexpr std::uint32_t kFifoFault = 143;
constexpr std::uint32_t kTestDataMismatch = 147;

constexpr std::uint32_t kRunLog = logcat::kAcquisition | logcat::kInfo;
// Acquisition control: the pacer halted, the FIFO and scan list kept.
constexpr std::uint16_t kPacerHalt = 0x10;
// A halted FIFO's rest is less than a drain block, read ten samples a pass
// (on the network, what has arrived); the bound only keeps a unit that never
// shows it empty from holding the stop.
constexpr std::uint32_t kMaxRestSteps = 2 * kFifoDrainBlock;

enum class StepResult { Started, Stopped, Waiting, Copied };

std::uint32_t& flags(Pelmora2000& e) { return e.run.working[common::kStatusBits]; }
std::uint32_t& errorWord(Pelmora2000& e) { return e.run.working[common::kStatusError]; }

void publish(Unit& unit) {
  Pelmora2000& engine = engineOf(unit);
  engine.run.working[kTransferredWord] = engine.run.transferred;
  common::adcStatusPublish(unit.status, engine.run.working);
}

// Waits for the step to end once the task has been told to stop; never from
// the step itself, and never with the run lock held.
void waitForStep(Unit& unit) {
  if (!unit.eventTask.started()) unit.eventTask.suspend();
}

std::uint32_t ringPosition(std::int64_t samples) {
  const std::int64_t ring = kRingSamples;
  return static_cast<std::uint32_t>(((samples % ring) + ring) % ring);
}

void setupStartEvent(Unit& unit) {
  Pelmora2000& engine = engineOf(unit);
  AcqRun& run = engine.run;
  EventBlock& start = engine.config.events[0];
  run.phase = 0;
  for (EventBlock& block : engine.config.events) {
    block.edgeArmed = false;
    block.softTrig = false;
    block.hwSeen = false;
  }
  run.eventPtr = ringPosition(std::int64_t{start.phaseScans} * engine.config.scanLength + start.position());
  if (start.type() == 5) {
    writeHysteresisDac(unit, static_cast<std::uint16_t>(start.hysteresis()));
    writeThresholdDac(unit, static_cast<std::uint16_t>(start.level()));
  }
}

bool testRampData(Unit& unit, const std::uint16_t* samples, std::uint32_t n) {
  AcqRun& run = engineOf(unit).run;
  for (std::uint32_t i = 0; i < n; ++i) {
    if (samples[i] != run.nextRamp) {
      unit.log().print(logcat::kAcqData | logcat::kError,
                       "TestRampData: Error...Unexpected Ramp Data: i=%u, NextRampData=0x%04x, actual=0x%04x\n", i,
                       run.nextRamp, samples[i]);
      return false;
    }
    run.nextRamp = samples[i] == 0xFFFE ? 0 : static_cast<std::uint16_t>(samples[i] + 1);
  }
  return true;
}

// Samples the FIFO (or the network transfer) holds for this pass; nullopt
// after an error was recorded.
std::optional<std::uint32_t> samplesToRead(Unit& unit) {
  Pelmora2000& engine = engineOf(unit);
  std::uint32_t available = 0;
  std::uint16_t status = 0;
  const bool network = unit.link.protocol == common::protocol::kNetwork;
  if (network) {
    // A streamed frame's interrupt id carries the FIFO status bits.
    std::uint8_t id = 0;
    if (engine.net == nullptr || !common::GetAdcBackgroundTransferStatus(*engine.net, &available, &id)) return 0u;
    status = id;
  } else {
    status = readFifoStatus(unit);
  }
  if ((status & (fifobit::kOverrunLow | fifobit::kOverrunHigh)) != 0) {
    errorWord(engine) = kOverrun;
    return std::nullopt;
  }
  if ((status & fifobit::kFault) != 0) {
    errorWord(engine) = kFifoFault;
    return std::nullopt;
  }
  if (network) return std::min(available, kFifoDrainBlock);
  if ((status & fifobit::kHalfFull) != 0) return kFifoDrainBlock;
  if (engine.run.lastSample && (status & fifobit::kNotEmpty) != 0) return 1u;
  return 0u;
}

std::uint32_t readInto(Unit& unit, std::uint16_t* to, std::uint32_t count) {
  Pelmora2000& engine = engineOf(unit);
  if (unit.link.protocol == common::protocol::kNetwork) {
    std::uint32_t got = 0;
    if (engine.net == nullptr || !common::GetAdcBackgroundTransferData(*engine.net, count, to, &got)) return 0;
    return got;
  }
  VyxioReadFifo(unit, {to, count});
  return count;
}

// The FIFO drain: whole scans counted since arm.
std::uint32_t readAcqScanCounter(Unit& unit) {
  Pelmora2000& engine = engineOf(unit);
  AcqRun& run = engine.run;
  EventBlock& start = engine.config.events[0];
  if (run.phase == 0 && engine.config.hwTrigControl != 0 && !start.hwSeen) {
    if ((VyxioReadWord(unit, reg::kTrigControl) & 8) == 0) return run.current;
    start.hwSeen = true;
  }
  const bool checkRamp = unit.log().enabled(kTestDataCheckMask);
  std::uint32_t total = 0;
  for (std::uint32_t pass = 0; pass < kMaxDrainPasses; ++pass) {
    const std::optional<std::uint32_t> count = samplesToRead(unit);
    if (!count) return run.current;
    if (*count == 0) break;
    std::uint32_t read = 0;
    while (read < *count) {
      const std::uint32_t piece = std::min(*count - read, kRingSamples - run.fifoWrite);
      std::uint16_t* to = run.ring.data() + run.fifoWrite;
      const std::uint32_t got = readInto(unit, to, piece);
      if (checkRamp && !testRampData(unit, to, got)) {
        errorWord(engine) = kTestDataMismatch;
        adcDisarmAcquisition(unit, false);
        return run.current;
      }
      run.fifoWrite = (run.fifoWrite + got) % kRingSamples;
      read += got;
      if (got < piece) break;
    }
    total += read;
    if (read == 0) break;
  }
  run.accumulator += total;
  // A whole scan counts as soon as its last sample is in.
  if (run.accumulator >= engine.config.scanLength) {
    run.current += run.accumulator / engine.config.scanLength;
    run.accumulator %= engine.config.scanLength;
    unit.log().print(logcat::kAcquisition | logcat::kTransferInfo,
                     "readAcqScanCounter: < adcTRUECurrentScanCount= %d> \r\n", static_cast<int>(run.current));
  }
  return run.current;
}

std::uint32_t computeAcquiredScans(Unit& unit) {
  Pelmora2000& engine = engineOf(unit);
  AcqRun& run = engine.run;
  run.previous = run.current;
  run.current = run.phase == 2 ? engine.config.events[1].eventScan : readAcqScanCounter(unit);
  return run.current >= run.previous ? run.current - run.previous : 0;
}

void copyNewScans(Unit& unit, std::uint32_t n) {
  Pelmora2000& engine = engineOf(unit);
  AcqRun& run = engine.run;
  const std::uint32_t len = engine.config.scanLength;
  if ((flags(engine) & kTransferBit) == 0 || run.user == nullptr || run.userScans == 0) {
    run.pending += n;
    return;
  }
  if (!run.circular && run.transferred + n > run.userScans) {
    const std::uint32_t fit = run.transferred < run.userScans ? run.userScans - run.transferred : 0;
    run.pending += n - fit;
    n = fit;
    unit.log().print(kRunLog, "copyNewScans: <Filled User Buf...Stop>\r\n");
  }
  auto* const user = reinterpret_cast<std::uint16_t*>(run.user->bytes().data());
  const std::uint32_t userEnd = run.userScans * len;
  std::uint32_t samples = n * len;
  while (samples > 0) {
    const std::uint32_t piece = std::min({samples, userEnd - run.userPos, kRingSamples - run.readPos});
    std::memcpy(user + run.userPos, run.ring.data() + run.readPos, piece * sizeof(std::uint16_t));
    run.userPos = (run.userPos + piece) % userEnd;
    run.readPos = (run.readPos + piece) % kRingSamples;
    samples -= piece;
  }
  run.transferred += n;
}

// Tests the trigger channel of the next n scans; the scan number of a hit.
std::optional<std::uint32_t> testScans(Unit& unit, EventBlock& block, std::uint32_t n) {
  Pelmora2000& engine = engineOf(unit);
  AcqRun& run = engine.run;
  const common::TriggerTest test = common::triggerTestOf(block.event);
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint16_t sample = run.ring[run.eventPtr];
    run.eventPtr = (run.eventPtr + engine.config.scanLength) % kRingSamples;
    if (common::triggerFires(test, block.edgeArmed, sample)) return run.current - n + i + 1;
  }
  return std::nullopt;
}

void setupStopEvent(Unit& unit, std::uint32_t startScan) {
  Pelmora2000& engine = engineOf(unit);
  AcqRun& run = engine.run;
  const EventBlock& stop = engine.config.events[1];
  run.phase = 1;
  run.eventPtr =
      ringPosition((std::int64_t{stop.remaining} + startScan - 1) * engine.config.scanLength + stop.position());
  flags(engine) |= kTriggeredBit;
  writeTrigControl(unit, 0);
  writeTrigControl(unit, 0x10);
  readAcqControl(unit);
}

StepResult startPhase(Unit& unit, std::uint32_t& n) {
  Pelmora2000& engine = engineOf(unit);
  AcqRun& run = engine.run;
  EventBlock& start = engine.config.events[0];
  if (start.remaining >= n) {
    start.remaining -= n;
    return StepResult::Waiting;
  }
  n -= start.remaining;
  start.remaining = 0;
  std::optional<std::uint32_t> startScan;
  if (start.softTrig) {
    startScan = start.eventScan != 0 ? start.eventScan : 1;
  } else if (start.type() == 0) {
    startScan = 1;
  } else if (start.type() == 4 || start.type() == 5) {
    if (start.hwSeen) startScan = 1;
  } else if (start.type() == 6 || start.type() == 8) {
    startScan = testScans(unit, start, n);
  }
  if (!startScan) return StepResult::Waiting;
  const std::uint32_t len = engine.config.scanLength;
  run.readPos = ringPosition((std::int64_t{*startScan} - start.phaseScans - 1) * len);
  copyNewScans(unit, start.phaseScans);
  setupStopEvent(unit, *startScan);
  n = run.current >= *startScan ? run.current - *startScan + 1 : 0;
  run.previous = *startScan - 1;
  return StepResult::Started;
}

void stopAt(Unit& unit, std::uint32_t stopScan) {
  Pelmora2000& engine = engineOf(unit);
  AcqRun& run = engine.run;
  engine.config.events[1].eventScan = stopScan;
  run.phase = 2;
  run.armed = false;
  run.current = run.previous;
  const std::uint32_t n = computeAcquiredScans(unit);
  copyNewScans(unit, n);
  unit.log().print(kRunLog, "checkEventsAndMoveData: <Event = STOP EVENT, scansAcquired = %d>\r\n",
                   static_cast<int>(n));
  adcDisarmAcquisition(unit, false);
  adcStop(unit, false);
}

StepResult stopPhase(Unit& unit, std::uint32_t& n) {
  Pelmora2000& engine = engineOf(unit);
  AcqRun& run = engine.run;
  EventBlock& stop = engine.config.events[1];
  if (stop.type() == kStopNone) {
    copyNewScans(unit, n);
    return StepResult::Copied;
  }
  if (n < stop.remaining) {
    stop.remaining -= n;
    if (stop.remaining < kFifoDrainBlock) run.lastSample = true;
    copyNewScans(unit, n);
    return StepResult::Copied;
  }
  const std::uint32_t all = n;
  n -= stop.remaining;
  stop.remaining = 0;
  std::optional<std::uint32_t> stopScan;
  if (stop.type() == kStopByCount) {
    stopScan = run.current - n;
  } else if (stop.type() == 1) {
    if (stop.softTrig) stopScan = stop.eventScan;
  } else if (stop.type() == 6 || stop.type() == 8) {
    stopScan = testScans(unit, stop, n);
  }
  if (!stopScan) {
    copyNewScans(unit, all);
    return StepResult::Copied;
  }
  stopAt(unit, *stopScan);
  return StepResult::Stopped;
}

// Ends the run on an error already recorded, or on a full ring.
bool checkRingCapacity(Unit& unit, std::uint32_t n) {
  Pelmora2000& engine = engineOf(unit);
  AcqRun& run = engine.run;
  const bool full = std::uint64_t{run.scansInRing} + n + run.pending > run.ringScans;
  if (errorWord(engine) == 0 && !full) {
    run.scansInRing = n;
    return true;
  }
  if (errorWord(engine) == 0) errorWord(engine) = kRingFull;
  adcDisarmAcquisition(unit, false);
  run.pending = 0;
  adcStop(unit, false);
  return false;
}

bool checkEventsAndMoveData(Unit& unit) {
  Pelmora2000& engine = engineOf(unit);
  AcqRun& run = engine.run;
  if (!run.armed) return false;
  std::uint32_t n = computeAcquiredScans(unit);
  if (checkRingCapacity(unit, n)) {
    while (n > 0 && run.armed) {
      const StepResult result = run.phase == 0 ? startPhase(unit, n) : stopPhase(unit, n);
      if (result != StepResult::Started) break;
    }
  }
  publish(unit);
  return run.armed;
}

// The transfer of a halted unit, as the client's stop ends it: the unit no
// longer armed, the caller's buffer let go of. Under the run lock.
void stopHaltedTransfer(Unit& unit) {
  Pelmora2000& engine = engineOf(unit);
  engine.run.armed = false;
  flags(engine) &= ~(kArmedBit | kTriggeredBit);
  adcStop(unit, false);
}

// A client's stop asked while its disarm was handed over to the step (see
// CommandSideWatch). Under the run lock.
void stopTransferForStop(Unit& unit) {
  Pelmora2000& engine = engineOf(unit);
  engine.commandSide.stopTransferForStop(engine.net.get(), [&] { stopHaltedTransfer(unit); });
}

// At the client's disarm of a running transfer: once the pacer has halted,
// what the FIFO still holds (less than the drain block the step waits for)
// goes through the step into the caller's buffer before the disarm resets
// the FIFO. Under the run lock.
void takeRestOfFifo(Unit& unit) {
  Pelmora2000& engine = engineOf(unit);
  AcqRun& run = engine.run;
  if (!run.armed || (flags(engine) & kTransferBit) == 0) return;
  const ULONGLONG haltSentAt = KeQueryInterruptTime();
  {
    RegisterLock lock(unit);
    writeAcqControl(unit, kPacerHalt);
    readAcqControl(unit);  // the halt reaches the unit now, answered
  }
  const bool lastSample = std::exchange(run.lastSample, true);
  if (unit.link.protocol == common::protocol::kNetwork && engine.net != nullptr) {
    // What the unit took from its FIFO may still be on the link, behind
    // any answer: the stream is read to its end. A stream that does not
    // end drops the link, and the run ends aborted; one that ended while
    // the unit's last frame said it held more is short.
    const common::NetStreamEnd end = engine.commandSide.takeRestOfHaltedStream(
        *engine.net, haltSentAt, [&] { return !checkEventsAndMoveData(unit); }, [&] { stopHaltedTransfer(unit); });
    if (end == common::NetStreamEnd::HeldMore && errorWord(engine) == 0) {
      unit.log().print(kRunLog | logcat::kError,
                       "adcDisarm: <the stream ended with the unit holding more...run ended with %u scans>\r\n",
                       static_cast<unsigned>(run.transferred));
      errorWord(engine) = kOverrun;
    }
    run.lastSample = lastSample;
    return;
  }
  // A link gone (an exchange that failed drops it) has nothing more to give.
  for (std::uint32_t step = 0; step < kMaxRestSteps && run.armed && unit.link.online != 0; ++step) {
    // Asked before the pass: a FIFO empty before it, and a pass that took
    // nothing, mean the rest is in.
    const bool emptied = (readFifoStatus(unit) & fifobit::kNotEmpty) == 0;
    const std::uint32_t written = run.fifoWrite;
    checkEventsAndMoveData(unit);
    if (emptied && run.fifoWrite == written) break;
  }
  run.lastSample = lastSample;
}

// A cheap question to a streaming network unit's command side, now and
// then (see CommandSideWatch), asked outside the run lock.
void askCommandSide(Unit& unit) {
  Pelmora2000& engine = engineOf(unit);
  {
    std::lock_guard guard(engine.runLock);
    if (unit.link.protocol != common::protocol::kNetwork || !engine.commandSide.questionDue(engine.net.get())) return;
  }
  readFifoStatus(unit);
}

// A unit whose link dropped gives nothing more: its run ends as a unit that
// stopped answering, with the scans already delivered.
void endRunOfUnansweringUnit(Unit& unit) {
  Pelmora2000& engine = engineOf(unit);
  unit.log().print(kRunLog | logcat::kError, "adcEvent: <the unit stopped answering...run ended>\r\n");
  errorWord(engine) = err::kNotOnline;
  adcDisarmAcquisition(unit, false);
  engine.run.pending = 0;
  adcStop(unit, false);
}

}  // namespace

void adcDisarmAcquisition(Unit& unit, bool wait) {
  Pelmora2000& engine = engineOf(unit);
  {
    std::lock_guard guard(engine.runLock);
    const bool testData = unit.log().enabled(kTestDataSourceMask);
    {
      RegisterLock lock(unit);
      writeTrigControl(unit, 0);
      writeTrigControl(unit, 0x10);
      writeAcqControl(unit, 0x10);
      writeAcqControl(unit, 0x30);
      if (testData) {
        VyxioWriteWord(unit, reg::kFifoTestInput, 0xFFFF);
        VyxioWriteWord(unit, reg::kTestSource, 1);
      }
      readAcqControl(unit);
      engine.run.armed = false;
      flags(engine) &= ~(kArmedBit | kTriggeredBit);
      resetFifo(unit);
      readAcqControl(unit);
    }
    if (engine.net != nullptr) common::StopAdcBackgroundTransfer(*engine.net);
    unit.eventTask.stop((flags(engine) & kArmedBit) != 0, (flags(engine) & kTransferBit) != 0, false);
    publish(unit);
  }
  if (wait) waitForStep(unit);
}

void adcStop(Unit& unit, bool wait) {
  Pelmora2000& engine = engineOf(unit);
  {
    std::lock_guard guard(engine.runLock);
    unit.log().print(logcat::kCommandDispatch, "adcStop: Entry...\n");
    flags(engine) &= ~kTransferBit;
    unit.eventTask.stop((flags(engine) & kArmedBit) != 0, false, false);
    publish(unit);
    KeSetEvent(&engine.statusChange, 0, FALSE);
    engine.run.user.reset();
    unit.log().print(logcat::kCommandDispatch, "adcStop: Exit...\n");
  }
  if (wait) waitForStep(unit);
}

void adcArm(Unit& unit, Record& record) {
  Pelmora2000& engine = engineOf(unit);
  {
    std::lock_guard guard(engine.runLock);
    if ((flags(engine) & kArmedBit) != 0 || common::adcStatusTestShared(unit.status, kArmedBit)) {
      record.errorCode() = err::kArmed;
      return;
    }
    if (!engine.config.configured || engine.config.scanLength == 0) {
      record.errorCode() = err::kNotConfigured;
      return;
    }
  }
  adcDisarmAcquisition(unit, true);
  std::lock_guard guard(engine.runLock);
  AcqRun& run = engine.run;
  AcqConfig& config = engine.config;
  for (EventBlock& block : config.events) block.remaining = block.phaseScans;
  if (config.events[0].type() == 0 || config.events[0].type() == 4 || config.events[0].type() == 5) {
    config.events[0].remaining = 0;
  }
  run.pending = 0;
  run.readPos = 0;
  run.fifoWrite = 0;
  run.previous = 0;
  run.current = 0;
  run.accumulator = 0;
  run.scansInRing = 0;
  run.nextRamp = 0;
  // A run with fewer post-start scans than one drain block drains single
  // samples from the start: it would otherwise wait for a half-full FIFO
  // that a short run at a slow rate never fills, and never end.
  const EventBlock& stop = config.events[1];
  run.lastSample = run.lastSampleAsked || (stop.type() != kStopNone && stop.remaining < kFifoDrainBlock);
  run.ringScans = kRingSamples / config.scanLength;
  setupStartEvent(unit);
  setupPacerClock(unit);
  run.armed = true;
  {
    RegisterLock lock(unit);
    writeAcqControl(unit, 0x11);
    for (int i = 0; i < 20; ++i) {
      if ((readAcqControl(unit) & 0x10) != 0) break;
    }
    resetFifo(unit);
    for (unsigned n = 0; n < config.scannedCounters.size(); ++n) {
      if (config.scannedCounters[n] != 0) startScannedCounter(unit, n, config.scannedCounters[n]);
    }
    if (unit.log().enabled(kTestDataSourceMask)) VyxioWriteWord(unit, reg::kTestSource, 2);
    readAcqControl(unit);
    const auto go = static_cast<std::uint16_t>(config.select | 0x31);
    writeAcqControl(unit, go);
    if (config.hwTrigControl != 0) {
      unit.log().printAlways("adcArm: <HW TRIG = %04xH...Pacer Clock Select = %04x>\r\n", config.hwTrigControl, go);
      writeTrigControl(unit, config.hwTrigControl);
    }
    readAcqControl(unit);
  }
  run.transferred = 0;
  flags(engine) |= kArmedBit;
  errorWord(engine) = 0;
  publish(unit);
  const bool transfer = (flags(engine) & kTransferBit) != 0;
  if (engine.net != nullptr) common::StartAdcBackgroundTransfer(*engine.net, true, transfer);
  unit.eventTask.start(transfer, true);
}

void adcDisarm(Unit& unit, Record&) {
  Pelmora2000& engine = engineOf(unit);
  {
    std::unique_lock guard(engine.runLock, std::try_to_lock);
    // The step holds the run lock while it asks the unit for its trigger,
    // up to the link's time-out on a slow or silent unit: a streaming unit's
    // disarm goes to its next step without waiting for this one, which is
    // resumed so that the next one comes. The step reads what the hand-over
    // sets only once it sees the pending flag, which is atomic and set last.
    if (!guard.owns_lock()) {
      if (engine.net != nullptr && engine.net->streaming() &&
          engine.commandSide.handOverDisarm(engine.net.get(), true)) {
        unit.eventTask.resume();
        return;
      }
      guard.lock();
    }
    // A streaming network unit may answer late, up to the link's time-out:
    // the step disarms, and the client waits on neither it nor the unit.
    if (engine.commandSide.handOverDisarm(engine.net.get())) return;
    // A network unit whose run ended was disarmed by the step already: a
    // late unit is not asked again while its client waits.
    const bool disarmed = engine.net != nullptr && !engine.run.armed && (flags(engine) & kArmedBit) == 0;
    // One hold of the run lock: no question goes out in between.
    if (!disarmed) {
      takeRestOfFifo(unit);
      adcDisarmAcquisition(unit, false);
    }
  }
  waitForStep(unit);
  std::lock_guard guard(engine.runLock);
  engine.run.pending = 0;
}

void adcStart(Unit& unit, Record& record) {
  Pelmora2000& engine = engineOf(unit);
  std::lock_guard guard(engine.runLock);
  AcqRun& run = engine.run;
  unit.log().print(logcat::kCommandDispatch, "adcStart: Entry...\n");
  if ((flags(engine) & kTransferBit) != 0) {
    record.errorCode() = err::kTransferRunning;
    return;
  }
  if (!engine.config.configured || engine.config.scanLength == 0) {
    record.errorCode() = err::kNotConfigured;
    return;
  }
  auto buffer = std::make_unique<common::UserBufferLock>(record[AdcStart::buffer], record[AdcStart::bufferSamples] * 2);
  if (!buffer->ok()) {
    record.errorCode() = err::kBufferNotLocked;
    return;
  }
  run.user = std::move(buffer);
  run.userSize = record[AdcStart::bufferSamples];
  run.userPos = 0;
  run.circular = (record[AdcStart::flags] & AdcStart::kCycle) != 0;
  run.lastSampleAsked = (record[AdcStart::flags] & AdcStart::kLastSampleMode) != 0;
  if (run.lastSampleAsked) run.lastSample = true;
  run.transferred = 0;
  run.userScans = run.userSize / engine.config.scanLength;
  flags(engine) |= kTransferBit;
  publish(unit);
  const bool armed = (flags(engine) & kArmedBit) != 0;
  if (engine.net != nullptr) common::StartAdcBackgroundTransfer(*engine.net, armed, true);
  unit.eventTask.start(armed, true);
}

void adcStopCommand(Unit& unit, Record&) {
  Pelmora2000& engine = engineOf(unit);
  // The step stopped the transfer for this stop: its disarm goes on under
  // the run lock, which whatever the client does next waits for.
  if (common::settleHandedOverDisarm(engine.commandSide, engine.net.get())) return;
  engine.run.armed = false;
  adcStop(unit, false);
  bool questionOut = false;
  {
    std::lock_guard guard(engine.runLock);
    questionOut = engine.commandSide.questionOut();
  }
  // Not behind the step's question, which may wait out the link.
  if (!questionOut) waitForStep(unit);
}

void adcSoftTrig(Unit& unit, Record&) {
  Pelmora2000& engine = engineOf(unit);
  std::lock_guard guard(engine.runLock);
  EventBlock& block = engine.config.events[engine.run.phase == 0 ? 0 : 1];
  if (block.remaining == 0) {
    block.eventScan = engine.run.current;
    block.softTrig = true;
    unit.log().printAlways("adcSoftTrig <Trigger>\r\n");
  }
  unit.log().printAlways("adcSoftTrig <fifoStatus=%x>\r\n", readFifoStatus(unit));
}

void adcGetStatus(Unit& unit, Record& record) {
  Pelmora2000& engine = engineOf(unit);
  const common::StatusWords words = common::adcStatusFetch(unit.status, true);
  record.errorCode() = words[common::kStatusError];
  record[AdcStatus::transferred] = words[kTransferredWord] * engine.config.scanLength;
  record[AdcStatus::status] = words[common::kStatusBits];
  record[AdcStatus::pending] = engine.run.pending;
}

void adcWaitStatusChange(Unit& unit, Record& record) { common::waitForStatusChange(engineOf(unit).statusChange, record); }

bool adcEvent(Unit& unit) {
  Pelmora2000& engine = engineOf(unit);
  unit.log().print(logcat::kAcquisition | logcat::kEntryExit, "adcEvent: Entry...\n");
  askCommandSide(unit);
  std::lock_guard guard(engine.runLock);
  const bool handedOver = engine.commandSide.questionAnswered();
  if (handedOver) {
    // The client's disarm, as it would have run itself, within one link
    // time-out of its asking; a unit too slow for that is dropped, and its
    // run ends aborted rather than short.
    const common::NetCallerBound bound = engine.commandSide.disarmBound(*engine.net);
    if (unit.link.online != 0) takeRestOfFifo(unit);
    const bool online = unit.link.online != 0;
    if (!online) endRunOfUnansweringUnit(unit);
    stopTransferForStop(unit);
    if (online) {
      adcDisarmAcquisition(unit, false);
      engine.run.pending = 0;
    }
    engine.commandSide.disarmDone();
    return false;
  }
  if (engine.run.armed && unit.link.online == 0) {
    endRunOfUnansweringUnit(unit);
    return false;
  }
  return checkEventsAndMoveData(unit);
}

}  // namespace drivers::portable::pelmora2000

// The event step: every 2 ms the event task asks how many samples the unit
// holds, moves them into the caller's buffer, notes the unit's trigger,
// FIFO-full and idle events, drains what is left when the unit went idle,
// and ends the transfer with one of the end events.
#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "drivers/common/host/elapsed_time.h"
#include "drivers/common/link/link_ops.h"
#include "drivers/common/net/net_background.h"
#include "drivers/common/host/os_sync.h"
#include "drivers/portable/tremolux/acq_run.h"
#include "drivers/portable/tremolux/fifo.h"
#include "drivers/portable/tremolux/handlers.h"

namespace drivers::portable::tremolux {
namespace {

namespace bit = common::acqbit;

constexpr std::uint32_t kStepLog = logcat::kEventStep | logcat::kEntryExit;       // 0x4000080
constexpr std::uint32_t kEndLog = logcat::kAcquisition | logcat::kInfo;           // 0x100020
constexpr std::uint32_t kReadLog = logcat::kAcquisition | logcat::kStatus;        // 0x100040
constexpr std::uint32_t kRampCheck = logcat::kAcqData | logcat::kError;           // 0x8000010
constexpr std::uint64_t kStepBudget = 400'000;   // 40 ms in 100-ns units
constexpr std::uint64_t kEndWaitLimit = 5'000'000;  // 0.5 s
constexpr std::uint32_t kNetworkHalfFull = 512;
constexpr std::uint32_t kTrickleCalls = 12, kTrickleSamples = 100;
constexpr std::uint16_t kFifoPort = 0x3100;
constexpr std::size_t kRampContext = 10;
// A halted FIFO holds less than half its size; the bound only keeps a unit
// that never shows it empty from holding the disarm.
constexpr std::uint64_t kMaxRestReads = 1u << 17;

enum class EndEvent { Continue, Terminate, FifoFull, BufferFull, NotOnline };
constexpr const char* kEndNames[] = {"EventContinue", "EventTerminate", "EventFifoFull", "EventBufferFull",
                                     "EventNotOnline"};

bool packedMode(Unit& unit) { return (engineOf(unit).fifo.commandShadow & fifo::kPacked) != 0; }
bool onNetwork(Unit& unit) { return unit.link.configuredProtocol == common::protocol::kNetwork; }

void startEndWait(Unit& unit) {
  AcqRun& state = engineOf(unit).run;
  state.endWait = true;
  state.endWaitStart = common::getElapsedTime(unit.link.os, 0);
}

void logReadState(Unit& unit, std::uint8_t intId, std::uint8_t eventStatus, std::uint32_t readCount) {
  AcqRun& state = engineOf(unit).run;
  const std::uint32_t now[6] = {intId, eventStatus, readRegister(unit, reg::kTriggerFlags), readCount,
                                state.autoXferLoopCount, state.autoXferSampleCount};
  if (std::equal(std::begin(now), std::end(now), std::begin(state.loggedReadState))) return;
  unit.log().print(kReadLog, "GetAcqStatus: Info...intID=%02x eventStatus=%02x acqStatus=%02x readCount=%u loop=%u sample=%u",
                   now[0], now[1], now[2], now[3], now[4], now[5]);
  std::copy(std::begin(now), std::end(now), std::begin(state.loggedReadState));
}

// Samples below half full: one at a time at the end of the run or when the
// caller asked for it; with the trickle flag, 100 single samples after 12
// calls that found some.
std::uint32_t belowHalfFull(AcqRun& state) {
  if (state.idleSeen || (state.startFlags & run::kReadOneAtATime) != 0) return 1;
  if ((state.startFlags & run::kTrickle) == 0) return 0;
  if (state.autoXferSampleCount != 0) return 1;
  if (++state.autoXferLoopCount < kTrickleCalls) return 0;
  state.autoXferLoopCount = 0;
  state.autoXferSampleCount = kTrickleSamples;
  return 1;
}

// The number of samples to read now.
std::uint32_t GetAcqStatus(Unit& unit) {
  Tremolux& engine = engineOf(unit);
  AcqRun& state = engine.run;
  std::uint32_t n = 0;
  std::uint32_t available = 0;
  std::uint8_t id = 0;
  if (engine.net != nullptr && common::GetAdcBackgroundTransferStatus(*engine.net, &available, &id) != 0) {
    n = available;
    state.intIdBits |= id;
  } else {
    // A parallel link reads the FIFO itself: nothing is in flight to wait for.
    state.endWait = false;
    state.intIdBits |= readRegister(unit, reg::kControl);
    const std::uint8_t events = readRegister(unit, reg::kStatus);
    if ((events & fifo::kHalfFull) != 0) {
      state.autoXferLoopCount = state.autoXferSampleCount = 0;
      // A level never measured still reads one sample at a time.
      n = onNetwork(unit) ? kNetworkHalfFull : std::max<std::uint32_t>(engine.fifo.halfFullLevel, 1);
    } else if ((events & fifo::kNotEmpty) == 0) {
      state.autoXferLoopCount = state.autoXferSampleCount = 0;
    } else {
      n = belowHalfFull(state);
    }
    if (unit.log().enabled(kReadLog)) logReadState(unit, state.intIdBits, events, n);
  }
  if (state.endWait && (n != 0 || common::getElapsedTime(unit.link.os, state.endWaitStart) > kEndWaitLimit)) state.endWait = false;
  return n;
}

bool TestIntIDEvent(Unit& unit, std::uint8_t mask) {
  AcqRun& state = engineOf(unit).run;
  if ((state.intIdBits & mask) != mask) return false;
  switch (mask) {
    case run::kIdTrigger: unit.log().print(kEndLog, "trigger event received"); break;
    case run::kIdFifoFull: unit.log().print(kEndLog, "fifo full event received"); break;
    case run::kIdIdle: unit.log().print(kEndLog, "idle event received"); break;
    default: unit.log().print(kEndLog, "unknown event received, mask=0x%02x", mask); break;
  }
  state.intIdBits &= static_cast<std::uint8_t>(~mask);
  return true;
}

// Checks samples of the simulated acquisition as a count; the first
// mismatch records error 147 and the run is disarmed after the block.
void checkRamp(Unit& unit, const std::uint16_t* samples, std::uint32_t n) {
  AcqRun& state = engineOf(unit).run;
  std::optional<std::uint32_t> first;
  for (std::uint32_t i = 0; i < n; ++i) {
    if (samples[i] != state.nextRamp) {
      if (!first) {
        unit.log().print(kRampCheck, "GetAcqData: Error...~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~");
        first = i;
      }
      unit.log().print(kRampCheck, "GetAcqData: Error...Unexpected Ramp Data: i=%u, NextRampData=0x%04x, actual=0x%04x",
                       i, state.nextRamp, samples[i]);
      state.working[common::kStatusError] = run::kRampError;
    }
    state.nextRamp = static_cast<std::uint16_t>(samples[i] + 1);
    ++state.rampCount;
  }
  if (!first) return;
  const std::uint32_t from = *first > kRampContext ? *first - kRampContext : 0;
  const std::uint32_t to = std::min<std::uint32_t>(n, *first + kRampContext + 1);
  for (std::uint32_t i = from; i < to; ++i)
    unit.log().print(kRampCheck, "GetAcqData: Error...Ramp Data: pBuffer[%4u]=0x%04x", i, samples[i]);
  adcDisarm(unit);
}

void GetAcqData(Unit& unit, std::uint32_t n, std::uint16_t* to) {
  Tremolux& engine = engineOf(unit);
  if (engine.net != nullptr) {
    std::uint32_t got = 0;
    common::GetAdcBackgroundTransferData(*engine.net, n, to, &got);
    // What the transfer did not deliver is not left as stale buffer contents.
    if (got < n) std::fill(to + got, to + n, std::uint16_t{0});
  } else {
    common::linkReadFifo(unit.link, std::span<std::uint16_t>(to, n));
  }
  if (unit.log().enabled(kRampCheck)) checkRamp(unit, to, n);
}

// Moves up to n samples to the write point; an end event when the buffer
// or the caller's read point stops the transfer.
std::optional<EndEvent> moveSamples(Unit& unit, std::uint32_t n) {
  AcqRun& state = engineOf(unit).run;
  std::uint32_t& position = state.working[run::kBufferPosition];
  std::uint32_t& cycle = state.working[run::kCycleCount];
  const std::uint32_t size = state.bufferSamples;
  if (position >= size) {
    if ((state.startFlags & run::kCircular) == 0) return EndEvent::BufferFull;
    position = 0;
    ++cycle;
  }
  std::uint64_t chunk = std::min<std::uint64_t>(n, size - position);
  if ((state.startFlags & run::kPositionTracking) != 0) {
    const common::UserPosition caller = common::adcStatusGetUserPos(unit.status);
    const std::uint64_t room = trackingRoom({cycle, position}, {caller[1], caller[0]}, size);
    if (room == 0) return EndEvent::Continue;
    chunk = std::min(chunk, room);
  }
  auto* const buffer = reinterpret_cast<std::uint16_t*>(state.buffer->bytes().data());
  if (state.packedFlushPending) {
    std::uint16_t word = 0;
    GetAcqData(unit, 1, &word);
    buffer[position] = static_cast<std::uint16_t>((buffer[position] & 0x0FFF) | (word & 0xF000));
    ++position;
    ++state.working[run::kPackedCompletions];
    state.packedFlushPending = false;
  } else {
    GetAcqData(unit, static_cast<std::uint32_t>(chunk), buffer + position);
    // A unit that left during the read gave part of the block, or bytes of
    // a floating cable: none of it is counted as scans.
    if (!onNetwork(unit) && !common::linkOnlineTest(unit.link, false)) return EndEvent::NotOnline;
    position += static_cast<std::uint32_t>(chunk);
  }
  if (state.autoXferSampleCount != 0) --state.autoXferSampleCount;
  return std::nullopt;
}

// The unit went idle with the FIFO empty: a finite run purges its partial
// scans, a type-2 FIFO flushes its last words; the run is no longer armed.
void unitWentIdle(Unit& unit) {
  Tremolux& engine = engineOf(unit);
  AcqRun& state = engine.run;
  if (engine.fifo.finiteMode) {
    adcFifoPurgePartialScans(unit);
    flushingRead(unit);
    startEndWait(unit);
    if (engine.net != nullptr) common::StartAdcBackgroundTransfer(*engine.net, true, true);
  } else if (engine.fifo.type == fifo::kType2) {
    fifoWrCmd(unit, engine.fifo.commandShadow);
    if (packedMode(unit)) dspWriteDM(unit, kFifoPort, 0, true);
    flushingRead(unit);
    startEndWait(unit);
  }
  common::adcStatusSetBits(state.working[common::kStatusBits], false, bit::kAcqArmed);
  state.idleSeen = true;
  state.idleAtCount = true;
}

// After the idle: a packed run flushes its last partial word once; then the
// run ends when the end-wait is over.
std::optional<EndEvent> afterIdle(Unit& unit) {
  Tremolux& engine = engineOf(unit);
  AcqRun& state = engine.run;
  if (packedMode(unit) && !state.packedFlushPending) {
    if (engine.net != nullptr) common::StopAdcBackgroundTransfer(*engine.net);
    dspWriteDM(unit, kFifoPort, 0, true);
    flushingRead(unit);
    state.packedFlushPending = true;
    startEndWait(unit);
    return std::nullopt;
  }
  if (!state.endWait) return EndEvent::Terminate;
  return std::nullopt;
}

// Samples moved into the caller's buffer since the start.
std::uint64_t samplesDelivered(const AcqRun& state) {
  return std::uint64_t{state.working[run::kCycleCount]} * state.bufferSamples + state.working[run::kBufferPosition];
}

// What a run that ends by its count needs, in samples: its count in the
// plain mode, whether the caller's buffer is filled once or cycled; at
// least its pre- and post-trigger counts in the pre-trigger mode (the unit
// scans on until its trigger), the rest then known by the unit's word that
// it holds nothing more. None (0) where the driver cannot know it (packed
// words, or a caller whose read point may hold the rest back).
struct CountNeed {
  std::uint64_t samples = 0;
  bool exact = true;
};
constexpr std::uint8_t kPreTriggerMode = 3;

CountNeed samplesNeeded(Unit& unit) {
  const Tremolux& engine = engineOf(unit);
  const AcqRun& state = engine.run;
  if (packedMode(unit) || (state.startFlags & run::kPositionTracking) != 0) return {};
  if (engine.acq.mode == 0) return {engine.acq.postCount, true};
  if (engine.acq.mode == kPreTriggerMode) return {std::uint64_t{engine.acq.preCount} + engine.acq.postCount, false};
  return {};
}

// A network run that has its whole count has ended, whether or not a frame
// carried the unit's idle id (a unit need send no frame for it).
bool countDelivered(Unit& unit) {
  const CountNeed need = samplesNeeded(unit);
  return onNetwork(unit) && need.exact && need.samples != 0 && samplesDelivered(engineOf(unit).run) >= need.samples;
}

EndEvent stepLoop(Unit& unit, std::uint64_t start) {
  AcqRun& state = engineOf(unit).run;
  std::uint32_t& bits = state.working[common::kStatusBits];
  for (;;) {
    const std::uint32_t n = GetAcqStatus(unit);
    if (unit.link.online == 0) return EndEvent::NotOnline;
    common::adcStatusSetBits(bits, n > 0, bit::kAcqDataPresent);
    if (TestIntIDEvent(unit, run::kIdTrigger)) common::adcStatusSetBits(bits, true, bit::kAcqTriggered);
    if (TestIntIDEvent(unit, run::kIdFifoFull)) return EndEvent::FifoFull;
    if (!common::adcStatusTest(bits, bit::kTransferActive))
      return common::adcStatusTest(bits, bit::kAcqArmed) ? EndEvent::Continue : EndEvent::Terminate;
    if (n > 0) {
      if (const std::optional<EndEvent> end = moveSamples(unit, n)) return *end;
    } else if (TestIntIDEvent(unit, run::kIdIdle) || (!state.idleSeen && countDelivered(unit))) {
      unitWentIdle(unit);
      // The FIFO's last samples (below half full: not counted in n) are
      // read from the next look on; until then they are data present, so a
      // step that ends here does not publish a run that looks finished.
      common::adcStatusSetBits(bits, true, bit::kAcqDataPresent);
    } else if (state.idleSeen) {
      if (const std::optional<EndEvent> end = afterIdle(unit)) return *end;
      // The run's last words are still on their way.
      common::adcStatusSetBits(bits, true, bit::kAcqDataPresent);
    } else if (!onNetwork(unit)) {
      return EndEvent::Continue;
    }
    if (common::getElapsedTime(unit.link.os, start) >= kStepBudget) return EndEvent::Continue;
  }
}

// One pass of the reading of a network unit's stream into the caller's
// buffer; true when the run wants no more: its buffer or read point stops
// it, or it has what its count asks.
bool streamPass(Unit& unit, const CountNeed& need) {
  Tremolux& engine = engineOf(unit);
  const std::uint32_t n = GetAcqStatus(unit);
  if (n > 0 && moveSamples(unit, n)) return true;
  return need.samples != 0 && samplesDelivered(engine.run) >= need.samples &&
         (need.exact || engine.net->streamHeldByUnit() == 0);
}

// A run whose stream ended while the unit's last frame said it held more,
// or short of the count it knows, lacks samples: it ends with the error of
// samples lost, never complete.
void endShortOfItsSamples(Unit& unit, common::NetStreamEnd end, std::uint64_t needed) {
  AcqRun& state = engineOf(unit).run;
  const bool lacking = needed != 0 && samplesDelivered(state) < needed;
  if (!lacking && end != common::NetStreamEnd::HeldMore) return;
  if (lacking)
    unit.log().print(kEndLog | logcat::kError, "endEvent: Error...the run ended with %llu of its %llu samples",
                     static_cast<unsigned long long>(samplesDelivered(state)), static_cast<unsigned long long>(needed));
  else
    unit.log().print(kEndLog | logcat::kError, "endEvent: Error...the run ended with %llu samples, the unit holding more",
                     static_cast<unsigned long long>(samplesDelivered(state)));
  if (state.working[common::kStatusError] == 0) state.working[common::kStatusError] = run::kOverrun;
}

// A network unit streams its FIFO by itself, and what it took may still be
// on the link behind any answer: the stream is read to its end into the
// caller's buffer. A unit that does not answer the stop drops the link, and
// the run ends as a unit that stopped answering. A run that ended by its
// count reads its rest while the unit still streams (a unit need not send
// its FIFO after the stop); one that stays short of its count, or whose
// stream ended while the unit's last frame said it held more, is short.
void takeRestOfStream(Unit& unit, bool countEnded) {
  const CountNeed need = countEnded ? samplesNeeded(unit) : CountNeed{};
  const auto pass = [&] { return streamPass(unit, need); };
  common::NetLink& net = *engineOf(unit).net;
  if (need.samples != 0) common::AwaitAdcBackgroundTransferRest(net, pass);
  common::NetStreamEnd end = common::NetStreamEnd::Whole;
  common::EndAdcBackgroundTransfer(net, pass, &end);
  if (end == common::NetStreamEnd::Dropped) return;
  endShortOfItsSamples(unit, end, need.samples);
}

bool endEvent(Unit& unit, EndEvent event) {
  Tremolux& engine = engineOf(unit);
  unit.log().print(kEndLog, "endEvent: Info...event=%s", kEndNames[static_cast<int>(event)]);
  switch (event) {
    case EndEvent::Continue: return true;
    case EndEvent::Terminate: {
      engine.run.endedByStep = true;
      // The unit went idle at its count, the client's transfer still on.
      engine.run.idleSeen = false;
      const bool countEnded = std::exchange(engine.run.idleAtCount, false) &&
                              common::adcStatusTest(engine.run.working[common::kStatusBits], bit::kTransferActive);
      // A network unit's client hears of the end only once the unit's late
      // answers are in, so that its disarm finds the step done; a disarmed
      // unit's FIFO was reset by the disarm.
      const bool network = engine.net != nullptr;
      // The unit went idle with the last of its scans still in its FIFO and
      // on the link: they are the run's, read before the FIFO's reset (the
      // status published before this step may still show the run armed).
      if (network && engine.net->backgroundTransfer()) takeRestOfStream(unit, countEnded);
      if (!network) adcStop(unit, false);
      if (!network || acquisitionArmed(unit)) {
        adcFifoReset(unit, 0);
        flushingRead(unit);
      }
      if (network) {
        common::StopAdcBackgroundTransfer(*engine.net);
        adcStop(unit, false);
      }
      return false;
    }
    case EndEvent::FifoFull: {
      engine.run.working[common::kStatusError] = run::kOverrun;
      adcDisarm(unit);
      // A type-2 FIFO with overflow handling keeps what it holds for the caller.
      if (engine.fifo.type != fifo::kType2 || (engine.fifo.commandShadow & fifo::kOverflow) == 0) {
        adcFifoReset(unit, 0);
        flushingRead(unit);
        if (engine.net != nullptr) common::FlushAdcBackgroundTransferQueue(*engine.net);
      }
      return true;
    }
    case EndEvent::BufferFull: adcStop(unit, false); return true;
    case EndEvent::NotOnline:
      adcDisarm(unit);
      adcStop(unit, false);
      return false;
  }
  return true;
}

// A cheap question to a streaming network unit's command side, now and
// then (see CommandSideWatch), asked outside the run lock: a unit that stopped
// answering drops the link, and the step then ends the run (EventNotOnline).
void askCommandSide(Unit& unit) {
  AcqRun& state = engineOf(unit).run;
  {
    std::lock_guard guard(state.lock);
    if (!state.commandSide.questionDue(engineOf(unit).net.get())) return;
  }
  readRegister(unit, reg::kStatus);
}

}  // namespace

bool adcEvent(Unit& unit) {
  Tremolux& engine = engineOf(unit);
  AcqRun& state = engine.run;
  if (state.inStep.exchange(true)) {
    unit.log().printAlways("adcEvent: ERROR...reentrant");
    return true;
  }
  bool keepRunning = true;
  askCommandSide(unit);
  {
    std::lock_guard guard(state.lock);
    // A client's disarm left to this step runs first, as it would have,
    // within one link time-out of its asking: a unit too slow for that is
    // dropped, and the run ends as a unit that stopped answering.
    if (state.commandSide.questionAnswered()) {
      const common::NetCallerBound bound = state.commandSide.disarmBound(*engine.net);
      disarmRun(unit);
      state.commandSide.disarmDone();
      // A disarm after the run ended is all this step was resumed for.
      if (!common::adcStatusTest(state.working[common::kStatusBits], bit::kTransferActive)) {
        publishRun(unit);
        state.inStep = false;
        return false;
      }
    }
    const auto processor = static_cast<unsigned>(common::getCurrentProcessor(unit.link.os));
    const auto irql = static_cast<unsigned>(common::getCurrentIrql(unit.link.os));
    unit.log().print(kStepLog, "adcEvent(p%u,i%u): Entry...", processor, irql);
    common::linkEvent(unit.link, false);
    const std::uint64_t start = common::getElapsedTime(unit.link.os, 0);
    keepRunning = endEvent(unit, stepLoop(unit, start));
    publishRun(unit);
    unit.log().print(kStepLog, "adcEvent(p%u,i%u): Exit...", processor, irql);
  }
  state.inStep = false;
  return keepRunning;
}

void takeRestOfFifo(Unit& unit) {
  Tremolux& engine = engineOf(unit);
  AcqRun& state = engine.run;
  const std::uint32_t bits = state.working[common::kStatusBits];
  if (state.buffer == nullptr || !common::adcStatusTest(bits, bit::kTransferActive)) return;
  // A network unit that went idle at its count (no longer armed) still has
  // its last scans on the stream: they are read before the disarm resets it.
  const bool streaming = engine.net != nullptr && engine.net->backgroundTransfer();
  if (!streaming && !common::adcStatusTest(bits, bit::kAcqArmed)) return;
  const ULONGLONG haltSentAt = KeQueryInterruptTime();
  haltUnit(unit);
  if (streaming) {
    const common::NetStreamEnd end = state.commandSide.takeRestOfHaltedStream(
        *engine.net, haltSentAt, [&] { return streamPass(unit, CountNeed{}); }, [&] { stopHaltedTransfer(unit); });
    if (end != common::NetStreamEnd::Dropped) endShortOfItsSamples(unit, end, 0);
    return;
  }
  // Below half full the step reads one sample at a time once the unit is idle.
  const bool idleSeen = std::exchange(state.idleSeen, true);
  for (std::uint64_t read = 0; read < kMaxRestReads; ++read) {
    const std::uint32_t n = GetAcqStatus(unit);
    if (n == 0 || moveSamples(unit, n)) break;
  }
  state.idleSeen = idleSeen;
}

}  // namespace drivers::portable::tremolux

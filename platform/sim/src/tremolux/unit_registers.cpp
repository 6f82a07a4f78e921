// The unit's register file as the link reaches it.
#include <time.h>

#include <algorithm>
#include <utility>

#include "kernel/clock.h"
#include "tremolux/dsp_interpreter.h"
#include "tremolux/eeprom_image.h"
#include "recent_history.h"
#include "tremolux/unit_hardware.h"

namespace sim::tremolux {
namespace {

enum Register : unsigned {
  BusByte = 3, Status = 4, Control = 5, Mailbox = 6, TwoWire = 7, AdcFlashPage = 13,
  ClockDivisor = 17, ClockSource = 18,
};
// Register 18 of the /516: bit 3 takes the sample clock from the external
// input, bit 2 divides it by register 17.
constexpr std::uint8_t kExternalClock = 0x08, kDividedClock = 0x04;
// With nothing on the external input the clock never ticks.
constexpr std::int64_t kNoExternalClockNs = 1'000'000'000'000'000;
// Unit register 4.
constexpr std::uint8_t kIdle = 0x80, kBusReady = 0x40, kForHost = 0x20, kMailboxFree = 0x10;
// Unit register 5, read: the interrupt id.
constexpr std::uint8_t kIdIdle = 0x80, kIdFifoFull = 0x02;
// Unit register 7.
constexpr std::uint8_t kClock = 0x80, kData = 0x40;
// Control sequences of register 5: the second value after the first.
constexpr std::uint8_t kRestartFirst = 5, kRestartSecond = 4, kStrobeFirst = 7, kStrobeSecond = 6, kBusReset = 0x0B;
// Register 5 written alone: start the sample clock; enter at the program
// entry; let the trigger hardware start it (its looks with the clock
// halted); run the pre-trigger scans at once while it looks. With the clock
// running, 1 is the software trigger.
constexpr std::uint8_t kStart = 1, kProgramEntry = 13, kAwaitTrigger = 0, kRunBeforeTrigger = 2;
// Register 7: written, halts the sample clock; read, the busy bits while it runs.
constexpr std::uint8_t kHalt = 0xC0, kBusy = 0x3C;
constexpr std::uint16_t kSampleVector = 4, kProgramEntryWord = 16;
constexpr unsigned kPreClock = 1, kPostClock = 2;  // the pre and post sample clock counts
constexpr std::uint16_t kSlotCountWord = 0x38FE;  // the program's scan slots
constexpr std::uint16_t kOptionImage = 1024;

constexpr std::uint16_t kFirmwareWord = 2, kOriginWord = 3, kVersionTriple = 0x39D6;

std::int64_t threadCpuNs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The /512's FIFO flags half full from 2,048 words on, the block its driver
// reads at each flag: a run moves its samples as they come, not a whole
// half of the 65,536 words late.
constexpr std::size_t k512HalfFull = 2048;

SampleFifoConfig fifoConfig(const TremoluxConfig& config) {
  if (!Tremolux::is516(config.model)) return {1, 0, k512HalfFull};
  return {2, config.fifoSizeCode, config.fifoHalfFull};
}

}  // namespace

UnitHardware::UnitHardware(const TremoluxConfig& settings)
    : config(settings), monitor(*this, [this](std::uint16_t address) { runRoutine(address); }),
      fifo(fifoConfig(settings)),
      pacer(settings.clock ? settings.clock : std::function<std::int64_t()>(kernel::HardwareTimeTicks),
            Tremolux::is516(settings.model) ? SamplePacer::Counter::Linear : SamplePacer::Counter::ShiftRegister),
      frontEnd(Tremolux::is516(settings.model), settings.identification),
      triggerDac(dacLines(settings.model)),
      optionLines(Tremolux::is516(settings.model)) {
  frontEnd.setDriver([this](unsigned channel, std::int64_t atNs) { return expansion.driven(channel, atNs); });
  frontEnd.setWiring([this](unsigned channel) { return expansion.wiredInput(channel); });
  frontEnd.setDigitalDriver([this](unsigned channel, CounterModule::Slot slot, std::int64_t atNs) {
    return expansion.digitalWord(channel, slot, atNs);
  });
  frontEnd.setScanStartDriver([this](std::int64_t atNs) { expansion.scanStarts(atNs); });
  preload();
}

// What the unit holds at power-up: the monitor's version words, and the main
// EEPROM's module image and, with an option card, its option image at 1024.
void UnitHardware::preload() {
  pm[kFirmwareWord] = std::uint32_t{config.firmwareField} << 4;
  pm[kOriginWord] = std::uint32_t{config.programOrigin} << 4;
  dm[kVersionTriple] = config.firmwareMajor;
  dm[kVersionTriple + 1] = config.firmwareMinor;
  dm[kVersionTriple + 2] = config.firmwareBuild;
  const std::uint32_t id = config.identification ? config.identification : Tremolux::identificationOf(config.model);
  std::map<std::size_t, std::uint8_t> data;
  // Only the /516 family keeps its serial-line and front-end values there;
  // on the /512H the same bytes are the module's offset calibration.
  if (Tremolux::is516(config.model)) {
    for (std::size_t k = 0; k < 3; ++k) {
      data[58 + k] = config.serialLineBytes[k];
      data[64 + k] = config.frontEndBytes[k];
    }
  }
  for (const auto& [offset, value] : config.calibration) data[offset] = value;
  const std::vector<std::uint8_t> option = buildImage(config.optionIdentification, config.optionCalibration);
  constexpr std::size_t kSystemHeader = 72;
  if (config.systemCalibratedWithOption)
    for (std::size_t k = 0; k < kImageHeader; ++k) data[kSystemHeader + k] = option[k];
  const std::vector<std::uint8_t> image = buildImage(id, data);
  std::vector<std::uint8_t> blank(Tremolux::kEepromBytes, 0);
  eeprom.load(0, blank);
  eeprom.load(0, image);
  if (config.optionIdentification)
    eeprom.load(kOptionImage, option);
  for (const auto& [at, value] : config.bootFlash)
    bootFlash.setByte(at / BootFlash::kPageBytes, static_cast<std::uint16_t>(at % BootFlash::kPageBytes), value);
}

void UnitHardware::writeByte(unsigned index, std::uint8_t value) {
  index &= 0x7F;
  const std::uint8_t before = registers[index];
  registers[index] = value;
  if (registerHistory[index].size() < kRegisterWritesKept) registerHistory[index].push_back(value);
  switch (index) {
    case BusByte:
      appendRecent(expansionBytes, value, kExpansionBytesKept);
      expansion.host(value);
      if (pacer.running()) expansion.clockRunning(unitNs);
      break;
    case Control:
      if (value == kBusReset) expansion.reset();
      if (before == kRestartFirst && value == kRestartSecond) restartProcessor();
      if (before == kStrobeFirst && value == kStrobeSecond) fifo.strobe();
      if (value == kProgramEntry) {
        enterAtProgramEntry = true;
        runStrobes_ = 0;
        core.loops.clear();
        core.countStack.clear();
      }
      // Starting the clock is no trigger event, but the latch holds as if
      // the trigger had come: a program waiting for it goes on at once.
      if (value == kStart && pacer.running() && !enterAtProgramEntry) {
        latchTrigger();
      } else if (value == kStart) {
        haltTrigger();
        startClock();
        startTrigger.fire();
      }
      if (value == kAwaitTrigger && !pacer.running()) awaitTrigger();
      if (value == kRunBeforeTrigger && !pacer.running()) runBeforeTrigger();
      break;
    case Mailbox: monitor.hostWrote(value); break;
    case TwoWire:
      if (value == kHalt) {
        pacer.stop();
        haltTrigger();
        runStrobes_ = 0;
      }
      eeprom.drive((value & kClock) != 0, (value & kData) != 0);
      break;
    case AdcFlashPage: adcFlash.selectPage(value); break;
    case ClockDivisor:
    case ClockSource: selectSampleClock(); break;
    default: break;
  }
  triggerRegister(index, value);
  noteEvents();
}

void UnitHardware::selectSampleClock() {
  const std::uint8_t source = registers[ClockSource];
  if (!Tremolux::is516(config.model) || (source & kExternalClock) == 0) {
    pacer.setExternal(std::nullopt);
    return;
  }
  const std::int64_t divisor = (source & kDividedClock) != 0 ? std::max<std::int64_t>(registers[ClockDivisor], 1) : 1;
  pacer.setExternal(config.externalClockNs > 0 ? config.externalClockNs * divisor : kNoExternalClockNs);
}

void UnitHardware::startClock() {
  frontEnd.restart();
  pacer.start(registers[0]);
  startUnitTime();
  expansion.clockStarted();
}

// The unit clocks the last interval of each scan with its post sample clock
// (register 2), or before the trigger of a mode-3 run its pre sample clock
// (register 1), instead of register 0's; a scan ends with the store of its
// last slot, so each store carries its share of the difference.
void UnitHardware::startUnitTime() {
  unitNs = 0;
  storeTimes.clear();
  samplesStored = 0;
  const std::int64_t slots = std::max<std::int64_t>(1, dm[kSlotCountWord]);
  const std::int64_t base = pacer.periodNs(registers[0]);
  preStoreExtraNs_ = (pacer.periodNs(registers[kPreClock]) - base) / slots;
  postStoreExtraNs_ = (pacer.periodNs(registers[kPostClock]) - base) / slots;
}

std::uint8_t UnitHardware::status() const {
  std::uint8_t bits = kBusReady | kMailboxFree | fifo.eventBits();
  if (!pacer.running() && !rearmed_) bits |= kIdle;
  if (monitor.hasAnswer()) bits |= kForHost;
  return bits;
}

// The sample clock stopping is the idle event (not when the trigger
// re-armed itself: the run goes on at the next trigger); a FIFO overflow
// the full event, once per overflow (it stays full until reset).
void UnitHardware::noteEvents() {
  const bool running = pacer.running() || rearmed_, overflowed = fifo.overflowed();
  if (wasRunning_ && !running) pendingIds_ |= kIdIdle;
  if (!wasOverflowed_ && overflowed) pendingIds_ |= kIdFifoFull;
  wasRunning_ = running;
  wasOverflowed_ = overflowed;
}

std::uint8_t UnitHardware::takeInterruptId() {
  noteEvents();
  return std::exchange(pendingIds_, 0);
}

std::uint8_t UnitHardware::twoWire() const {
  return static_cast<std::uint8_t>((registers[TwoWire] & kClock) | (eeprom.dataLine() ? kData : 0) |
                                   (pacer.running() ? kBusy : 0));
}

// What the FIFO holds was converted before anything the clock still owes:
// a read takes it as it is, and only a read of an empty FIFO lets the unit
// catch up first. (A simulation fallen behind the clock would otherwise
// serve another batch of interrupts before each sample of a block read.)
std::optional<std::uint16_t> UnitHardware::peekSample() {
  if (fifo.level() == 0) serveInterrupts();
  return fifo.peek();
}

std::optional<std::uint16_t> UnitHardware::takeSample() {
  if (fifo.level() == 0) serveInterrupts();
  return fifo.take();
}

void UnitHardware::serveInterrupts() {
  watchTrigger();
  if (inLook_ && slicesThisLook_ >= kSlicesPerLook) return;
  std::uint64_t n = pacer.owed();
  if (n == 0) return;
  if (inLook_) ++slicesThisLook_;
  const std::int64_t cpuBefore = threadCpuNs();
  for (; n > 0 && pacer.running(); --n) {
    const std::uint16_t vector = enterAtProgramEntry ? kProgramEntryWord : kSampleVector;
    enterAtProgramEntry = false;
    const bool lastInterrupt = pacer.stopping();
    frontEnd.convert(unitNs);
    lookAtInterrupt();
    unitNs += pacer.periodNs();
    const std::uint64_t rises = core.flagOutRises;
    if (runInterrupt(core, vector, kRoutineStepLimit) != DspStop::Returned) {
      lastFault = core.fault;
      pacer.stop();
      break;
    }
    // The processor's flag out is the trigger hardware's program source: a
    // pulse on it is the trigger event of a program that decides its trigger.
    if (core.flagOutRises != rises) latchTrigger();
    // The interrupt of the conversion in flight at the run strobe: the last.
    if (lastInterrupt) pacer.stop();
    // The program halted the clock at this interrupt; with the re-arm bit
    // the trigger hardware takes over from that moment (what is still owed
    // after it is owed again from there).
    if (!pacer.running() && autoRearm) {
      rearmTrigger(pacer.countedUntilNs() - static_cast<std::int64_t>(n - 1) * pacer.periodNs());
      break;
    }
  }
  interruptCpuNs += static_cast<std::uint64_t>(threadCpuNs() - cpuBefore);
}

std::uint8_t UnitHardware::peekByte(unsigned index) {
  index &= 0x7F;
  serveInterrupts();
  noteEvents();
  switch (index) {
    case Status: return status();
    case Control: return interruptId();
    case Mailbox: return monitor.peekAnswer().value_or(0);
    case TwoWire: return twoWire();
    default: return registers[index];
  }
}

std::uint8_t UnitHardware::readByte(unsigned index) {
  ++registerReads[index & 0x7F];
  if ((index & 0x7F) == Mailbox) return monitor.takeAnswer();
  if ((index & 0x7F) == Control) {
    serveInterrupts();
    return takeInterruptId();
  }
  return peekByte(index);
}

void UnitHardware::runRoutine(std::uint16_t address) {
  const DspStop stop = tremolux::runRoutine(core, address, kRoutineStepLimit);
  lastFault = stop == DspStop::Returned ? std::nullopt : core.fault;
}

// The processor starts again in its monitor: registers cleared, memories kept.
void UnitHardware::restartProcessor() {
  core.data.fill(0);
  core.i.fill(0);
  core.m.fill(0);
  core.l.fill(0);
  core.af = core.cntr = core.astat = 0;
  core.countStack.clear();
  monitor.reset();
}

}  // namespace sim::tremolux

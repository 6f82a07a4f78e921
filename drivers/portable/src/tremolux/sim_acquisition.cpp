// The simulated acquisition the FIFO tests and the ADC-flash read-out run:
// a short interrupt program that writes `count` words of a known pattern to
// the FIFO port, one per pacer tick, then ends the run.
#include "drivers/common/host/elapsed_time.h"
#include "drivers/portable/tremolux/fifo.h"
#include "drivers/portable/tremolux/handlers.h"
#include "program/assembler.h"

namespace drivers::portable::tremolux {
namespace {

constexpr std::uint16_t kPatternBase = 0x3800, kPatternLength = 0x38FE;
constexpr std::uint16_t kPattern[] = {0, 0xFFFF, 0x00FF, 0xFF00, 0x0F0F, 0xF0F0, 0x3333, 0xCCCC, 0x5555, 0xAAAA, 0x9999};
constexpr std::uint32_t kPatternMode = 1, kFlashMode = 2;
// These are label numbers for the assembler, not addresses; the addresses follow from the order in
// which emitProgram places them.
enum Label : std::uint32_t { kEnd = 300, kState = 200, kOuter = 230, kMiddle = 220, kSample = 210, kEntry = 100 };
constexpr std::uint32_t kCounterLoad = 0x3C0015;  // CNTR = part + 1
constexpr std::uint8_t kProgramEntry = 13, kStart = 1;
constexpr std::uint32_t kArmLog = logcat::kAcquisition | logcat::kInfo;  // 0x100020
constexpr std::uint32_t kFastFrequency = 2000;

using program::Assembler;
namespace form = program::form;
namespace word = program::word;

// Any mode other than 1 or 2 gets the shift words. Each variant ends with the return from
// interrupt, so nothing may be emitted after it as part of the same routine.
void emitSampleRoutine(Assembler& a, std::uint32_t mode) {
  static constexpr std::uint32_t kPatternWords[] = {0x600001, 0x931000, word::kRti};
  static constexpr std::uint32_t kFlashWords[] = {0x93500A, 0x823000, 0x931000, 0x400014, 0x22620F, word::kRti};
  static constexpr std::uint32_t kShiftWords[] = {0x93100A, 0x0D004A, 0x22620F, 0x23CA08, word::kRti};
  a.emit(mode == kPatternMode ? std::span<const std::uint32_t>(kPatternWords)
         : mode == kFlashMode ? std::span<const std::uint32_t>(kFlashWords)
                              : std::span<const std::uint32_t>(kShiftWords));
}

// Runs once per assembler pass with the same arguments. It must emit the same number of words each
// time, or the label addresses found in the first pass would be wrong in the second.
void emitProgram(Assembler& a, std::uint32_t count, std::uint32_t mode, std::uint16_t start) {
  a.at(kEnd).emit({word::kToPort3, word::kRti});
  // With count 0 the first word is a plain jump to the sample routine, so the counting behind it
  // is never reached and the run has no end of its own.
  a.at(kState).ref(count == 0 ? form::kJump : form::kCount, kSample).whileCounting(kMiddle).whileCounting(kOuter);
  a.next(kEnd).emit({word::kToPort3, word::kRti});
  a.at(kOuter).emit(word::kReload);
  a.at(kMiddle).emit(word::kReload);
  a.at(kSample);
  emitSampleRoutine(a, mode);
  a.at(kEntry);
  if (count != 0) {
    // Splits the count over three nested counters, outermost first: 250'012'345 gives 2, 5001 and
    // 2345. The largest 32-bit count gives 42, 9496 and 7295. Each part is added from bit 4 up, so
    // part 2 turns 0x3C0015 into 0x3C0035. For count 0 no counter is loaded, to match the plain
    // jump at kState.
    for (std::uint32_t part : {count / 100'000'000, count / 10'000 % 10'000, count % 10'000})
      a.emit(kCounterLoad + (part << 4));
  }
  // The start address is placed from bit 4 up in the first word: 0x2000 gives 0x42000A. The other
  // modes ignore start.
  if (mode == kFlashMode) a.emit({0x40000Au | std::uint32_t{start} << 4, 0x363000u, 0x340008u, 0x340004u});
  else a.emit({0x40001Au, 0x410215u, 0x378000u, 0x878FE8u, 0x340015u});
  a.next(kState).emit(word::kRti);
}

// Any frequency other than 2000 gets the second value of its family; there is no check for
// unsupported ones.
std::uint8_t pacerCount(bool family516, std::uint32_t frequency) {
  if (family516) return frequency == kFastFrequency ? 8 : 18;
  return frequency == kFastFrequency ? 125 : 79;
}

}  // namespace

// Prepares the run but does not start it: pacer, pattern table, program, entry jump and FIFO
// command come first, and the control writes follow when all of these are in place. Returns 0, or
// kDspCommFailed when a communication failure was recorded.
std::uint32_t loadSimulatedAcquisition(Unit& unit, std::uint16_t fifoCommand, std::uint32_t count,
                                       std::uint32_t frequency, std::uint32_t mode, std::uint16_t start) {
  DspSequence sequence(unit);
  unit.log().print(kArmLog, "adcArm: Info...Special sim acq: cmd:%04x cnt:%lu freq:%lu mode:%lu", fifoCommand,
                   static_cast<unsigned long>(count), static_cast<unsigned long>(frequency),
                   static_cast<unsigned long>(mode));
  const std::uint8_t pacer = pacerCount(engineOf(unit).family516(), frequency);
  for (std::uint32_t r : {reg::kPacer0, reg::kPacer2, reg::kPacer1}) writeRegister(unit, r, pacer);
  // Only the pattern routine needs the table: 11 words at 0x3800 to 0x380A, and the count 11 at
  // 0x38FE.
  if (mode == kPatternMode) {
    for (std::uint16_t k = 0; k < std::size(kPattern); ++k)
      dspWriteDM(unit, static_cast<std::uint16_t>(kPatternBase + k), kPattern[k]);
    dspWriteDM(unit, kPatternLength, static_cast<std::uint16_t>(std::size(kPattern)));
  }
  const std::uint16_t origin = program::programOrigin(unit);
  Assembler a(unit);
  // Two passes, because kState refers to kSample, which is placed later. The first pass finds the
  // label addresses and the second can use them.
  for (std::uint8_t pass = 0; pass < 2; ++pass) {
    a.begin(origin, pass);
    emitProgram(a, count, mode, start);
  }
  // Written after both passes, since the address of kEntry is not known earlier.
  dspWritePM(unit, program::kEntryJumpWord, form::kJump | program::addressField(a.address(kEntry)));
  fifoWrCmd(unit, fifoCommand);
  readRegister(unit, reg::kControl);
  writeRegister(unit, reg::kControl, kProgramEntry);
  writeRegister(unit, reg::kControl, 0);
  flushingRead(unit);
  return takeDspCommFailure(unit) ? kDspCommFailed : 0;
}

// Loads the run and then starts it with the last control write. The result is the one from the
// load.
std::uint32_t armSimulatedAcquisition(Unit& unit, std::uint16_t fifoCommand, std::uint32_t count,
                                      std::uint32_t frequency, std::uint32_t mode, std::uint16_t start) {
  const std::uint32_t result = loadSimulatedAcquisition(unit, fifoCommand, count, frequency, mode, start);
  writeRegister(unit, reg::kControl, kStart);
  flushingRead(unit);
  return result;
}

// Returns true only if the idle bit was seen. Running out of time and losing the unit both give
// false, and the caller has to check the link to tell them apart.
bool waitForIdle(Unit& unit, const char* who, std::uint64_t samples) {
  constexpr std::uint32_t kPollUs = 2000;
  constexpr std::uint64_t kSlowestSampleTicks = 41;  // (125 + 2) x 50 ns, in 100-ns units
  constexpr std::uint64_t kSpareTicks = 20'000'000;  // 2 s
  const std::uint64_t limit = samples * kSlowestSampleTicks + kSpareTicks;
  unit.log().print(logcat::kSampleFifo | logcat::kStatus, "\t%s:Start waiting for idle", who);
  const std::uint64_t start = common::getElapsedTime(unit.link.os, 0);
  bool idle = false;
  // The order of the conditions matters: the link is checked before the register is read, and an
  // idle bit ends the loop before the time is looked at, so a unit that becomes idle at the last
  // moment still counts as idle.
  while (unit.link.online != 0 && !(idle = (readRegister(unit, reg::kStatus) & fifo::kIdle) != 0) &&
         common::getElapsedTime(unit.link.os, start) < limit)
    common::delayExecution(unit.link.os, kPollUs);
  unit.log().print(logcat::kSampleFifo | logcat::kStatus, "\t%s:Done waiting for idle", who);
  return idle;
}

}  // namespace drivers::portable::tremolux

// The trigger hardware's start-up at the end of the arm step: the /512
// family's trigger-mode register, and the /516 family's polarity,
// auto-zero, front-end offsets, trigger events, flags and clock.
#include <algorithm>
#include <thread>

#include "drivers/common/host/elapsed_time.h"
#include "drivers/portable/tremolux/acq_run.h"
#include "drivers/portable/tremolux/handlers.h"

namespace drivers::portable::tremolux {
namespace {

constexpr std::uint32_t kComplexIndex = 5, kAnalogRising = 3, kAnalogFalling = 4, kPatternIndex = 6, kPulseIndex = 7;
constexpr std::uint8_t kMode3 = 3, kMode1 = 1;
// Register 5 values of the start-up.
constexpr std::uint8_t kRunNow = 0, kRunMode3 = 2, kAutoZeroEntry = 13, kStartClock = 1;
constexpr std::uint16_t kComplexStartFlag = 0x38F4;
constexpr std::uint32_t kClockRegister = 18, kDivisorRegister = 17;
constexpr std::uint32_t kClockBit13 = 1u << 13, kClockBit14 = 1u << 14;
constexpr std::uint32_t kExternalClock = 3;
constexpr std::uint8_t kReconfigureBits = 0x3C;

// ---- /512 ----

// Register 7's trigger-mode value by trigger-source index.
constexpr std::uint8_t kMode512[8] = {0, 1, 5, 2, 6, 3, 0, 0};

// ---- /516 ----

constexpr std::uint8_t kIdleEvents[4] = {16, 80, 144, 208};
// Indexed by the low two bits of the trigger pattern, which select bits 3 and 4 of the polarity
// register: pattern 1 sets bit 4, pattern 2 sets bit 3.
constexpr std::uint8_t kPolarity[4] = {0, 16, 8, 24};
// Trigger-source flags.
constexpr std::uint8_t kFlagsBase = 0xC0, kAutoRearm = 0x10, kForceAcq = 0x20, kOutputEnabled = 0x08;

// The events of the analog and pulse sources by mode 0..13: the first byte
// for modes 0..9 (8 and 9: none), all four for the window modes 10..13.
// The pulse events with the trigger-swap switch set are one less.
struct ModeEvents {
  std::uint8_t bytes[4];
};
// Bits 0 to 2 of a byte are the source, bit 3 a falling slope, bit 4 edge instead of level, and
// bits 5 to 7 the event. So 18 is channel 1 analog, rising, edge, primary, and 26 is the same with
// a falling slope. Modes 4 to 7 repeat 0 to 3. The window modes start with event 1 (50 is 32 + 18)
// instead of the primary event.
constexpr ModeEvents kAnalogEvents[14] = {
    {{18, 80, 144, 208}}, {{26, 80, 144, 208}}, {{2, 80, 144, 208}},   {{10, 80, 144, 208}}, {{18, 80, 144, 208}},
    {{26, 80, 144, 208}}, {{2, 80, 144, 208}},  {{10, 80, 144, 208}},  {{16, 80, 144, 208}}, {{16, 80, 144, 208}},
    {{50, 74, 160, 225}}, {{50, 106, 160, 193}}, {{58, 66, 160, 225}}, {{58, 98, 160, 193}},
};
// The same layout as the analog table with source 5 in place of 2, so each byte that names the
// source is three higher: 18 becomes 21 and 74 becomes 77. Bytes with another source, such as 160
// and 225, are equal in both tables.
constexpr ModeEvents kPulseEvents[14] = {
    {{21, 80, 144, 208}}, {{29, 80, 144, 208}}, {{5, 80, 144, 208}},   {{13, 80, 144, 208}}, {{21, 80, 144, 208}},
    {{29, 80, 144, 208}}, {{5, 80, 144, 208}},  {{13, 80, 144, 208}},  {{16, 80, 144, 208}}, {{16, 80, 144, 208}},
    {{53, 77, 160, 225}}, {{53, 109, 160, 193}}, {{61, 69, 160, 225}}, {{61, 101, 160, 193}},
};
// The trigger-swap switch makes the pulse events' SourcePulseNotLow (5)
// SourcePulseHigh (4).
constexpr std::uint8_t kSourceMask = 0x07, kPulseNotLow = 5;
// Looks at the source bits alone, so slope, sense and event do not matter: 53 and 77 qualify, 225
// (source 1) does not. Subtracting one from a matching byte changes 5 to 4 and cannot borrow from
// the higher bits.
constexpr bool swapsWith(std::uint8_t byte) { return (byte & kSourceMask) == kPulseNotLow; }

// Names of the parts of an event byte and of the flags, for the change log.
constexpr const char* kSourceNames[8] = {"SourceNone",      "SourceExtTTL",       "SourceChan1Analog", "SourceDSP",
                                         "SourcePulseHigh", "SourcePulseNotLow", "SourcePulseMid",    "SourcePattern"};
constexpr const char* kEventNames[8] = {"EventPrimary",      "EventStart",      "EventStop1Valid",
                                        "EventStop1Invalid", "EventStop2Valid", "EventStop2Invalid",
                                        "EventStop3Valid",   "EventStop3Invalid"};

void logEvent(Unit& unit, unsigned index, std::uint8_t byte) {
  // Source 1 has a second meaning in the fourth byte, where it is the counter and not the external
  // TTL input.
  const char* source = index == 3 && (byte & 7) == 1 ? "SourceCounter" : kSourceNames[byte & 7];
  unit.log().print(logcat::kAcquisition | logcat::kParams, "trigEvents[%u]=%s,%s,%s,%s", index, source,
                   byte & 0x08 ? "SlopeFalling" : "SlopeRising", byte & 0x10 ? "SenseEdge" : "SenseLevel",
                   kEventNames[byte >> 5]);
}

void logFlags(Unit& unit, std::uint8_t flags) {
  unit.log().print(logcat::kAcquisition | logcat::kParams, "trigSource=%s,%s,%s",
                   flags & kOutputEnabled ? "OutputEnabled" : "OutputDisabled",
                   flags & kAutoRearm ? "AutoRearmEnabled" : "AutoRearmDisabled",
                   flags & kForceAcq ? "ForceAcqEnabled" : "ForceAcqDisabled");
}

// Polls register 7 until its busy bits clear: at most 2 s, leaving early
// when the unit goes offline.
void awaitAutoZero(Unit& unit) {
  constexpr std::uint64_t kLimit = 20'000'000;  // 2 s in 100-ns units
  const std::uint64_t start = common::getElapsedTime(unit.link.os, 0);
  while (unit.link.online != 0 && (readRegister(unit, reg::kTriggerFlags) & kReconfigureBits) != 0 &&
         common::getElapsedTime(unit.link.os, start) < kLimit)
    std::this_thread::yield();
}

// One auto-zero pass at a sample-clock count; the processor leaves its
// result in DM 0x38DF.
std::int16_t autoZeroPass(Unit& unit, std::uint8_t clockLow, const char* what) {
  // The sample-clock count has to be set before the control writes start the pass. The result is
  // read after the wait and taken as signed, so 0xFFFE is -2. A wait that ran out is not reported;
  // the word is read all the same.
  writeRegister(unit, reg::kPacer0, clockLow);
  for (std::uint8_t value : {kAutoZeroEntry, kRunNow, kStartClock}) writeRegister(unit, reg::kControl, value);
  awaitAutoZero(unit);
  const auto result = static_cast<std::int16_t>(dspReadDM(unit, program::kAutoZeroResult));
  unit.log().print(logcat::kCalibration | logcat::kParams, what, result);
  return result;
}

// Each scan slot's front-end offset takes the last auto-zero result, except
// the slots whose kind (bits 14..15) is 2.
void applyAutoZero(Unit& unit) {
  constexpr std::uint16_t kSlotCount = 0x38FE, kOffsets = program::kCalBase + 1;
  using program::kAutoZeroResult, program::kScanSlots;
  // The count comes from the unit; no more slots than a scan table holds.
  const std::uint16_t n = std::min<std::uint16_t>(dspReadDM(unit, kSlotCount), kScanTableEntries);
  for (std::uint16_t i = 0; i < n && unit.link.online != 0; ++i) {
    if ((dspReadDM(unit, static_cast<std::uint16_t>(kScanSlots + i)) >> 14) == 2) continue;
    // The offsets lie two program words apart, so slot 3 uses kOffsets + 6.
    const auto address = static_cast<std::uint16_t>(kOffsets + 2 * i);
    const std::uint32_t old = dspReadPM(unit, address);
    // The result fills the upper 16 of the 24 bits and the low byte is kept: result 0x0012 over
    // 0xABCDEF gives 0x0012EF.
    dspWritePM(unit, address, std::uint32_t{dspReadDM(unit, kAutoZeroResult)} << 8 | (old & 0xFF), true);
  }
}

// Does one pass, or two when a post pass is pending. The normal pass has to be the last, because
// applyAutoZero later takes its result from the data memory word that both passes overwrite.
void autoZero(Unit& unit) {
  constexpr std::uint16_t kOffsetWord = program::kCalBase + 1;
  constexpr std::uint32_t kQuietAutoZero = 0x1001000;
  ProgramState& generated = engineOf(unit).program;
  // With that log category enabled the post pass is skipped, and the pending flag stays set for a
  // later arm.
  const bool pending = generated.autoZeroPending && !unit.log().enabled(kQuietAutoZero);
  std::int16_t post = 0;
  if (pending) post = autoZeroPass(unit, generated.postSampleClock, "postAutoZero: %d");
  const std::int16_t normal = autoZeroPass(unit, generated.sampleClock, "normalAutoZero: %d");
  if (pending) {
    const std::uint32_t word = dspReadPM(unit, kOffsetWord);
    // Moves the difference of the two results up by 8 bits, to line up with the upper 16 bits of
    // the word. With normal 4 and post 5 the difference is -256, and 0x000500 becomes 0x000400
    // once the sum is masked to 24 bits. The multiplication is done in 32 bits, where even the
    // largest difference of 65535 fits.
    const std::uint32_t shifted = static_cast<std::uint32_t>((std::int32_t{normal} - post) * 256);
    dspWritePM(unit, kOffsetWord, (word + shifted) & 0xFFFFFF, true);
    generated.autoZeroPending = false;
  }
}

void writeEvents(Unit& unit, const TriggerEvents& events, std::uint8_t flags) {
  AcqRun& state = engineOf(unit).run;
  const bool logged = unit.log().enabled(logcat::kAcquisition | logcat::kParams);
  for (unsigned k = 0; k < 4; ++k) {
    // All four bytes go to the same register, so only their order tells them apart; do not reorder
    // or skip a write, even for an unchanged byte.
    writeRegister(unit, reg::kTriggerEvent, events.bytes[k]);
    if (logged && events.bytes[k] != state.lastEvents[k]) logEvent(unit, k, events.bytes[k]);
    // Remembered even while logging is off, so the log shows what changed since the previous arm
    // and not since logging was enabled.
    state.lastEvents[k] = events.bytes[k];
  }
  writeRegister(unit, reg::kTriggerFlags, flags);
  if (logged && flags != state.lastTriggerFlags) logFlags(unit, flags);
  state.lastTriggerFlags = flags;
}

void startClock(Unit& unit) {
  const AcqSettings& acq = engineOf(unit).acq;
  // Bit 13 counts 1 and bit 14 counts 2, giving 0 to 3. An external clock adds 8 when undivided
  // and 12 with a divisor: both bits set and a divisor of 10 write 15 to the clock register and 10
  // to the divisor register.
  const auto code = static_cast<std::uint8_t>((acq.clockSource & kClockBit13 ? 1 : 0) + (acq.clockSource & kClockBit14 ? 2 : 0));
  if ((acq.clockSource & 3) != kExternalClock) {
    writeRegister(unit, kClockRegister, code);
  } else if (acq.externalDivisor == 1) {
    writeRegister(unit, kClockRegister, static_cast<std::uint8_t>(code + 8));
  } else {
    writeRegister(unit, kClockRegister, static_cast<std::uint8_t>(code + 12));
    writeRegister(unit, kDivisorRegister, static_cast<std::uint8_t>(acq.externalDivisor));
  }
}

}  // namespace

// Starts from the idle events, which name no source, and replaces what the trigger source needs.
// The single-byte sources change just the primary event. An unknown index keeps the idle set.
TriggerEvents triggerEvents516(std::uint32_t triggerIndex, std::uint32_t mode, bool swapped) {
  TriggerEvents events{{kIdleEvents[0], kIdleEvents[1], kIdleEvents[2], kIdleEvents[3]}};
  // Only the table lookups use the limited value; the pattern source below tests the mode as
  // given.
  const std::uint32_t m = mode < 14 ? mode : 8;  // modes 14 and above: no source
  switch (triggerIndex) {
    case 1: events.bytes[0] = 17; break;
    case 2: events.bytes[0] = 25; break;
    case kAnalogRising:
    case kAnalogFalling:
      for (unsigned k = 0; k < 4; ++k) events.bytes[k] = kAnalogEvents[m].bytes[k];
      break;
    case kComplexIndex: events.bytes[0] = 3; break;
    // 7 is the pattern source by level and 23 the same by edge, so modes 0, 1, 4 and 5 are the
    // edge modes.
    case kPatternIndex: events.bytes[0] = (mode == 2 || mode == 3 || mode >= 6) ? 7 : 23; break;
    case kPulseIndex:
      for (unsigned k = 0; k < 4; ++k) {
        const std::uint8_t byte = kPulseEvents[m].bytes[k];
        events.bytes[k] = swapped && swapsWith(byte) ? static_cast<std::uint8_t>(byte - 1) : byte;
      }
      break;
    default: break;  // immediate or software: no source
  }
  return events;
}

void startTrigger512(Unit& unit) {
  const AcqSettings& acq = engineOf(unit).acq;
  const std::uint8_t table = kMode512[acq.triggerIndex & 7];
  // Mode 1 adds 0x10 to the base of 0xC0: source index 2 gives 0xD5 in mode 1 and 0xC5 in the
  // others.
  const auto value = static_cast<std::uint8_t>(table | (acq.mode == kMode1 ? 0xD0 : 0xC0));
  // Tested before the complex source, so a complex trigger in mode 3 gets neither the force bit
  // nor the start flag.
  if (acq.mode == kMode3) {
    writeRegister(unit, reg::kTriggerFlags, static_cast<std::uint8_t>(table | 0xC0));
    writeRegister(unit, reg::kControl, kRunMode3);
  } else if (acq.triggerIndex == kComplexIndex) {
    DspSequence sequence(unit);
    // The flag is 0 before the unit is set running and becomes 1 only after the control write, so
    // the program cannot find a flag left over from an earlier run.
    dspWriteDM(unit, kComplexStartFlag, 0, true);
    writeRegister(unit, reg::kTriggerFlags, static_cast<std::uint8_t>(value | kForceAcq));
    writeRegister(unit, reg::kControl, kRunNow);
    dspWriteDM(unit, kComplexStartFlag, 1, true);
  } else {
    writeRegister(unit, reg::kTriggerFlags, value);
    writeRegister(unit, reg::kControl, kRunNow);
  }
  flushingRead(unit);
}

// The unit is halted and its clock register cleared before the auto-zero. The events, flags and
// clock follow, and the control write that starts the run comes last, when everything it depends
// on is set.
void startTrigger516(Unit& unit) {
  Tremolux& engine = engineOf(unit);
  const AcqSettings& acq = engine.acq;
  DspSequence sequence(unit);
  writeRegister(unit, reg::kTriggerPolarity, kPolarity[engine.triggerPattern & 3]);
  haltUnit(unit);
  writeRegister(unit, kClockRegister, 0);
  autoZero(unit);
  readRegister(unit, reg::kControl);
  engine.run.intIdBits &= static_cast<std::uint8_t>(~run::kIdClearedAtArm);
  // Must follow autoZero, whose last result it spreads over the scan slots.
  applyAutoZero(unit);
  // The pattern source keeps its mode in a field of its own; the other sources use sense.
  const std::uint32_t mode = acq.triggerIndex == kPatternIndex ? acq.patternMode : acq.sense;
  std::uint8_t flags = kFlagsBase;
  // The flags add up: mode 1 with clock bit 13 set gives 0xC0 + 0x10 + 0x08 = 0xD8.
  if (acq.mode == kMode1) flags |= kAutoRearm;
  if (acq.triggerIndex == kComplexIndex && acq.mode != kMode3) flags |= kForceAcq;
  if (acq.clockSource & kClockBit13) flags |= kOutputEnabled;
  writeEvents(unit, triggerEvents516(acq.triggerIndex, mode, engine.triggerSwap != 0), flags);
  startClock(unit);
  writeRegister(unit, reg::kControl, acq.mode == kMode3 ? kRunMode3 : kRunNow);
  flushingRead(unit);
}

}  // namespace drivers::portable::tremolux

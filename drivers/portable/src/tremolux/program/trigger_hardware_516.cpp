// The /516 unit's trigger hardware: the two level DACs behind a serial line
// the processor's port 0x3700 drives, the pulse-width registers and the
// digital pattern comparator.
#include <algorithm>
#include <array>

#include "drivers/portable/tremolux/handlers.h"
#include "program/parameters.h"

namespace drivers::portable::tremolux {
namespace {

// Loads three separate parts of the trigger hardware from the settings or a given value. The level
// goes out bit by bit as a sequence of words to one data-memory address, so their order matters;
// the pulse time and the digital pattern go to byte-wide registers, low byte first. The pattern
// routine also updates the stored port configuration, of which it keeps only bit 0.
constexpr std::uint32_t kTriggerLog = logcat::kAcquisition | logcat::kParams;  // 0x100100
constexpr std::uint32_t kPulseLow = 20, kPulseMid = 21, kPulseHigh = 22;
constexpr std::uint32_t kPatternMask = 8, kPatternValue = 10, kPortConfig = 12;
constexpr std::array<const char*, 4> kPortModes = {"16-bit input", "16-bit output", "8-bit i/o", "reserved"};
constexpr std::array<const char*, 8> kComparisons = {"never", "p4<c", "p4=c", "p4<=c", "p4>c", "p4!=c", "p4>=c", "always"};

// Mode 9 must be tested before the range from 8 up, which would otherwise take it. The results
// index kComparisons after a shift by 3: 0x28 is "p4!=c", 0x10 "p4=c", 0x08 "p4<c" and 0x20
// "p4>c".
std::uint8_t patternBits(std::uint8_t mode) {
  if (mode == 9) return 0x28;
  if (mode >= 8) return 0x10;
  return (mode & 1) ? 0x08 : 0x20;
}

}  // namespace

void armDLTriggerLevel516(Unit& unit, std::uint16_t value, bool dacB) {
  constexpr std::uint16_t kSetA[] = {0xFFDF, 0xFF5F}, kClear[] = {0xEF9F, 0xEF1F}, kClearB[] = {0xFFDF, 0xEF5F};
  constexpr int kSelectBit = 12;  // the bit whose pair also selects the DAC
  unit.log().print(kTriggerLog, "armDLTriggerLevel516: val=%d, dacB=%u", static_cast<int>(value), dacB ? 1u : 0u);
  const auto put = [&unit](std::uint16_t word) { dspWriteDM(unit, program::dm::kTriggerDac, word, true); };
  put(0xDFFF);
  // Highest bit first, two words a bit, between one opening word and three closing ones: 36 writes
  // in all.
  for (int bit = 15; bit >= 0; --bit) {
    const bool set = (value >> bit & 1) != 0;
    const std::uint16_t* pair = set ? kSetA : kClear;
    // For this bit dacB decides the first word: 0xFFDF when it is true, 0xEF9F when not. Without
    // dacB the pair is kClear whatever the value holds.
    if (bit == kSelectBit && set && !dacB) pair = kClear;
    if (bit == kSelectBit && !set && dacB) pair = kClearB;
    put(pair[0]);
    put(pair[1]);
  }
  for (std::uint16_t word : {0xEF7F, 0xEFEF, 0xFFFF}) put(word);
}

void armDLTrigPulse516(Unit& unit) {
  Tremolux& engine = engineOf(unit);
  const AcqSettings& acq = engine.acq;
  // The pulse time is taken from the hysteresis setting, in nanoseconds. 100,000 ns is 2,000
  // ticks, 0x0007D0, written as 0xD0, 0x07 and 0x00; a part of a tick is dropped.
  const std::uint32_t pulseNs = acq.hysteresis;
  // The timer counts 24 bits of 50-ns ticks: a longer pulse time holds its
  // largest count rather than wrapping to a short one.
  constexpr std::uint32_t kLargestTicks = 0xFFFFFF;
  const std::uint32_t ticks = std::min(pulseNs / 50, kLargestTicks);
  const auto low = static_cast<std::uint8_t>(ticks), mid = static_cast<std::uint8_t>(ticks >> 8),
             high = static_cast<std::uint8_t>(ticks >> 16);
  writeRegister(unit, kPulseLow, low);
  writeRegister(unit, kPulseMid, mid);
  writeRegister(unit, kPulseHigh, high);
  const int level = static_cast<int>(acq.triggerLevel);
  // The swap changes only which of the two logged levels shows the setting, not the registers.
  const bool swapped = engine.triggerSwap != 0;
  unit.log().print(kTriggerLog, "armDLTrigPulse516: LLT=%d, HLT=%d, HTT=%unsec, cfg=%u", swapped ? 0 : level,
                   swapped ? level : 0, pulseNs, acq.sense);
  unit.log().print(kTriggerLog, "                   HTT/50=0x%08x:high=%02x mid=%02x low=%02x", ticks, high, mid, low);
}

void armDLTrigPattern516(Unit& unit) {
  Tremolux& engine = engineOf(unit);
  const AcqSettings& acq = engine.acq;
  const std::uint16_t c = acq.patternMask;
  // Bits outside the mask are written as 0: value 0x1234 with mask 0x00FF gives 0x0034.
  const auto x = static_cast<std::uint16_t>(acq.patternValue & c);
  writeRegister(unit, kPatternMask, static_cast<std::uint8_t>(c));
  writeRegister(unit, kPatternMask + 1, static_cast<std::uint8_t>(c >> 8));
  writeRegister(unit, kPatternValue, static_cast<std::uint8_t>(x));
  writeRegister(unit, kPatternValue + 1, static_cast<std::uint8_t>(x >> 8));
  // Mode 9 with bit 0 set gives 0x29.
  const auto config = static_cast<std::uint8_t>((engine.digital.portConfig & 1) | patternBits(acq.patternMode));
  engine.digital.portConfig = config;
  writeRegister(unit, kPortConfig, config);
  unit.log().print(kTriggerLog, "armDLTrigPattern516: x=0x%04x, c=0x%04x, p4cfg=%s,%s(0x%02x)", x, c,
                   kPortModes[config >> 1 & 3], kComparisons[config >> 3 & 7], config);
}

}  // namespace drivers::portable::tremolux

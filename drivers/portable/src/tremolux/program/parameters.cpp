// The parameter block, calibration words and unit registers of the
// generated programs.
#include "program/parameters.h"

#include <array>

#include "drivers/portable/tremolux/cards.h"
#include "drivers/portable/tremolux/handlers.h"

namespace drivers::portable::tremolux::program {
namespace {

constexpr std::int64_t kMicrosecondsPerSecond = 1'000'000;
constexpr std::uint32_t kMaxSeconds = 100;
constexpr std::int64_t kSplit = 10'000;
// The pacer's fine step by (nanoseconds mod 1000) / 50: a 7-bit
// shift-register sequence.
constexpr std::array<std::uint8_t, 20> kSubMicrosecond = {79, 30, 61,  122, 117, 107, 87, 46, 92, 56,
                                                          112, 97, 67, 6,  13,  27,  55, 110, 93, 58};
// The /512 range base by the input-mode byte.
constexpr std::array<std::uint16_t, 4> kRangeBase = {0, 0x0800, 0x1800, 0x1800};
constexpr std::uint16_t kGainBits = 0x0180, kGainLow = 0x0080;
constexpr unsigned kBridgeOverride = 13;

// Bits 7..8 as a bridge module's block overrides them.
std::uint16_t bridgeOverride(Unit& unit, unsigned channel, std::uint16_t word) {
  // Block byte 0 clears both gain bits and 1 leaves just 0x0080 set; with other values, or on a
  // module that is no bridge, the word keeps the code the caller computed.
  if (!isBridgeModule(unit, channel)) return word;
  switch (channelBlockByte(unit, channel, false, kBridgeOverride)) {
    case 0: return static_cast<std::uint16_t>(word & ~kGainBits);
    case 1: return static_cast<std::uint16_t>((word & ~kGainBits) | kGainLow);
    default: return word;
  }
}

// A valid shadow entry saves a read from the DSP. The valid flag lies outside the 24 data bits and
// is masked off; addresses past the shadow are read back.
std::uint32_t pmWord(Unit& unit, std::uint16_t address) {
  if (address < dsp::kPmShadowWords) {
    const std::uint32_t shadow = dspState(unit).pmShadow[address];
    if (shadow & dsp::kShadowValid) return shadow & 0xFFFFFF;
  }
  return dspReadPM(unit, address);
}

}  // namespace

void writeSplit(Unit& unit, std::uint16_t innerAddress, std::uint16_t outerAddress, CounterSplit split) {
  dspWriteDM(unit, innerAddress, split.inner);
  dspWriteDM(unit, outerAddress, split.outer);
}

// A 20 us period with 8 slots and a bonus of 1 gives 13. A period that just fits the slots gives 0
// plus the bonus, which is a valid result and differs from nullopt. The fraction below a
// microsecond is dropped here and goes through subMicrosecondByte.
std::optional<std::int64_t> pacing512(const Period& period, std::int64_t slots, std::int64_t bonus) {
  if (period.seconds >= kMaxSeconds) return std::nullopt;
  const std::int64_t microseconds = std::int64_t{period.seconds} * kMicrosecondsPerSecond + period.nanoseconds / 1000;
  if (microseconds < slots) return std::nullopt;
  return microseconds - slots + bonus;
}

std::optional<CounterSplit> pacingSplit512(std::int64_t n) {
  if (n <= 1) return std::nullopt;
  // Stores n - 1 as (outer - 1) * 10000 + inner with both halves starting at 1: n = 2 gives 1 and
  // 1, n = 10001 gives 10000 and 1, n = 10002 gives 1 and 2.
  return CounterSplit{static_cast<std::uint16_t>((n - 2) % kSplit + 1), static_cast<std::uint16_t>((n - 2) / kSplit + 1)};
}

// 1250 ns leaves 250, index 5, byte 107. The largest remainder, 999, gives index 19, the last
// entry.
std::uint8_t subMicrosecondByte(std::uint32_t nanoseconds) { return kSubMicrosecond[nanoseconds % 1000 / 50]; }

std::uint16_t entryWord512(Unit& unit, unsigned channel, std::uint32_t gainCode, bool bipolar, bool first) {
  const std::uint8_t inputMode = engineOf(unit).inputMode;
  const std::uint16_t base = inputMode < kRangeBase.size() ? kRangeBase[inputMode] : 0;
  // With static gains the range code no longer follows the gain code, just the input mode;
  // otherwise the low two bits of the effective gain go to bits 7..8, so code 2 adds 0x0100.
  const std::uint32_t code =
      staticGains(unit, channel) ? (inputMode == 3 ? 1u : 0u) : effectiveGain(unit, channel, gainCode, bipolar) & 3;
  const auto word = static_cast<std::uint16_t>(base | channelMuxCode(unit, channel, bipolar, first) | code << 7);
  return bridgeOverride(unit, channel, word);
}

std::uint16_t entryWord516(Unit& unit, unsigned channel, std::uint32_t gainCode, std::uint32_t flags, bool first) {
  constexpr std::uint32_t kDigital = 0x001, kFlagMask = 0xF01, kPortRegister = 12;
  constexpr std::uint8_t kPortModeBits = 0x06;
  constexpr unsigned kFirstExpansion = 9;
  Tremolux& engine = engineOf(unit);
  if ((flags & kDigital) == 0) {
    const bool bipolar = (flags & 2) != 0;
    std::uint32_t word = channelMuxCode(unit, channel, bipolar, first) |
                         (effectiveGain(unit, channel, gainCode, bipolar) & 3) << 7;
    if (channel >= 1 && channel < kFirstExpansion && engine.inputMode != 0) word |= 0x0800;
    if (cardType(unit, bankOfChannel(channel), false) == 18 && channelBlockByte(unit, channel, true, 5) != 0)
      word |= 0x1000;
    return bridgeOverride(unit, channel, static_cast<std::uint16_t>(word));
  }
  // Building a digital word may also change hardware: this clears bits 1 and 2 of the kept port
  // configuration and writes the register, leaving the other bits alone.
  const auto writePortMode = [&] {
    engine.digital.portConfig = static_cast<std::uint8_t>(engine.digital.portConfig & ~kPortModeBits);
    writeRegister(unit, kPortRegister, engine.digital.portConfig);
  };
  const std::uint32_t g = first ? 24 : 16;
  // Expansion channels count from 0 here, so channel 9 gives 0. Smaller channel numbers wrap
  // round, and the mask keeps six bits: channel 0 gives 0x37.
  const std::uint32_t m = (channel - kFirstExpansion) & 0x3F;
  std::uint32_t base = 0, f = 0;
  const std::uint32_t kind = flags & kFlagMask;
  if (channel >= kFirstExpansion) {
    writePortMode();
    if (kind == 0x001) base = 0xC040, f = 1;
    else if (kind == 0x101) base = 0xC240, f = 1;
    else if (kind == 0x801) base = 0xC240, f = 0;
    else base = 0xC040, f = 0;
  } else {
    f = gainCode;
    if (kind == 0x001 || kind == 0x101) {
      base = 0xC000;
      writePortMode();
    } else if (kind == 0x401) {
      base = 0;
    } else if (kind == 0x801) {
      base = 0x4000;
    } else {
      base = gainCode;
    }
  }
  // Channel 9 with flags 0x001 in the first slot has g = 24, f = 1 and m = 0: 25 << 7 is 0x0C80,
  // and with base 0xC040 the word is 0xCCC0.
  return static_cast<std::uint16_t>(((g | (f & 3)) << 7) | m | base);
}

// Scan calibration uses the upper 16 bits and the trigger slots the low byte of words counted from
// the same kCalBase. Each writer therefore merges with the word's present content instead of
// replacing it.
void writeUpper16(Unit& unit, std::uint16_t address, std::uint16_t value, bool force) {
  dspWritePM(unit, address, std::uint32_t{value} << 8 | (pmWord(unit, address) & 0xFF), force);
}

void writeLowByte(Unit& unit, std::uint16_t address, std::uint8_t value) {
  dspWritePM(unit, address, (pmWord(unit, address) & 0xFFFF00) | value);
}

void shiftTriggerLevel512(Unit& unit, std::uint16_t level) {
  constexpr std::uint16_t kOne[] = {0x6FFF, 0x2FFF}, kZero[] = {0x4FFF, 0x0FFF};
  const auto put = [&unit](std::uint16_t value) { dspWriteDM(unit, dm::kFrontEnd, value, true); };
  put(0x7FFF);
  put(0x6FFF);
  // The level goes out from bit 15 down, two writes per bit: bit 13 of the port carries the data
  // while bit 14 goes high, then low. Bit 12 is held low from the second write until the bits are
  // through, and bit 11 is pulsed low at the end. The order of the writes is what the DAC sees, so
  // none may be merged or moved.
  for (int bit = 15; bit >= 0; --bit) {
    const std::uint16_t* pair = (level >> bit & 1) ? kOne : kZero;
    put(pair[0]);
    put(pair[1]);
  }
  for (std::uint16_t value : {0x3FFF, 0x77FF, 0x7FFF}) put(value);
}

std::uint32_t triggerThresholds(Unit& unit, const TriggerChannel& channel, std::uint16_t& low, std::uint16_t& high) {
  const bool bipolar = channel.polarity != 0;
  // channel.high is a distance from channel.low, not a level: low 1000 and high 50 give 1050 with
  // sense bit 0 set and 950 without. The sum is taken in 64 bits so it can't overflow.
  const std::int64_t second = std::int64_t{channel.low} + ((channel.sense & 1) ? channel.high : -std::int64_t{channel.high});
  if (const std::uint32_t r = armGetComplexTriggerLevel(unit, channel.channel, channel.gain, bipolar, channel.low, low))
    return r;
  return armGetComplexTriggerLevel(unit, channel.channel, channel.gain, bipolar, second, high);
}

void writeTriggerSlot(Unit& unit, const TriggerSlot& slot, std::uint16_t low, std::uint16_t high) {
  // Each slot owns three consecutive words, so slot 2 uses kThresholds + 6 to + 8.
  const auto thresholds = static_cast<std::uint16_t>(kThresholds + 3 * slot.slot);
  dspWriteDM(unit, static_cast<std::uint16_t>(slot.base + slot.slot), slot.entryWord);
  dspWriteDM(unit, thresholds, low);
  dspWriteDM(unit, static_cast<std::uint16_t>(thresholds + 1), high);
  dspWriteDM(unit, static_cast<std::uint16_t>(thresholds + 2), slot.entryAddress, true);
  // The low byte holds just the low eight bits of the distance, so an entry must lie within 255
  // words after the base label.
  writeLowByte(unit, static_cast<std::uint16_t>(kCalBase + slot.slot),
               static_cast<std::uint8_t>(slot.entryAddress - slot.baseAddress));
}

}  // namespace drivers::portable::tremolux::program

namespace drivers::portable::tremolux {

// A count below one (fewer samples asked than one scan takes) counts as one
// scan rather than wrapping the counters round.
CounterSplit splitCount(std::uint32_t n) {
  constexpr std::uint32_t kSplit = 10'000;
  // 10000 gives 10000 and 1, 10001 gives 1 and 2: (outer - 1) * 10000 + inner is the count again.
  const std::uint32_t m = n == 0 ? 0 : n - 1;
  return {static_cast<std::uint16_t>(m % kSplit + 1), static_cast<std::uint16_t>(m / kSplit + 1)};
}

}  // namespace drivers::portable::tremolux

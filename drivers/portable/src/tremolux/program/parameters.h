// The parameter block and unit registers the generated programs read: scan
// slots and their calibration words, counts and pacing in their split form,
// complex-trigger channels with their thresholds, and the trigger DAC.
#pragma once

#include <cstdint>
#include <optional>

#include "program/assembler.h"

namespace drivers::portable::tremolux::program {

// Parameter-block addresses.
namespace dm {
inline constexpr std::uint16_t kPreOuter = 0x38F1, kPostOuter = 0x38F2, kRingLength = 0x38F3;
inline constexpr std::uint16_t kComplexInner = 0x38F5, kComplexOuter = 0x38F6;
inline constexpr std::uint16_t kPrePacingOuter = 0x38F7, kPostPacingOuter = 0x38F8;
inline constexpr std::uint16_t kPreInner = 0x38F9, kPostInner = 0x38FA;
inline constexpr std::uint16_t kPrePacingInner = 0x38FC, kPostPacingInner = 0x38FD;
inline constexpr std::uint16_t kScanSlotCount = 0x38FE, kTriggerSlotCount = 0x38FF;
inline constexpr std::uint16_t kTriggerCountLess1 = 0x38F0;
inline constexpr std::uint16_t kFrontEnd = 0x3000, kTriggerDac = 0x3700;
}  // namespace dm

inline constexpr std::uint32_t kMaxScanSlots = 128;
inline constexpr std::uint32_t kMaxTriggerSlots = 72;

// The two 16-bit halves of a split count or pacing.
void writeSplit(Unit& unit, std::uint16_t innerAddress, std::uint16_t outerAddress, CounterSplit split);

// The /512 pacing of a period: whole microseconds less `slots`, plus `bonus`;
// nullopt (65) for a period of 100 s or more, or shorter than the slots.
std::optional<std::int64_t> pacing512(const Period& period, std::int64_t slots, std::int64_t bonus);
// The /512 pacing split: nothing is written for n <= 1.
std::optional<CounterSplit> pacingSplit512(std::int64_t n);
// The sub-microsecond byte of a period's nanoseconds (the pacer's fine step).
std::uint8_t subMicrosecondByte(std::uint32_t nanoseconds);

// The entry word a /512 front end takes for a channel.
std::uint16_t entryWord512(Unit& unit, unsigned channel, std::uint32_t gainCode, bool bipolar, bool first);
// The entry word of the /516 family (digital and counter slots too).
std::uint16_t entryWord516(Unit& unit, unsigned channel, std::uint32_t gainCode, std::uint32_t flags, bool first);

// Writes the upper 16 bits of a PM word, keeping its low byte (from the
// shadow where it holds the word, else read back).
void writeUpper16(Unit& unit, std::uint16_t address, std::uint16_t value, bool force);
// Sets a PM word's low byte, keeping its upper 16 bits.
void writeLowByte(Unit& unit, std::uint16_t address, std::uint8_t value);

// Shifts a 16-bit level into the /512 trigger DAC through the front-end port.
void shiftTriggerLevel512(Unit& unit, std::uint16_t level);

// A complex-trigger channel's thresholds and comparison entry, as the
// generators write them: DM base + slot = entry word, DM 0x3900 + 3 slot ..
// + 2 = low and high code and the entry's address (forced), the PM word
// 768 + slot's low byte = the entry's address less the base label's.
struct TriggerSlot {
  std::uint16_t base;      // DM address of slot 0's entry word
  std::uint16_t slot;
  std::uint16_t entryWord;
  std::uint16_t entryAddress, baseAddress;
};
// The channel's two threshold codes; 0 or the conversion's error.
std::uint32_t triggerThresholds(Unit& unit, const TriggerChannel& channel, std::uint16_t& low, std::uint16_t& high);
void writeTriggerSlot(Unit& unit, const TriggerSlot& slot, std::uint16_t low, std::uint16_t high);

}  // namespace drivers::portable::tremolux::program

// The expansion modules' per-channel settings and their programming: card
// types 11 (filters and an excitation source), 14 and 21 (bridge
// excitation, ranges and shunts), 25 (channel tables and outputs) and 28
// (the Tqm18: filters, gain trims and sequences). Each channel of a module's
// bank has a block of settings; the programmers turn the blocks into the
// module's card commands 0xD0..0xDF on the expansion bus.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "drivers/portable/tremolux/dsp_link.h"

namespace drivers::portable::tremolux {

namespace module {
inline constexpr std::uint8_t kFilterModule = 11, kBridge14 = 14, kBridge21 = 21, kTableModule = 25, kTqm18 = 28;
inline constexpr unsigned kChannelsPerBank = 8;
inline constexpr unsigned kChannels = 72;  // banks 0..8
inline constexpr std::uint32_t kWrongModule = 35, kHalfOnPair = 68, kSequenceFull = 17;
inline constexpr std::uint32_t kSequenceEntries = 1280;
// A block's mark: programmed; to be programmed at the next programming of
// the bank; (type 25) the module keeps settings of its own and is not
// programmed.
inline constexpr std::uint8_t kProgrammed = 0, kToProgram = 1, kOwnSettings = 2;
// Bit of the type-25 status that tells the module keeps its own settings.
inline constexpr std::uint8_t kOwnSettingsStatus = 0x10;
}  // namespace module

// One channel's settings for its bank's module; the integers lie little
// endian in the bytes at their offsets.
struct ModuleBlock {
  std::uint8_t type = 0;  // the bank's module type; 0: none
  std::uint8_t changed = module::kProgrammed;  // its mark (module::kToProgram ...)
  std::vector<std::uint8_t> bytes;

  std::uint8_t& operator[](std::size_t offset) { return bytes.at(offset); }
  std::uint8_t operator[](std::size_t offset) const { return bytes.at(offset); }
  std::int32_t integer(std::size_t offset) const;
  void setInteger(std::size_t offset, std::int32_t value);
  // A setting changed: to be programmed, unless the module keeps its own.
  void markChanged() {
    if (changed != module::kOwnSettings) changed = module::kToProgram;
  }
};

struct ModuleBlocks {
  std::array<ModuleBlock, module::kChannels> channels;  // index channel - 1
};

// The blocks of a bank's eight channels with the defaults of its module
// type, all marked to be programmed (a type-25 module whose status says it
// keeps its own settings: marked so); a type without settings leaves them
// empty.
void initModuleBlocks(Unit& unit, unsigned bank, std::uint8_t moduleType);
// Channel 1..72's block; nullptr outside.
ModuleBlock* moduleBlock(Unit& unit, unsigned channel);
// Programs a bank's module by its type with the bank's eight gain codes;
// 0, or 68 for a half-on type-11 channel pair.
std::uint32_t programModuleBank(Unit& unit, unsigned bank, std::span<const std::uint8_t, 8> gains);

// ---- type 11 ----
struct CodePair {
  std::uint8_t first = 0, second = 0;
  friend bool operator==(const CodePair&, const CodePair&) = default;
};
// (fine, coarse) of a tuning value s against the scale a and offset b.
CodePair type11TuneCodes(std::int64_t s, std::int64_t a, std::int64_t b);
// (coarse, fine) whose offsets from 128 multiply to about v x 16,384 / (a x 10^7).
CodePair dacPairCodes(std::int64_t v, std::int64_t a);
std::uint32_t programType11(Unit& unit, unsigned bank, std::span<const std::uint8_t, 8> gains);
void programType11Filters(Unit& unit, unsigned bank, bool full);
std::uint16_t programType11Excitation(Unit& unit, unsigned bank);
std::uint32_t setType11Channels(Unit& unit, unsigned channel);
// The channel's range check into `result`: 0 in range, 1 out of range on its
// second input, 2 out of range or not finished; answers 35 for another
// module, or the arm's error.
std::uint32_t measureType11Range(Unit& unit, unsigned channel, std::uint32_t& result);

// ---- types 14 and 21 ----
void programBridgeChannels(Unit& unit, unsigned bank);
std::uint32_t setBridgeExcitation(Unit& unit, unsigned channel);
std::uint32_t setBridgeShunt(Unit& unit, unsigned channel, bool on);
// The module's bridge level (the 16-bit measurement of its read-back
// channel; read-back mode is left afterwards) and its offset (the
// measurement's scaled high byte, a signed number) into `value`; 0, 35 for
// a channel of another module, or 99 while an acquisition is armed.
std::uint32_t readBridgeLevel(Unit& unit, unsigned channel, std::uint32_t& value);
std::uint32_t readBridgeOffset(Unit& unit, unsigned channel, std::uint32_t& value);
// The offset a measurement m of the read-back channel stands for:
// ((m >> 8) + 32 x bit 13 of m - 128) as a signed byte, x 256 >> 14.
std::int32_t bridgeOffsetOfMeasurement(std::uint16_t m);

// ---- type 25 ----
void programType25(Unit& unit, unsigned bank);
std::uint32_t setType25Output(Unit& unit, unsigned channel, std::uint8_t b, std::uint8_t c);
// The module's two levels and its status byte, each presented on its
// read-back channel and measured (the bank's first channel); the caller's
// acquisition stays. 0, 35 for a channel of another module, or 99 while an
// acquisition is armed (nothing is asked of the module then).
std::uint32_t readType25Levels(Unit& unit, unsigned channel, std::array<std::uint8_t, 2>& levels);
std::uint32_t readType25Status(Unit& unit, unsigned channel, std::uint8_t& status);
// ADC_CHAN_OPT options 20..26 on a type-25 channel's tables. Option 20 (set
// only) clears the channel's two tables, or with value 1 those of the whole
// bank; 21..26 set or read a field of the entry the selector names (bits
// 0..4: entry 1..16; bit 12: the first table, else the second). 0, 35 for
// another module, 67 for a get of 20, an entry outside 1..16 or another
// option; a get answers in `value`.
struct Type25TableRequest {
  bool set = false;
  std::uint32_t option = 0;
  std::uint32_t selector = 0;
};
std::uint32_t type25TableOption(Unit& unit, unsigned channel, const Type25TableRequest& request, std::uint32_t& value);

// ---- type 28, the Tqm18 ----
void devProgramTqm18(Unit& unit, unsigned bank, std::span<const std::uint8_t, 8> gains);
void setTqm18ChannelBit(Unit& unit, unsigned channelIndex, unsigned bank, std::uint32_t value);
std::uint32_t tqm18SequenceCommand(Unit& unit, unsigned channel, std::uint32_t operation);
// The 25-byte configuration packet of a Tqm18 half (0 channels 0..3, 1
// channels 4..7), before its DAC word.
std::array<std::uint8_t, 25> tqm18Packet(Unit& unit, unsigned bank, unsigned half, std::span<const std::uint8_t, 8> gains);

}  // namespace drivers::portable::tremolux

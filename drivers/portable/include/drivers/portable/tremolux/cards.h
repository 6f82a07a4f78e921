// What the card types of a channel's bank allow: nominal gains and the
// predicates the program generator and the option cards ask.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "drivers/portable/tremolux/memories.h"

namespace drivers::portable::tremolux {

// Channel 1..72 lies in bank (channel - 1) >> 3; channel 0 counts as bank 0.
unsigned bankOfChannel(unsigned channel);
// The gain of a gain code x 1,000: 0, 16 (the card has no ranges) or 20
// (the code is above the card's highest).
std::uint32_t nominalGain(Unit& unit, unsigned channel, std::uint32_t gainCode, bool bipolar, std::uint32_t& gain);
bool halfRange(Unit& unit, unsigned channel, std::uint32_t gainCode, bool bipolar);
bool staticGains(Unit& unit, unsigned channel);
// ADC_HWINFO items 0 (hh:mm:ss), 1 (mm/dd/yyyy) and 9 (six-digit serial) of
// a channel's module or option image; empty for other items; nullopt when
// the card type has no texts (the command answers 16).
std::optional<std::string> cardText(Unit& unit, std::uint32_t channel, bool option, std::uint32_t item);

}  // namespace drivers::portable::tremolux

namespace drivers::portable::tremolux {

// Per-channel blocks of the module and option cards (channels 1..72): the
// settings bytes the card programming keeps and the program generator reads
// (byte 13 of a bridge module's block, byte 5 of an option block, ...).
inline constexpr std::size_t kChannelBlockBytes = 32;
struct ChannelBlocks {
  std::array<std::array<std::uint8_t, kChannelBlockBytes>, 73> module{}, option{};
  // The option type that made each channel's option block (0: none).
  std::array<std::uint8_t, 73> optionOwner{};
};
// Byte `offset` of a channel's module block (option false) or option block;
// 0 for a channel outside 1..72 or an offset beyond the block.
std::uint8_t channelBlockByte(Unit& unit, unsigned channel, bool option, std::size_t offset);

// Card predicates the program generator asks of a channel.
bool isBridgeModule(Unit& unit, unsigned channel);
// The channel needs a settling slot before it.
bool cardChannelFlag(Unit& unit, unsigned channel);
std::uint8_t optionBlockSelect(Unit& unit, unsigned channel);
// The front end's multiplexer bits of a channel; `first` marks the first slot.
std::uint16_t channelMuxCode(Unit& unit, unsigned channel, bool bipolar, bool first);
std::uint32_t effectiveGain(Unit& unit, unsigned channel, std::uint32_t gainCode, bool bipolar);

struct CalConstants {
  std::uint16_t gain = 0x8000;
  std::int16_t offset = 0;
  std::uint8_t dac = 128;
  bool staticGains = false;
};
// A channel's calibration constants for a gain code and polarity; 0, or 16
// for a channel without a card (the defaults stay).
std::uint32_t getCalConstants(Unit& unit, unsigned channel, std::uint32_t gainCode, bool bipolar, std::uint32_t flags,
                              CalConstants& constants);

}  // namespace drivers::portable::tremolux

// What the card types of a channel's bank allow: nominal gains and the
// predicates the program generator and the option cards ask.
#pragma once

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

// What the card types of a channel's bank allow: nominal gains and the
// predicates the program generator and the option cards ask.
#pragma once

#include <cstdint>

#include "drivers/portable/tremolux/memories.h"

namespace drivers::portable::tremolux {

// Channel 1..72 lies in bank (channel - 1) >> 3; channel 0 counts as bank 0.
unsigned bankOfChannel(unsigned channel);
// The gain of a gain code x 1,000: 0, 16 (the card has no ranges) or 20
// (the code is above the card's highest).
std::uint32_t nominalGain(Unit& unit, unsigned channel, std::uint32_t gainCode, bool bipolar, std::uint32_t& gain);
bool halfRange(Unit& unit, unsigned channel, std::uint32_t gainCode, bool bipolar);
bool staticGains(Unit& unit, unsigned channel);

}  // namespace drivers::portable::tremolux

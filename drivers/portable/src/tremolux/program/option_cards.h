// The option cards' programming from a bank's channel gains: the Tqm11
// static-DAC card (one DAC packet per channel with static gains, with the
// DAC byte of its calibration, then the settings packet), the Tqm12-family
// filter cards and the selector card (the packet tail alone), each packet
// followed by the level-shift tail of a type-22 or type-25 module.
#pragma once

#include <cstdint>
#include <vector>

#include "program/bank_programming.h"

namespace drivers::portable::tremolux::program {

// The option packets a bank's card takes for these gains (none for a bank
// without a card this engine programs); 0, or 68 when a filter card's group
// asks two filter types.
std::uint32_t optionCardPackets(Unit& unit, unsigned bank, const BankGains& gains,
                                std::vector<std::vector<std::uint8_t>>& packets);
// Sends them on the bank's option serial lines (line set 1); a filter card
// then starts the settling delay the acquisition start waits out.
std::uint32_t programOptionCard(Unit& unit, unsigned bank, const BankGains& gains);

}  // namespace drivers::portable::tremolux::program

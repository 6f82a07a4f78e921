// The option cards' programming from a bank's channel gains: the Tqm11
// static-DAC card (one DAC packet per channel with static gains, with the
// DAC byte of its calibration, then the settings packet) and the selector
// card (the packet tail alone), each packet followed by the level-shift
// tail of a type-22 or type-25 module.
#pragma once

#include <cstdint>
#include <vector>

#include "program/bank_programming.h"

namespace drivers::portable::tremolux::program {

// The option packets a bank's card takes for these gains (empty for a bank
// without a card this engine programs).
std::vector<std::vector<std::uint8_t>> optionCardPackets(Unit& unit, unsigned bank, const BankGains& gains);
// Sends them on the bank's option serial lines (line set 1).
void programOptionCard(Unit& unit, unsigned bank, const BankGains& gains);

}  // namespace drivers::portable::tremolux::program

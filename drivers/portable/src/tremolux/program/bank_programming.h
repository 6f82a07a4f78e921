// Before an acquisition the cards whose gains are set in hardware (static
// gains, type-22 modules) are told the gain of every channel the scan list
// and the trigger channels use. One channel asked two different gains
// cannot be served.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "drivers/portable/tremolux/engine.h"

namespace drivers::portable::tremolux::program {

struct ChannelGain {
  std::uint32_t gainCode = 0;
  bool bipolar = false;
};
using BankGains = std::array<std::optional<ChannelGain>, 8>;

// The gains a bank's channels are asked for; 0, or 20 when a channel is
// named twice with different gain codes.
std::uint32_t collectBankGains(Unit& unit, unsigned bank, bool useTrigger, BankGains& gains);
// Programs every bank's module and option card with the gains the
// acquisition asks (the main unit's too with an analog trigger); 0, 20 for
// a gain conflict, the module programmer's refusal (68: a type-11 channel
// pair half on) or 68 from a filter card.
std::uint32_t programBanksForScan(Unit& unit);

}  // namespace drivers::portable::tremolux::program

// The Tqm12 family's filter cards: two groups of four channels, each with a
// switched-capacitor filter and a post-filter, and a pre-filter per channel,
// programmed with 19-byte packets.
#pragma once

#include <cstdint>
#include <vector>

#include "program/bank_programming.h"

namespace drivers::portable::tremolux::program {

inline constexpr std::uint32_t kMixedFilterTypes = 68;

// The range codes of the cards' packets, by gain code.
inline constexpr std::uint8_t kT1[8] = {8, 4, 2, 1, 4, 2, 1, 1};
inline constexpr std::uint8_t kT2[8] = {1, 1, 1, 1, 2, 2, 2, 2};

struct FilterPacket {
  std::vector<std::uint8_t> body;  // 19 bytes
  std::uint8_t bypassed = 0;       // the channels whose filter is bypassed (the tail's mask)
};
// The packets for these gains, in sending order; 0, or 68 when the channels
// of a group ask different filter types.
std::uint32_t filterCardPackets(Unit& unit, unsigned bank, const BankGains& gains, std::vector<FilterPacket>& packets);

}  // namespace drivers::portable::tremolux::program

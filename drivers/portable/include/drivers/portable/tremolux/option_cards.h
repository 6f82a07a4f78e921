// The option cards' per-channel blocks (the Tqm12 family's filter settings,
// the selector card's byte), the filter cutoffs those cards can obtain, and
// the channel options ADC_CHAN_OPT reaches on them.
#pragma once

#include <cstdint>
#include <span>

#include "drivers/portable/tremolux/engine.h"

namespace drivers::portable::tremolux {

namespace option_block {
inline constexpr std::size_t kCutoff = 0;        // int: switched-capacitor filter cutoff (mHz)
inline constexpr std::size_t kFilterType = 4;    // byte
inline constexpr std::size_t kEnabled = 5;       // byte: filter enabled (selector card: its selector)
inline constexpr std::size_t kPreBypass = 6;     // byte
inline constexpr std::size_t kPreCutoff = 8;     // int: 0 = derived from the cutoff
inline constexpr std::size_t kPostCutoff = 12;   // int: 0 = the cutoff
inline constexpr std::int32_t kDefaultCutoff = 100'000'000;
}  // namespace option_block

// Filter kinds of devGetFilterCutOffInfo.
namespace filter_kind {
inline constexpr unsigned kSwitchedCapacitor = 0, kPre = 4, kPost = 5;
}

// The option types of the Tqm12 filter family.
bool isFilterCard(std::uint8_t optionType);

// Gives the bank's channels the blocks of its option card with their
// defaults (none for a card that keeps no settings).
void initOptionBlocks(Unit& unit, unsigned bank);
// The block's 32-bit field; 0 for a channel without a block.
std::int32_t optionBlockInteger(Unit& unit, unsigned channel, std::size_t offset);
// Bring-up of a bank's option card: its blocks, then the card programmed
// with gain code 0 and bipolar on every channel; 0 or the programming's
// refusal.
std::uint32_t nvrInitChanOptions(Unit& unit, unsigned bank);

// The entry of `table` that is the smallest at least `value` (the largest
// when none is), the first of equal entries; its index in `index`.
std::uint32_t selectGreaterOrEqual(Unit& unit, unsigned& index, std::span<const std::uint32_t> table,
                                   std::uint32_t value);
// The cutoff (mHz) a channel's filter card obtains for the one asked and the
// hardware code that selects it; other cards return the cutoff unchanged.
std::uint32_t devGetFilterCutOffInfo(Unit& unit, unsigned channel, std::uint32_t cutoff, unsigned kind,
                                     std::uint32_t& hwCode);

// ADC_CHAN_OPT on a module type whose channels take their options from the
// bank's option card; the error word's answer (0, 16 or 67).
std::uint32_t optionCardChannelOption(Unit& unit, Record& record, unsigned channel, bool set, std::uint32_t option);

}  // namespace drivers::portable::tremolux

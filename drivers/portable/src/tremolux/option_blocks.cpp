// The option cards' per-channel blocks: made with their defaults when a
// bank comes up, then the card is programmed with them.
#include <algorithm>
#include <cstring>

#include "drivers/portable/tremolux/option_cards.h"
#include "program/bank_programming.h"
#include "program/option_cards.h"

namespace drivers::portable::tremolux {
namespace {

// Resets one bank's option blocks and hands single integers back out of them. The owner byte ties
// the two together: a reset stores the card type there for filter and selector cards and 0 for
// others, and optionBlockInteger answers 0 wherever the owner is 0. nvrInitChanOptions resets the
// blocks before it programs the card.
constexpr unsigned kBankChannels = 8;
constexpr std::uint8_t kFilterCards[] = {7, 8, 23, 24};
constexpr std::uint8_t kSelectorCard = 18;

void putInteger(std::array<std::uint8_t, kChannelBlockBytes>& block, std::size_t offset, std::int32_t value) {
  std::memcpy(block.data() + offset, &value, sizeof value);
}

}  // namespace

bool isFilterCard(std::uint8_t optionType) {
  return std::find(std::begin(kFilterCards), std::end(kFilterCards), optionType) != std::end(kFilterCards);
}

void initOptionBlocks(Unit& unit, unsigned bank) {
  if (bank >= image::kBanks) return;
  ChannelBlocks& blocks = engineOf(unit).blocks;
  const std::uint8_t type = cardType(unit, bank, true);
  const bool keepsBlocks = isFilterCard(type) || type == kSelectorCard;
  for (unsigned i = 0; i < kBankChannels; ++i) {
    // Channels count from 1 across the banks, so bank 2 covers 17 to 24 and entry 0 belongs to no
    // channel.
    const unsigned channel = bank * kBankChannels + i + 1;
    blocks.option[channel].fill(0);
    blocks.optionOwner[channel] = keepsBlocks ? type : 0;
    if (isFilterCard(type)) putInteger(blocks.option[channel], option_block::kCutoff, option_block::kDefaultCutoff);
  }
}

std::int32_t optionBlockInteger(Unit& unit, unsigned channel, std::size_t offset) {
  const ChannelBlocks& blocks = engineOf(unit).blocks;
  // The last offset accepted is kChannelBlockBytes - 4, where the four bytes just fit.
  if (channel == 0 || channel >= blocks.option.size() || offset + 4 > kChannelBlockBytes) return 0;
  if (blocks.optionOwner[channel] == 0) return 0;
  std::int32_t value = 0;
  std::memcpy(&value, blocks.option[channel].data() + offset, sizeof value);
  return value;
}

std::uint32_t nvrInitChanOptions(Unit& unit, unsigned bank) {
  initOptionBlocks(unit, bank);
  program::BankGains gains;
  // Every channel gets gain code 0, bipolar, because filterCardPackets takes an empty slot as a
  // bypassed channel.
  gains.fill(program::ChannelGain{0, true});
  return program::programOptionCard(unit, bank, gains);
}

}  // namespace drivers::portable::tremolux

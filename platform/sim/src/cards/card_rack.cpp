/*
 * Routes expansion-port writes and analog scan entries to the card that covers the base channel
 * concerned. A card sits only in the slot of its first base channel, so lookups go through the
 * search in spanning. Port writes latch an address that picks the card for later bank and option
 * writes, while sampling takes channel and gain from the multiplexer words and ignores that
 * address. Both leave their trace in the slot's observation.
 */
#include "card_rack.h"

namespace sim::cards {
namespace {

constexpr unsigned kFirstExpansionChannel = 16;
constexpr unsigned kLastExpansionChannel = 16 + 16 * 16 - 1;
constexpr double kBaseFullScaleVolts = 10.0;  // both /2000 devices convert +-10 V at gain code 0

// The base amplifier's gain code (0..6) from its gain word 0, 0x10, 0x18 .. 0x38.
unsigned baseGainCode(std::uint16_t d) {
  // Words 0 and 1 both give code 0; 0x10 gives 2 - 1 = 1 and 0x38 gives 7 - 1 = 6.
  const unsigned word = (d >> 3) & 7;
  return word == 0 ? 0 : word - 1;
}

}  // namespace

void CardRack::fit(const CardDescription& description) {
  // Built before anything is removed, so a refused description throws with the rack unchanged.
  ExpansionCard card(description);
  const unsigned first = card.baseChannel();
  for (unsigned base = first; base < first + card.kind().baseChannels(); ++base) remove(base);
  slots_[first].emplace(Slot{std::move(card), {}});
}

void CardRack::remove(unsigned baseChannel) {
  const int first = spanning(baseChannel);
  if (first >= 0) slots_[static_cast<unsigned>(first)].reset();
}

int CardRack::spanning(unsigned baseChannel) const {
  for (unsigned first = 0; first <= baseChannel && first < slots_.size(); ++first) {
    if (slots_[first] && baseChannel < first + slots_[first]->card.kind().baseChannels()) return static_cast<int>(first);
  }
  return -1;
}

CardRack::Slot* CardRack::addressed() {
  if (address_ < kFirstExpansionChannel || address_ > kLastExpansionChannel) return nullptr;
  const int first = spanning(address_ / 16u - 1);
  return first < 0 ? nullptr : &*slots_[static_cast<unsigned>(first)];
}

void CardRack::writePort(unsigned port, std::uint16_t value) {
  switch (port) {
    case kAddressPort:
      address_ = value;
      return;
    case kOptionPort:
      option_ = value;
      return;
    case kOptionHighPort:
      optionHigh_ = value;
      return;
    default:
      break;
  }
  Slot* slot = addressed();
  if (slot == nullptr) return;
  if (port == kBankPort) {
    slot->card.selectBank(value);
    slot->seen.bank = value;
  } else if (port == kOptionLowPort) {
    // The low word completes the option, so address, option code and high word must be latched
    // before it. The key holds the card's own channel: address 35 for a card at base channel 1
    // gives 35 - 32 = 3.
    slot->seen.options[{address_ - 16u * (slot->card.baseChannel() + 1), option_}] = static_cast<std::uint32_t>(optionHigh_) << 16 | value;
  }
}

std::optional<std::uint16_t> CardRack::sample(unsigned main, std::uint16_t c, std::uint16_t d) const {
  const int first = spanning(main);
  if (first < 0) return std::nullopt;
  const Slot& slot = *slots_[static_cast<unsigned>(first)];
  const unsigned channel = (main - static_cast<unsigned>(first)) * 16 + (c & 0xF);
  const unsigned expansionGain = (c >> 4) & 3;
  const unsigned base = baseGainCode(d);
  slot.seen.gainCode = base << 2 | expansionGain;
  slot.seen.cardChannel = channel;
  const double fullScale = kBaseFullScaleVolts / static_cast<double>(1u << base);
  return slot.card.reading(channel, expansionGain, fullScale, (d & 0x80) != 0);
}

std::optional<CardObservation> CardRack::observation(unsigned baseChannel) const {
  const int first = spanning(baseChannel);
  if (first < 0) return std::nullopt;
  return slots_[static_cast<unsigned>(first)]->seen;
}

}  // namespace sim::cards

// The cards on one board's or unit's base channels, as its analog scan and
// its expansion port bus reach them.
//
// Not thread-safe: the owner's lock is held around every call.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "expansion_card.h"
#include "sim/expansion_card.h"

namespace sim::cards {

class CardRack {
 public:
  // Expansion ports the cards listen on: an expansion channel, then its
  // card's bank, or a channel option's code, high and low value words.
  static constexpr unsigned kAddressPort = 30;
  static constexpr unsigned kBankPort = 29;
  static constexpr unsigned kOptionPort = 28;
  static constexpr unsigned kOptionHighPort = 27;
  static constexpr unsigned kOptionLowPort = 26;

  // Fits the card on its base channel (and the ones above it that a card of
  // more than sixteen channels spans), replacing any card on those; throws
  // std::invalid_argument for a description that cannot be built.
  void fit(const CardDescription& description);
  // Removes the card that spans the base channel, if any.
  void remove(unsigned baseChannel);

  // A write to expansion port `port` (with the expansion ports selected).
  void writePort(unsigned port, std::uint16_t value);

  // The converter word of an analog scan entry on main channel `main`, from
  // its multiplexer words C (channel in bits 0-3, expansion gain in bits
  // 4-5) and D (base gain word in bits 3-5, unipolar bit 7); nothing when no
  // card spans that channel. On the k-th base channel of a card's span the
  // entry selects card channel 16 k + its channel.
  std::optional<std::uint16_t> sample(unsigned main, std::uint16_t c, std::uint16_t d) const;

  // What the card spanning the base channel saw.
  std::optional<CardObservation> observation(unsigned baseChannel) const;
  // Whether a card spans the base channel.
  bool fitted(unsigned baseChannel) const { return spanning(baseChannel) >= 0; }

 private:
  struct Slot {
    ExpansionCard card;
    mutable CardObservation seen;  // what the scan last did with it
  };
  // The first base channel of the card spanning `baseChannel`; -1 for none.
  int spanning(unsigned baseChannel) const;
  // The card behind the latched expansion channel; nullptr for none.
  Slot* addressed();

  std::array<std::optional<Slot>, ExpansionCard::kBaseChannels> slots_;
  std::uint16_t address_ = 0;
  std::uint16_t option_ = 0;
  std::uint16_t optionHigh_ = 0;
};

}  // namespace sim::cards

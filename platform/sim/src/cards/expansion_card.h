// One simulated signal-conditioning card: its kind's row, the physical
// quantities at its channels, and the bank selected for it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "card_kinds.h"
#include "sim/machine_description.h"
#include "thermocouple_emf.h"

namespace sim::cards {

class ExpansionCard {
 public:
  static constexpr unsigned kBaseChannels = 16;
  static constexpr unsigned kMaxChannels = 64;
  static constexpr unsigned kMaxColdJunctions = 4;

  // Throws std::invalid_argument saying what is wrong with the description.
  explicit ExpansionCard(const CardDescription& description);

  const CardKind& kind() const { return *kind_; }
  unsigned baseChannel() const { return baseChannel_; }

  void selectBank(int bank) { bank_ = bank; }
  // A card with a bank drives the base channel only while that bank is selected.
  bool connected() const { return kind_->bank < 0 || bank_ == kind_->bank; }

  // The converter word of the base channel when an entry selects card
  // channel `channel` (16 x the base channel's place in the card's span +
  // the entry's channel there) with expansion gain code `expansionGain` (0..3); the
  // base amplifier spans +-fullScale volts, or 0..2 x fullScale when unipolar.
  std::uint16_t reading(unsigned channel, unsigned expansionGain, double fullScale, bool unipolar) const;

  // The card's output voltage for that selection (0 where nothing drives it).
  double outputVolts(unsigned channel, unsigned expansionGain) const;

 private:
  struct Channel {
    std::vector<std::pair<std::string, double>> numbers;  // quantities as given
    Thermocouple type = Thermocouple::J;
    bool upperHalf = false;  // a 5B module driving 0..5 V
    double number(const std::string& name, double fallback) const;
    bool has(const std::string& name) const;
  };

  void readSettings(const CardDescription& description);
  void readInput(const CardInputDescription& input);
  void readColdJunction(const Setting& setting);
  double transfer(unsigned channel, unsigned expansionGain) const;

  const CardKind* kind_ = nullptr;
  unsigned baseChannel_ = 0;
  std::array<double, kMaxColdJunctions> coldJunctionCelsius_{25.0, 25.0, 25.0, 25.0};
  double rtdNominalOhms_ = 100.0;
  std::array<Channel, kMaxChannels> channels_{};
  std::array<bool, kMaxChannels> described_{};
  int bank_ = -1;
};

}  // namespace sim::cards

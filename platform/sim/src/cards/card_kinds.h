// The card kinds the simulator knows: one row per kind, read by the one
// simulated-card class.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace sim::cards {

// How a card turns its channel's quantity into its output voltage
// (g is the card's gain at the entry's gain bits 0-1, j the channel's jumper factor):
enum class Transfer : std::uint8_t {
  Voltage,       // g x j x volts
  Thermocouple,  // g x (emf(celsius) - emf(its cold junction)), or g x volts; cold-junction sensors and shorted inputs
  Rtd,           // g x R(celsius) / R0: full scale at 4, 2, 1 and 1/2 times R0
  Strain,        // g x the quarter bridge's output
  Shunt,         // g x (volts through the A/B divider, or amps x B)
  Frequency,     // -5 V .. +5 V over minHz .. maxHz
  FiveB,         // the module: its input span onto -5 .. 5 V (or 0 .. 5 V)
};

struct CardKind {
  std::string_view name;
  Transfer transfer;
  unsigned channels;                // sixteen per base channel it spans
  std::array<double, 4> gain;       // by the expansion gain code
  std::span<const double> jumper;   // per-channel jumper or switch factors; empty: none
  int bank;                         // the bank that connects it, -1: always connected
  // Cold-junction sensors in ascending order; each is the junction of the
  // channels from it up to the next sensor (the first also of those before it).
  std::span<const unsigned> coldJunctions;
  std::span<const unsigned> shorted;  // inputs wired to 0 V

  // The base channels it occupies, from its own upwards.
  unsigned baseChannels() const { return (channels + 15) / 16; }
  bool isColdJunction(unsigned channel) const;
  bool isShorted(unsigned channel) const;
  // Which sensor (index into coldJunctions) is the junction of `channel`;
  // 0 for a kind without sensors.
  std::size_t coldJunctionOf(unsigned channel) const;
};

// Nullptr for a name no kind has.
const CardKind* findCardKind(std::string_view name);

// Bridge of the strain cards.
inline constexpr double kStrainExcitationVolts = 10.0;
inline constexpr double kStrainGaugeFactor = 2.0;

}  // namespace sim::cards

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
  Thermocouple,  // g x (emf(celsius) - emf(cold junction)), or g x volts; the cold-junction sensor and a shorted input
  Rtd,           // g x R(celsius) / R0: full scale at 4, 2, 1 and 1/2 times R0
  Strain,        // g x the quarter bridge's output
  Shunt,         // g x (volts through the A/B divider, or amps x B)
  Frequency,     // -5 V .. +5 V over minHz .. maxHz
  FiveB,         // the module: its input span onto -5 .. 5 V (or 0 .. 5 V)
};

struct CardKind {
  std::string_view name;
  Transfer transfer;
  unsigned channels;
  std::array<double, 4> gain;       // by the expansion gain code
  std::span<const double> jumper;   // per-channel jumper or switch factors; empty: none
  int bank;                         // the bank that connects it, -1: always connected
  int coldJunctionChannel;          // -1: none
  int shortedChannel;               // -1: none
};

// Nullptr for a name no kind has.
const CardKind* findCardKind(std::string_view name);

// Bridge of the strain cards.
inline constexpr double kStrainExcitationVolts = 10.0;
inline constexpr double kStrainGaugeFactor = 2.0;

}  // namespace sim::cards

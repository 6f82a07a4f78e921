// Signal-conditioning cards on the base channels of the simulated
// Ostrane/2000 board and Pelmora/2000 unit.
//
// A card multiplexes up to sixteen conditioned inputs onto one base channel
// (the Pxm90 its 64 onto four: its own and the three above it). A scan
// entry of expansion channel 16 x (base + 1) + n selects card channel n
// (on the k-th base channel of a card's span, 16 k + n) and, in gain bits
// 0-1, the card's own gain; bits 2-4 stay the base channel's amplifier. The card turns the physical quantity at the selected
// channel into the voltage the base channel converts. A card with a bank
// (Pxm4 4, Pxm7 5, Pxm50 and Pxm51 1) connects its output only once that
// bank has been selected for it; until then the base channel reads 0 V.
// Bank selection arrives over the expansion port bus: with the expansion
// ports selected, port 30 latches an expansion channel and port 29 sets the
// bank of the card on that channel's base channel. A channel option for the
// latched channel's card follows as port 28 (the option code), port 27 (the
// value's high word) and port 26 (its low word, which completes the option).
//
// Kinds and what a description gives them (quantities per <input>, card-wide
// settings on <card>; unlisted channels read 0 of their quantity):
//   Pxm12 Pxm13 Pxm53 Pxm54 Pxm70 Pxm4 Pxm50 Pxm51   volts
//   Pxm8                       volts, jumper (attenuation 0: 10 V, 1: 50 V, 2: 100 V)
//   Pxm17 Pxm18 Pxm45          volts, jumper (gain switch 0..4: x1, x10, x100, x200, x500)
//   Pxm19 Pxm52 (thermocouple) celsius, type (J K T E N S R B, default J);
//                              card: coldJunction (degC, default 25). Channel 0
//                              is the cold-junction sensor, channel 1 shorted;
//                              an unlisted thermocouple sits at the cold junction;
//                              volts instead of celsius: an input wired to a voltage
//   Pxm81 (thermocouple)       as the Pxm19, eight channels, no shorted input
//   Pxm82 Pxm83 Pxm84          as the Pxm81, sixteen channels, sensors at 0 and 8, each
//                              the junction of its half; card: coldJunction (both),
//                              coldJunction1, coldJunction2 (one each)
//   Pxm90 (thermocouple)       64 channels in four blocks of sixteen, each with its
//                              sensor first and its ninth input shorted; card:
//                              coldJunction (all), coldJunction1 .. coldJunction4
//   Pxm9 (RTD)                 celsius or ohms; card: rtdType (0: 100, 1: 500,
//                              2: 1000 ohm platinum, default 0)
//   Pxm16 Pxm43 (strain)       microstrain (quarter bridge, gauge factor 2, 10 V excitation)
//   Pxm15                      volts or amps, resistorA (ohms, 0 a short; default 10),
//                              resistorB (ohms across the input; absent: open)
//   Pxm7 (frequency)           hertz, minHz (default 0), maxHz (default 1000000)
//   Pxm42 Pxm44 Pxm207 (5B)    value, low, high (module input span, default -5..5),
//                              half (true: the module drives 0..5 V, else -5..5 V)
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "sim/machine_description.h"

namespace sim {

// What a card last saw of the hardware, for tests.
struct CardObservation {
  std::optional<int> bank;              // the bank last selected for it
  std::optional<unsigned> gainCode;     // the gain code of the last entry that read it (bits 0-4)
  std::optional<unsigned> cardChannel;  // the card channel that entry selected
  // The last value of each channel option, by (card channel, option code).
  std::map<std::pair<unsigned, unsigned>, std::uint32_t> options;
  friend bool operator==(const CardObservation&, const CardObservation&) = default;
};

// Empty when the card can be built, else what is wrong with it.
std::string cardDescriptionProblem(const CardDescription& card);

// Whether a machine-description device kind carries cards.
bool carriesCards(std::string_view deviceKind);

}  // namespace sim

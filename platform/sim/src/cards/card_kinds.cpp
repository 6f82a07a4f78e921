// The gains are what makes each range the driver's gain code names read its
// nominal span: with the base channel's amplifier at code b (full scale
// 10 V / 2^b), a card of gain g brings an input of (10 / 2^b) / g to full
// scale. Thermocouple and RTD gains put the conversion library's spans at
// full scale with the base amplifier at code 1 (5 V).
#include "card_kinds.h"

#include <algorithm>

namespace sim::cards {
namespace {

constexpr double kAttenuationJumper[] = {1.0, 0.2, 0.1};          // 10 V, 50 V, 100 V
constexpr double kGainSwitch[] = {1.0, 10.0, 100.0, 200.0, 500.0};  // x1 .. x500

constexpr std::array<double, 4> kUnity{1.0, 1.0, 1.0, 1.0};
constexpr std::array<double, 4> kPowersOfTwo{1.0, 2.0, 4.0, 8.0};
constexpr std::array<double, 4> kDecades{1.0, 10.0, 100.0, 1000.0};
// Full scale (5 V) at 100, 50, 25 and 20 mV of thermocouple emf.
constexpr std::array<double, 4> kThermocoupleGains{50.0, 100.0, 200.0, 250.0};
// Full scale (5 V) at 4, 2, 1 and 1/2 times the RTD's nominal resistance.
constexpr std::array<double, 4> kRtdGains{1.25, 2.5, 5.0, 10.0};
constexpr std::array<double, 4> kStrainGains{100.0, 100.0, 100.0, 100.0};
// One gain for every range: 0.1 V at the base's 10 V, 50 mV at 5 V, 25 mV at 2.5 V.
constexpr std::array<double, 4> kPxm8xGains{100.0, 100.0, 100.0, 100.0};

constexpr unsigned kSensorAt0[] = {0};
constexpr unsigned kShortedAt1[] = {1};
// The 82-series: one sensor per eight-channel half.
constexpr unsigned kSensorsAt0And8[] = {0, 8};
// The Pxm90: four blocks of sixteen, the sensor first in each, the ninth shorted.
constexpr unsigned kPxm90Sensors[] = {0, 16, 32, 48};
constexpr unsigned kPxm90Shorted[] = {8, 24, 40, 56};

// name, transfer, channels, gain by code, jumper, bank, cold junctions, shorted inputs
constexpr CardKind kKinds[] = {
    {"Pxm4", Transfer::Voltage, 2, kDecades, {}, 4, {}, {}},
    {"Pxm7", Transfer::Frequency, 4, kUnity, {}, 5, {}, {}},
    {"Pxm8", Transfer::Voltage, 8, {0.5, 0.5, 0.5, 0.5}, kAttenuationJumper, -1, {}, {}},
    {"Pxm9", Transfer::Rtd, 8, kRtdGains, {}, -1, {}, {}},
    {"Pxm12", Transfer::Voltage, 16, kPowersOfTwo, {}, -1, {}, {}},
    {"Pxm13", Transfer::Voltage, 16, kDecades, {}, -1, {}, {}},
    {"Pxm15", Transfer::Shunt, 16, {1.0, 2.0, 1.0, 2.0}, {}, -1, {}, {}},
    {"Pxm16", Transfer::Strain, 2, kStrainGains, {}, -1, {}, {}},
    {"Pxm17", Transfer::Voltage, 4, kUnity, kGainSwitch, -1, {}, {}},
    {"Pxm18", Transfer::Voltage, 4, kUnity, kGainSwitch, -1, {}, {}},
    {"Pxm19", Transfer::Thermocouple, 16, kThermocoupleGains, {}, -1, kSensorAt0, kShortedAt1},
    {"Pxm42", Transfer::FiveB, 16, kUnity, {}, -1, {}, {}},
    {"Pxm43", Transfer::Strain, 8, kStrainGains, {}, -1, {}, {}},
    {"Pxm44", Transfer::FiveB, 2, kUnity, {}, -1, {}, {}},
    {"Pxm45", Transfer::Voltage, 4, kUnity, kGainSwitch, -1, {}, {}},
    // Code 0 shorts the input.
    {"Pxm50", Transfer::Voltage, 8, {0.0, 0.5, 0.05, 1.0 / 60.0}, {}, 1, {}, {}},
    {"Pxm51", Transfer::Voltage, 8, {0.0, 50.0, 5.0, 0.5}, {}, 1, {}, {}},
    {"Pxm52", Transfer::Thermocouple, 16, kThermocoupleGains, {}, -1, kSensorAt0, kShortedAt1},
    {"Pxm53", Transfer::Voltage, 16, kPowersOfTwo, {}, -1, {}, {}},
    {"Pxm54", Transfer::Voltage, 16, kDecades, {}, -1, {}, {}},
    {"Pxm70", Transfer::Voltage, 16, kUnity, {}, -1, {}, {}},
    {"Pxm81", Transfer::Thermocouple, 8, kPxm8xGains, {}, -1, kSensorAt0, {}},
    {"Pxm82", Transfer::Thermocouple, 16, kPxm8xGains, {}, -1, kSensorsAt0And8, {}},
    {"Pxm83", Transfer::Thermocouple, 16, kPxm8xGains, {}, -1, kSensorsAt0And8, {}},
    {"Pxm84", Transfer::Thermocouple, 16, kPxm8xGains, {}, -1, kSensorsAt0And8, {}},
    {"Pxm90", Transfer::Thermocouple, 64, kPxm8xGains, {}, -1, kPxm90Sensors, kPxm90Shorted},
    {"Pxm207", Transfer::FiveB, 16, kUnity, {}, -1, {}, {}},
};

bool holds(std::span<const unsigned> channels, unsigned channel) {
  return std::find(channels.begin(), channels.end(), channel) != channels.end();
}

}  // namespace

bool CardKind::isColdJunction(unsigned channel) const { return holds(coldJunctions, channel); }

bool CardKind::isShorted(unsigned channel) const { return holds(shorted, channel); }

std::size_t CardKind::coldJunctionOf(unsigned channel) const {
  const auto after = std::upper_bound(coldJunctions.begin(), coldJunctions.end(), channel);
  return after == coldJunctions.begin() ? 0 : static_cast<std::size_t>(after - coldJunctions.begin()) - 1;
}

const CardKind* findCardKind(std::string_view name) {
  const auto found = std::find_if(std::begin(kKinds), std::end(kKinds),
                                  [&](const CardKind& kind) { return kind.name == name; });
  return found == std::end(kKinds) ? nullptr : found;
}

}  // namespace sim::cards

/*
 * Turns a channel, a gain code and a scan number into a 16-bit converter word. On the Kelthorn
 * family the cold-junction, shorted and configured thermocouple channels are worked out here;
 * whatever is left, like the Pelmora channels, falls through to its input signal or a default
 * level. Only thermocouple words depend on the gain code.
 */
#include "front_end.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "cards/thermocouple_emf.h"
#include "ostrane2000/input_signal.h"

namespace sim::parallel_unit {
namespace {

constexpr double kFullScaleVolts = 5.0;
constexpr double kFullScaleCount = 32768.0;
constexpr double kColdJunctionLow = -50.0, kColdJunctionSpan = 100.0;
// The amplifier's gain factor by gain code (codes 4, 8, 9, 10 and above 11 are not used; they pass x1).
constexpr double kGainFactors[16] = {1, 2, 5, 10, 1, 20, 50, 100, 1, 1, 1, 200, 1, 1, 1, 1};

std::uint16_t signedWord(double volts, unsigned gain) {
  // 0.5 V at gain code 2 (x5) gives 2.5 / 5 * 32768 = 16384, or 0x4000. The clamp is needed
  // because +5 V at x1 comes to 32768, one more than a signed word holds.
  const double count = volts * kGainFactors[gain & 15] / kFullScaleVolts * kFullScaleCount;
  const long rounded = std::lround(std::clamp(count, -32768.0, 32767.0));
  return static_cast<std::uint16_t>(static_cast<std::int16_t>(rounded));
}

cards::Thermocouple thermocoupleOf(char letter) {
  const std::optional<cards::Thermocouple> type = cards::thermocoupleNamed(std::string(1, letter));
  if (!type) throw std::invalid_argument(std::string("unknown thermocouple type \"") + letter + "\"");
  return *type;
}

}  // namespace

// The lookup runs only for its exception: an unknown letter fails at construction instead of at
// the first thermocouple reading.
FrontEnd::FrontEnd(const ParallelAcqUnitConfig& config)
    : family_(config.family),
      type_(config.thermocouple),
      coldJunction_(config.coldJunctionCelsius),
      thermocouples_(config.thermocoupleCelsius) {
  (void)thermocoupleOf(type_);
}

void FrontEnd::setThermocouple(unsigned input, std::optional<double> celsius) { thermocouples_.at(input) = celsius; }

std::uint16_t FrontEnd::signal(unsigned channel, std::uint64_t scan) const {
  const auto found = signals_.find(channel);
  if (found == signals_.end()) return defaultInputLevel(channel);
  return ostrane2000::signalValue(found->second, scan);
}

std::uint16_t FrontEnd::reading(unsigned channel, unsigned gain, std::uint64_t scan) const {
  if (family_ == ParallelAcqFamily::Kelthorn) {
    if (channel == ParallelAcqUnit::kColdJunctionChannel) {
      // 25 degrees gives 75 / 100 * 65535, rounded to 49151.
      const double word = (coldJunction_ - kColdJunctionLow) / kColdJunctionSpan * 65535.0;
      return static_cast<std::uint16_t>(std::lround(std::clamp(word, 0.0, 65535.0)));
    }
    if (channel == ParallelAcqUnit::kShortedChannel) return 0;
    if (channel < thermocouples_.size() && thermocouples_[channel]) {
      const cards::Thermocouple type = thermocoupleOf(type_);
      // An input at the cold junction's own temperature gives 0 mV.
      const double millivolts =
          cards::thermocoupleEmf(type, *thermocouples_[channel]) - cards::thermocoupleEmf(type, coldJunction_);
      return signedWord(millivolts / 1000.0, gain);
    }
  }
  return signal(channel, scan);
}

}  // namespace sim::parallel_unit

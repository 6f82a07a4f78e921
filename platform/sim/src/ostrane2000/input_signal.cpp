#include "input_signal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sim::ostrane2000 {

std::uint16_t signalValue(const InputSignal& signal, std::uint64_t scan) {
  switch (signal.kind) {
    case InputSignal::Kind::Level:
      return signal.level;
    case InputSignal::Kind::Ramp: {
      const std::uint64_t step = static_cast<std::uint64_t>(static_cast<std::int64_t>(signal.step));
      return static_cast<std::uint16_t>(signal.level + step * scan);
    }
    case InputSignal::Kind::Sine: {
      const std::uint32_t period = std::max<std::uint32_t>(signal.period, 1);
      const double phase = 2.0 * std::numbers::pi * static_cast<double>(scan % period) / period;
      const double value = signal.level + signal.amplitude * std::sin(phase);
      return static_cast<std::uint16_t>(std::clamp(std::lround(value), 0l, 65535l));
    }
  }
  return signal.level;
}

}  // namespace sim::ostrane2000

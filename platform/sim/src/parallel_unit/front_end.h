// The analog front end of the older units: what converter word a channel
// gives at a gain code. Pelmora units read each channel's InputSignal; the
// Kelthorn unit adds its thermocouple inputs, cold-junction sensor and
// shorted input.
#pragma once

#include <cstdint>
#include <map>

#include "sim/parallel_acq_unit.h"

namespace sim::parallel_unit {

class FrontEnd {
 public:
  explicit FrontEnd(const ParallelAcqUnitConfig& config);

  void setInputSignal(unsigned channel, const InputSignal& signal) { signals_[channel] = signal; }
  void setColdJunction(double celsius) { coldJunction_ = celsius; }
  void setThermocouple(unsigned input, std::optional<double> celsius);

  std::uint16_t reading(unsigned channel, unsigned gain, std::uint64_t scan) const;

 private:
  std::uint16_t signal(unsigned channel, std::uint64_t scan) const;

  const ParallelAcqFamily family_;
  char type_;
  double coldJunction_;
  std::array<std::optional<double>, 8> thermocouples_;
  std::map<unsigned, InputSignal> signals_;
};

}  // namespace sim::parallel_unit

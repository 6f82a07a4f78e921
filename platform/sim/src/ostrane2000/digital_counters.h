// The FPGA's counters, timers and digital ports: four board ports of an
// 8255-style group and 32 expansion ports behind one bank select, the
// high-speed port with its direction, four counter inputs, three timer
// divisors and the counter/timer control register.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "sim/ostrane2000_registers.h"

namespace sim::ostrane2000 {

class DigitalCounters {
 public:
  static constexpr std::size_t kHistoryLimit = 1u << 16;

  void writeDioControl(std::uint16_t value);
  // Port n of the selected bank: reads the outside input when one is set,
  // else what was written.
  std::uint16_t readPort(unsigned n) const;
  void writePort(unsigned n, std::uint16_t value);
  std::uint16_t readHighSpeed() const { return highSpeedInput_.value_or(highSpeed_); }
  void writeHighSpeed(std::uint16_t value) { highSpeed_ = value; }
  void writeControl(std::uint16_t value);
  std::uint16_t readCounter(unsigned n) const { return counters_[n % counters_.size()]; }
  void writeTimerDivisor(unsigned n, std::uint16_t value) { divisors_[n % divisors_.size()] = value; }

  // Knobs and observation.
  void setPortInput(bool expansion, unsigned port, std::optional<std::uint16_t> value);
  void setHighSpeedInput(std::optional<std::uint16_t> value) { highSpeedInput_ = value; }
  void setCounter(unsigned n, std::uint16_t value) { counters_[n % counters_.size()] = value; }
  std::uint16_t portOutput(bool expansion, unsigned port) const;
  std::uint16_t highSpeedOutput() const { return highSpeed_; }
  bool highSpeedIsOutput() const { return highSpeedOutput_; }
  std::vector<std::uint16_t> controlHistory() const { return {control_.begin(), control_.end()}; }
  std::uint16_t timerDivisor(unsigned n) const { return divisors_[n % divisors_.size()]; }

 private:
  // Board ports 0..3 at 0..3, expansion port p at kBoardPorts + p.
  static constexpr std::size_t kPorts = kBoardPorts + kExpansionPorts;
  static std::size_t index(bool expansion, unsigned port);

  bool expansionBank_ = false;
  std::array<std::uint16_t, kPorts> written_{};
  std::array<std::optional<std::uint16_t>, kPorts> inputs_{};
  std::uint16_t highSpeed_ = 0;
  std::optional<std::uint16_t> highSpeedInput_;
  bool highSpeedOutput_ = false;
  std::array<std::uint16_t, 4> counters_{};
  std::array<std::uint16_t, 3> divisors_{};
  std::deque<std::uint16_t> control_;
};

}  // namespace sim::ostrane2000

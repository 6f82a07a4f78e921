// The FPGA's counters, timers and digital ports: four board ports of an
// 8255-style group and 32 expansion ports behind one bank select, the
// high-speed port with its direction, four counter inputs, three timer
// divisors and the counter/timer control register.
//
// Counters count the rising edges on their input pin while their gate is
// on, as 16-bit counters that wrap; in a cascaded pair (0 with 2, 1 with 3)
// the high counter counts the low one's wraps instead. Control words
// (written to the counter/timer control):
//   0x70, 0x80, 0x90, 0xA0 (counter 0..3) or 0xF0 (all four), with bit 0
//     the gate, bit 1 a one-time clear, bit 2 counting per scan (each scan
//     read clears the counter, or the pair of a cascaded low counter); the
//     other bits are kept only;
//   0x50 / 0x51 pair 0 and 2 apart / cascaded; 0x60 / 0x61 pair 1 and 3;
//   0x00, 0x10, 0x40 (timer 0..2) with bit 0 the enable (kept only).
// Counts are worked out from elapsed time, so a scan reads a counter as it
// stood at the scan's own tick.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "pulse_train.h"
#include "sim/ostrane2000_registers.h"

namespace sim::ostrane2000 {

class DigitalCounters {
 public:
  static constexpr std::size_t kHistoryLimit = 1u << 16;
  static constexpr unsigned kCounters = 4;
  static constexpr unsigned kTimers = 3;
  static constexpr double kTimerClockHz = 1.0e6;  // what the timer divisors divide

  void writeDioControl(std::uint16_t value);
  // Port n of the selected bank: reads the outside input when one is set,
  // else what was written.
  std::uint16_t readPort(unsigned n) const;
  void writePort(unsigned n, std::uint16_t value);
  std::uint16_t readHighSpeed() const { return highSpeedInput_.value_or(highSpeed_); }
  void writeHighSpeed(std::uint16_t value) { highSpeed_ = value; }
  void writeControl(std::uint16_t value, std::int64_t now);
  // Counter n as it stood at `tick`.
  std::uint16_t readCounter(unsigned n, std::int64_t tick) const {
    return static_cast<std::uint16_t>(total(n % kCounters, tick));
  }
  // Counter n as a scan reads it at `tick` (scans read in time order).
  std::uint16_t scanCounter(unsigned n, std::int64_t tick);
  void writeTimerDivisor(unsigned n, std::uint16_t value) { divisors_[n % kTimers] = value; }

  // Knobs and observation.
  void setPortInput(bool expansion, unsigned port, std::optional<std::uint16_t> value);
  void setHighSpeedInput(std::optional<std::uint16_t> value) { highSpeedInput_ = value; }
  // Loads counter n with a value, as an outside event would.
  void setCounter(unsigned n, std::uint16_t value, std::int64_t now);
  // Pulses on counter n's input pin from `now` on, one per period (0: none).
  void setCounterClock(unsigned n, std::int64_t period, std::int64_t now);
  // `pulses` rising edges on counter n's input pin at `now`: a gated
  // counter counts them (the high counter of a cascaded pair its wraps).
  void pulseCounter(unsigned n, std::uint32_t pulses, std::int64_t now);
  std::uint16_t portOutput(bool expansion, unsigned port) const;
  bool expansionBankSelected() const { return expansionBank_; }
  std::uint16_t highSpeedOutput() const { return highSpeed_; }
  bool highSpeedIsOutput() const { return highSpeedOutput_; }
  std::vector<std::uint16_t> controlHistory() const { return {control_.begin(), control_.end()}; }
  std::uint16_t timerDivisor(unsigned n) const { return divisors_[n % kTimers]; }
  bool timerEnabled(unsigned n) const { return timerEnabled_[n % kTimers]; }

 private:
  // Board ports 0..3 at 0..3, expansion port p at kBoardPorts + p.
  static constexpr std::size_t kPorts = kBoardPorts + kExpansionPorts;
  static std::size_t index(bool expansion, unsigned port);

  struct Counter {
    std::uint64_t base = 0;  // the count at `since`, not wrapped
    std::int64_t since = 0;
    bool gate = false;
    PulseTrain input;
    std::uint64_t lowMark = 0;  // high counter of a pair: the low counter's count at `since`
    bool perScan = false;
    std::uint64_t scanMark = 0;  // per scan: the count at the last scan read
    std::uint64_t scanned = 0;   // per scan: what the last scan read counted (the pair's, for a low counter)
  };
  bool cascadedHigh(unsigned n) const { return n >= 2 && cascade_[n - 2]; }
  std::uint64_t total(unsigned n, std::int64_t tick) const;
  // Restarts every counter's reckoning at `now` (before any change).
  void settle(std::int64_t now);

  bool expansionBank_ = false;
  std::array<std::uint16_t, kPorts> written_{};
  std::array<std::optional<std::uint16_t>, kPorts> inputs_{};
  std::uint16_t highSpeed_ = 0;
  std::optional<std::uint16_t> highSpeedInput_;
  bool highSpeedOutput_ = false;
  std::array<Counter, kCounters> counters_{};
  std::array<bool, 2> cascade_{};
  std::array<std::uint16_t, kTimers> divisors_{};
  std::array<bool, kTimers> timerEnabled_{};
  std::deque<std::uint16_t> control_;
};

}  // namespace sim::ostrane2000

// The simulated older parallel-port units: the Pelmora units before the
// Pelmora/2000 and the Kelthorn temperature units. A ParallelUnit
// (ParallelPort::attach(&unit)): it wakes on the nibble or byte wake-up
// sequence (identification 0x30 or 0x34), takes EPP or ECP by IEEE 1284
// negotiation, and answers register cycles, link commands and FIFO reads in
// each mode (src/parallel_unit/older_link.h).
//
// Behind the link: 128 registers with the 8254 pacer, the sample FIFO with
// its half-full service request (an acknowledge pulse: the port's
// interrupt when the host enabled it), two 12-bit DACs (dacTakesHighBits), counter 0, the
// digital ports and the scan sequence (src/parallel_unit/acquisition_registers.h).
// The Kelthorn front end: channels 0..7 differential thermocouple inputs,
// 16 the cold-junction sensor (a straight-binary word, 0 .. 65535 for
// -50 .. +50 degC), 17 a shorted input; converter words of voltages are
// signed, +-5 V over the gain factor of the entry's gain code.
//
// Thread-safe: one lock guards the unit.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "sim/machine.h"
#include "sim/ostrane2000.h"  // InputSignal, defaultInputLevel
#include "sim/parallel_unit.h"
#include "sim/unit_link_mode.h"

namespace sim {

enum class ParallelAcqFamily : std::uint8_t { Pelmora, Kelthorn };

struct ParallelAcqUnitConfig {
  ParallelAcqFamily family = ParallelAcqFamily::Pelmora;
  std::uint32_t deviceType = 3;     // the model number the store names it by
  std::size_t fifoSamples = 4096;   // half full from fifoSamples / 2
  // Kelthorn front end.
  double coldJunctionCelsius = 25.0;
  char thermocouple = 'J';  // J K T E N S R B
  // The temperature at each differential input 0..7; nothing: the input
  // reads its InputSignal instead.
  std::array<std::optional<double>, 8> thermocoupleCelsius{};
  // Hardware time in 100-ns ticks; null: kernel::HardwareTimeTicks.
  std::function<std::int64_t()> clock{};
};

enum class ParallelAcqFault : std::uint8_t {
  Unplugged,      // nothing answers: status lines idle, EPP cycles time out, reads float
  LostHandshake,  // status lines frozen; nothing the host drives reaches the unit
  FifoOverrun,    // the status and interrupt registers report an overrun until cleared
  WrongIdentity,  // identification cycles answer other bytes
};

class ParallelAcqUnit final : public ParallelUnit, public DeviceModel {
 public:
  static constexpr unsigned kColdJunctionChannel = 16;
  static constexpr unsigned kShortedChannel = 17;

  explicit ParallelAcqUnit(const ParallelAcqUnitConfig& config = {});
  ~ParallelAcqUnit() override;
  ParallelAcqUnit(const ParallelAcqUnit&) = delete;
  ParallelAcqUnit& operator=(const ParallelAcqUnit&) = delete;

  const ParallelAcqUnitConfig& config() const;
  // The Pelmora200 and Pelmora216 (device types 3 and 4) wire their 12-bit
  // DACs to the registers' low 12 bits, and their driver shifts a 16-bit
  // count down to them; the Pelmora100, 112 and 120 wire them to the top
  // 12 bits, and their driver writes the count as it is.
  static bool dacTakesHighBits(const ParallelAcqUnitConfig& config) {
    return config.family == ParallelAcqFamily::Pelmora && config.deviceType != 3 && config.deviceType != 4;
  }

  // ---- knobs ----
  void setFault(ParallelAcqFault fault, bool on);
  bool fault(ParallelAcqFault fault) const;
  // A channel's converter words (default: defaultInputLevel(channel)).
  void setInputSignal(unsigned channel, const InputSignal& signal);
  void setColdJunction(double celsius);
  void setThermocouple(unsigned input, std::optional<double> celsius);  // input 0..7
  // What drives a register's pins from outside (digital inputs); nullopt:
  // it reads back what was written.
  void setDigitalInput(unsigned index, std::optional<std::uint8_t> value);
  void pulseCounter(std::uint32_t pulses);
  // The trigger input fires: an armed acquisition starts.
  void fireTrigger();
  // The external pacer clock's period in 100-ns ticks (0: silent).
  void setExternalClock(std::int64_t periodTicks);

  // ---- what the unit shows ----
  UnitLinkMode link() const;
  std::uint8_t registerValue(unsigned index) const;  // last byte written, 0..127
  std::vector<std::uint8_t> commands() const;        // register 11 command bytes, in order (the most recent 4,096 at least)
  std::optional<std::uint8_t> lastLinkCommand() const;
  std::size_t fifoLevel() const;
  std::size_t fifoCapacity() const;
  std::uint8_t statusRegister() const;  // register 11 as the host reads it
  bool acquiring() const;
  std::int64_t scanPeriodTicks() const;  // 0 while the pacer is not loaded
  std::uint64_t scansAcquired() const;
  // The FIFO's fullest level before each service that took it back below
  // half (its capacity when it ran over), since the last call; a FIFO
  // still above half counts its level so far.
  std::vector<std::uint32_t> takeServicePeaks();
  std::vector<unsigned> scanChannels() const;  // the scan sequence's channels
  std::vector<unsigned> scanGains() const;
  std::uint16_t dac(unsigned n) const;  // DAC n 0..1: the 12-bit code it last took
  std::vector<std::uint16_t> dacHistory(unsigned n) const;
  std::uint16_t counter0() const;
  // The converter word channel `channel` gives at gain code `gain` now.
  std::uint16_t reading(unsigned channel, unsigned gain) const;
  // Brings the FIFO up to the clock; a service request it raises pulses
  // the acknowledge line, as every host cycle's does.
  void advance();

  // ---- ParallelUnit (called by the port) ----
  void connected(ParallelPort* port) override;
  void dataWritten(std::uint8_t data) override;
  void controlWritten(std::uint8_t control) override;
  std::uint8_t status() override;
  std::uint8_t controlLines(std::uint8_t written) override;
  std::optional<std::uint8_t> dataLines() override;
  bool eppWrite(EppRegister reg, std::uint8_t value) override;
  std::optional<std::uint8_t> eppRead(EppRegister reg) override;
  std::size_t eppReadMany(EppRegister reg, std::span<std::uint8_t> out) override;
  bool ecpForward(std::uint8_t byte, bool command) override;
  std::optional<std::uint8_t> ecpReverse() override;

 private:
  struct State;
  template <class Cycle>
  static auto hostCycle(State& state, Cycle cycle);
  std::unique_ptr<State> state_;
};

// Machine-description kinds of a parallel port's unit. "pelmora": settings
// deviceType (default 3), fifo (samples, default 4096). "kelthorn": the same
// and coldJunction (degC, default 25), type (thermocouple letter, default
// J), celsius0 .. celsius7 (a thermocouple's temperature on that input).
inline constexpr const char* kPelmoraUnitKind = "pelmora";
inline constexpr const char* kKelthornUnitKind = "kelthorn";
std::unique_ptr<ParallelUnit> makeParallelAcqUnit(Machine& machine, ParallelPort& port,
                                                  const DeviceDescription& description);

}  // namespace sim

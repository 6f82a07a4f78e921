// The simulated Pelmora/2000 portable unit: the FPGA behind a parallel-port
// cable or a network link, and the Pxm46 output option.
//
// On a parallel port it is a ParallelUnit (ParallelPort::attach(&unit)): it
// wakes on the nibble or byte wake-up sequence (identification 0x30 or
// 0x34), takes EPP or ECP by IEEE 1284 negotiation, and answers register
// cycles and FIFO reads in each mode. As a network peer (startNetwork) it is
// the register and FIFO personality of a sim::NetworkUnit on loopback and
// streams its FIFO as ACQ_DATA frames after START_ACQ.
//
// The FPGA: 128 registers, 0..119 of 16 bits assembled from byte pairs (one
// pairing toggle for reads and writes, which knockOutOfStep() moves on by
// one byte), a scan list, a 48-bit pacer that owes scans by elapsed hardware
// time (kernel::HardwareTimeTicks, or config.clock), a sample FIFO with its
// status register 122, hardware triggers, test ramp (117 = 2) and test
// input (119), the option and flash port (120/121), and the calibration
// EEPROM behind registers 27/92 with its busy bit (register 16 bit 3).
//
// Thread-safe: one lock guards the unit. The port calls it on the host's
// thread under the port's lock; the network peer from its own threads.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/expansion_card.h"
#include "sim/linked_parallel_unit.h"
#include "sim/machine.h"
#include "sim/network_unit.h"
#include "sim/ostrane2000.h"  // InputSignal, defaultInputLevel
#include "sim/parallel_unit.h"
#include "sim/unit_link_mode.h"

namespace sim {

struct Pelmora2000Config {
  std::uint32_t serialNumber = 20002;
  bool pxm46 = true;               // the output option is fitted (answers 0x46)
  std::uint8_t fpgaVersion = 0x23;  // option-port command 2: high nibble, low nibble
  std::size_t fifoSamples = 65536;  // register 122 bit 2 from 2,048 samples on
  bool calibrated = true;           // EEPROM holds a valid factory table and board information
  // Scans made a block at a time from per-channel tables when every scan
  // entry reads a unit or expansion input without a card; false (or a
  // digital or counter entry, a card, the test ramp) makes them one sample
  // at a time. Both give the same samples.
  bool blockProduction = true;
  // Hardware time in 100-ns ticks; null: kernel::HardwareTimeTicks.
  std::function<std::int64_t()> clock{};
};

enum class Pelmora2000Fault : std::uint8_t {
  Unplugged,      // nothing answers: status lines idle-dead, EPP cycles time out, reads float
  LostHandshake,  // status lines frozen as they are; nothing the host drives reaches the unit
  FifoOverrun,    // register 122 (and the stream's intID) report an overrun until the FIFO is reset
  EepromBusy,     // EEPROM block writes are not stored and its status stays busy
};

// The unit's side of the parallel link as it stands.
using Pelmora2000Link = UnitLinkMode;

class Pelmora2000 final : public LinkedParallelUnit, public DeviceModel {
 public:
  static constexpr std::size_t kOptionMemorySamples = 0x40000;  // 262,144
  static constexpr std::size_t kFlashBytes = 0x80000;           // 512 KiB, 64 KiB sectors
  static constexpr std::size_t kEepromWords = 0x1000;

  explicit Pelmora2000(const Pelmora2000Config& config = {});
  ~Pelmora2000() override;
  Pelmora2000(const Pelmora2000&) = delete;
  Pelmora2000& operator=(const Pelmora2000&) = delete;

  const Pelmora2000Config& config() const;

  // ---- network peer ----
  // Listens on 2n + 50001 of config.address (NetworkUnitConfig); false when
  // it cannot, with the reason in *error. The unit stays usable on a
  // parallel port meanwhile.
  bool startNetwork(const NetworkUnitConfig& config, std::string* error = nullptr);
  void stopNetwork();
  // The TCP peer (its own knobs: DropConnection, WrongNumber, ...), or
  // nullptr before startNetwork.
  NetworkUnit* network();

  // ---- knobs ----
  void setFault(Pelmora2000Fault fault, bool on);
  bool fault(Pelmora2000Fault fault) const;
  // The FPGA's byte pairing moves on by one byte: the next 16-bit access is
  // split across two registers' halves until the host resynchronises.
  void knockOutOfStep();
  // Analog inputs by channel number as the scan list names it (0..15 unit
  // channels, 16..1023 expansion channels); default: defaultInputLevel(c).
  void setInputSignal(unsigned channel, const InputSignal& signal);
  InputSignal inputSignal(unsigned channel) const;
  // A signal-conditioning card on its base channel 0..15 (replacing any
  // there): entries on that main channel read the card
  // (sim/expansion_card.h). Throws std::invalid_argument for a description
  // that cannot be built.
  void fitCard(const CardDescription& card);
  void removeCard(unsigned baseChannel);
  // What the card on a base channel last saw; nothing without a card.
  std::optional<CardObservation> cardObservation(unsigned baseChannel) const;
  void setCounterInput(unsigned counter, std::uint16_t value);  // counter 0..3
  // `pulses` rising edges on counter 0..3's input at once; a gated counter
  // counts them (register 40's control words gate, clear and cascade).
  void pulseCounter(unsigned counter, std::uint32_t pulses);
  // What drives a port's pins from outside; nullopt: it reads back what was written.
  void setPortInput(bool expansion, unsigned port, std::optional<std::uint16_t> value);  // 0..3 / 0..31
  void setHighSpeedInput(std::optional<std::uint16_t> value);
  // The trigger input fires: a hardware trigger armed through register 89
  // (digital or analog) is seen (register 89 bit 3) and the pacer starts.
  void fireHardwareTrigger();
  // Brings the FPGA up to the clock (scans owed, waveform output).
  void advance();

  // ---- what the unit shows ----
  Pelmora2000Link link() const;
  bool inStep() const;                                    // byte pairing at a word boundary
  std::uint16_t registerValue(unsigned index) const;      // last value written, 0..127
  // The values assembled for register `index` 0..127, and the outputs'
  // direct values: the most recent 4,096 at least.
  std::vector<std::uint16_t> writeHistory(unsigned index) const;
  std::uint64_t scansAcquired() const;                    // since the pacer last started
  std::size_t fifoLevel() const;                          // samples
  std::uint8_t fifoStatus() const;                        // register 122 as the host reads it
  bool pacerRunning() const;
  std::uint64_t pacerDivisor() const;                     // 48 bits, registers 5:3:2
  std::uint16_t dac(unsigned n) const;                    // output n 0..3: last direct value
  std::vector<std::uint16_t> dacHistory(unsigned n) const;
  std::vector<std::uint16_t> optionMemory() const;        // the Pxm46 memory, 262,144 samples
  std::uint32_t optionLimit() const;                      // samples the last download announced
  std::uint8_t optionEnable() const;                      // enable byte of the last download
  std::size_t optionSamplesLoaded() const;                // samples written since the last load command
  bool waveformRunning() const;                           // register 16 started the output
  std::uint16_t referenceDac(bool positive) const;
  std::uint16_t triggerThreshold() const;
  std::uint16_t triggerHysteresis() const;
  std::uint16_t portOutput(bool expansion, unsigned port) const;
  std::uint16_t highSpeedOutput() const;
  std::vector<std::uint16_t> counterTimerControlHistory() const;  // register 40
  std::uint16_t timerDivisor(unsigned n) const;                   // n 0..1
  std::uint8_t flashByte(std::uint32_t address) const;            // as stored (bit-reversed by the host)
  void setFlashByte(std::uint32_t address, std::uint8_t value);
  std::uint16_t eepromWord(std::uint32_t address) const;          // 0..0xFFF
  void setEepromWord(std::uint32_t address, std::uint16_t value);
  bool eepromUpdateMode() const;

 private:
  // LinkedParallelUnit: the face the port calls.
  std::mutex& unitLock() const override;
  CabledLink& cabledLink() const override;

  struct State;
  std::unique_ptr<State> state_;
};

// Machine-description kinds. "pelmora2000" as a parallel port's unit:
// settings serial, pxm46 (true/false); its cards. "pelmora2000net" as a device, the
// same unit as a network peer: settings address (dotted IPv4, default
// 127.0.0.1), pair (n, default 1), host (where the driver listens, default
// 127.0.0.1), serial, pxm46; its cards. A network unit that another machine serves
// (Machine::serveNetworkUnit) is built without listening; one whose port
// is taken otherwise too, and the machine keeps the reason among its
// problems.
inline constexpr const char* kPelmora2000Kind = "pelmora2000";
inline constexpr const char* kPelmora2000NetworkKind = "pelmora2000net";
std::unique_ptr<ParallelUnit> makePelmora2000Unit(Machine& machine, ParallelPort& port,
                                                  const DeviceDescription& description);
std::unique_ptr<DeviceModel> makePelmora2000Network(Machine& machine, const DeviceDescription& description);

}  // namespace sim

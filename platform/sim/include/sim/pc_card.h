// The simulated analog-input PC card (Vyx/112B 12-bit, Vyx/216B 16-bit) in
// a socket of the simulated machine: eight byte ports from its I/O base and
// one interrupt line, both given by the socket, and a Plug and Play identity
// the host hands to the card's driver.
//
//   offset  read                              write
//   0       data FIFO (low byte, high byte)   threshold bytes / test data
//   1       -                                 scan-list bytes (two an entry)
//   2       status                            control byte
//   3       digital inputs (bits 0-3)         digital outputs (0-15)
//   4-6     -                                 pacer divisor, low byte first
//   7       -                                 command
//
// Commands: 0x01 then 0x11 stop the acquisition logic (the FIFO keeps what
// it holds); 0x00, 0x40 opens the threshold load (the FIFO is cleared, as
// its flag offsets are loaded after a FIFO reset), four bytes to offset 0
// give two 16-bit words, 0x01 closes it; 0x11, 0x21 opens the scan-list
// load (the list is cleared), 0x41 closes it; 0x81 starts (with control
// bit 1, the external trigger, it waits for fireTrigger()); 0x40 then 0x20
// stops.
//
// Status: bit 0 FIFO empty, bit 1 FIFO past its threshold (its level in
// bytes reaches twice its size less the second threshold word), bit 2 full,
// bit 4 at least one whole scan in the FIFO, bit 5 overrun (a scan came
// while the FIFO was full; cleared by the threshold load).
//
// Control byte: bit 2 the internal pacer (without it no scan is converted),
// bit 3 interrupt past the threshold, bit 4 interrupt on a whole scan,
// bits 6-7 the pacer's time base (1: 5 MHz, 2: 1 MHz, 3: 100 kHz); the pacer
// period is (divisor + 1) time-base ticks, one scan of every entry each.
//
// Samples: the input's volts over 10 V / 2^gain, offset binary (0x8000 is
// 0 V); the 12-bit card's low four bits read 0.
//
// The interrupt line pulses when an enabled condition holds and has not
// been answered since by a data read; a worker thread watches the clock
// while the card acquires, so the driver needs no polling.
// Thread-safe: one lock guards the card; interrupts are raised outside it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "sim/bus.h"
#include "sim/machine.h"

namespace sim {

struct PcCardConfig {
  unsigned socket = 0;           // 0..3
  unsigned deviceType = 10;      // 9 Vyx/112B, 10 Vyx/216B
  std::uint16_t model = 0xA50C;  // the model word of its Plug and Play identity
  std::uint16_t base = 0x240;
  std::uint32_t irq = 11;
  std::size_t fifoSamples = 2048;
  // Hardware time in 100-ns ticks; null: kernel::HardwareTimeTicks.
  std::function<std::int64_t()> clock{};
};

// Inputs 0..15 read this many volts until set otherwise: distinct per input.
inline constexpr double defaultPcCardVolts(unsigned input) { return 0.5 + 0.25 * (input & 15); }

class PcCard final : public DeviceModel {
 public:
  static constexpr unsigned kPorts = 8;
  static constexpr unsigned kInputs = 16;

  // Claims the eight ports; throws BusError when one is taken.
  PcCard(Bus& bus, const PcCardConfig& config = {});
  ~PcCard() override;
  PcCard(const PcCard&) = delete;
  PcCard& operator=(const PcCard&) = delete;

  const PcCardConfig& config() const;
  std::vector<kernel::PlugAndPlayDevice> plugAndPlayDevices() const override;

  // ---- knobs ----
  void setInputVolts(unsigned input, double volts);
  // The card stops answering in its socket (pulled out, or its power lost):
  // its ports read all ones, writes are lost and its line stays quiet; the
  // samples it held are gone. Back in, it answers again, stopped.
  void setAbsent(bool absent);
  void setDigitalInputs(std::uint8_t value);  // bits 0-3
  void fireTrigger();

  // ---- what the card shows ----
  std::uint8_t controlByte() const;
  std::uint8_t digitalOutputs() const;
  std::uint32_t pacerDivisor() const;
  std::vector<std::uint8_t> commands() const;  // in order: the most recent 4,096 at least
  std::vector<std::uint16_t> thresholds() const;  // the two words last loaded
  std::vector<unsigned> scanChannels() const;
  std::size_t fifoLevel() const;
  // Scans the pacer took since the last start (an overrun's lost ones too).
  std::uint64_t scansAcquired() const;
  // The FIFO's fullest level before each service that took it back below
  // its threshold (its size when it ran over), since the last call; a FIFO
  // still past it counts its level so far.
  std::vector<std::uint32_t> takeServicePeaks();
  bool acquiring() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Machine-description kind "pccard" (a device): settings socket (0..3,
// default 0), type (9 or 10, default 10), model (default 0xA50C), base
// (default 0x240), irq (default 11), fifo (samples, default 2048), and
// volts0 .. volts15 (the inputs' levels).
inline constexpr const char* kPcCardKind = "pccard";
std::unique_ptr<DeviceModel> makePcCard(Machine& machine, const DeviceDescription& description);

// The Plug and Play device id of a card: "Zantro_Inc-PCMCIA_12-bit_Analog_Input-A50C"
// for type 9 ("16-bit" for type 10), the model in hexadecimal.
std::string pcCardDeviceId(unsigned deviceType, std::uint16_t model);
inline constexpr const char* kPcCardService = "Vyxpcc";

}  // namespace sim

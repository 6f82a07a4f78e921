// The simulated Ostrane ISA board: 128 byte registers in I/O port space,
// register r at base + r x 0x400 for r below 64 and base + 2 + (r - 64) x
// 0x400 from 64 on (16-bit port numbers: 0x300 puts registers 63 and 127 at
// 0xFF00 and 0xFF02), each a port pair so that registers 0, 4, 6, 22 and 26
// take 16-bit accesses.
//
// The acquisition side is the older units' register file
// (src/parallel_unit/acquisition_registers.h) with the selectable time base
// of register 3 bits 4-5. The board adds:
//   9       DAC FIFO control: bits 1-2 the FIFO mode (0 off, 1 DAC 0, 2 DAC 1
//           and DAC 0 alternating, 3 both), bit 3-5 the ADC DMA request (with
//           register 20 bit 3), bit 6 low clears the DAC FIFO
//   21      DAC FIFO status form: bit 0 clear (the flags are in register 24)
//   22      DAC FIFO data (16-bit)
//   24      bit 1 DAC FIFO at or below its half mark, bit 2 DAC FIFO full,
//           bit 3 a DMA block reached its terminal count (cleared by the read)
// The DAC FIFO plays at the 8254 counter 0's rate on the DAC time base of
// register 3 bits 6-7, over and over, once its mode is set.
// The interrupt line is edge-triggered and shareable: one edge when the
// sample FIFO reaches half full or overruns (with register 30 bit 1) and
// when a DMA block ends. With DMA requested, the board moves its FIFO into
// the system DMA channel as soon as the host programs it.
//
// Thread-safe: one lock guards the board; interrupts are raised outside it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "sim/bus.h"
#include "sim/machine.h"
#include "sim/ostrane2000.h"  // InputSignal, defaultInputLevel

namespace sim {

struct OstraneIsaConfig {
  std::uint16_t base = 0x300;
  std::uint32_t irq = 5;
  std::optional<std::uint32_t> dmaChannel = 5;
  std::size_t fifoSamples = 2048;
  std::size_t dacFifoWords = 2048;
  // Hardware time in 100-ns ticks; null: kernel::HardwareTimeTicks.
  std::function<std::int64_t()> clock{};
};

enum class OstraneIsaFault : std::uint8_t {
  Absent,       // no board answers at the base: ports read all ones, writes are lost
  FifoOverrun,  // the status and interrupt registers report an overrun until cleared
  StuckNotEmpty,  // the FIFO's not-empty flag (register 11 bit 3) reads set whatever the FIFO holds
};

class OstraneIsaBoard final : public DeviceModel {
 public:
  static constexpr unsigned kRegisters = 128;

  // Claims the 128 register ports; throws BusError when one is taken.
  OstraneIsaBoard(Bus& bus, const OstraneIsaConfig& config = {});
  ~OstraneIsaBoard() override;
  OstraneIsaBoard(const OstraneIsaBoard&) = delete;
  OstraneIsaBoard& operator=(const OstraneIsaBoard&) = delete;

  const OstraneIsaConfig& config() const;
  // The port of register r (16-bit arithmetic).
  static std::uint16_t registerPort(std::uint16_t base, unsigned r);

  // ---- knobs ----
  void setFault(OstraneIsaFault fault, bool on);
  void setInputSignal(unsigned channel, const InputSignal& signal);
  void setDigitalInput(unsigned index, std::optional<std::uint8_t> value);
  void pulseCounter(std::uint32_t pulses);
  void fireTrigger();
  void setExternalClock(std::int64_t periodTicks);
  // Brings the FIFOs and DMA up to the clock, raising what interrupts they owe.
  void advance();

  // ---- what the board shows ----
  std::uint8_t registerValue(unsigned index) const;
  std::vector<std::uint8_t> commands() const;
  std::size_t fifoLevel() const;
  std::uint8_t statusRegister() const;
  bool acquiring() const;
  std::int64_t scanPeriodTicks() const;
  // Scans converted since the acquisition last started (those an overrun
  // lost included).
  std::uint64_t scansAcquired() const;
  // The FIFO's fullest level before each service that took it back below
  // half (its capacity when it ran over), since the last call; a FIFO
  // still above half counts its level so far.
  std::vector<std::uint32_t> takeServicePeaks();
  std::uint32_t timeBaseHz() const;
  std::vector<unsigned> scanChannels() const;
  std::uint16_t dac(unsigned n) const;  // the 12 bits DAC n 0..1 shows now
  std::vector<std::uint16_t> dacHistory(unsigned n) const;  // direct writes
  std::vector<std::uint16_t> dacFifo() const;                // the DAC FIFO's words, oldest first
  unsigned dacFifoMode() const;
  std::int64_t dacPeriodTicks() const;  // 0 while the DAC pacer is not loaded
  std::uint64_t samplesMovedByDma() const;
  bool dioGroup2Selected() const;  // register 20 bit 7

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Machine-description kind "ostraneisa" (a device): settings base (port,
// default 0x300), irq (default 5), dma (channel 0..7 but 4, default 5; "none"
// for none), fifo (samples, default 2048), dacFifo (words, default 2048).
inline constexpr const char* kOstraneIsaKind = "ostraneisa";
std::unique_ptr<DeviceModel> makeOstraneIsaBoard(Machine& machine, const DeviceDescription& description);

}  // namespace sim

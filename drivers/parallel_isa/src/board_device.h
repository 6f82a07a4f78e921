// The device extension of the Ostrane ISA board: its 128 registers as I/O
// ports, its interrupt, DMA adapter and events, and the core from open to
// close.
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <string>

#include "drivers/parallel_isa/unit_core.h"
#include "kernel/bus_types.h"
#include "kernel/device.h"
#include "kernel/dma.h"
#include "kernel/dpc.h"
#include "kernel/event.h"
#include "kernel/interrupt.h"

namespace drivers::parallel_isa {

// Register r is port base + r x 0x400 (r below 64) or base + 2 +
// (r - 64) x 0x400, in 16 bits.
std::array<std::uint16_t, kRegisterCount> boardRegisterPorts(std::uint16_t base);

class PortBus final : public RegisterBus {
 public:
  void setPorts(const std::array<std::uint16_t, kRegisterCount>& ports) { ports_ = ports; }
  std::uint16_t port(std::uint32_t reg) const { return ports_[reg]; }
  std::uint8_t read(std::uint32_t reg) override;
  void write(std::uint32_t reg, std::uint8_t value) override;
  std::uint16_t readSample() override;
  void readFifo(std::span<std::uint16_t> samples) override;
  void writeWord(std::uint32_t reg, std::uint16_t value) override;
  void command(std::uint8_t) override {}
  bool online() override { return true; }

 private:
  std::array<std::uint16_t, kRegisterCount> ports_{};
};

struct BoardDevice {
  DEVICE_OBJECT* device = nullptr;
  std::u16string linkName;
  bool linkMade = false;
  INTERFACE_TYPE busType = Isa;
  ULONG busNumber = 0;
  bool busFound = false;
  ULONG vector = 0;
  KIRQL irql = 0;
  KAFFINITY affinity = 0;
  PKINTERRUPT interrupt = nullptr;
  KDPC acquisitionDpc{};
  KDPC dmaDpc{};
  PADAPTER_OBJECT adapter = nullptr;
  ULONG mapRegisters = 0;
  bool dma16 = false;
  PVOID mapRegisterBase = nullptr;
  KEVENT dmaDone{};
  std::uint16_t basePort = 0;
  std::uint8_t interruptLevel = 0;
  std::uint8_t dmaChannel = 0;
  std::uint32_t deviceType = 0;
  PortBus bus;
  // Bits latched by the interrupt from registers 31 and 24.
  std::atomic<std::uint8_t> latchedDma{0};
  // The acquisition's DMA ring (16-bit channels): its own adapter in
  // auto-initialise mode, and the terminal counts the interrupt saw.
  std::unique_ptr<DmaRing> ring;
  std::atomic<std::uint32_t> ringTerminalCounts{0};
  std::atomic<bool> open{false};
  std::unique_ptr<UnitCore> core;
};

inline BoardDevice& boardDeviceOf(DEVICE_OBJECT* device) { return *static_cast<BoardDevice*>(device->DeviceExtension); }

// Reads `samples` FIFO samples into `destination` by system DMA: 0, 1 when
// the destination cannot be locked, 6 when a block timed out.
std::uint32_t dmaReadEntry(BoardDevice& board, std::uint16_t* destination, std::uint32_t samples);

// The board's DMA ring over a common buffer of its own; nullptr when the
// channel's adapter or the buffer cannot be had.
std::unique_ptr<DmaRing> makeDmaRing(BoardDevice& board);

}  // namespace drivers::parallel_isa

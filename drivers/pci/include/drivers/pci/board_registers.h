// Register access to one board: its bridge window and FPGA window as
// mapped. FPGA accesses are spaced while a DMA runs; the waits for busy
// bits are bounded.
#pragma once

#include <atomic>
#include <cstdint>

#include "drivers/pci/registers.h"

namespace drivers::pci {

class BoardRegisters {
 public:
  BoardRegisters() = default;
  void attach(volatile std::uint8_t* bridge, volatile std::uint8_t* fpga) {
    bridge_ = bridge;
    fpga_ = fpga;
  }
  bool attached() const { return bridge_ != nullptr && fpga_ != nullptr; }

  std::uint32_t readBridge32(std::uint32_t offset) const;
  void writeBridge32(std::uint32_t offset, std::uint32_t value) const;
  std::uint8_t readBridge8(std::uint32_t offset) const;
  void writeBridge8(std::uint32_t offset, std::uint8_t value) const;

  std::uint16_t read16(std::uint32_t offset) const;
  void write16(std::uint32_t offset, std::uint16_t value) const;
  std::uint32_t read32(std::uint32_t offset) const;
  void write32(std::uint32_t offset, std::uint32_t value) const;

  std::uint16_t readCpld() const;
  // Writes a word and answers the accepting bit read back at once.
  bool writeCpld(std::uint16_t value) const;

  // Polls the output status until `bits` clear, at most kBusyPolls times.
  void waitNotBusy(std::uint16_t bits) const;
  void writePosRefDac(std::uint8_t value) const;
  void writeNegRefDac(std::uint8_t value) const;
  // The analog trigger's DAC: 12-bit hysteresis and threshold codes.
  void writeTrigHysteresis(std::uint16_t value) const;
  void writeTrigThreshold(std::uint16_t value) const;

  // Set while the acquisition or output DMA runs.
  std::atomic<int> dmaRunning{0};

 private:
  void fpgaPause() const;
  volatile std::uint8_t* bridge_ = nullptr;
  volatile std::uint8_t* fpga_ = nullptr;
};

}  // namespace drivers::pci

// A tiny bus for the tests: ports and memory that remember writes, one PCI
// device, and a record of system DMA programming.
#pragma once

#include <cstring>
#include <map>
#include <mutex>

#include "kernel/bus.h"

class FakeBus final : public kernel::Bus {
 public:
  static constexpr std::uint32_t kPciBus = 0;
  static constexpr std::uint32_t kPciSlot = 3;

  FakeBus() { kernel::SetBus(this); }
  ~FakeBus() override { kernel::SetBus(nullptr); }

  std::uint32_t ReadPort(std::uint32_t port, kernel::AccessWidth width) override {
    std::lock_guard lock(lock_);
    lastWidth = width;
    auto found = ports.find(port);
    return found == ports.end() ? 0xFFFFFFFFu >> (32 - 8 * static_cast<int>(width)) : found->second;
  }
  void WritePort(std::uint32_t port, kernel::AccessWidth width, std::uint32_t value) override {
    std::lock_guard lock(lock_);
    lastWidth = width;
    ports[port] = value;
  }
  std::uint32_t ReadMemory(kernel::PhysicalAddress address, kernel::AccessWidth width) override {
    std::lock_guard lock(lock_);
    lastWidth = width;
    auto found = memory.find(address);
    return found == memory.end() ? 0xFFFFFFFFu : found->second;
  }
  void WriteMemory(kernel::PhysicalAddress address, kernel::AccessWidth width, std::uint32_t value) override {
    std::lock_guard lock(lock_);
    lastWidth = width;
    memory[address] = value;
  }
  std::uint32_t ReadPciConfig(std::uint32_t bus, std::uint32_t slot, std::uint32_t offset, void* buffer,
                              std::uint32_t length) override {
    if (bus != kPciBus) return 0;
    if (slot != kPciSlot) {
      const std::uint16_t none = 0xFFFF;
      std::memcpy(buffer, &none, 2);
      return 2;
    }
    std::memcpy(buffer, config + offset, length);
    return length;
  }
  std::uint32_t WritePciConfig(std::uint32_t bus, std::uint32_t slot, std::uint32_t offset, const void* buffer,
                               std::uint32_t length) override {
    if (bus != kPciBus || slot != kPciSlot) return 0;
    std::memcpy(config + offset, buffer, length);
    return length;
  }
  void InterruptLineConnected(std::uint32_t line, bool connected) override {
    std::lock_guard lock(lock_);
    connectedLines[line] = connected;
  }
  void ProgramSystemDma(std::uint32_t channel, kernel::PhysicalAddress address, std::uint32_t length, bool toDevice,
                        bool) override {
    std::lock_guard lock(lock_);
    dmaChannel = channel;
    dmaAddress = address;
    dmaLength = length;
    dmaToDevice = toDevice;
  }
  std::uint32_t SystemDmaResidue(std::uint32_t) override { return dmaResidue; }

  std::mutex lock_;
  std::map<std::uint32_t, std::uint32_t> ports;
  std::map<kernel::PhysicalAddress, std::uint32_t> memory;
  std::map<std::uint32_t, bool> connectedLines;
  kernel::AccessWidth lastWidth = kernel::AccessWidth::Byte;
  std::uint8_t config[256] = {0x34, 0x12, 0x78, 0x56};
  std::uint32_t dmaChannel = 99;
  kernel::PhysicalAddress dmaAddress = 0;
  std::uint32_t dmaLength = 0;
  bool dmaToDevice = false;
  std::uint32_t dmaResidue = 0;
};

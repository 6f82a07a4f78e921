/*
 * Maps register numbers to I/O ports and moves bytes and words through them. boardRegisterPorts
 * works out the table once, and PortBus looks each register up in it. No range is checked here, so
 * callers must keep reg below kRegisterCount.
 */
#include "board_device.h"
#include "kernel/port_io.h"

namespace drivers::parallel_isa {
namespace {

constexpr std::uint32_t kRegisterStride = 0x400;
constexpr std::uint32_t kUpperRegisters = 64;

PUCHAR bytePort(std::uint16_t port) { return reinterpret_cast<PUCHAR>(static_cast<std::uintptr_t>(port)); }
PUSHORT wordPort(std::uint16_t port) { return reinterpret_cast<PUSHORT>(static_cast<std::uintptr_t>(port)); }

}  // namespace

std::array<std::uint16_t, kRegisterCount> boardRegisterPorts(std::uint16_t base) {
  std::array<std::uint16_t, kRegisterCount> ports{};
  for (std::uint32_t r = 0; r < kRegisterCount; ++r) {
    // With base 0x300, register 1 is at 0x700 and register 65 at 0x702.
    const std::uint32_t offset = r < kUpperRegisters ? r * kRegisterStride : 2 + (r - kUpperRegisters) * kRegisterStride;
    ports[r] = static_cast<std::uint16_t>(base + offset);
  }
  return ports;
}

std::uint8_t PortBus::read(std::uint32_t reg) { return READ_PORT_UCHAR(bytePort(ports_[reg])); }

void PortBus::write(std::uint32_t reg, std::uint8_t value) { WRITE_PORT_UCHAR(bytePort(ports_[reg]), value); }

std::uint16_t PortBus::readSample() { return READ_PORT_USHORT(wordPort(ports_[0])); }

// Reads the one port of register 0 repeatedly, so the samples arrive in order.
void PortBus::readFifo(std::span<std::uint16_t> samples) {
  READ_PORT_BUFFER_USHORT(wordPort(ports_[0]), samples.data(), static_cast<ULONG>(samples.size()));
}

void PortBus::writeWord(std::uint32_t reg, std::uint16_t value) { WRITE_PORT_USHORT(wordPort(ports_[reg]), value); }

}  // namespace drivers::parallel_isa

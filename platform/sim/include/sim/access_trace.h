// One recorded bus event, for tests that check what a driver did to the
// hardware: port, memory and PCI-configuration accesses, interrupt lines,
// and bus-master moves into host memory.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

namespace sim {

enum class AccessKind : std::uint8_t {
  PortRead,
  PortWrite,
  MemoryRead,
  MemoryWrite,
  PciConfigRead,  // address: bus << 16 | slot << 8 | offset; width: bytes moved
  PciConfigWrite,
  InterruptRaise,  // address: the line; width 0; value 1
  InterruptLower,  // address: the line; width 0; value 0
  HostMemoryRead,  // bus-master read of host memory; width: bytes; value 0
  HostMemoryWrite,
};

struct Access {
  AccessKind kind = AccessKind::PortRead;
  std::uint64_t address = 0;
  std::uint32_t width = 0;  // bytes
  std::uint32_t value = 0;  // the first four bytes for longer moves
  friend bool operator==(const Access&, const Access&) = default;
};

// "PortWrite 0x37a/1 = 0x04": what a failing test prints.
std::string toString(const Access& access);
std::ostream& operator<<(std::ostream& out, const Access& access);

}  // namespace sim

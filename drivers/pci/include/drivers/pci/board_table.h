// The boards found on the PCI buses, how each is classified, and what each
// model can do.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace drivers::pci {

inline constexpr std::uint32_t kPciBuses = 32;
inline constexpr std::uint32_t kPciDevices = 32;
inline constexpr std::uint32_t kNoSerialNumber = 0xFFFFFFFF;
inline constexpr std::uint32_t kProtocolPci = 400;
inline constexpr std::uint32_t kProtocolCompactPci = 500;

struct BoardEntry {
  std::uint32_t bus = 0;
  std::uint32_t slot = 0;
  std::uint32_t serialNumber = 0;
  std::uint32_t deviceType = 0;
  std::uint32_t protocol = 0;
  std::uint32_t location() const { return bus << 16 | slot; }
};

struct Capabilities {
  bool hasAnalogInput = false;
  bool hasAnalogOutput = false;
  bool hasDigitalIo = false;
  bool hasCounters = false;
  std::uint32_t dacChannels = 0;
};

// The models' capabilities by device-type code (17 to 22; 23 to 28 as 17 to
// 22); nothing for any other code.
Capabilities capabilitiesOf(std::uint32_t deviceType);

// The board at bus and slot (function 0) when its identity and subsystem
// name one of the served models, with its device type and protocol.
std::optional<BoardEntry> classifyBoard(std::uint32_t bus, std::uint32_t slot);

// Scans every bus and device (function 0) through the HAL's configuration
// access; boards in scan order.
std::vector<BoardEntry> findBoards();

// Configuration-space access of a board; false when the HAL moves nothing.
bool readAllPciConfigRegs(const BoardEntry& board, std::uint8_t (&buffer)[256]);
bool readPciConfigReg(const BoardEntry& board, std::uint32_t offset, std::uint32_t& value);
bool writePciConfigReg(const BoardEntry& board, std::uint32_t offset, std::uint32_t andMask, std::uint32_t orMask);
// Whether the board still answers in its slot: one removed from the bus
// reads vendor id 0xFFFF there.
bool boardAnswers(const BoardEntry& board);

}  // namespace drivers::pci

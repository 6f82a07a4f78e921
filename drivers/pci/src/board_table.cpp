#include "drivers/pci/board_table.h"

#include "drivers/pci/registers.h"
#include "kernel/bus_data.h"

namespace drivers::pci {
namespace {

constexpr std::uint32_t kFirstDeviceType = 17;
constexpr std::uint32_t kThirdIdDeviceTypeShift = 6;  // third board id: 23 to 28

// Indexed by deviceType - 17.
constexpr Capabilities kCapabilities[] = {
    {true, true, true, true, 2},  {true, true, true, true, 4},   {false, false, true, true, 0},
    {false, true, false, false, 4}, {false, true, true, true, 4}, {true, false, true, true, 0},
};

std::uint32_t identity(std::uint16_t device) { return kVendorId | static_cast<std::uint32_t>(device) << 16; }

// The device-type code of a subsystem value, or 0.
std::uint32_t deviceTypeOf(std::uint32_t subsystem) {
  if ((subsystem & 0xFFFF) != kVendorId) return 0;
  for (std::uint32_t i = 0; i < std::size(kSubsystemIds); ++i) {
    if ((subsystem >> 16) == kSubsystemIds[i]) return kFirstDeviceType + i;
  }
  return 0;
}

ULONG readConfig(std::uint32_t bus, std::uint32_t slot, std::uint32_t offset, void* buffer, ULONG length) {
  return HalGetBusDataByOffset(PCIConfiguration, bus, slot, buffer, offset, length);
}

}  // namespace

Capabilities capabilitiesOf(std::uint32_t deviceType) {
  if (deviceType >= kFirstDeviceType + kThirdIdDeviceTypeShift) deviceType -= kThirdIdDeviceTypeShift;
  if (deviceType < kFirstDeviceType || deviceType >= kFirstDeviceType + std::size(kCapabilities)) return {};
  return kCapabilities[deviceType - kFirstDeviceType];
}

std::optional<BoardEntry> classifyBoard(std::uint32_t bus, std::uint32_t slot) {
  std::uint32_t id = 0;
  if (readConfig(bus, slot, config::kIdentity, &id, 4) != 4) return std::nullopt;
  // The third board id is recognised but never entered.
  if (id != identity(kPciBoardId) && id != identity(kCompactPciBoardId)) return std::nullopt;
  std::uint32_t subsystem = 0;
  if (readConfig(bus, slot, config::kSubsystem, &subsystem, 4) != 4) return std::nullopt;
  const std::uint32_t deviceType = deviceTypeOf(subsystem);
  if (deviceType == 0) return std::nullopt;
  return BoardEntry{bus, slot, 0, deviceType, id == identity(kPciBoardId) ? kProtocolPci : kProtocolCompactPci};
}

std::vector<BoardEntry> findBoards() {
  std::vector<BoardEntry> boards;
  for (std::uint32_t bus = 0; bus < kPciBuses; ++bus) {
    for (std::uint32_t device = 0; device < kPciDevices; ++device) {
      if (const std::optional<BoardEntry> board = classifyBoard(bus, device)) boards.push_back(*board);
    }
  }
  return boards;
}

bool readAllPciConfigRegs(const BoardEntry& board, std::uint8_t (&buffer)[256]) {
  return readConfig(board.bus, board.slot, 0, buffer, sizeof buffer) == sizeof buffer;
}

bool readPciConfigReg(const BoardEntry& board, std::uint32_t offset, std::uint32_t& value) {
  if (offset > config::kBytes - 4) return false;
  return readConfig(board.bus, board.slot, offset, &value, 4) == 4;
}

bool boardAnswers(const BoardEntry& board) {
  std::uint32_t id = 0;
  return readPciConfigReg(board, config::kIdentity, id) && (id & 0xFFFF) == kVendorId;
}

bool writePciConfigReg(const BoardEntry& board, std::uint32_t offset, std::uint32_t andMask, std::uint32_t orMask) {
  std::uint32_t value = 0;
  if (!readPciConfigReg(board, offset, value)) return false;
  value = (value & andMask) | orMask;
  return HalSetBusDataByOffset(PCIConfiguration, board.bus, board.slot, &value, offset, 4) == 4;
}

}  // namespace drivers::pci

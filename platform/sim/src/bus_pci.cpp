// PCI configuration space: slots that device functions plug into.
#include <algorithm>
#include <cstring>

#include "bus_spaces.h"
#include "sim/bus.h"

namespace sim {
namespace {

constexpr std::uint32_t kConfigSize = 256;

std::uint64_t slotKey(std::uint32_t bus, std::uint32_t device, std::uint32_t function) {
  return bus << 8 | device << 3 | function;
}

std::uint32_t firstWord(const void* bytes, std::uint32_t length) {
  std::uint32_t value = 0;
  std::memcpy(&value, bytes, std::min<std::uint32_t>(length, 4));
  return value;
}

}  // namespace

Claim Bus::plugPci(PciAddress address, PciFunction& function, std::string owner) {
  if (address.device > 31 || address.function > 7) throw BusError(owner + ": no such PCI slot");
  return spaces_->pci->add(slotKey(address.bus, address.device, address.function), 1, function, std::move(owner),
                           "PCI slot", 4);
}

// Buses exist from 0 up to the highest one a device is plugged into.
std::uint32_t Bus::ReadPciConfig(std::uint32_t bus, std::uint32_t slot, std::uint32_t offset, void* buffer,
                                 std::uint32_t length) {
  const std::uint32_t device = slot & 0x1F;
  const std::uint32_t function = (slot >> 5) & 0x7;
  if (bus > 0xFF || bus > (spaces_->pci->highestFirst() >> 8) || offset >= kConfigSize) return 0;
  length = std::min(length, kConfigSize - offset);
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::uint32_t moved = 0;
  if (auto use = spaces_->pci->find(slotKey(bus, device, function))) {
    use->handler->readConfig(offset, {out, length});
    moved = length;
  } else if (offset == 0) {
    // An empty slot answers vendor id 0xFFFF and nothing more.
    moved = std::min<std::uint32_t>(length, 2);
    std::memset(out, 0xFF, moved);
  }
  record(AccessKind::PciConfigRead, bus << 16 | (slot & 0xFF) << 8 | offset, moved, firstWord(out, moved));
  return moved;
}

std::uint32_t Bus::WritePciConfig(std::uint32_t bus, std::uint32_t slot, std::uint32_t offset, const void* buffer,
                                  std::uint32_t length) {
  const std::uint32_t device = slot & 0x1F;
  const std::uint32_t function = (slot >> 5) & 0x7;
  if (bus > 0xFF || bus > (spaces_->pci->highestFirst() >> 8) || offset >= kConfigSize) return 0;
  length = std::min(length, kConfigSize - offset);
  std::uint32_t moved = 0;
  if (auto use = spaces_->pci->find(slotKey(bus, device, function))) {
    use->handler->writeConfig(offset, {static_cast<const std::uint8_t*>(buffer), length});
    moved = length;
  }
  record(AccessKind::PciConfigWrite, bus << 16 | (slot & 0xFF) << 8 | offset, moved, firstWord(buffer, moved));
  return moved;
}

}  // namespace sim

#include "sim/pci_device.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace sim {
namespace {

constexpr std::uint32_t kHeaderEnd = 0x40;
constexpr std::uint16_t kCommandIo = 0x1;
constexpr std::uint16_t kCommandMemory = 0x2;
constexpr std::uint16_t kCommandBusMaster = 0x4;

// Header bytes a driver may change; the BARs are handled apart, the rest of
// the header is read-only, and the device-specific area is plain storage.
bool writable(std::uint32_t offset) {
  return offset == kPciCommand || offset == kPciCommand + 1 || offset == 0x0C || offset == 0x0D ||
         offset == kPciInterruptLine || offset >= kHeaderEnd;
}

bool isBarByte(std::uint32_t offset) { return offset >= kPciBar0 && offset < kPciBar0 + 4 * PciDevice::kBars; }

}  // namespace

// One BAR's window on the bus, in port or memory space.
class PciDevice::Window final : public PortHandler, public MemoryHandler {
 public:
  Window(PciDevice& device, int bar) : device_(device), bar_(bar) {}

  // Throws BusError when the range is taken.
  void claimAt(std::uint64_t base) {
    claim_.release();
    const PciBar& bar = device_.bars_[bar_];
    base_ = base;
    claim_ = bar.kind == PciBar::Kind::Io
                 ? device_.bus_.claimPorts(static_cast<std::uint32_t>(base), bar.size, *this, owner())
                 : device_.bus_.claimMemory(base, bar.size, *this, owner());
  }
  // A BAR moved onto something else decodes nothing.
  void moveTo(std::uint64_t base) {
    try {
      claimAt(base);
    } catch (const BusError&) {
    }
  }
  void remove() { claim_.release(); }

  std::uint32_t readPort(std::uint32_t port, AccessWidth width) override {
    return device_.readRegister(bar_, port - base_, width);
  }
  void writePort(std::uint32_t port, AccessWidth width, std::uint32_t value) override {
    device_.writeRegister(bar_, port - base_, width, value);
  }
  std::uint32_t readMemory(PhysicalAddress address, AccessWidth width) override {
    return device_.readRegister(bar_, address - base_, width);
  }
  void writeMemory(PhysicalAddress address, AccessWidth width, std::uint32_t value) override {
    device_.writeRegister(bar_, address - base_, width, value);
  }

 private:
  std::string owner() const { return device_.name_ + " BAR" + std::to_string(bar_); }

  PciDevice& device_;
  int bar_;
  std::atomic<std::uint64_t> base_{0};
  Claim claim_;
};

PciDevice::PciDevice(Bus& bus, std::string name, const PciIdentity& identity, const std::array<PciBar, kBars>& bars,
                     std::uint8_t interruptPin)
    : bus_(bus), name_(std::move(name)), bars_(bars) {
  auto put16 = [this](std::uint32_t offset, std::uint16_t value) { std::memcpy(&config_[offset], &value, 2); };
  put16(kPciVendorId, identity.vendorId);
  put16(kPciVendorId + 2, identity.deviceId);
  config_[kPciRevision] = identity.revision;
  config_[0x09] = static_cast<std::uint8_t>(identity.classCode);
  config_[0x0A] = static_cast<std::uint8_t>(identity.classCode >> 8);
  config_[0x0B] = static_cast<std::uint8_t>(identity.classCode >> 16);
  put16(kPciSubsystemVendorId, identity.subsystemVendorId);
  put16(kPciSubsystemVendorId + 2, identity.subsystemId);
  config_[kPciInterruptPin] = interruptPin;
  for (int bar = 0; bar < kBars; ++bar) {
    if (bars_[bar].kind != PciBar::Kind::Unused) windows_[bar] = std::make_unique<Window>(*this, bar);
  }
}

PciDevice::~PciDevice() { unplug(); }

void PciDevice::plug(PciAddress address, const std::array<std::uint64_t, kBars>& bases, std::uint8_t interruptLine) {
  unplug();
  try {
    for (int bar = 0; bar < kBars; ++bar) {
      if (windows_[bar]) windows_[bar]->claimAt(bases[bar]);
    }
    slot_ = bus_.plugPci(address, *this, name_);
  } catch (const BusError&) {
    unplug();
    throw;
  }
  std::lock_guard lock(configLock_);
  for (int bar = 0; bar < kBars; ++bar) {
    std::uint32_t value = 0;
    if (windows_[bar]) value = static_cast<std::uint32_t>(bases[bar]) | (bars_[bar].kind == PciBar::Kind::Io ? 1u : 0u);
    std::memcpy(&config_[kPciBar0 + 4 * bar], &value, 4);
  }
  const std::uint16_t command = kCommandIo | kCommandMemory | kCommandBusMaster;
  std::memcpy(&config_[kPciCommand], &command, 2);
  config_[kPciInterruptLine] = interruptLine;
}

void PciDevice::unplug() {
  slot_.release();
  for (auto& window : windows_) {
    if (window) window->remove();
  }
}

std::uint32_t PciDevice::barValue(int bar) const {
  std::uint32_t value = 0;
  std::memcpy(&value, &config_[kPciBar0 + 4 * bar], 4);
  return value;
}

std::uint64_t PciDevice::barBase(int bar) const {
  if (bar < 0 || bar >= kBars) return 0;
  std::lock_guard lock(configLock_);
  return barValue(bar) & ~std::uint32_t{bars_[bar].kind == PciBar::Kind::Io ? 0x3u : 0xFu};
}

std::uint8_t PciDevice::interruptLine() const {
  std::lock_guard lock(configLock_);
  return config_[kPciInterruptLine];
}

void PciDevice::raiseInterrupt() { bus_.raiseInterrupt(interruptLine()); }
void PciDevice::lowerInterrupt() { bus_.lowerInterrupt(interruptLine()); }

void PciDevice::readConfig(std::uint32_t offset, std::span<std::uint8_t> out) {
  std::lock_guard lock(configLock_);
  std::memcpy(out.data(), &config_[offset], out.size());
}

void PciDevice::writeConfig(std::uint32_t offset, std::span<const std::uint8_t> in) {
  std::array<std::optional<std::uint64_t>, kBars> moves;  // new base; nullopt: being sized
  std::array<bool, kBars> touched{};
  {
    std::lock_guard lock(configLock_);
    for (std::size_t i = 0; i < in.size(); ++i) {
      const std::uint32_t at = offset + static_cast<std::uint32_t>(i);
      if (isBarByte(at)) {
        config_[at] = in[i];
        touched[(at - kPciBar0) / 4] = true;
      } else if (writable(at)) {
        config_[at] = in[i];
      }
    }
    for (int bar = 0; bar < kBars; ++bar) {
      if (touched[bar]) moves[bar] = settleBar(bar);
    }
  }
  // Outside the lock: moving a window waits for accesses still inside it.
  for (int bar = 0; bar < kBars; ++bar) {
    if (!touched[bar] || !windows_[bar]) continue;
    if (moves[bar]) {
      windows_[bar]->moveTo(*moves[bar]);
    } else {
      windows_[bar]->remove();
    }
  }
}

// Keeps the size bits at zero and the kind bit as the BAR says. Answers the
// base the window moves to, or nullopt while the BAR is being sized.
std::optional<std::uint64_t> PciDevice::settleBar(int bar) {
  const PciBar& kind = bars_[bar];
  std::uint32_t value = 0;
  const bool io = kind.kind == PciBar::Kind::Io;
  if (kind.kind != PciBar::Kind::Unused) value = (barValue(bar) & ~(kind.size - 1)) | (io ? 0x1u : 0x0u);
  std::memcpy(&config_[kPciBar0 + 4 * bar], &value, 4);
  if ((value | (kind.size - 1) | 0xF) == 0xFFFFFFFFu) return std::nullopt;
  return value & ~std::uint32_t{io ? 0x3u : 0xFu};
}

std::uint32_t PciDevice::readRegister(int, std::uint64_t, AccessWidth width) {
  return width == AccessWidth::Dword ? 0xFFFFFFFFu : (1u << (8 * static_cast<unsigned>(width))) - 1;
}

void PciDevice::writeRegister(int, std::uint64_t, AccessWidth, std::uint32_t) {}

}  // namespace sim

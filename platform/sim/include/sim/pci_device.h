// A PCI function with the standard configuration header, for device models
// to derive from: identity, six base address registers that answer the
// usual sizing (write all ones, read back the size mask), interrupt line and
// pin. The model answers the registers behind its BARs; the base class claims
// the windows where the BARs point and follows a driver that moves them.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "sim/bus.h"

namespace sim {

struct PciIdentity {
  std::uint16_t vendorId = 0;
  std::uint16_t deviceId = 0;
  std::uint8_t revision = 0;
  std::uint32_t classCode = 0;  // base class << 16 | sub-class << 8 | programming interface
  std::uint16_t subsystemVendorId = 0;
  std::uint16_t subsystemId = 0;
};

struct PciBar {
  enum class Kind : std::uint8_t { Unused, Io, Memory };
  Kind kind = Kind::Unused;
  std::uint32_t size = 0;  // a power of two: at least 4 for I/O, 16 for memory
};

// Standard header offsets the models and tests name.
inline constexpr std::uint32_t kPciVendorId = 0x00;
inline constexpr std::uint32_t kPciCommand = 0x04;
inline constexpr std::uint32_t kPciRevision = 0x08;
inline constexpr std::uint32_t kPciBar0 = 0x10;
inline constexpr std::uint32_t kPciSubsystemVendorId = 0x2C;
inline constexpr std::uint32_t kPciInterruptLine = 0x3C;
inline constexpr std::uint32_t kPciInterruptPin = 0x3D;

class PciDevice : public PciFunction {
 public:
  static constexpr int kBars = 6;

  // `name` names the device's claims in bus errors.
  PciDevice(Bus& bus, std::string name, const PciIdentity& identity, const std::array<PciBar, kBars>& bars,
            std::uint8_t interruptPin = 1);
  ~PciDevice() override;
  PciDevice(const PciDevice&) = delete;
  PciDevice& operator=(const PciDevice&) = delete;

  // Plugs in at `address` with each used BAR at its base (as the firmware
  // placed it) and the interrupt routed to `interruptLine`; I/O, memory and
  // bus mastering start enabled. Throws BusError when a window or the slot
  // is taken; nothing stays claimed then.
  void plug(PciAddress address, const std::array<std::uint64_t, kBars>& bases, std::uint8_t interruptLine);
  // Also done by the destructor.
  void unplug();

  Bus& bus() const { return bus_; }
  const std::string& name() const { return name_; }
  std::uint64_t barBase(int bar) const;
  std::uint8_t interruptLine() const;
  void raiseInterrupt();
  void lowerInterrupt();

  // PciFunction
  void readConfig(std::uint32_t offset, std::span<std::uint8_t> out) override;
  void writeConfig(std::uint32_t offset, std::span<const std::uint8_t> in) override;

 protected:
  // The model's registers behind BAR `bar`, `offset` bytes into it. By
  // default nothing answers: reads give all ones, writes are dropped.
  virtual std::uint32_t readRegister(int bar, std::uint64_t offset, AccessWidth width);
  virtual void writeRegister(int bar, std::uint64_t offset, AccessWidth width, std::uint32_t value);

 private:
  class Window;

  std::optional<std::uint64_t> settleBar(int bar);  // under configLock_
  std::uint32_t barValue(int bar) const;

  Bus& bus_;
  std::string name_;
  std::array<PciBar, kBars> bars_;
  mutable std::mutex configLock_;
  std::array<std::uint8_t, 256> config_{};
  std::array<std::unique_ptr<Window>, kBars> windows_;
  Claim slot_;
};

}  // namespace sim

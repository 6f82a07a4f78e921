// The main unit's serial EEPROM on the two-wire bus of unit register 7
// (0x80 clock, 0x40 data): 16-byte pages, the block number in the device
// address. The driver moves one line at a time from a shadow of the
// register; on a network unit the unit clocks each byte read itself.
#include "drivers/common/net/net_unit_ops.h"
#include "drivers/portable/tremolux/handlers.h"
#include "drivers/portable/tremolux/memories.h"

namespace drivers::portable::tremolux {
namespace {

constexpr std::uint32_t kBusRegister = 7;
constexpr std::uint8_t kClock = 0x80, kData = 0x40;
constexpr std::uint8_t kDeviceWrite = 0xA0, kDeviceRead = 0xA1;
constexpr int kAddressTries = 100;
enum Failure : std::uint8_t { kWriteAddress = 1, kWriteData = 2, kReadAddress = 3, kReadDevice = 4 };

class TwoWireBus {
 public:
  explicit TwoWireBus(Unit& unit) : unit_(unit), shadow_(imageStore(unit).twoWireShadow) {}

  void start() {
    line(kData, true);
    line(kClock, true);
    line(kData, false);
    line(kClock, false);
  }
  void stop() {
    line(kData, false);
    line(kClock, true);
    line(kData, true);
  }
  // A byte out, most significant bit first; true when acknowledged.
  bool byteOut(std::uint8_t byte) {
    for (int bit = 7; bit >= 0; --bit) bitOut((byte >> bit) & 1);
    return !bitIn() && online();
  }
  std::uint8_t byteIn(bool acknowledge) {
    Tremolux& engine = engineOf(unit_);
    if (unit_.link.configuredProtocol == common::protocol::kNetwork && engine.net)
      return common::tcpEepromReadByte(*engine.net, shadow_, acknowledge);
    std::uint8_t byte = 0;
    for (int bit = 0; bit < 8; ++bit) byte = static_cast<std::uint8_t>(byte << 1 | (bitIn() ? 1 : 0));
    bitOut(!acknowledge);
    return byte;
  }
  // Start, device byte and address byte until both are acknowledged.
  bool addressPhase(std::uint16_t address) {
    for (int attempt = 0; attempt < kAddressTries; ++attempt) {
      start();
      if (byteOut(deviceByte(kDeviceWrite, address)) && byteOut(static_cast<std::uint8_t>(address))) return true;
      stop();
    }
    return false;
  }
  static std::uint8_t deviceByte(std::uint8_t device, std::uint16_t address) {
    return static_cast<std::uint8_t>(device | ((address >> 7) & 0x0E));
  }

 private:
  bool online() const { return unit_.link.online != 0; }
  void line(std::uint8_t bit, bool high) {
    shadow_ = static_cast<std::uint8_t>(high ? shadow_ | bit : shadow_ & ~bit);
    writeRegister(unit_, kBusRegister, shadow_);
  }
  void bitOut(bool high) {
    line(kData, high);
    line(kClock, true);
    line(kClock, false);
  }
  bool bitIn() {
    line(kData, true);
    line(kClock, true);
    const bool high = (readRegister(unit_, kBusRegister) & kData) != 0;
    line(kClock, false);
    return high;
  }

  Unit& unit_;
  std::uint8_t& shadow_;
};

}  // namespace

bool twoWireWrite(Unit& unit, std::uint16_t address, std::span<const std::uint8_t> bytes) {
  TwoWireBus bus(unit);
  ImageStore& store = imageStore(unit);
  if (!bus.addressPhase(address)) {
    store.eepromFailure = kWriteAddress;
    return false;
  }
  bool acknowledged = true;
  for (std::uint8_t byte : bytes) {
    if (!bus.byteOut(byte)) {
      store.eepromFailure = kWriteData;
      acknowledged = false;
      break;
    }
  }
  bus.stop();
  return acknowledged;
}

bool twoWireRead(Unit& unit, std::uint16_t address, std::span<std::uint8_t> bytes) {
  TwoWireBus bus(unit);
  ImageStore& store = imageStore(unit);
  if (!bus.addressPhase(address)) {
    store.eepromFailure = kReadAddress;
    return false;
  }
  bus.start();
  if (!bus.byteOut(TwoWireBus::deviceByte(kDeviceRead, address))) {
    bus.stop();
    store.eepromFailure = kReadDevice;
    return false;
  }
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = bus.byteIn(i + 1 < bytes.size());
  bus.stop();
  return true;
}

}  // namespace drivers::portable::tremolux

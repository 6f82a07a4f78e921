/*
 * Keeps a network unit's 256 byte registers and gives three addresses live behaviour on top of the
 * stored byte, so write() drives the side effects and read() merges the current state back in.
 */
#include "network_unit_registers.h"

namespace sim {
namespace {

constexpr std::uint8_t kStatus = 0x04;
constexpr std::uint8_t kMailbox = 0x06;
constexpr std::uint8_t kEepromBus = 0x07;
constexpr std::uint8_t kToHostWaiting = 0x20;
constexpr std::uint8_t kFlush = 0xFF;
constexpr std::uint8_t kClock = 0x80;
constexpr std::uint8_t kData = 0x40;

}  // namespace

void NetworkUnitRegisters::write(std::uint8_t address, std::uint8_t value) {
  stored_[address] = value;
  if (address == kMailbox && value == kFlush) toHost_ = kFlush;
  if (address == kEepromBus) eeprom_.drive((value & kClock) != 0, (value & kData) != 0);
}

std::uint8_t NetworkUnitRegisters::read(std::uint8_t address) {
  switch (address) {
    case kStatus:
      // The stored 0x20 is masked out first: with 0xFF stored and nothing waiting, this reads
      // 0xDF.
      return static_cast<std::uint8_t>((stored_[address] & ~kToHostWaiting) | (toHost_ ? kToHostWaiting : 0));
    case kMailbox:
      if (toHost_) {
        const std::uint8_t value = *toHost_;
        // Taken once; the next read gives the stored byte.
        toHost_.reset();
        return value;
      }
      return stored_[address];
    case kEepromBus:
      return static_cast<std::uint8_t>((stored_[address] & ~kData) | (eeprom_.dataLine() ? kData : 0));
    default: return stored_[address];
  }
}

}  // namespace sim

// What the module programmers share: the bank's blocks, the module image's
// bytes, and sending a card command to the selected bank.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>

#include "drivers/portable/tremolux/engine.h"
#include "drivers/portable/tremolux/modules.h"

namespace drivers::portable::tremolux::modules {

// Block of channel t (0..7) of a bank.
ModuleBlock& blockOf(Unit& unit, unsigned bank, unsigned t);
// The bank's module image byte n, unsigned and signed.
std::uint8_t imageByte(Unit& unit, unsigned bank, std::size_t n);
inline std::int64_t signedImageByte(Unit& unit, unsigned bank, std::size_t n) {
  return static_cast<std::int8_t>(imageByte(unit, bank, n));
}
void send(Unit& unit, std::uint8_t command, std::span<const std::uint8_t> data);
inline void send(Unit& unit, std::uint8_t command, std::initializer_list<std::uint8_t> data) {
  send(unit, command, std::span<const std::uint8_t>(data.begin(), data.size()));
}
// A channel's block when its module is one of the types; nullptr otherwise.
ModuleBlock* blockOfType(Unit& unit, unsigned channel, std::initializer_list<std::uint8_t> types);

// Bits written most significant first into a byte string.
class BitString {
 public:
  explicit BitString(std::span<std::uint8_t> bytes, std::size_t startBit = 0) : bytes_(bytes), bit_(startBit) {}
  void put(std::uint64_t value, unsigned bits);

 private:
  std::span<std::uint8_t> bytes_;
  std::size_t bit_;
};

}  // namespace drivers::portable::tremolux::modules

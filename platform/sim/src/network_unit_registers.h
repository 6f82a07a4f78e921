// The register file a network unit answers from when no unit model sits
// behind its link, by address byte (bank << 4 | g). Three registers do more
// than hold a byte:
// - 6, the signal processor's mailbox: its monitor answers a flush byte
//   (0xFF) with 0xFF, which waits for the host until register 6 is read;
// - 4, the link status: bit 0x20 while a mailbox byte waits for the host;
// - 7, the serial EEPROM's two-wire bus: bit 0x80 the clock, bit 0x40 the
//   data line, which reads back as the bus carries it.
// The other mailbox requests travel as sub commands on this link and are
// not served through register 6.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "two_wire_eeprom.h"

namespace sim {

class NetworkUnitRegisters {
 public:
  void write(std::uint8_t address, std::uint8_t value);
  std::uint8_t read(std::uint8_t address);

  // Knobs and views: the stored byte, without the side effects above.
  void set(std::uint8_t address, std::uint8_t value) { stored_[address] = value; }
  std::uint8_t stored(std::uint8_t address) const { return stored_[address]; }
  TwoWireEeprom& eeprom() { return eeprom_; }
  const TwoWireEeprom& eeprom() const { return eeprom_; }

 private:
  std::array<std::uint8_t, 256> stored_{};
  std::optional<std::uint8_t> toHost_;  // the mailbox byte waiting for the host
  TwoWireEeprom eeprom_;
};

}  // namespace sim

// What the type-25 module (the counter module's card) presents on its
// read-back channel when asked: one of its two levels or its status byte,
// each a byte the bus drives as an EEPROM byte's level.
//
// The host asks with card commands to its bank:
//   0xDB 3 i ...   choose level i (1 or 2)
//   0xDE 1 n       drive the chosen level
//   0xD4 0         drive the status byte
// and the bus's 0xC5 0 (measurement over) or a bus reset ends the driving.
// Bit 0x10 of the status tells that the module keeps settings of its own.
// The levels and the status are set from the machine description or by a
// test.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace sim::tremolux {

class Type25Presenter {
 public:
  Type25Presenter() = default;
  Type25Presenter(std::array<std::uint8_t, 2> levels, std::uint8_t status) : levels_(levels), status_(status) {}

  void command(std::uint8_t command, const std::vector<std::uint8_t>& data);
  void measurementOver() { driven_.reset(); }
  void set(std::array<std::uint8_t, 2> levels, std::uint8_t status) {
    levels_ = levels;
    status_ = status;
  }
  // The byte driven on the read-back channel now (nullopt: nothing).
  std::optional<std::uint8_t> driven() const { return driven_; }

 private:
  std::array<std::uint8_t, 2> levels_{};
  std::uint8_t status_ = 0;
  unsigned chosen_ = 1;                // level 1 or 2
  std::optional<std::uint8_t> driven_;  // the byte driven
};

}  // namespace sim::tremolux

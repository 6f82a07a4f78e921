// What a portable unit's parallel link reaches: its 128 registers a byte at
// a time and the head of its sample FIFO.
#pragma once

#include <cstdint>
#include <optional>

namespace sim {

class UnitRegisterFile {
 public:
  virtual ~UnitRegisterFile() = default;
  virtual void writeByte(unsigned index, std::uint8_t value) = 0;
  virtual std::uint8_t readByte(unsigned index) = 0;
  // The byte a read would answer now, without the read's side effects.
  virtual std::uint8_t peekByte(unsigned index) = 0;
  virtual std::optional<std::uint16_t> peekSample() = 0;
  virtual std::optional<std::uint16_t> takeSample() = 0;
};

}  // namespace sim

// The 16-bit command words by which an engine addresses unit register 0 to
// 127 over any link mode. With g = a & 7 (8 when that is 0) and
// bank = a >> 3, the low byte is bank << 4 | 0xB in both words; a read puts
// g << 12 | 0x0C00 above it, a write g << 8 (the value travels apart).
#pragma once

#include <cstdint>

namespace drivers::common {

inline constexpr std::uint32_t kUnitRegisterCount = 128;
// Reads the unit's identification register; operations skip their online
// check for it.
inline constexpr std::uint16_t kIdentificationWord = 0xBC00;

constexpr std::uint16_t registerGroup(std::uint32_t reg) {
  return static_cast<std::uint16_t>((reg & 7) != 0 ? (reg & 7) : 8);
}
constexpr std::uint16_t registerBank(std::uint32_t reg) { return static_cast<std::uint16_t>((reg & 0x7F) >> 3); }

constexpr std::uint16_t registerReadWord(std::uint32_t reg) {
  return static_cast<std::uint16_t>(0x0C0B | registerGroup(reg) << 12 | registerBank(reg) << 4);
}
constexpr std::uint16_t registerWriteWord(std::uint32_t reg) {
  return static_cast<std::uint16_t>(0x000B | registerGroup(reg) << 8 | registerBank(reg) << 4);
}

// The register a read or a write word names (what the ECP mode sends as its
// channel address).
constexpr std::uint8_t registerOfReadWord(std::uint16_t word) {
  return static_cast<std::uint8_t>((((word >> 4) << 3) & 0x7F) | ((word >> 12) & 7));
}
constexpr std::uint8_t registerOfWriteWord(std::uint16_t word) {
  return static_cast<std::uint8_t>((((word >> 4) << 3) & 0x7F) | ((word >> 8) & 7));
}

static_assert(registerWriteWord(0) == 0x080B && registerReadWord(0) == 0x8C0B);
static_assert(registerWriteWord(93) == 0x05BB && registerReadWord(93) == 0x5CBB);
static_assert(registerOfReadWord(registerReadWord(93)) == 93 && registerOfWriteWord(registerWriteWord(93)) == 93);

}  // namespace drivers::common

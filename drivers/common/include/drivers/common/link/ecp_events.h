// The IEEE 1284 ECP event steps that the table-driven ECP links run: a host
// step (no poll limit) writes the control lines, value with 0x02 added when
// called with its flag, through the port's inverters (XOR 0x0B); a
// peripheral step polls the status lines until they match value XOR 0x80
// under mask. Extra status reads follow either kind as a delay. The values
// are line levels; every step not listed is a host step writing 0.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace drivers::common {

struct EcpEvent {
  std::uint8_t number;
  std::uint32_t polls;
  std::uint8_t value;
  std::uint8_t mask;
  std::uint8_t extraReads;
};

inline constexpr std::uint32_t kEcpEventPolls = 35000;
inline constexpr std::size_t kEcpEventNumbers = 77;

namespace detail {
inline constexpr EcpEvent kEcpEventList[] = {
    {0, 0, 0x07, 0, 1},
    {1, 0, 0x0D, 0, 1},
    {2, kEcpEventPolls, 0x38, 0x78, 0},
    {3, 0, 0x0C, 0, 1},
    {4, 0, 0x0F, 0, 1},
    {5, kEcpEventPolls, 0x18, 0xB8, 0},
    {6, kEcpEventPolls, 0x58, 0xF8, 0},
    {22, 0, 0x07, 0, 1},
    {23, kEcpEventPolls, 0x88, 0x88, 0},
    {24, kEcpEventPolls, 0x88, 0xD8, 0},
    {25, 0, 0x05, 0, 1},
    {26, kEcpEventPolls, 0x80, 0x80, 0},
    {27, kEcpEventPolls, 0xC0, 0xC0, 0},
    {28, 0, 0x07, 0, 0},
    {30, 0, 0x0D, 0, 1},
    {31, kEcpEventPolls, 0x70, 0xF0, 0},
    {32, kEcpEventPolls, 0x70, 0xF0, 0},
    {33, 0, 0x0F, 0, 1},
    {34, 0, 0x0D, 0, 1},
    {35, 0, 0x0C, 0, 1},
    {36, kEcpEventPolls, 0xF0, 0xF0, 0},
    {37, 0, 0x0D, 0, 1},
    {38, 0, 0x2D, 0, 1},
    {39, 0, 0x29, 0, 1},
    {40, kEcpEventPolls, 0x10, 0x30, 0},
    {41, kEcpEventPolls, 0x10, 0x30, 0},
    {42, kEcpEventPolls, 0x10, 0x30, 0},
    {43, kEcpEventPolls, 0x10, 0x70, 0},
    {44, 0, 0x2B, 0, 1},
    {45, kEcpEventPolls, 0x50, 0x70, 0},
    {46, 0, 0x29, 0, 1},
    {47, 0, 0x2D, 0, 1},
    {48, kEcpEventPolls, 0x50, 0xD0, 0},
    {49, kEcpEventPolls, 0x70, 0xF0, 0},
};
}  // namespace detail

inline constexpr auto kEcpEvents = [] {
  std::array<EcpEvent, kEcpEventNumbers> table{};
  for (std::size_t i = 0; i < kEcpEventNumbers; ++i) table[i].number = static_cast<std::uint8_t>(i);
  for (const EcpEvent& event : detail::kEcpEventList) table[event.number] = event;
  return table;
}();

}  // namespace drivers::common

// Scan counting of the acquisition run: the FPGA's 16-bit scan counter
// extended to 32 bits, and scans between two counts. Both are modular, so
// a count that passes 2^32 loses no scan.
#pragma once

#include <cstdint>

namespace drivers::pci {

// count with its low half replaced by value, one 0x10000 on when the
// counter wrapped below last.
constexpr std::uint32_t extendScanCount(std::uint32_t count, std::uint16_t last, std::uint16_t value) {
  std::uint32_t extended = (count & 0xFFFF0000u) | value;
  if (value < last) extended += 0x10000u;
  return extended;
}

constexpr std::uint32_t scansBetween(std::uint32_t previous, std::uint32_t current) { return current - previous; }

}  // namespace drivers::pci

// A card's EEPROM image as the units keep it: byte 0 reserved, bytes 1..3
// the 24-bit identification (little-endian), 4..5 the used length (one past
// the last nonzero byte, at least 13), 6..11 month, day, year - 1900, hour,
// minute, second of the last write, 12 the checksum that makes all bytes
// sum to 0 modulo 256, then the card's data.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace sim::tremolux {

inline constexpr std::size_t kImageHeader = 13;

// An image with the identification and data bytes at their offsets
// (offsets below the header are ignored); written 2003-04-22 10:00:00.
std::vector<std::uint8_t> buildImage(std::uint32_t identification, const std::map<std::size_t, std::uint8_t>& data);

}  // namespace sim::tremolux

/*
 * Lays out a card's EEPROM image from sparse offset and value pairs and completes its header with
 * a checksum.
 */
#include "tremolux/eeprom_image.h"

#include <numeric>

namespace sim::tremolux {

std::vector<std::uint8_t> buildImage(std::uint32_t identification, const std::map<std::size_t, std::uint8_t>& data) {
  std::size_t length = kImageHeader;
  // Trailing zeros don't count: {20: 5, 30: 0} gives length 21, and offset 30 is dropped below.
  for (const auto& [offset, value] : data)
    if (offset >= kImageHeader && value != 0) length = std::max(length, offset + 1);
  std::vector<std::uint8_t> image(length, 0);
  for (const auto& [offset, value] : data)
    if (offset >= kImageHeader && offset < length) image[offset] = value;
  image[1] = static_cast<std::uint8_t>(identification);
  image[2] = static_cast<std::uint8_t>(identification >> 8);
  image[3] = static_cast<std::uint8_t>(identification >> 16);
  image[4] = static_cast<std::uint8_t>(length);
  image[5] = static_cast<std::uint8_t>(length >> 8);
  const std::uint8_t stamp[6] = {4, 22, 103, 10, 0, 0};
  std::copy(std::begin(stamp), std::end(stamp), image.begin() + 6);
  // Byte 12 is still 0 here; a sum ending in 0x34 stores 0xCC, one ending in 0x00 stores 0.
  const unsigned sum = std::accumulate(image.begin(), image.end(), 0u);
  image[12] = static_cast<std::uint8_t>(0x100 - (sum & 0xFF));
  return image;
}

}  // namespace sim::tremolux

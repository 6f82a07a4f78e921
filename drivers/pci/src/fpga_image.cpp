// Our own FPGA bitstream in the vendor's file format: named header fields,
// then the configuration data from the sync word on. The board's real
// design is the maker's; what matters to the driver is the format.
#include <array>
#include <cstring>

#include "drivers/pci/fpga_loader.h"

namespace drivers::pci {
namespace {

using Image = std::array<std::uint8_t, kFpgaImageBytes>;

constexpr char kHeader[] =
    "\x00\x09\x0f\xf0\x0f\xf0\x0f\xf0\x0f\xf0\x00\x00\x01"
    "a\x00\x0eostrane2k.ncd\x00"
    "b\x00\x0b" "2s200pq208\x00"
    "c\x00\x0b" "2003/04/22\x00"
    "d\x00\x09" "10:12:30\x00"
    "e";

Image buildImage() {
  Image image{};
  std::size_t at = sizeof kHeader - 1;
  std::memcpy(image.data(), kHeader, at);
  // Length of the data field, then the dummy word and the sync.
  const std::uint32_t data = static_cast<std::uint32_t>(kFpgaImageBytes - at - 4);
  for (int shift = 24; shift >= 0; shift -= 8) image[at++] = static_cast<std::uint8_t>(data >> shift);
  for (int i = 0; i < 3; ++i) image[at++] = 0xFF;
  // From the last 0xFF: the preamble nibble 2, the 24-bit count of
  // configuration bits (counted from that 0xFF, as many as the loader sends)
  // and the nibble 0xF.
  const std::size_t fromSync = kFpgaImageBytes - at;
  const std::uint32_t bits = static_cast<std::uint32_t>((2 + (fromSync - 2) / 2 * 2) * 8);
  image[at++] = 0xFF;
  image[at++] = static_cast<std::uint8_t>(0x20 | (bits >> 20 & 0xF));
  image[at++] = static_cast<std::uint8_t>(bits >> 12);
  image[at++] = static_cast<std::uint8_t>(bits >> 4);
  image[at++] = static_cast<std::uint8_t>((bits & 0xF) << 4 | 0xF);
  // Configuration frames: a fixed pseudo-random pattern.
  std::uint32_t state = 0x2000u;
  while (at < image.size()) {
    state = state * 1103515245u + 12345u;
    image[at++] = static_cast<std::uint8_t>(state >> 16);
  }
  return image;
}

}  // namespace

std::span<const std::uint8_t> fpgaImage() {
  static const Image image = buildImage();
  return image;
}

}  // namespace drivers::pci

// Fixed-point arithmetic of the calibration chains: gains and voltages are
// 64-bit integers scaled by 10,000,000 (1.0, or 1 V, is 10,000,000); products
// and quotients keep 128 bits in between; a division by zero gives -1.
// Image fields are read bounded: a field beyond the image reads as 0.
#pragma once

#include <cstdint>
#include <string>

#include "drivers/portable/tremolux/memories.h"

namespace drivers::portable::tremolux::calibration {

using Scaled = std::int64_t;
inline constexpr Scaled kOne = 10'000'000;
inline constexpr Scaled kFiveVolts = 5 * kOne;
inline constexpr std::int64_t kDeviationSpan = std::int64_t{1} << 19;
inline constexpr Scaled kCountsPerVolt = 65'536'000'000;  // 6553.6 converter counts a volt

// a x b and a / b of two scaled values; num / den of two plain integers.
Scaled mul(Scaled a, Scaled b);
Scaled div(Scaled a, Scaled b);
Scaled ratio(std::int64_t num, std::int64_t den);
// h x 2^19 / (2^19 + deviation), and deviation x -5 V / 2^19.
Scaled deviationGain(std::int64_t deviation, Scaled h = kOne);
Scaled deviationOffset(std::int64_t deviation);
// A 32-bit IEEE float of an image, rounded to the scaled form.
Scaled fromFloatBits(std::uint32_t bits);
// Decimal text with `digits` fraction digits (7 for the stages).
std::string text(Scaled value, int digits = 7);

// Little-endian fields of one image, bounded by its size.
class ImageFields {
 public:
  explicit ImageFields(const Image& image) : image_(image) {}
  std::uint8_t u8(std::size_t offset) const { return offset < image_.size() ? image_[offset] : 0; }
  std::int8_t s8(std::size_t offset) const { return static_cast<std::int8_t>(u8(offset)); }
  std::uint16_t u16(std::size_t offset) const {
    return static_cast<std::uint16_t>(u8(offset) | u8(offset + 1) << 8);
  }
  std::int16_t s16(std::size_t offset) const { return static_cast<std::int16_t>(u16(offset)); }
  Scaled real(std::size_t offset) const {
    return fromFloatBits(std::uint32_t{u16(offset)} | std::uint32_t{u16(offset + 2)} << 16);
  }

 private:
  const Image& image_;
};

// One stage's gain and offset.
struct Stage {
  Scaled g = kOne, o = 0;
};

}  // namespace drivers::portable::tremolux::calibration

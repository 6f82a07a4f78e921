// A caller's buffer of raw readings seen as rows of averaged scans, and the
// argument checks every conversion shares.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "wintypes/wintypes.h"

namespace vorq::conversions {

// A signed count at either end of the 16-bit range: the converter clipped.
constexpr bool AtConverterLimit(std::int16_t count) noexcept {
  return count == std::numeric_limits<std::int16_t>::max() || count == std::numeric_limits<std::int16_t>::min();
}

struct Mean {
  double count;
  bool clipped;  // some reading of the row sat at the converter's limit
};

class ReadingBlock {
 public:
  ReadingBlock(const WORD* readings, DWORD readingsPerScan, DWORD scans, DWORD average) noexcept
      : readings_(readings), stride_(readingsPerScan), average_(average == 0 ? 1 : average),
        rows_(scans / average_) {}

  std::size_t Rows() const noexcept { return rows_; }

  // True when `count` consecutive positions from `first` lie within a scan.
  bool Holds(std::uint64_t first, std::uint64_t count) const noexcept { return first + count <= stride_; }

  // The row's mean signed count at a position.
  Mean Signed(std::size_t row, std::size_t position) const noexcept {
    const WORD* p = readings_ + row * average_ * stride_ + position;
    if (average_ == 1) {
      const auto count = static_cast<std::int16_t>(*p);
      return {static_cast<double>(count), AtConverterLimit(count)};
    }
    std::int64_t sum = 0;
    bool clipped = false;
    for (std::size_t i = 0; i < average_; ++i, p += stride_) {
      const auto count = static_cast<std::int16_t>(*p);
      sum += count;
      clipped |= AtConverterLimit(count);
    }
    return {static_cast<double>(sum) / static_cast<double>(average_), clipped};
  }

  // The row's mean reading at a position taken unsigned (a cold-junction
  // sensor spans the whole 16-bit range).
  double Unsigned(std::size_t row, std::size_t position) const noexcept {
    const WORD* p = readings_ + row * average_ * stride_ + position;
    if (average_ == 1) return static_cast<double>(*p);
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < average_; ++i, p += stride_) sum += *p;
    return static_cast<double>(sum) / static_cast<double>(average_);
  }

 private:
  const WORD* readings_;
  std::size_t stride_;
  std::size_t average_;
  std::size_t rows_;
};

// Cold-junction sensor: 0 .. 65535 stands for -50 .. +50 degC.
constexpr double ColdJunctionCelsius(double unsignedReading) noexcept {
  return unsignedReading * (100.0 / 65535.0) - 50.0;
}

constexpr double kFullScaleCount = 32767.0;

// Tenths of a degree for the output buffer; the callers' ranges all fit.
inline SHORT Tenths(double celsius) noexcept {
  return static_cast<SHORT>(std::lrint(celsius * 10.0));
}

}  // namespace vorq::conversions

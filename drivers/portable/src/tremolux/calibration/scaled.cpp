// Fixed-point arithmetic of the calibration chains.
#include "calibration/scaled.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>

namespace drivers::portable::tremolux::calibration {
namespace {

using Wide = __int128;

// Saturates at the 64-bit limits, so an overflowing product or quotient keeps its sign instead of
// wrapping.
Scaled narrow(Wide value) {
  constexpr Wide kMax = std::numeric_limits<Scaled>::max(), kMin = std::numeric_limits<Scaled>::min();
  return static_cast<Scaled>(value > kMax ? kMax : value < kMin ? kMin : value);
}

}  // namespace

// The wide product carries the scale twice, so one factor is divided out, truncating toward zero:
// 2.0 x 0.5 is 20,000,000 x 5,000,000 / 10,000,000 = 5... scaled to 10,000,000.
Scaled mul(Scaled a, Scaled b) { return narrow(Wide{a} * b / kOne); }

Scaled div(Scaled a, Scaled b) { return b == 0 ? -1 : narrow(Wide{a} * kOne / b); }

Scaled ratio(std::int64_t num, std::int64_t den) { return den == 0 ? -1 : narrow(Wide{num} * kOne / den); }

// The sum is zero only for a deviation of -524,288, which a 16-bit field cannot reach; a deviation
// of 524,288 would halve h.
Scaled deviationGain(std::int64_t deviation, Scaled h) {
  const std::int64_t den = kDeviationSpan + deviation;
  return den == 0 ? -1 : narrow(Wide{h} * kDeviationSpan / den);
}

Scaled deviationOffset(std::int64_t deviation) { return narrow(Wide{deviation} * -kFiveVolts / kDeviationSpan); }

Scaled fromFloatBits(std::uint32_t bits) {
  const double value = static_cast<double>(std::bit_cast<float>(bits)) * static_cast<double>(kOne);
  if (!std::isfinite(value)) return 0;
  // Lies below 2^63, about 9.22e18, so llround stays in range.
  constexpr double kLimit = 9.0e18;
  return static_cast<Scaled>(std::llround(std::fmax(-kLimit, std::fmin(kLimit, value))));
}

std::string text(Scaled value, int digits) {
  const bool negative = value < 0;
  // Negating in unsigned arithmetic also gives the lowest 64-bit value its magnitude.
  const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  std::uint64_t unit = static_cast<std::uint64_t>(kOne), keep = 1;
  for (int d = 0; d < digits; ++d) keep *= 10;
  // Digits must be 0 to 7, or unit / keep becomes zero. Further digits are cut, not rounded:
  // 12,345,678 with 3 digits gives "1.234".
  const std::uint64_t fraction = magnitude % unit / (unit / keep);
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%s%llu.%0*llu", negative ? "-" : "", static_cast<unsigned long long>(magnitude / unit),
                digits, static_cast<unsigned long long>(fraction));
  return buffer;
}

}  // namespace drivers::portable::tremolux::calibration

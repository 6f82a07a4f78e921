// The type-11 module's pairs of 8-bit DAC codes: two multiplying DACs in
// series, each code's offset from 128 a factor, so that a pair stands for
// a product. All arithmetic is signed and truncates toward zero; products
// of outside values are taken in 128 bits and divisors of 0 refused.
#include <algorithm>
#include <cstdlib>

#include "drivers/portable/tremolux/modules.h"

namespace drivers::portable::tremolux {
namespace {

using Wide = __int128;

constexpr std::int64_t kUnit = 10'000'000;
constexpr std::int64_t kStepScale = 78'125;  // 10^7 / 128

std::uint8_t code(std::int64_t value) { return static_cast<std::uint8_t>(std::clamp<std::int64_t>(value, 0, 255)); }

// 10^8 / ((coarse - 128) x 78,125), taken to 32 bits.
std::int64_t slope(std::int64_t coarse) {
  return static_cast<std::int32_t>(100'000'000 / ((coarse - 128) * kStepScale));
}

}  // namespace

CodePair type11TuneCodes(std::int64_t s, std::int64_t a, std::int64_t b) {
  // No scale: no deviation to tune.
  const std::int64_t d = a == 0 ? 0 : static_cast<std::int64_t>((Wide{s} - Wide{kUnit} * b) / a);
  if (d > 9'921'700) return {0, 0};
  if (d <= -kUnit) return {255, 0};
  if (d >= 9'771) {
    const std::int64_t u = 129 * d + 1'280'000'000;
    if (u >= 2'550'000'000) return {255, 255};
    const std::int64_t coarse = std::max<std::int64_t>(u + kUnit, 1'320'000'000) / kUnit;
    const std::int64_t fine = std::max<std::int64_t>(slope(coarse) * d / 10 * 128 + 1'285'000'000, 1'320'000'000) / kUnit;
    return {code(fine), code(coarse)};
  }
  if (d >= 1) return {code((16'384 * d + 1'285'000'000) / kUnit), 129};
  if (d >= -9'769) return {code((kStepScale - d) * 16'384 / kUnit), 127};
  const std::int64_t u = 129 * d + 1'280'000'000;
  if (u < kUnit) return {255, 0};
  const std::int64_t coarse = u / kUnit;
  return {code((slope(coarse) * d / 10 * 128 + 1'285'000'000) / kUnit), code(coarse)};
}

CodePair dacPairCodes(std::int64_t v, std::int64_t a) {
  // No scale: both factors at their middle.
  if (a == 0) return {129, 128};
  const Wide u = v == 0 ? Wide{1} : Wide{v < 0 ? -Wide{v} : Wide{v}} * 16'384;
  const Wide w = Wide{a < 0 ? -Wide{a} : Wide{a}} * kUnit;
  std::int64_t k = 128;
  for (std::int64_t step = 64; step >= 1; step /= 2) {
    const Wide offset = k - 128;
    k += offset * offset * w < u ? step : -step;
  }
  const Wide fine = Wide{v} * 16'384 / a / (k - 128) / kUnit + 128;
  return {static_cast<std::uint8_t>(k), code(static_cast<std::int64_t>(std::clamp<Wide>(fine, 0, 255)))};
}

}  // namespace drivers::portable::tremolux

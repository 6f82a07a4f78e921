#include "drivers/parallel_isa/vxd_rate.h"

#include <algorithm>

namespace drivers::parallel_isa {
namespace {

// count x factor / ticks x scale for counts up to `upTo`.
struct RateRange {
  std::uint32_t upTo;
  std::uint32_t factor;
  std::uint32_t scale;
};

constexpr RateRange kRanges[] = {
    {1'000, 1'250'000, 1},
    {10'000, 125'000, 10},
    {100'000, 12'500, 100},
    {1'000'000, 1'250, 1'000},
    {UINT32_MAX, 125, 10'000},
};

}  // namespace

std::uint32_t calcRate(std::uint32_t count, std::uint64_t start, std::uint64_t end) {
  // Two readings within one tick would divide by zero.
  const std::uint32_t ticks = std::max<std::uint32_t>(static_cast<std::uint32_t>(end) - static_cast<std::uint32_t>(start), 1);
  for (const RateRange& range : kRanges) {
    if (count <= range.upTo) return count * range.factor / ticks * range.scale;
  }
  return 0;
}

}  // namespace drivers::parallel_isa

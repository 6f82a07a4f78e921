// The VxDs' speed arithmetic: count x 1,250,000 / ticks in five ranges of
// count, each dividing before it scales, and never a division by zero.
#include <gtest/gtest.h>

#include <cstdint>

#include "drivers/parallel_isa/vxd_rate.h"

namespace {

using drivers::parallel_isa::calcRate;

struct RateCase {
  const char* what;
  std::uint32_t count;
  std::uint64_t start;
  std::uint64_t end;
  std::uint32_t rate;
};

const RateCase kCases[] = {
    {"1,000 over 1 s", 1'000, 0, 1'250'000, 1'000},
    {"1,500 over 1 ms: x 125,000 / d x 10", 1'500, 0, 1'250, 1'500'000},
    {"truncated before the scale", 1'500, 0, 7, 267'857'140},
    {"50,000 over 1 s: x 12,500 / d x 100", 50'000, 0, 1'250'000, 50'000},
    {"500,000 over 0.5 s: x 1,250 / d x 1,000", 500'000, 0, 625'000, 1'000'000},
    {"2,000,000 over 1 s: x 125 / d x 10,000", 2'000'000, 0, 1'250'000, 2'000'000},
    {"the low 32 bits, modulo 2^32", 1'000, 0x1'FFFF'FF00ull, 0x2'0000'03E2ull, 1'000'000},
    {"readings on one tick count one tick", 5, 777, 777, 6'250'000},
    {"the counter wrapping to the same low bits counts one tick", 1, 0x1'0000'0000ull, 0x2'0000'0000ull, 1'250'000},
};

TEST(VxdRate, FollowsTheFiveRangesAndNeverDividesByZero) {
  for (const RateCase& c : kCases) EXPECT_EQ(calcRate(c.count, c.start, c.end), c.rate) << c.what;
}

}  // namespace

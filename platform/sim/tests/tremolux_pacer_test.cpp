// The sample clock's period from the pacer count: the /516 family counts
// linearly, the /512 through its 7-bit shift register, where 79 is 1 us,
// each count of the sub-microsecond sequence 50 ns more, and 125 is 500 ns.
#include <gtest/gtest.h>

#include "tremolux/sample_pacer.h"

namespace sim::tremolux {
namespace {

TEST(TremoluxPacer, PeriodsOfBothCounters) {
  const SamplePacer linear([] { return std::int64_t{0}; }, SamplePacer::Counter::Linear);
  const SamplePacer shift([] { return std::int64_t{0}; }, SamplePacer::Counter::ShiftRegister);
  struct Case {
    const SamplePacer& pacer;
    std::uint8_t count;
    std::int64_t ns;
  };
  const Case cases[] = {
      {linear, 8, 500},    {linear, 18, 1'000}, {shift, 79, 1'000}, {shift, 30, 1'050},
      {shift, 61, 1'100},  {shift, 58, 1'950},  {shift, 125, 500},  {shift, 127, 1'000},
  };
  for (const Case& c : cases) EXPECT_EQ(c.pacer.periodNs(c.count), c.ns) << int{c.count};
}

}  // namespace
}  // namespace sim::tremolux

// How many connections an origin's newcomers may evict: a burst, then a
// steady rate, each origin on its own.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "eviction_budget.h"

namespace {

using server::EvictionBudget;
using std::chrono::milliseconds;

TEST(EvictionBudget, ABurstThenASteadyRateForEachOriginApart) {
  EvictionBudget budget(8, 50);
  const EvictionBudget::Clock::time_point start{std::chrono::hours(1)};
  const std::string flooding = "local user 65534", other = "203.0.113.7";
  int spent = 0;
  while (budget.Left(flooding, start) && spent < 100) {
    budget.Spend(flooding, start);
    ++spent;
  }
  EXPECT_EQ(spent, 8);
  EXPECT_TRUE(budget.Left(other, start));
  // One more for each fiftieth of a second, never more than the burst.
  EXPECT_FALSE(budget.Left(flooding, start + milliseconds(19)));
  EXPECT_TRUE(budget.Left(flooding, start + milliseconds(20)));
  budget.Spend(flooding, start + milliseconds(20));
  EXPECT_FALSE(budget.Left(flooding, start + milliseconds(39)));
  const auto later = start + std::chrono::seconds(10);
  spent = 0;
  while (budget.Left(flooding, later) && spent < 100) {
    budget.Spend(flooding, later);
    ++spent;
  }
  EXPECT_EQ(spent, 8);
}

}  // namespace

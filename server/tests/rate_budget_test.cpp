// How many times an origin may do something costly: a burst, then a steady
// rate, each origin on its own; and when it last did, while that matters.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "rate_budget.h"

namespace {

using server::RateBudget;
using std::chrono::milliseconds;

TEST(RateBudget, ABurstThenASteadyRateForEachOriginApart) {
  RateBudget budget(8, 50);
  const RateBudget::Clock::time_point start{std::chrono::hours(1)};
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

TEST(RateBudget, RemembersWhenAnOriginLastSpentUntilItsBudgetIsWholeAndForgotten) {
  RateBudget budget(8, 50);
  const RateBudget::Clock::time_point start{std::chrono::hours(1)};
  EXPECT_EQ(budget.LastSpent("203.0.113.7"), std::nullopt);
  budget.Spend("203.0.113.7", start);
  budget.Spend("203.0.113.8", start + milliseconds(5));
  EXPECT_EQ(budget.LastSpent("203.0.113.7"), start);
  EXPECT_LT(budget.LastSpent("203.0.113.7"), budget.LastSpent("203.0.113.8"));
  // Whole ones are forgotten once enough others are kept: then an origin
  // that spent long ago counts as one that never did.
  const auto later = start + std::chrono::seconds(10);
  for (int i = 0; i < 64; ++i) budget.Spend("local user " + std::to_string(i), later);
  EXPECT_EQ(budget.LastSpent("203.0.113.7"), std::nullopt);
  EXPECT_EQ(budget.LastSpent("local user 0"), later);
}

// CPU time spent after the fact: more than is left leaves a debt, paid off
// at the steady rate before the next may begin, and never more than a
// second's refill.
TEST(RateBudget, SpendingMoreThanIsLeftIsADebtPaidOffFirst) {
  RateBudget cpuMs(50, 250);
  const RateBudget::Clock::time_point start{std::chrono::hours(1)};
  const std::string all;
  cpuMs.Spend(all, start, 100);  // 50 left, then 50 owed: 200 ms to pay off and earn one
  EXPECT_FALSE(cpuMs.Left(all, start + milliseconds(203)));
  EXPECT_TRUE(cpuMs.Left(all, start + milliseconds(205)));
  cpuMs.Spend(all, start + milliseconds(205), 10000);  // owed at most a second's refill
  EXPECT_FALSE(cpuMs.Left(all, start + milliseconds(205 + 1000)));
  EXPECT_TRUE(cpuMs.Left(all, start + milliseconds(205 + 1005)));
}

}  // namespace

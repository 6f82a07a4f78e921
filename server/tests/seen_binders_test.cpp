// A binder seen again within the time kept is told apart; after it, or
// another binder, is not.
#include <gtest/gtest.h>

#include <chrono>

#include "seen_binders.h"

namespace {

using server::SeenBinders;
using std::chrono::seconds;

TEST(SeenBinders, ABinderSeenAgainWithinTheTimeKeptIsTold) {
  SeenBinders seen(seconds(60));
  const SeenBinders::Clock::time_point start{std::chrono::hours(1)};
  EXPECT_FALSE(seen.SeenBefore(7, start));
  EXPECT_FALSE(seen.SeenBefore(8, start));
  EXPECT_TRUE(seen.SeenBefore(7, start + seconds(59)));
  EXPECT_FALSE(seen.SeenBefore(9, start + seconds(59)));
  // Forgotten once kept long enough, then seen anew.
  EXPECT_FALSE(seen.SeenBefore(7, start + seconds(60)));
  EXPECT_TRUE(seen.SeenBefore(7, start + seconds(61)));
}

}  // namespace

// The handshake threads: as many as jobs ran at once, and after a flood
// they end of idleness, so the pool shrinks back to what is used.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "testing/wait_until.h"
#include "lasting_threads.h"

namespace {

TEST(LastingThreads, ThreadsEndOnceIdleAndThePoolStillRunsJobsAfter) {
  server::LastingThreads pool(std::chrono::milliseconds(20));
  constexpr std::size_t kAtOnce = 12;
  std::mutex lock;
  std::condition_variable changed;
  std::size_t started = 0;
  bool go = false;
  const auto job = [&] {
    std::unique_lock guard(lock);
    ++started;
    changed.notify_all();
    changed.wait(guard, [&] { return go; });
  };
  for (std::size_t i = 0; i < kAtOnce; ++i) pool.Run(job);
  {
    std::unique_lock guard(lock);
    ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(30), [&] { return started == kAtOnce; }));
    EXPECT_EQ(pool.threads(), kAtOnce);
    go = true;
  }
  changed.notify_all();
  pool.Wait();
  EXPECT_TRUE(test_support::WaitUntil([&] { return pool.threads() == 0; })) << pool.threads() << " threads left";
  // A pool that shrank to nothing makes a thread again.
  bool ran = false;
  pool.Run([&] { ran = true; });
  pool.Wait();
  EXPECT_TRUE(ran);
}

}  // namespace

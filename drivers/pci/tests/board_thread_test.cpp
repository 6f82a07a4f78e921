// The board's acquisition and output threads: a stop returns only once the
// thread has ended, and a board never runs two of them.
#include "drivers/pci/board_thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "kernel/clock.h"
#include "kernel/timing.h"
#include "testing/wait_until.h"

namespace drivers::pci {
namespace {

using test_support::WaitUntil;

// Host time runs faster for one test, so that a step can outlast any
// bounded wait of a stop without the test taking seconds.
class FastHostTime {
 public:
  explicit FastHostTime(double scale) { kernel::SetTimeScale(scale); }
  ~FastHostTime() { kernel::SetTimeScale(1.0); }
  FastHostTime(const FastHostTime&) = delete;
  FastHostTime& operator=(const FastHostTime&) = delete;
};

TEST(BoardThread, StopWaitsForARunningStepAndARestartRunsOneThread) {
  FastHostTime fast(20.0);
  std::atomic<int> steps{0};
  std::atomic<int> inside{0};
  std::atomic<int> mostInside{0};
  std::atomic<bool> firstStepEnded{false};
  BoardThread thread([] { return true; },
                     [&] {
                       const int now = ++inside;
                       mostInside = std::max(mostInside.load(), now);
                       if (++steps == 1) {
                         // Three seconds of host time: longer than a stop
                         // that gave up on the thread would wait.
                         LARGE_INTEGER interval{};
                         interval.QuadPart = -3 * kernel::kTicksPerSecond;
                         KeDelayExecutionThread(KernelMode, FALSE, &interval);
                         firstStepEnded = true;
                       }
                       --inside;
                     });
  ASSERT_TRUE(thread.start());
  EXPECT_FALSE(thread.start()) << "a second thread on the same board";
  thread.wake();
  ASSERT_TRUE(WaitUntil([&] { return steps >= 1; }));

  thread.stop();
  EXPECT_TRUE(firstStepEnded) << "stop returned while the step still ran";
  EXPECT_FALSE(thread.running());

  const int before = steps;
  ASSERT_TRUE(thread.start());
  thread.wake();
  ASSERT_TRUE(WaitUntil([&] { return steps >= before + 3; }));
  thread.stop();
  EXPECT_EQ(mostInside, 1) << "two threads ran steps at once";
}

}  // namespace
}  // namespace drivers::pci

#include "drivers/common/host/worker_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "kernel/clock.h"
#include "testing/wait_until.h"

namespace drivers::common {
namespace {

using test_support::WaitUntil;

// A body that counts its wake-ups until it is told to stop.
struct WakeCounter {
  WorkerThread& worker;
  std::atomic<int> bodies{0};
  std::atomic<int> wakes{0};
  void operator()() {
    ++bodies;
    while (!worker.stopRequested()) {
      if (worker.waitForWake(WorkerThread::kNoTimeout) && !worker.stopRequested()) ++wakes;
    }
  }
};

TEST(WorkerThread, AStartWhileAWorkerRunsIsRefusedAndLaunchesNoSecond) {
  WorkerThread worker;
  WakeCounter counter{worker};
  ASSERT_TRUE(worker.start([&] { counter(); }, HIGH_PRIORITY));
  ASSERT_TRUE(worker.waitUntilRunning(kernel::kTicksPerSecond * 5));
  EXPECT_TRUE(worker.running());

  std::atomic<bool> secondRan{false};
  EXPECT_FALSE(worker.start([&] { secondRan = true; }, HIGH_PRIORITY));

  worker.wake();
  ASSERT_TRUE(WaitUntil([&] { return counter.wakes == 1; }));
  EXPECT_TRUE(worker.stop());
  EXPECT_FALSE(worker.launched());
  EXPECT_FALSE(worker.running());
  EXPECT_EQ(counter.bodies, 1);
  EXPECT_FALSE(secondRan);
  EXPECT_FALSE(worker.stop()) << "nothing left to stop";
}

// Stop must not return while the body still runs: the body would go on
// using what its owner frees once stop has returned.
TEST(WorkerThread, StopWaitsForABodyThatIgnoresItBeyondOneSecond) {
  WorkerThread worker;
  std::atomic<bool> inBody{false};
  std::atomic<int> secondsWaited{0};
  std::atomic<bool> bodyEnded{false};
  ASSERT_TRUE(worker.start(
                  [&] {
                    inBody = true;
                    // Deaf to the stop until stop has said it is still waiting.
                    WaitUntil([&] { return secondsWaited > 0; }, std::chrono::seconds(10));
                    bodyEnded = true;
                  },
                  HIGH_PRIORITY));
  ASSERT_TRUE(WaitUntil([&] { return inBody.load(); }));
  auto stopped = std::async(std::launch::async, [&] {
    const bool joined = worker.stop([&] { ++secondsWaited; });
    return joined && bodyEnded.load();
  });
  EXPECT_TRUE(stopped.get()) << "stop returned while the body still ran";
  EXPECT_GE(secondsWaited, 1);
}

TEST(WorkerThread, AfterStopAStartLaunchesAFreshWorker) {
  WorkerThread worker;
  WakeCounter first{worker};
  ASSERT_TRUE(worker.start([&] { first(); }, HIGH_PRIORITY));
  ASSERT_TRUE(worker.stop());

  WakeCounter second{worker};
  ASSERT_TRUE(worker.start([&] { second(); }, LOW_REALTIME_PRIORITY));
  ASSERT_TRUE(worker.waitUntilRunning(kernel::kTicksPerSecond * 5));
  worker.wake();
  ASSERT_TRUE(WaitUntil([&] { return second.wakes == 1; }));
  EXPECT_TRUE(worker.stop());
  EXPECT_EQ(first.bodies, 1);
  EXPECT_EQ(first.wakes, 0);
  EXPECT_EQ(second.bodies, 1);
}

// A body that ends the worker itself only asks (it cannot wait for its own
// thread); the owner's stop then joins it, and a body that has returned
// makes room for the next start without a stop.
TEST(WorkerThread, AStopFromTheBodyOnlyAsksAndAnEndedBodyMakesRoom) {
  WorkerThread worker;
  std::atomic<int> fromBody{-1};
  ASSERT_TRUE(worker.start([&] { fromBody = worker.stop() ? 1 : 0; }, HIGH_PRIORITY));
  ASSERT_TRUE(WaitUntil([&] { return fromBody >= 0 && !worker.running(); }));
  EXPECT_EQ(fromBody, 0);
  EXPECT_TRUE(worker.stopRequested());
  EXPECT_TRUE(worker.launched());

  std::atomic<bool> nextRan{false};
  ASSERT_TRUE(worker.start([&] { nextRan = true; }, HIGH_PRIORITY));
  EXPECT_FALSE(worker.stopRequested());
  ASSERT_TRUE(WaitUntil([&] { return nextRan.load(); }));
  EXPECT_TRUE(worker.stop());
}

}  // namespace
}  // namespace drivers::common

// The 9x engines' event chain: steps while the transfer runs, a kick that
// ends a chain still active and starts a new one without waiting for the
// old chain's step, and a stop that leaves none of its events behind.
#include <gtest/gtest.h>

#include <atomic>

#include "drivers/common/vxd/vxd_event_chain.h"
#include "testing/wait_until.h"

namespace {

using drivers::common::VxdEventChain;
using test_support::WaitUntil;

constexpr VxdEventChain::Timing kAcquisition{2, 5};

// Counts steps and whether two ever overlapped; each step answers whether
// the transfer still runs.
struct Engine {
  std::atomic<bool> running{true};
  std::atomic<int> steps{0};
  std::atomic<int> inStep{0};
  std::atomic<bool> overlapped{false};
  std::atomic<int> stepsLeft{-1};  // -1: the transfer runs until told

  bool step() {
    if (inStep.fetch_add(1) != 0) overlapped = true;
    ++steps;
    if (stepsLeft > 0 && --stepsLeft == 0) running = false;
    inStep.fetch_sub(1);
    return running;
  }
};

TEST(VxdEventChain, ArmWhileTheChainIsActiveEndsItAndStartsANewOne) {
  Engine engine;
  VxdEventChain chain(kAcquisition, [&] { return engine.running.load(); }, [&] { return engine.step(); });
  ASSERT_TRUE(chain.kick());
  ASSERT_TRUE(WaitUntil([&] { return engine.steps >= 3; }));
  EXPECT_TRUE(chain.active());
  ASSERT_TRUE(chain.kick());
  EXPECT_TRUE(chain.active());
  const int atSecondKick = engine.steps;
  ASSERT_TRUE(WaitUntil([&] { return engine.steps >= atSecondKick + 3; }));
  EXPECT_TRUE(chain.stop());
  EXPECT_FALSE(chain.active());
  EXPECT_FALSE(engine.overlapped);
}

TEST(VxdEventChain, TheChainEndsAtTheStepAfterTheTransferHasEnded) {
  Engine engine;
  engine.stepsLeft = 4;
  VxdEventChain chain({5, 5}, [&] { return engine.running.load(); }, [&] { return engine.step(); });
  ASSERT_TRUE(chain.kick());
  ASSERT_TRUE(WaitUntil([&] { return !chain.active(); }));
  EXPECT_EQ(engine.steps, 4);
  // With the transfer stopped a new chain runs no step.
  ASSERT_TRUE(chain.kick());
  ASSERT_TRUE(WaitUntil([&] { return !chain.active(); }));
  EXPECT_EQ(engine.steps, 4);
}

// A kick while a step of the old chain runs, held up by something the
// caller holds (the engine's run lock), neither waits for that step nor
// fails: the old step ends on its own, schedules nothing, and the new
// chain's steps follow it, never alongside it.
TEST(VxdEventChain, AKickWhileAStepRunsStartsTheNewChainWithoutWaitingForTheStep) {
  std::atomic<bool> release{false};
  std::atomic<bool> holding{false};
  Engine engine;
  VxdEventChain chain(kAcquisition, [] { return true; }, [&] {
    if (engine.steps == 0) {
      holding = true;
      while (!release) vmm::Yield(100);
    }
    return engine.step();
  });
  ASSERT_TRUE(chain.kick());
  ASSERT_TRUE(WaitUntil([&] { return holding.load(); }));
  EXPECT_TRUE(chain.stepBusy());
  EXPECT_TRUE(chain.kick()) << "the step it ends need not have returned";
  EXPECT_TRUE(chain.active());
  EXPECT_EQ(engine.steps, 0);
  release = true;
  ASSERT_TRUE(WaitUntil([&] { return engine.steps >= 4; }));
  EXPECT_TRUE(chain.active());
  EXPECT_TRUE(chain.stop());
  EXPECT_FALSE(chain.active());
  EXPECT_FALSE(chain.stepBusy());
  EXPECT_FALSE(engine.overlapped);
  const int atStop = engine.steps;
  // Nothing of either chain is left to run: the count stays, whatever runs
  // on the manager's event thread after it.
  std::atomic<bool> later{false};
  vmm::SetAsyncTimeOut(3 * kAcquisition.nextMilliseconds, [&] { later = true; });
  ASSERT_TRUE(WaitUntil([&] { return later.load(); }));
  EXPECT_EQ(engine.steps, atStop);
}

// A stop while the next time-out is pending drops it: no step follows.
TEST(VxdEventChain, StopLeavesNoEventOfTheChainBehind) {
  Engine engine;
  VxdEventChain chain({5, 50}, [&] { return engine.running.load(); }, [&] { return engine.step(); });
  ASSERT_TRUE(chain.kick());
  ASSERT_TRUE(WaitUntil([&] { return engine.steps >= 1; }));
  EXPECT_TRUE(chain.stop());
  EXPECT_FALSE(chain.active());
  const int atStop = engine.steps;
  std::atomic<bool> later{false};
  vmm::SetAsyncTimeOut(100, [&] { later = true; });
  ASSERT_TRUE(WaitUntil([&] { return later.load(); }));
  EXPECT_EQ(engine.steps, atStop);
}

}  // namespace

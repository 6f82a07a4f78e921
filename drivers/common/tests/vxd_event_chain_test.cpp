// The 9x engines' event chain: steps while the transfer runs, a kick that
// ends a chain still active before starting a new one, and a kick that
// fails rather than starting nothing.
#include <gtest/gtest.h>

#include <atomic>

#include "drivers/common/vxd_event_chain.h"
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

TEST(VxdEventChain, AKickFailsWhileTheOldChainCannotEnd) {
  std::atomic<bool> release{false};
  std::atomic<bool> inStep{false};
  std::atomic<int> steps{0};
  VxdEventChain chain(kAcquisition, [] { return true; }, [&] {
    ++steps;
    inStep = true;
    while (!release) vmm::Yield(100);
    inStep = false;
    return true;
  });
  ASSERT_TRUE(chain.kick());
  ASSERT_TRUE(WaitUntil([&] { return inStep.load(); }));
  EXPECT_TRUE(chain.stepBusy());
  EXPECT_FALSE(chain.kick());
  release = true;
  // The stop request stayed set: the chain ends after the step and starts
  // no further one.
  ASSERT_TRUE(WaitUntil([&] { return !chain.active(); }));
  EXPECT_EQ(steps, 1);
  EXPECT_FALSE(chain.stepBusy());
}

}  // namespace

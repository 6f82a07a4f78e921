#include "drivers/common/engine/event_task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <functional>
#include <string>
#include <thread>

#include "drivers/common/log/debug_log.h"
#include "drivers/common/log/log_categories.h"
#include "testing/wait_until.h"
#include "vmm/events.h"

namespace drivers::common {
namespace {

using test_support::WaitUntil;

// The task's two forms: its own thread, and the VxD builds' event chain.
struct Form {
  const char* name;
  bool eventChain;
};
constexpr Form kForms[] = {{"Thread", false}, {"EventChain", true}};

class EventTaskFixture : public ::testing::TestWithParam<Form> {
 protected:
  void SetUp() override {
    log_.setMask(0xFFFFFFFF);
    if (GetParam().eventChain) task.runAsEventChain();
  }
  std::string logText() {
    std::string text(LogRing::kCapacity, '\0');
    text.resize(log_.ring().take(text).copied);
    return text;
  }
  DebugLog log_;
  std::atomic<int> steps_{0};
  EventTask task;
};

TEST_P(EventTaskFixture, CreateRefusesAnEmptyStep) {
  EXPECT_FALSE(task.create(nullptr, 2, &log_));
  EXPECT_FALSE(task.created());
}

TEST_P(EventTaskFixture, StartingWithOnlyTheAcquisitionActiveRunsNoStep) {
  ASSERT_TRUE(task.create([this] { return ++steps_, true; }, 2, &log_));
  task.start(true, false);
  EXPECT_FALSE(task.started());
  EXPECT_FALSE(task.running());
  EXPECT_NE(logText().find("not starting adcEvent, acquisition and transfer need to be active"), std::string::npos);
  task.destroy();
  EXPECT_EQ(steps_, 0);
}

TEST_P(EventTaskFixture, StepsRunWhileStartedAndStopWhenStoppedWithWait) {
  std::atomic<bool> transferEnded{false};
  ASSERT_TRUE(task.create([&] { return ++steps_, !transferEnded; }, 2, &log_));
  task.start(true, true);
  ASSERT_TRUE(WaitUntil([&] { return steps_ >= 3; }));
  task.start(true, true);
  EXPECT_NE(logText().find("adcEvent already started"), std::string::npos);

  task.stop(true, true, true);  // the transfer still runs: nothing changes
  EXPECT_TRUE(task.started());
  EXPECT_TRUE(task.running());

  transferEnded = true;  // the next step ends the loop; stop waits for it
  task.stop(false, false, true);
  EXPECT_FALSE(task.started());
  EXPECT_FALSE(task.running());
  const int after = steps_;
  task.destroy();
  EXPECT_EQ(steps_, after);
}

TEST_P(EventTaskFixture, AStepThatEndsAtOnceLeavesTheTaskIdleUntilResumed) {
  ASSERT_TRUE(task.create([this] { return ++steps_, false; }, 2, &log_));
  task.start(true, true);
  ASSERT_TRUE(WaitUntil([&] { return steps_ == 1 && !task.running(); }));
  task.resume();
  ASSERT_TRUE(WaitUntil([&] { return steps_ == 2 && !task.running(); }));
  task.destroy();
  EXPECT_EQ(steps_, 2);
}

// The next transfer starts while the step of the one just ended still
// runs and is about to answer that its transfer is over: the start is not
// lost to that answer, and it neither waits for the step nor fails.
TEST_P(EventTaskFixture, AStartWhileTheEndedTransfersLastStepRunsIsNotLost) {
  std::atomic<bool> holding{false};
  std::atomic<bool> release{false};
  std::atomic<bool> transferEnded{false};
  // Whichever way the test ends, no step is left using its locals.
  struct Ending {
    std::function<void()> run;
    ~Ending() { run(); }
  } ending{[&] {
    release = true;
    transferEnded = true;
    task.destroy();
  }};
  ASSERT_TRUE(task.create(
      [&] {
        if (++steps_ > 1) return !transferEnded;
        holding = true;
        while (!release) std::this_thread::sleep_for(std::chrono::microseconds(100));
        return false;  // what it saw: the first transfer stopped and disarmed
      },
      2, &log_));
  task.start(true, true);
  ASSERT_TRUE(WaitUntil([&] { return holding.load(); }));
  task.stop(false, false, false);  // the disarm's stop: no wait
  EXPECT_FALSE(task.started());
  task.start(true, true);  // the next transfer
  EXPECT_TRUE(task.started());
  release = true;
  ASSERT_TRUE(WaitUntil([&] { return steps_ >= 4; })) << "the second transfer's steps never came\n" << logText();
  EXPECT_TRUE(task.running());
  EXPECT_EQ(logText().find("ERROR"), std::string::npos);
  transferEnded = true;
  task.stop(false, false, true);
  EXPECT_FALSE(task.running());
  const int atStop = steps_;
  task.destroy();
  EXPECT_EQ(steps_, atStop);
}

// Destroy must not return while a step still runs: the step would go on
// using a task (and a unit) that is gone.
TEST_P(EventTaskFixture, DestroyWaitsForARunningStepBeyondOneSecond) {
  std::atomic<bool> inStep{false};
  std::atomic<bool> stepEnded{false};
  ASSERT_TRUE(task.create(
      [&] {
        inStep = true;
        // Held until destroy has said it is still waiting, more than 1 s on.
        WaitUntil([&] { return log_.ring().unread() > 0 && logText().find("step still running") != std::string::npos; },
                  std::chrono::seconds(10));
        stepEnded = true;
        return true;
      },
      2, &log_));
  task.start(true, true);
  ASSERT_TRUE(WaitUntil([&] { return inStep.load(); }));
  log_.ring().clear();
  auto destroyed = std::async(std::launch::async, [&] {
    task.destroy();
    return stepEnded.load();
  });
  EXPECT_TRUE(destroyed.get()) << "destroy returned while the step still ran";
}

// The thread form steps on its own thread; the chain form in global-event
// time, where VxD code runs.
TEST_P(EventTaskFixture, StepsRunWhereTheFormRunsThem) {
  std::atomic<int> inEvents{0};
  ASSERT_TRUE(task.create(
      [&] {
        if (vmm::InEventCallback()) ++inEvents;
        return ++steps_ < 3;
      },
      2, &log_));
  task.start(true, true);
  ASSERT_TRUE(WaitUntil([&] { return steps_ == 3 && !task.running(); }));
  EXPECT_EQ(inEvents, GetParam().eventChain ? 3 : 0);
  task.destroy();
}

INSTANTIATE_TEST_SUITE_P(Forms, EventTaskFixture, ::testing::ValuesIn(kForms),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace drivers::common

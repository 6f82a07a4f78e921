// The acquisition run on the engine against the simulated unit: the
// simulated (ramp) acquisition armed through ADC_ARM streams through the
// FIFO and the event step into the caller's buffer until the unit goes idle;
// an overrun, a second arm, an offline unit and position tracking answer as
// the run's rules say; and the status arithmetic on plain numbers.
#include <algorithm>
#include <vector>

#include "drivers/common/engine/acq_status.h"
#include "drivers/portable/tremolux/fifo.h"
#include "kernel/caller_buffers.h"
#include "kernel/clock.h"
#include "testing/wait_until.h"
#include "unit_fixture.h"

namespace drivers::portable::tremolux::testing {
namespace {

using driver_contract::Command;
namespace bit = common::acqbit;

// The simulated acquisition's mode 0 words: a 16-bit shift sequence from 1.
std::vector<std::uint16_t> shiftSequence(std::size_t n) {
  std::vector<std::uint16_t> words(n);
  std::uint16_t x = 1;
  for (std::uint16_t& w : words) {
    w = x;
    x = static_cast<std::uint16_t>((x << 1) ^ ((x & 0x8000) ? 0x1021 : 0));
  }
  return words;
}

class RunTest : public UnitTest {
 protected:
  static constexpr std::uint32_t kFastRate = 2000;

  RunTest() : UnitTest(modelConfig(sim::TremoluxModel::T512)) {}
  void SetUp() override {
    ASSERT_TRUE(attach()) << logText();
    ASSERT_TRUE(initializeAdc(unit_)) << logText();
    // The ramp check of the acquired words is a test of its own.
    unit_.log().setMask(0xFFFFFFF0u & ~logcat::kAcqData);
  }
  // count 0: the simulated program runs until it is halted.
  Record armSimulated(std::uint32_t count) {
    return run(Command::ADC_ARM, Record::with({{driver_contract::recordWord(1), run::kSimulatedRequest},
                                               {driver_contract::recordWord(2), engineOf(unit_).fifo.commandShadow},
                                               {driver_contract::recordWord(3), count},
                                               {driver_contract::recordWord(4), kFastRate},
                                               {driver_contract::recordWord(5), 0}}));
  }
  Record start(std::uint32_t flags = 0) {
    return run(Command::ADC_START, Record::with({{AdcStart::bufferSamples, static_cast<std::uint32_t>(buffer_.size())},
                                                  {AdcStart::flags, flags},
                                                  {AdcStart::buffer, token_.address()}}));
  }
  Record status(std::uint32_t callerPosition = 0, bool report = false) {
    return run(Command::ADC_STATUS, Record::with({{driver_contract::recordWord(1), callerPosition},
                                                  {driver_contract::recordWord(2), report ? 1u : 0u}}));
  }
  // Waits until the run has ended: neither armed nor transferring.
  Record awaitEnd() {
    Record last;
    EXPECT_TRUE(test_support::WaitUntil([&] {
      last = status();
      return (last[AdcStatus::status] & (bit::kAcqArmed | bit::kTransferActive)) == 0;
    })) << logText();
    return last;
  }
  // Waits until the event task has run `steps` more steps.
  void awaitSteps(std::uint64_t steps) {
    const std::uint64_t until = unit_.eventTask.steps() + steps;
    EXPECT_TRUE(test_support::WaitUntil([&] { return unit_.eventTask.steps() >= until; }));
  }

  std::vector<std::uint16_t> buffer_ = std::vector<std::uint16_t>(1000, 0xDEAD);
  kernel::ScopedCallerBuffer token_{buffer_.data(), buffer_.size() * sizeof(std::uint16_t)};
};

TEST_F(RunTest, SimulatedRunStreamsItsWordsIntoTheBufferAndEnds) {
  ASSERT_EQ(armSimulated(300).errorCode(), 0u) << logText();
  ASSERT_EQ(start().errorCode(), 0u);
  const Record end = awaitEnd();
  EXPECT_EQ(end.errorCode(), 0u);
  EXPECT_EQ(end[AdcStatus::transferred], 300u);
  const std::vector<std::uint16_t> expected = shiftSequence(300);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buffer_.begin()));
  EXPECT_EQ(buffer_[300], 0xDEAD) << "nothing is written past the run's samples";
  EXPECT_FALSE(unit_.eventTask.started());
}

TEST_F(RunTest, TheRampCheckStopsAtTheFirstWordOutOfCount) {
  unit_.log().setMask(0xFFFFFFF0u);
  ASSERT_EQ(armSimulated(300).errorCode(), 0u);
  ASSERT_EQ(start().errorCode(), 0u);
  Record first;
  ASSERT_TRUE(test_support::WaitUntil([&] {
    first = status();
    return first.errorCode() != 0;
  }));
  EXPECT_EQ(first.errorCode(), 147u);
  EXPECT_EQ(first[AdcStatus::transferred], 3u) << "1 and 2 count on; the shift sequence's 4 does not";
  EXPECT_EQ(status().errorCode(), 0u) << "reported once";
  EXPECT_NE(logText().find("GetAcqData: Error...Unexpected Ramp Data: i=0, NextRampData=0x0003, actual=0x0004"),
            std::string::npos);
  EXPECT_EQ(run(Command::ADC_STOP).errorCode(), 0u);
}

TEST_F(RunTest, AFullBufferEndsTheTransferButNotTheAcquisition) {
  // More words than half the FIFO and fewer than all of it: the step reads
  // only at half full, so the buffer is full before the unit's idle could
  // be noted, and the FIFO keeps the rest without overflowing however late
  // the status is asked for.
  constexpr std::uint32_t kRunWords = 40'000;
  ASSERT_GT(kRunWords, sim_.fifoHalfFullLevel());
  buffer_.resize(1000);
  ASSERT_EQ(armSimulated(kRunWords).errorCode(), 0u);
  ASSERT_EQ(start().errorCode(), 0u);
  Record last;
  ASSERT_TRUE(test_support::WaitUntil([&] {
    last = status();
    return (last[AdcStatus::status] & bit::kTransferActive) == 0;
  }));
  EXPECT_EQ(last.errorCode(), 0u);
  EXPECT_EQ(last[AdcStatus::transferred], 1000u);
  EXPECT_NE(last[AdcStatus::status] & bit::kAcqArmed, 0u);
  // The unit samples on to the run's end; the words wait in its FIFO.
  EXPECT_TRUE(test_support::WaitUntil([&] { return sim_.fifoLevel() == kRunWords - 1000; })) << sim_.fifoLevel();
  EXPECT_NE(status()[AdcStatus::status] & bit::kAcqArmed, 0u);
  EXPECT_EQ(run(Command::ADC_DISARM).errorCode(), 0u);
}

// Host time sped up against real time: every step's budget runs out after
// its first look at the unit.
class FastHostTime {
 public:
  explicit FastHostTime(double scale) { kernel::SetTimeScale(scale); }
  ~FastHostTime() { kernel::SetTimeScale(1.0); }
  FastHostTime(const FastHostTime&) = delete;
  FastHostTime& operator=(const FastHostTime&) = delete;
};

TEST_F(RunTest, TheRunStaysActiveUntilTheUnitsLastSamplesAreMoved) {
  // All 300 words wait below half full when the transfer starts: the step
  // that notes the unit's idle moves none of them, and ends on its budget.
  ASSERT_EQ(armSimulated(300).errorCode(), 0u);
  ASSERT_TRUE(waitForIdle(unit_, "run test", 300)) << logText();
  ASSERT_EQ(sim_.fifoLevel(), 300u);
  const FastHostTime fast(100000.0);
  ASSERT_EQ(start().errorCode(), 0u);
  // Every answer until the run has ended, asked as fast as they come: one
  // that is no longer active must have every word in the buffer, or a
  // caller would end the run short.
  std::vector<std::uint32_t> endedShort;
  Record last;
  ASSERT_TRUE(test_support::WaitUntil(
      [&] {
        last = status();
        const bool active = (last[AdcStatus::status] & bit::kAcqActive) != 0;
        if (!active && last[AdcStatus::transferred] != 300) endedShort.push_back(last[AdcStatus::transferred]);
        return (last[AdcStatus::status] & (bit::kAcqActive | bit::kAcqArmed | bit::kTransferActive)) == 0;
      },
      test_support::kWaitBound, [](std::chrono::microseconds) {}))
      << logText();
  EXPECT_EQ(endedShort, std::vector<std::uint32_t>{}) << "counts of answers no longer active";
  EXPECT_EQ(last[AdcStatus::transferred], 300u);
  const std::vector<std::uint16_t> expected = shiftSequence(300);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buffer_.begin()));
}

TEST_F(RunTest, ASecondArmWithoutDisarmAnswers99) {
  ASSERT_EQ(armSimulated(0).errorCode(), 0u);
  EXPECT_EQ(armSimulated(0).errorCode(), 99u);
  EXPECT_EQ(run(Command::ADC_DISARM).errorCode(), 0u);
  EXPECT_EQ(armSimulated(0).errorCode(), 0u);
  EXPECT_EQ(run(Command::ADC_DISARM).errorCode(), 0u);
}

TEST_F(RunTest, AnOverrunIsReportedOnceAndDisarms) {
  ASSERT_EQ(armSimulated(0).errorCode(), 0u);
  ASSERT_EQ(start(run::kCircular).errorCode(), 0u);
  sim_.setFault(sim::TremoluxFault::FifoOverrun, true);
  // Every answer until the run has ended: the overrun disarms, the idle
  // unit then ends the transfer.
  std::vector<std::uint32_t> errors;
  ASSERT_TRUE(test_support::WaitUntil([&] {
    const Record r = status();
    errors.push_back(r.errorCode());
    return (r[AdcStatus::status] & (bit::kAcqArmed | bit::kTransferActive)) == 0;
  })) << logText();
  for (int look = 0; look < 3; ++look) errors.push_back(status().errorCode());
  EXPECT_EQ(std::count(errors.begin(), errors.end(), 5u), 1);
  EXPECT_EQ(std::count(errors.begin(), errors.end(), 0u), static_cast<std::ptrdiff_t>(errors.size()) - 1);
  sim_.setFault(sim::TremoluxFault::FifoOverrun, false);
}

TEST_F(RunTest, StartRefusesAnEmptyBufferASecondStartAndAnUnknownBuffer) {
  EXPECT_EQ(run(Command::ADC_START, Record::with({{AdcStart::bufferSamples, 0}, {AdcStart::buffer, token_.address()}}))
                .errorCode(),
            17u);
  EXPECT_EQ(run(Command::ADC_START, Record::with({{AdcStart::bufferSamples, 1001}, {AdcStart::buffer, token_.address()}}))
                .errorCode(),
            48u)
      << "a buffer longer than the caller registered";
  ASSERT_EQ(start().errorCode(), 0u);
  EXPECT_EQ(start().errorCode(), 36u);
  EXPECT_EQ(run(Command::ADC_STOP).errorCode(), 0u);
}

TEST_F(RunTest, OfflineStatusAnswers2WithCountZero) {
  ASSERT_EQ(armSimulated(300).errorCode(), 0u);
  ASSERT_EQ(start().errorCode(), 0u);
  ASSERT_EQ(awaitEnd()[AdcStatus::transferred], 300u);
  sim_.setFault(sim::TremoluxFault::Unplugged, true);
  common::vyxProtocol(unit_.link, common::protocol::kNone);  // the link gave the unit up
  const Record offline = status();
  EXPECT_EQ(offline.errorCode(), 2u);
  EXPECT_EQ(offline[AdcStatus::transferred], 0u);
  EXPECT_EQ(offline[AdcStatus::status], 0u);
}

TEST_F(RunTest, PositionTrackingWritesNoFurtherThanTheCallersPoint) {
  buffer_.assign(100, 0xDEAD);
  ASSERT_EQ(armSimulated(300).errorCode(), 0u);
  ASSERT_EQ(start(run::kCircular | run::kPositionTracking).errorCode(), 0u);
  awaitSteps(3);
  EXPECT_EQ(status()[AdcStatus::transferred], 0u) << "no point reported: nothing moves";
  status(60, true);
  ASSERT_TRUE(test_support::WaitUntil([&] { return status()[AdcStatus::transferred] == 60; }));
  awaitSteps(3);
  EXPECT_EQ(status()[AdcStatus::transferred], 60u);
  EXPECT_EQ(buffer_[60], 0xDEAD);
  status(250, true);
  ASSERT_TRUE(test_support::WaitUntil([&] { return status()[AdcStatus::transferred] == 250; })) << logText();
  EXPECT_EQ(buffer_[49], shiftSequence(250)[249]) << "the third pass wrote up to the point";
  EXPECT_EQ(run(Command::ADC_STOP).errorCode(), 0u);
  EXPECT_EQ(run(Command::ADC_DISARM).errorCode(), 0u);
}

// ---- the arithmetic on plain numbers ----

struct CountCase {
  std::uint32_t size, cycle, position;
  bool packed;
  std::uint32_t completions, count;
};
TEST(RunArithmetic, TransferCountsNeverGoNegativeAndWrapModulo32Bits) {
  for (const CountCase c : {CountCase{1000, 2, 500, false, 0, 2500}, CountCase{300, 0, 300, true, 1, 399},
                            CountCase{300, 0, 2, true, 5, 0}, CountCase{0xFFFFFFFF, 2, 5, false, 0, 3},
                            CountCase{0, 7, 0, false, 0, 0}})
    EXPECT_EQ(transferCount(c.size, c.cycle, c.position, c.packed, c.completions), c.count)
        << c.size << " " << c.cycle << " " << c.position;
}

struct PointCase {
  std::uint64_t read;
  std::uint32_t size;
  bool packed;
  CallerPoint point;
};
TEST(RunArithmetic, CallerPointsSplitRunningCountsIntoCycleAndPosition) {
  for (const PointCase c : {PointCase{2500, 1000, false, {2, 500}}, PointCase{4000, 1000, true, {3, 0}},
                            PointCase{5ull << 32, 1u << 31, false, {10, 0}}, PointCase{77, 0, false, {0xFFFFFFFF, 0}}})
    EXPECT_EQ(callerPoint(c.read, c.size, c.packed), c.point) << c.read;
}

TEST(RunArithmetic, RoomEndsAtTheCallersPoint) {
  EXPECT_EQ(trackingRoom({1, 200}, {1, 700}, 1000), 500u);
  EXPECT_EQ(trackingRoom({1, 900}, {2, 100}, 1000), 200u);
  EXPECT_EQ(trackingRoom({1, 200}, {1, 200}, 1000), 0u);
  EXPECT_EQ(trackingRoom({1, 900}, {1, 100}, 1000), 0u) << "the caller is behind";
  EXPECT_EQ(trackingRoom({2, 0}, {1, 999}, 1000), 0u);
}

}  // namespace
}  // namespace drivers::portable::tremolux::testing

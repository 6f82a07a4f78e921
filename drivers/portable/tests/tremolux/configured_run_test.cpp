// The configured acquisition of a /512 and a /516 unit end to end on the
// engine: the program generated at the arm (on the /516 with its auto-zero
// passes) runs on the simulated processor, which
// converts the simulated channels at each sample interrupt; the event step
// moves the scans into the caller's buffer.
#include <atomic>
#include <memory>
#include <utility>
#include <vector>

#include "buffered_run_fixture.h"
#include "driver_contract/scan_entry.h"
#include "drivers/common/engine/acq_status.h"
#include "drivers/portable/tremolux/memories.h"
#include "drivers/portable/tremolux/modules.h"
#include "kernel/caller_buffers.h"
#include "kernel/clock.h"
#include "testing/wait_until.h"

namespace drivers::portable::tremolux::testing {
namespace {

using driver_contract::Command;
namespace bit = common::acqbit;

struct UnitKind {
  const char* name;
  sim::TremoluxModel model;
  std::uint32_t identification;  // 0: the model's own
};
// The /516 of card type 17 samples at 4 us, its program one interrupt
// nearer to its conversions.
constexpr UnitKind kUnits[] = {
    {"T512", sim::TremoluxModel::T512, 0},
    {"T516", sim::TremoluxModel::T516, 0},
    {"T516CardType17", sim::TremoluxModel::T516, 8681},
};

sim::TremoluxConfig configOf(const UnitKind& kind) {
  sim::TremoluxConfig config;
  config.model = kind.model;
  config.identification = kind.identification;
  return config;
}

// Channels 1 and 2 at their levels on a unit whose engine is up, with
// every log category but the ones that make the /516 program store a
// marker or a count in place of the samples.
class TwoLevelRunTest : public BufferedRunTest {
 protected:
  static constexpr std::uint16_t kLevel1 = 0x2345, kLevel2 = 0x5678;
  using BufferedRunTest::BufferedRunTest;
  void SetUp() override {
    ASSERT_TRUE(attach()) << logText();
    ASSERT_TRUE(initializeAdc(unit_)) << logText();
    unit_.log().setMask(0xFFFFFFF0u & ~(logcat::kAcqData | logcat::kCalibration));
    sim_.setInputSignal(1, sim::InputSignal{.level = kLevel1});
    sim_.setInputSignal(2, sim::InputSignal{.level = kLevel2});
  }
  // Channels 1 and 2 bipolar at 1 ms, PostCount samples.
  Record configure(std::uint32_t postCount) { return configureEveryMillisecond({{1, 0, 2}, {2, 0, 2}}, postCount); }
};

class ConfiguredRunTest : public TwoLevelRunTest, public ::testing::WithParamInterface<UnitKind> {
 protected:
  ConfiguredRunTest() : TwoLevelRunTest(configOf(GetParam())) {}
};

TEST_P(ConfiguredRunTest, TwoHundredScansOfTwoLevelsEndTheRun) {
  ASSERT_EQ(configure(200).errorCode(), 0u) << logText();
  const Record layout = run(Command::ADC_HWINFO, Record::with({{HardwareInfo::selector, 2}}));
  EXPECT_EQ(layout.errorCode(), 0u);
  EXPECT_EQ(layout[HardwareInfo::channel], 2u) << "two scan slots, no settling slot";
  EXPECT_EQ(layout[HardwareInfo::position], 2u) << "and no trigger slots";
  ASSERT_EQ(run(Command::ADC_ARM).errorCode(), 0u) << logText();
  EXPECT_EQ(run(Command::ADC_ARM).errorCode(), 99u) << "armed already";
  ASSERT_EQ(startIntoBuffer().errorCode(), 0u);
  Record status;
  ASSERT_TRUE(awaitRunEnd(status)) << logText();
  EXPECT_EQ(status.errorCode(), 0u);
  // PostCount counts samples: 100 scans of the two channels.
  ASSERT_EQ(status[AdcStatus::transferred], 200u) << logText();
  for (std::size_t k = 0; k < 200; ++k) ASSERT_EQ(buffer_[k], k % 2 == 0 ? kLevel1 : kLevel2) << "sample " << k;
  EXPECT_EQ(buffer_[200], 0xDEAD);
  EXPECT_EQ(sim_.processorFault(), std::nullopt);
}

// The unit's sample clock: host time until the test holds it, then only the
// time the test lets pass.
class HeldClock {
 public:
  std::int64_t now() const {
    const std::int64_t held = held_.load();
    return held >= 0 ? held : kernel::HardwareTimeTicks();
  }
  void hold() { held_ = kernel::HardwareTimeTicks(); }
  void pass(std::int64_t ticks) { held_ += ticks; }

 private:
  std::atomic<std::int64_t> held_{-1};
};

// A slow /512 run that goes on: the step reads a block at every half-full
// flag, so the scans reach the buffer while the unit keeps sampling, each
// block soon after the unit took it. The unit's time passes only as the
// test lets it, so what the unit holds once two blocks are moved does not
// depend on when the host ran the step.
class Slow512RunTest : public TwoLevelRunTest {
 protected:
  Slow512RunTest() : Slow512RunTest(std::make_shared<HeldClock>()) {}
  explicit Slow512RunTest(std::shared_ptr<HeldClock> clock)
      : TwoLevelRunTest(configWith(clock)), clock_(std::move(clock)) {}
  static sim::TremoluxConfig configWith(const std::shared_ptr<HeldClock>& clock) {
    sim::TremoluxConfig config = modelConfig(sim::TremoluxModel::T512);
    config.clock = [clock] { return clock->now(); };
    return config;
  }

  std::shared_ptr<HeldClock> clock_;
};

TEST_F(Slow512RunTest, ScansReachTheBufferWhileTheUnitSamplesOn) {
  const std::uint32_t block = engineOf(unit_).fifo.halfFullLevel;
  ASSERT_EQ(block, 2048u);
  // Two channels every millisecond: 2,000 samples a second, for 20 s.
  ASSERT_EQ(configure(40'000).errorCode(), 0u) << logText();
  constexpr std::int64_t kTicksPerSample = kernel::kTicksPerMillisecond / 2;
  std::vector<std::uint16_t> samples(4 * block, 0xDEAD);
  const kernel::ScopedCallerBuffer token(samples.data(), samples.size() * sizeof(std::uint16_t));
  clock_->hold();
  ASSERT_EQ(run(Command::ADC_ARM).errorCode(), 0u) << logText();
  ASSERT_EQ(run(Command::ADC_START, Record::with({{AdcStart::bufferSamples, static_cast<std::uint32_t>(samples.size())},
                                                  {AdcStart::buffer, token.address()}}))
                .errorCode(),
            0u);
  // The unit takes a block and a half, then a block at a time: each time
  // the step moves one block and leaves the unit holding half of one.
  Record moved;
  for (std::uint32_t taken = 1; taken <= 2; ++taken) {
    clock_->pass(std::int64_t{taken == 1 ? 3 * block / 2 : block} * kTicksPerSample);
    ASSERT_TRUE(test_support::WaitUntil([&] {
      moved = run(Command::ADC_STATUS);
      return moved[AdcStatus::transferred] >= taken * block;
    })) << "moved " << moved[AdcStatus::transferred] << ", the unit holds " << sim_.fifoLevel();
    EXPECT_EQ(moved[AdcStatus::transferred], taken * block);
  }
  EXPECT_EQ(moved.errorCode(), 0u);
  EXPECT_NE(moved[AdcStatus::status] & bit::kAcqArmed, 0u) << "the unit samples on";
  EXPECT_LT(sim_.fifoLevel(), std::size_t{block});
  for (std::size_t k = 0; k < 2 * block; ++k) ASSERT_EQ(samples[k], k % 2 == 0 ? kLevel1 : kLevel2) << "sample " << k;
  EXPECT_EQ(run(Command::ADC_STOP).errorCode(), 0u);
  EXPECT_EQ(run(Command::ADC_DISARM).errorCode(), 0u);
}

// A Tqm17 counter module in bank 1: its voltage channels go through the
// module's own multiplexer wiring, and two of them at different levels come
// back each at its own level. Channels 10 and 13 sit at the two positions
// that differ in bits 0 and 2.
class CounterModuleRunTest : public BufferedRunTest, public ::testing::WithParamInterface<UnitKind> {
 protected:
  static constexpr unsigned kFirst = 10, kSecond = 13;
  static constexpr std::uint16_t kLevel1 = 0x1357, kLevel2 = 0x6420;
  CounterModuleRunTest() : BufferedRunTest(configOf(GetParam())) {}
  void SetUp() override {
    sim_.fitModule({1, sim::TremoluxModule::kCounterIdentification, 0});
    ASSERT_TRUE(attach()) << logText();
    // Set before the bring-up reads the module's image through acquisitions.
    unit_.log().setMask(0xFFFFFFF0u & ~(logcat::kAcqData | logcat::kCalibration));
    ASSERT_TRUE(initializeAdc(unit_)) << logText();
    ASSERT_EQ(cardType(unit_, 1, false), module::kTableModule) << "bring-up found the counter module";
    sim_.setInputSignal(kFirst, sim::InputSignal{.level = kLevel1});
    sim_.setInputSignal(kSecond, sim::InputSignal{.level = kLevel2});
  }
};

TEST_P(CounterModuleRunTest, TwoVoltageChannelsComeBackAtTheirOwnLevels) {
  ASSERT_EQ(configureEveryMillisecond({{kFirst, 0, 2}, {kSecond, 0, 2}}, 100).errorCode(), 0u) << logText();
  ASSERT_EQ(run(Command::ADC_ARM).errorCode(), 0u) << logText();
  ASSERT_EQ(startIntoBuffer().errorCode(), 0u);
  Record status;
  ASSERT_TRUE(awaitRunEnd(status)) << logText();
  EXPECT_EQ(status.errorCode(), 0u);
  ASSERT_EQ(status[AdcStatus::transferred], 100u) << logText();
  for (std::size_t k = 0; k < 100; ++k) ASSERT_EQ(buffer_[k], k % 2 == 0 ? kLevel1 : kLevel2) << "sample " << k;
}

INSTANTIATE_TEST_SUITE_P(Units, CounterModuleRunTest, ::testing::ValuesIn(kUnits),
                         [](const ::testing::TestParamInfo<UnitKind>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Units, ConfiguredRunTest, ::testing::ValuesIn(kUnits),
                         [](const ::testing::TestParamInfo<UnitKind>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace drivers::portable::tremolux::testing

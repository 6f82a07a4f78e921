// A level start on a simulated ramp, end to end on the engine: the level
// shifted into the unit's trigger DAC at the arm, the unit's comparator
// watching channel 1 between arm and trigger, and the configured run
// starting at the crossing. The ramp's first scanned sample is the first
// one at or beyond the level; the one before it was not.
#include <atomic>
#include <vector>

#include "buffered_run_fixture.h"
#include "driver_contract/scan_entry.h"
#include "drivers/common/engine/acq_status.h"
#include "kernel/caller_buffers.h"
#include "kernel/clock.h"
#include "testing/wait_until.h"

namespace drivers::portable::tremolux::testing {
namespace {

using driver_contract::Command;
using driver_contract::ScanEntry;
namespace bit = common::acqbit;

struct LevelStart {
  const char* name;
  sim::TremoluxModel model;
  bool rising;
  std::uint16_t rampStart;  // converter codes, two's complement
  std::int32_t step;
};

// The level: DAC code 0x900, +1/8 of the span, which the comparator meets
// at converter code 0x1000.
constexpr std::uint16_t kLevelCode = 0x900, kCrossing = 0x1000;

constexpr LevelStart kCases[] = {
    {"T512Rising", sim::TremoluxModel::T512, true, 0xF000, 16},
    {"T512Falling", sim::TremoluxModel::T512, false, 0x3000, -16},
    {"T516Rising", sim::TremoluxModel::T516, true, 0xF000, 16},
    {"T516Falling", sim::TremoluxModel::T516, false, 0x3000, -16},
};

// The unit's clock: host time, which a test may move ahead.
std::atomic<std::int64_t> clockAhead{0};

sim::TremoluxConfig withMovableClock(sim::TremoluxModel model) {
  sim::TremoluxConfig config;
  config.model = model;
  config.clock = [] { return kernel::HostTimeTicks() + clockAhead.load(); };
  return config;
}

class TriggerStartTest : public BufferedRunTest, public ::testing::WithParamInterface<LevelStart> {
 protected:
  static constexpr std::uint16_t kLevel2 = 0x5678;
  TriggerStartTest() : BufferedRunTest(withMovableClock(GetParam().model)) { clockAhead = 0; }
  void SetUp() override {
    ASSERT_TRUE(attach()) << logText();
    ASSERT_TRUE(initializeAdc(unit_)) << logText();
    unit_.log().setMask(0xFFFFFFF0u & ~(logcat::kAcqData | logcat::kCalibration));
  }
  // Mode 0, 100 scans of channels 1 and 2 at 1 ms, a hardware level start.
  Record configure(bool rising) {
    std::vector<ScanEntry> entries = {{1, 0, 2}, {2, 0, 2}};
    const kernel::ScopedCallerBuffer scan(entries.data(), entries.size() * sizeof(ScanEntry));
    return run(Command::ADC_CONFIG, Record::with({{AdcConfig::acqMode, 0},
                                                  {AdcConfig::postCount, 200},
                                                  {AdcConfig::periodMs, 1},
                                                  {AdcConfig::scanSequence, scan.address()},
                                                  {AdcConfig::chanCount, 2},
                                                  {DspAdcConfig::triggerSource, 5u | (rising ? 1u << 16 : 0u)},
                                                  {DspAdcConfig::triggerLevel, kLevelCode}}));
  }
};

TEST_P(TriggerStartTest, TheRunStartsAtTheCrossing) {
  const LevelStart& c = GetParam();
  sim_.setInputSignal(1, sim::InputSignal{.kind = sim::InputSignal::Kind::Ramp, .level = c.rampStart, .step = c.step});
  sim_.setInputSignal(2, sim::InputSignal{.level = kLevel2});
  ASSERT_EQ(configure(c.rising).errorCode(), 0u) << logText();
  ASSERT_EQ(run(Command::ADC_ARM).errorCode(), 0u) << logText();
  ASSERT_EQ(startIntoBuffer().errorCode(), 0u);
  Record status;
  ASSERT_TRUE(awaitRunEnd(status)) << logText();
  EXPECT_EQ(status.errorCode(), 0u);
  ASSERT_EQ(status[AdcStatus::transferred], 200u) << logText();
  EXPECT_NE(status[AdcStatus::status] & bit::kAcqTriggered, 0u) << "the trigger event was seen";
  // The comparator passed the ramp's samples before the crossing.
  EXPECT_EQ(buffer_[0], kCrossing) << std::hex << "first scan " << buffer_[0];
  for (std::size_t k = 0; k < 100; ++k) {
    ASSERT_EQ(buffer_[2 * k], static_cast<std::uint16_t>(kCrossing + c.step * static_cast<std::int32_t>(k))) << k;
    ASSERT_EQ(buffer_[2 * k + 1], kLevel2) << k;
  }
  EXPECT_EQ(sim_.processorFault(), std::nullopt);
}

TEST_P(TriggerStartTest, AnInputThatNeverCrossesNeverStarts) {
  const LevelStart& c = GetParam();
  sim_.setInputSignal(1, sim::InputSignal{.level = c.rampStart});
  ASSERT_EQ(configure(c.rising).errorCode(), 0u) << logText();
  ASSERT_EQ(run(Command::ADC_ARM).errorCode(), 0u) << logText();
  ASSERT_EQ(startIntoBuffer().errorCode(), 0u);
  // A second of the unit's time: hundreds of thousands of looks.
  const std::uint64_t before = sim_.instructionsExecuted();
  clockAhead += 10'000'000;
  const std::uint8_t events = readRegister(unit_, reg::kStatus);  // the unit serves what it owes
  EXPECT_NE(events & 0x80, 0) << "the unit is idle";
  const Record status = run(Command::ADC_STATUS);
  EXPECT_EQ(status[AdcStatus::transferred], 0u);
  EXPECT_EQ(status[AdcStatus::status] & bit::kAcqTriggered, 0u);
  EXPECT_NE(status[AdcStatus::status] & bit::kAcqArmed, 0u);
  EXPECT_EQ(sim_.instructionsExecuted(), before) << "no sample interrupt before the trigger";
  EXPECT_EQ(run(Command::ADC_DISARM).errorCode(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, TriggerStartTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LevelStart>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace drivers::portable::tremolux::testing

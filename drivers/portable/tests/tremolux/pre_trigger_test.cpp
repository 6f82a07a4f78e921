// Acquisition mode 3 end to end on the engine: the sample clock runs from
// the arm, the program takes PreCount scans at the pre period and then
// scans on until the trigger hardware's latch raises the processor's
// flag-in pin, then PostCount scans at the post period. The trigger is the
// analog comparator on channel 1's ramp; the scans' times come from the
// simulated unit's clock.
#include <vector>

#include "buffered_run_fixture.h"
#include "driver_contract/scan_entry.h"
#include "drivers/common/engine/acq_status.h"
#include "kernel/caller_buffers.h"

namespace drivers::portable::tremolux::testing {
namespace {

using driver_contract::Command;
using driver_contract::ScanEntry;
namespace bit = common::acqbit;

// The level: DAC code 0x900, which the comparator meets at converter code
// 0x1000; the ramp reaches it at its 64th sample.
constexpr std::uint16_t kLevelCode = 0x900, kCrossing = 0x1000, kLevel2 = 0x5678;
constexpr std::int32_t kStep = 16;
constexpr std::uint16_t kRampStart = kCrossing - 64 * kStep;
constexpr std::uint32_t kPreScans = 20, kPostScans = 100, kChannels = 2;
constexpr std::int64_t kPrePeriodNs = 1'000'000, kPostPeriodNs = 250'000;
// The unit's clock counts in 50-ns steps, and a scan's last interval
// carries its remainder spread over the scan's stores.
constexpr std::int64_t kPeriodTolerance = 50;

class PreTriggerTest : public BufferedRunTest, public ::testing::WithParamInterface<sim::TremoluxModel> {
 protected:
  PreTriggerTest() : BufferedRunTest(modelConfig(GetParam())) {}
  void SetUp() override {
    ASSERT_TRUE(attach()) << logText();
    ASSERT_TRUE(initializeAdc(unit_)) << logText();
    unit_.log().setMask(0xFFFFFFF0u & ~(logcat::kAcqData | logcat::kCalibration));
  }
  Record configure(std::uint32_t triggerSource) {
    std::vector<ScanEntry> entries = {{1, 0, 2}, {2, 0, 2}};
    const kernel::ScopedCallerBuffer scan(entries.data(), entries.size() * sizeof(ScanEntry));
    return run(Command::ADC_CONFIG, Record::with({{AdcConfig::acqMode, 3},
                                                  {AdcConfig::preCount, kPreScans * kChannels},
                                                  {AdcConfig::postCount, kPostScans * kChannels},
                                                  {AdcConfig::periodMs, 0},
                                                  {AdcConfig::periodNs, static_cast<std::uint32_t>(kPostPeriodNs)},
                                                  {AdcConfig::prePeriodMs, kPrePeriodNs / 1'000'000},
                                                  {AdcConfig::scanSequence, scan.address()},
                                                  {AdcConfig::chanCount, kChannels},
                                                  {DspAdcConfig::triggerSource, triggerSource},
                                                  {DspAdcConfig::triggerLevel, kLevelCode}}));
  }
};

TEST_P(PreTriggerTest, PreScansThenTheTriggerAtTheCrossingThenPostScans) {
  sim_.setInputSignal(1, sim::InputSignal{.kind = sim::InputSignal::Kind::Ramp, .level = kRampStart, .step = kStep});
  sim_.setInputSignal(2, sim::InputSignal{.level = kLevel2});
  ASSERT_EQ(configure(5u | 1u << 16).errorCode(), 0u) << logText();
  ASSERT_EQ(run(Command::ADC_ARM).errorCode(), 0u) << logText();
  ASSERT_EQ(startIntoBuffer().errorCode(), 0u);
  Record status;
  ASSERT_TRUE(awaitRunEnd(status)) << logText();
  EXPECT_EQ(status.errorCode(), 0u);
  EXPECT_NE(status[AdcStatus::status] & bit::kAcqTriggered, 0u) << "the trigger event was seen";
  const std::uint32_t samples = status[AdcStatus::transferred];
  ASSERT_EQ(samples % kChannels, 0u) << samples;
  const std::uint32_t scans = samples / kChannels;
  ASSERT_GE(scans, kPreScans + kPostScans) << logText();
  const std::uint32_t firstPost = scans - kPostScans;
  // The ramp went on through every scan, channel 2 held its level.
  EXPECT_EQ(buffer_[0], kRampStart);
  for (std::uint32_t k = 0; k < scans; ++k) {
    ASSERT_EQ(buffer_[kChannels * k], static_cast<std::uint16_t>(kRampStart + kStep * static_cast<std::int32_t>(k))) << k;
    ASSERT_EQ(buffer_[kChannels * k + 1], kLevel2) << k;
  }
  // The comparator fired on the conversion at the crossing, and the
  // post-trigger scans begin with the scan that holds it.
  EXPECT_EQ(buffer_[kChannels * firstPost], kCrossing) << std::hex << buffer_[kChannels * firstPost];
  EXPECT_EQ(firstPost, (kCrossing - kRampStart) / kStep);
  // The pre-trigger scans at the pre period, the post-trigger ones at the post period.
  ASSERT_NO_FATAL_FAILURE(
      expectScanPeriods(kChannels, scans, firstPost, {kPrePeriodNs, kPeriodTolerance, kPostPeriodNs, kPeriodTolerance}));
  EXPECT_EQ(sim_.processorFault(), std::nullopt);
}

// A trigger that comes during the PreCount scans is taken after them.
TEST_P(PreTriggerTest, AnEarlyTriggerStillLeavesThePreCount) {
  sim_.setInputSignal(1, sim::InputSignal{.level = kCrossing});
  sim_.setInputSignal(2, sim::InputSignal{.level = kLevel2});
  // The input stands at the level: no rising edge comes, the software trigger does.
  ASSERT_EQ(configure(5u | 1u << 16).errorCode(), 0u) << logText();
  ASSERT_EQ(run(Command::ADC_ARM).errorCode(), 0u) << logText();
  ASSERT_EQ(run(Command::ADC_SOFTTRIG).errorCode(), 0u);
  ASSERT_EQ(startIntoBuffer().errorCode(), 0u);
  Record status;
  ASSERT_TRUE(awaitRunEnd(status)) << logText();
  const std::uint32_t scans = status[AdcStatus::transferred] / kChannels;
  EXPECT_GE(scans, kPreScans + kPostScans) << logText();
  EXPECT_LE(scans, kPreScans + kPostScans + 1) << logText();
  EXPECT_NE(status[AdcStatus::status] & bit::kAcqTriggered, 0u);
}

TEST_P(PreTriggerTest, WithoutATriggerThePreTriggerScansGoOn) {
  sim_.setInputSignal(1, sim::InputSignal{.level = kRampStart});
  ASSERT_EQ(configure(5u | 1u << 16).errorCode(), 0u) << logText();
  ASSERT_EQ(run(Command::ADC_ARM).errorCode(), 0u) << logText();
  ASSERT_EQ(startIntoBuffer().errorCode(), 0u);
  // Past the PreCount scans at the pre period, and still waiting.
  ASSERT_TRUE(test_support::WaitUntil([&] {
    readRegister(unit_, reg::kStatus);
    return sim_.sampleStoreTimes().size() >= 2 * kPreScans * kChannels;
  })) << sim_.sampleStoreTimes().size();
  // Every one of them a pre-trigger scan.
  ASSERT_NO_FATAL_FAILURE(
      expectScanPeriods(kChannels, 2 * kPreScans, 2 * kPreScans, {kPrePeriodNs, kPeriodTolerance, kPostPeriodNs, kPeriodTolerance}));
  const Record status = run(Command::ADC_STATUS);
  EXPECT_EQ(status[AdcStatus::status] & bit::kAcqTriggered, 0u);
  EXPECT_NE(status[AdcStatus::status] & bit::kAcqArmed, 0u);
  EXPECT_EQ(run(Command::ADC_DISARM).errorCode(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Models, PreTriggerTest, ::testing::Values(sim::TremoluxModel::T512, sim::TremoluxModel::T516),
                         [](const ::testing::TestParamInfo<sim::TremoluxModel>& info) {
                           return std::string(info.param == sim::TremoluxModel::T512 ? "T512" : "T516");
                         });

}  // namespace
}  // namespace drivers::portable::tremolux::testing

// Acquisition mode 3 with a complex start, end to end on the engine, on
// both families: PreCount scans at the pre period, then scans at the pre
// period until the program's comparison of the trigger channel meets its
// condition, then PostCount scans at the post period. After the PreCount
// scans each scan is followed by the trigger channel's own conversion; only
// the scans reach the FIFO.
#include <string>
#include <vector>

#include "buffered_run_fixture.h"
#include "complex_member.h"
#include "driver_contract/scan_entry.h"
#include "drivers/common/engine/acq_status.h"
#include "kernel/caller_buffers.h"
#include "program_checks.h"

namespace drivers::portable::tremolux::testing {
namespace {

using driver_contract::Command;
using driver_contract::ScanEntry;
namespace bit = common::acqbit;

constexpr std::uint16_t kLowThreshold = 0x3900;
// The member's level converts to code 0x1000 on both families: 625 mV of
// the /512's 5-V span, 1.25 V of the /516's 10-V span.
constexpr std::uint16_t kThreshold = 0x1000, kLevel2 = 0x5678, kLevel3 = 0x2345, kLevel4 = 0x3456;
constexpr std::int32_t kStep = 16;
// Channel 1 is converted once or twice in each pre-trigger scan (its scan
// slot, and its trigger slot where there is one): it crosses the level
// between 100 and 200 scans in, well below the level at the PreCount.
constexpr std::uint16_t kRampStart = kThreshold - 200 * kStep;
constexpr std::uint32_t kPreScans = 20, kPostScans = 100;
constexpr std::int64_t kPrePeriodNs = 1'000'000, kPostPeriodNs = 250'000;
constexpr std::int64_t kPeriodTolerance = 50;

// The family and the scan list: where channel 1 (the trigger channel)
// stands among channels 2, 3 and 4, which hold their levels. A /516 scan
// ring of four slots goes on after the trigger without being primed afresh.
struct Layout {
  const char* name;
  sim::TremoluxModel model;
  std::vector<std::uint16_t> channels;
};
const Layout kLayouts[] = {
    {"T512", sim::TremoluxModel::T512, {1, 2}},
    {"T516", sim::TremoluxModel::T516, {1, 2}},
    {"T512TriggerChannelSecond", sim::TremoluxModel::T512, {2, 1}},
    {"T516TriggerChannelSecond", sim::TremoluxModel::T516, {2, 1}},
    {"T512ThreeChannels", sim::TremoluxModel::T512, {3, 1, 2}},
    {"T516ThreeChannels", sim::TremoluxModel::T516, {3, 1, 2}},
    {"T516FourChannels", sim::TremoluxModel::T516, {3, 1, 4, 2}},
};

std::uint16_t levelOf(std::uint16_t channel) { return channel == 2 ? kLevel2 : channel == 3 ? kLevel3 : kLevel4; }

class ComplexPreTriggerTest : public BufferedRunTest, public ::testing::WithParamInterface<Layout> {
 protected:
  ComplexPreTriggerTest() : BufferedRunTest(modelConfig(GetParam().model)) {}
  std::uint32_t scanWidth() const { return static_cast<std::uint32_t>(GetParam().channels.size()); }
  std::uint16_t sample(std::uint32_t scan, std::uint32_t slot) const { return buffer_[scanWidth() * scan + slot]; }
  std::uint16_t ramp(std::uint32_t scan) const {
    for (std::uint32_t slot = 0; slot < scanWidth(); ++slot)
      if (GetParam().channels[slot] == 1) return sample(scan, slot);
    return 0;
  }
  // Every channel but the trigger channel at its level in a scan.
  void expectLevels(std::uint32_t scan) const {
    for (std::uint32_t slot = 0; slot < scanWidth(); ++slot) {
      const std::uint16_t channel = GetParam().channels[slot];
      if (channel != 1) {
        ASSERT_EQ(sample(scan, slot), levelOf(channel)) << "scan " << scan << " slot " << slot;
      }
    }
  }
  void SetUp() override {
    ASSERT_TRUE(attach()) << logText();
    ASSERT_TRUE(initializeAdc(unit_)) << logText();
    unit_.log().setMask(0xFFFFFFF0u & ~(logcat::kAcqData | logcat::kCalibration));
    sim_.setInputSignal(2, sim::InputSignal{.level = kLevel2});
    sim_.setInputSignal(3, sim::InputSignal{.level = kLevel3});
    sim_.setInputSignal(4, sim::InputSignal{.level = kLevel4});
  }
  // Mode 3 of the layout's channels, one rising-edge member on channel 1.
  Record configure() {
    std::vector<ScanEntry> entries;
    for (std::uint16_t channel : GetParam().channels) entries.push_back({channel, 0, 2});
    ComplexMember member(GetParam().model == sim::TremoluxModel::T512 ? 625'000 : 1'250'000);
    const kernel::ScopedCallerBuffer scan(entries.data(), entries.size() * sizeof(ScanEntry));
    Record record = Record::with({{AdcConfig::acqMode, 3},
                                  {AdcConfig::preCount, kPreScans * scanWidth()},
                                  {AdcConfig::postCount, kPostScans * scanWidth()},
                                  {AdcConfig::periodMs, 0},
                                  {AdcConfig::periodNs, static_cast<std::uint32_t>(kPostPeriodNs)},
                                  {AdcConfig::prePeriodMs, kPrePeriodNs / 1'000'000},
                                  {AdcConfig::scanSequence, scan.address()},
                                  {AdcConfig::chanCount, scanWidth()}});
    for (const auto& [word, value] : member.words()) record[word] = value;
    return run(Command::ADC_CONFIG, record);
  }
  // Configured and armed, the program checked.
  void arm() {
    ASSERT_EQ(configure().errorCode(), 0u) << logText();
    ASSERT_EQ(run(Command::ADC_ARM).errorCode(), 0u) << logText();
    EXPECT_EQ(programFaults(unit_, sim_, logText()), "");
    ASSERT_EQ(sim_.dataMemory(kLowThreshold), kThreshold) << "the level in converter codes, unity calibration";
  }
};

TEST_P(ComplexPreTriggerTest, PreScansThenTheTriggerAtTheCrossingThenPostScans) {
  sim_.setInputSignal(1, sim::InputSignal{.kind = sim::InputSignal::Kind::Ramp, .level = kRampStart, .step = kStep});
  arm();
  ASSERT_EQ(startIntoBuffer().errorCode(), 0u);
  Record status;
  ASSERT_TRUE(awaitRunEnd(status)) << logText();
  EXPECT_EQ(status.errorCode(), 0u);
  EXPECT_NE(status[AdcStatus::status] & bit::kAcqTriggered, 0u) << "the program's trigger pulse was seen";
  const std::uint32_t samples = status[AdcStatus::transferred];
  ASSERT_EQ(samples % scanWidth(), 0u) << samples;
  const std::uint32_t scans = samples / scanWidth();
  ASSERT_GE(scans, kPreScans + kPostScans) << logText();
  const std::uint32_t firstPost = scans - kPostScans;
  // Every scan holds its channels in their order: no trigger conversion
  // among them.
  for (std::uint32_t k = 0; k < scans; ++k) ASSERT_NO_FATAL_FAILURE(expectLevels(k));
  // Channel 1 moves on with every scan before the trigger (its trigger slot
  // converts it too where there is one) and one conversion a scan after it.
  EXPECT_EQ(ramp(0), kRampStart);
  for (std::uint32_t k = 1; k < scans; ++k) {
    const std::int32_t moved = static_cast<std::int16_t>(ramp(k) - ramp(k - 1));
    if (k <= firstPost) {
      ASSERT_TRUE(moved == kStep || moved == 2 * kStep) << "scan " << k << ": " << moved;
    } else {
      ASSERT_EQ(moved, kStep) << "scan " << k;
    }
  }
  // The trigger slot after each pre-trigger scan's own converts channel 1
  // one step on: the last pre-trigger scan's met the level, the one before
  // it did not, and the first post-trigger scan follows.
  const auto beforeLast = static_cast<std::int16_t>(ramp(firstPost - 2));
  const auto lastPre = static_cast<std::int16_t>(ramp(firstPost - 1));
  const auto first = static_cast<std::int16_t>(ramp(firstPost));
  EXPECT_LT(beforeLast + kStep, kThreshold) << std::hex << beforeLast;
  EXPECT_GE(lastPre + kStep, kThreshold) << std::hex << lastPre;
  EXPECT_EQ(first, lastPre + 2 * kStep) << std::hex << first;
  ASSERT_NO_FATAL_FAILURE(expectScanPeriods(scanWidth(), scans, firstPost,
                                            {kPrePeriodNs, kPeriodTolerance, kPostPeriodNs, kPeriodTolerance}));
  EXPECT_EQ(sim_.processorFault(), std::nullopt);
}

// Channel 1 above the level from the start: no rising edge comes, the run
// goes on at the pre period past the PreCount scans, armed and untriggered.
TEST_P(ComplexPreTriggerTest, WithoutACrossingThePreTriggerScansGoOn) {
  sim_.setInputSignal(1, sim::InputSignal{.level = kThreshold + 0x100});
  arm();
  ASSERT_EQ(startIntoBuffer().errorCode(), 0u);
  ASSERT_TRUE(test_support::WaitUntil([&] {
    readRegister(unit_, reg::kStatus);
    return sim_.sampleStoreTimes().size() >= 2 * kPreScans * scanWidth();
  })) << sim_.sampleStoreTimes().size();
  // Every one of them a pre-trigger scan.
  ASSERT_NO_FATAL_FAILURE(
      expectScanPeriods(scanWidth(), 2 * kPreScans, 2 * kPreScans, {kPrePeriodNs, kPeriodTolerance, kPostPeriodNs, kPeriodTolerance}));
  const Record status = run(Command::ADC_STATUS);
  EXPECT_EQ(status[AdcStatus::status] & bit::kAcqTriggered, 0u);
  EXPECT_NE(status[AdcStatus::status] & bit::kAcqArmed, 0u);
  EXPECT_EQ(run(Command::ADC_DISARM).errorCode(), 0u);
  EXPECT_EQ(sim_.processorFault(), std::nullopt);
}

// Channel 1 stands below the level: the software trigger starts the post
// scans, but only after the PreCount scans.
TEST_P(ComplexPreTriggerTest, ASoftwareTriggerStillLeavesThePreCount) {
  sim_.setInputSignal(1, sim::InputSignal{.level = kRampStart});
  arm();
  ASSERT_EQ(run(Command::ADC_SOFTTRIG).errorCode(), 0u);
  ASSERT_EQ(startIntoBuffer().errorCode(), 0u);
  Record status;
  ASSERT_TRUE(awaitRunEnd(status)) << logText();
  EXPECT_EQ(status.errorCode(), 0u);
  EXPECT_NE(status[AdcStatus::status] & bit::kAcqTriggered, 0u);
  const std::uint32_t samples = status[AdcStatus::transferred];
  ASSERT_EQ(samples % scanWidth(), 0u) << samples;
  const std::uint32_t scans = samples / scanWidth();
  EXPECT_GE(scans, kPreScans + kPostScans) << logText();
  EXPECT_LE(scans, kPreScans + kPostScans + 1) << logText();
  for (std::uint32_t k = 0; k < scans; ++k) {
    ASSERT_EQ(ramp(k), kRampStart) << "scan " << k;
    ASSERT_NO_FATAL_FAILURE(expectLevels(k));
  }
  // The latched trigger gives each scan's last interval the post period's
  // remainder from the start: the PreCount scans keep the pre period within
  // one sample time.
  constexpr std::int64_t kSampleTime = 1'100;
  ASSERT_NO_FATAL_FAILURE(expectScanPeriods(scanWidth(), scans, scans - kPostScans,
                                            {kPrePeriodNs, kSampleTime, kPostPeriodNs, kPeriodTolerance}));
  EXPECT_EQ(sim_.processorFault(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Layouts, ComplexPreTriggerTest, ::testing::ValuesIn(kLayouts),
                         [](const ::testing::TestParamInfo<Layout>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace drivers::portable::tremolux::testing

// A complex (multi-channel) start on the /512, end to end on the engine:
// the trigger channels' entry words, thresholds and comparison states in
// the generated program, the unit's sample clock running from the arm (the
// force bit), and the program deciding when its trigger came. The
// comparisons take the trigger scan that meets the condition; the
// post-trigger scans follow it.
#include <string>
#include <vector>

#include "buffered_run_fixture.h"
#include "driver_contract/scan_entry.h"
#include "drivers/common/engine/acq_status.h"
#include "kernel/caller_buffers.h"
#include "testing/wait_until.h"

namespace drivers::portable::tremolux::testing {
namespace {

using driver_contract::Command;
using driver_contract::ScanEntry;
namespace bit = common::acqbit;

constexpr std::uint16_t kLowThreshold = 0x3900;  // 0x3900 + 3k: member k's low threshold
constexpr std::uint16_t kRampStart = 0xF000, kLevel2 = 0x5678;
constexpr std::int32_t kStep = 16;

struct Member {
  std::uint16_t channel;
  std::uint8_t sense;  // 0 rising edge, 2 at or above
  std::int32_t microvolts;
};

struct ComplexCase {
  const char* name;
  std::vector<Member> members;
  const char* operators;
  bool atOnce;  // the second member alone starts the run: at its first trigger scan
};

// Channel 1 ramps up through 312.5 mV; channel 2 stays at 0x5678 (+3.4 V
// of the /512's 5 V), above its 1-V level.
const ComplexCase kCases[] = {
    {"RisingEdgeOnChannel1", {{1, 0, 312'500}}, "", false},
    {"BothMembers", {{1, 0, 312'500}, {2, 2, 1'000'000}}, "&", false},
    {"AnyMember", {{1, 0, 312'500}, {2, 2, 1'000'000}}, "+", true},
};

class ComplexTriggerTest : public BufferedRunTest, public ::testing::WithParamInterface<ComplexCase> {
 protected:
  ComplexTriggerTest() : BufferedRunTest(modelConfig(sim::TremoluxModel::T512)) {}
  void SetUp() override {
    ASSERT_TRUE(attach()) << logText();
    ASSERT_TRUE(initializeAdc(unit_)) << logText();
    unit_.log().setMask(0xFFFFFFF0u & ~(logcat::kAcqData | logcat::kCalibration));
  }
  // Mode 0, 100 scans of channels 1 and 2 at 1 ms, the complex start.
  Record configure(const ComplexCase& c) {
    std::vector<ScanEntry> entries = {{1, 0, 2}, {2, 0, 2}};
    std::vector<std::uint16_t> channels;
    std::vector<std::uint8_t> gains, polarities, senses;
    std::vector<std::int32_t> lows, highs;
    for (const Member& m : c.members) {
      channels.push_back(m.channel);
      gains.push_back(0);
      polarities.push_back(1);
      senses.push_back(m.sense);
      lows.push_back(m.microvolts);
      highs.push_back(100'000);
    }
    std::string operators = c.operators;
    const auto n = c.members.size();
    const kernel::ScopedCallerBuffer scan(entries.data(), entries.size() * sizeof(ScanEntry)),
        channelArray(channels.data(), 2 * n), gainArray(gains.data(), n), polarityArray(polarities.data(), n),
        senseArray(senses.data(), n), lowArray(lows.data(), 4 * n), highArray(highs.data(), 4 * n),
        operatorText(operators.data(), operators.size() + 1);
    return run(Command::ADC_CONFIG, Record::with({{AdcConfig::acqMode, 0},
                                                  {AdcConfig::postCount, 200},
                                                  {AdcConfig::periodMs, 1},
                                                  {AdcConfig::scanSequence, scan.address()},
                                                  {AdcConfig::chanCount, 2},
                                                  {DspAdcConfig::triggerSource, 7},
                                                  {DspAdcConfig::triggerCount, static_cast<std::uint32_t>(n)},
                                                  {DspAdcConfig::channels, channelArray.address()},
                                                  {DspAdcConfig::gains, gainArray.address()},
                                                  {DspAdcConfig::polarities, polarityArray.address()},
                                                  {DspAdcConfig::senses, senseArray.address()},
                                                  {DspAdcConfig::triggerLevel, lowArray.address()},
                                                  {DspAdcConfig::hysteresis, highArray.address()},
                                                  {DspAdcConfig::operatorText, operatorText.address()}}));
  }
};

TEST_P(ComplexTriggerTest, TheProgramStartsTheRunAtItsCondition) {
  const ComplexCase& c = GetParam();
  sim_.setInputSignal(1, sim::InputSignal{.kind = sim::InputSignal::Kind::Ramp, .level = kRampStart, .step = kStep});
  sim_.setInputSignal(2, sim::InputSignal{.level = kLevel2});
  ASSERT_EQ(configure(c).errorCode(), 0u) << logText();
  ASSERT_EQ(run(Command::ADC_ARM).errorCode(), 0u) << logText();
  // 312.5 mV of the /512's 5-V span, with unity calibration.
  const std::uint16_t threshold = sim_.dataMemory(kLowThreshold);
  ASSERT_EQ(threshold, 0x0800);
  ASSERT_EQ(startIntoBuffer().errorCode(), 0u);
  Record status;
  ASSERT_TRUE(awaitRunEnd(status)) << logText();
  EXPECT_EQ(status.errorCode(), 0u);
  ASSERT_EQ(status[AdcStatus::transferred], 200u) << logText();
  EXPECT_NE(status[AdcStatus::status] & bit::kAcqTriggered, 0u) << "the program's trigger pulse was seen";
  const std::uint16_t first = buffer_[0];
  if (c.atOnce) {
    EXPECT_LT(static_cast<std::int16_t>(first), static_cast<std::int16_t>(threshold)) << std::hex << first;
  } else {
    EXPECT_EQ(first, threshold + kStep) << std::hex << "the scan after the crossing: " << first;
  }
  for (std::size_t k = 1; k < 100; ++k) {
    ASSERT_EQ(static_cast<std::uint16_t>(buffer_[2 * k] - buffer_[2 * (k - 1)]), kStep) << "scan " << k;
    ASSERT_EQ(buffer_[2 * k + 1], kLevel2) << "scan " << k;
  }
  EXPECT_EQ(sim_.processorFault(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Cases, ComplexTriggerTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ComplexCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace drivers::portable::tremolux::testing

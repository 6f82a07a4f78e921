// Acquisition mode 1 end to end on the engine: the trigger re-arms itself
// after each post-trigger block, so a level start on a simulated sawtooth
// brings one block per crossing, each beginning at the level, until the
// caller's buffer is full; the unit stays armed (it is never idle) until
// ADC_DISARM. A complex trigger (the program deciding its trigger while the
// clock runs) re-arms the same way.
#include <chrono>
#include <cstdint>
#include <vector>

#include "buffered_run_fixture.h"
#include "complex_member.h"
#include "driver_contract/scan_entry.h"
#include "drivers/common/engine/acq_status.h"
#include "kernel/caller_buffers.h"
#include "testing/wait_until.h"

namespace drivers::portable::tremolux::testing {
namespace {

using driver_contract::Command;
using driver_contract::ScanEntry;
namespace bit = common::acqbit;

struct Rearmed {
  const char* name;
  sim::TremoluxModel model;
  bool complex;
};

constexpr Rearmed kCases[] = {
    {"T512Level", sim::TremoluxModel::T512, false},
    {"T516Level", sim::TremoluxModel::T516, false},
    {"T512Complex", sim::TremoluxModel::T512, true},
    {"T516Complex", sim::TremoluxModel::T516, true},
};

class AutoRearmTest : public BufferedRunTest, public ::testing::WithParamInterface<Rearmed> {
 protected:
  static constexpr std::uint16_t kLevel2 = 0x5678;
  static constexpr std::uint32_t kScans = 100, kChannels = 2, kBlock = kScans * kChannels;
  // The level start: DAC code 0x900, met at converter code 0x1000.
  static constexpr std::uint16_t kLevelCode = 0x900, kCrossing = 0x1000;
  // A rising sawtooth through the level once every 256 scans (25.6 ms of
  // the unit's time: the simulated processor serves every microsecond of it,
  // which a sanitized build on a busy host does far slower than real time).
  static constexpr std::uint16_t kRampStart = 0xF000;
  static constexpr std::int32_t kStep = 256;

  AutoRearmTest() : BufferedRunTest(smallHalfFull(GetParam().model)) {}
  // The driver reads below half full only once the unit is idle, which a
  // re-arming run never is: the /516's FIFO flags half full every two
  // blocks (the /512's at 2,048 words, every eleventh).
  static sim::TremoluxConfig smallHalfFull(sim::TremoluxModel model) {
    sim::TremoluxConfig config = modelConfig(model);
    config.fifoHalfFull = 2 * kBlock;
    return config;
  }
  void SetUp() override {
    ASSERT_TRUE(attach()) << logText();
    ASSERT_TRUE(initializeAdc(unit_)) << logText();
    unit_.log().setMask(0xFFFFFFF0u & ~(logcat::kAcqData | logcat::kCalibration));
    sim_.setInputSignal(1, sim::InputSignal{.kind = sim::InputSignal::Kind::Ramp, .level = kRampStart, .step = kStep});
    sim_.setInputSignal(2, sim::InputSignal{.level = kLevel2});
  }
  // Mode 1, blocks of 100 scans of channels 1 and 2 at 100 us.
  Record configure() {
    std::vector<ScanEntry> entries = {{1, 0, 2}, {2, 0, 2}};
    const kernel::ScopedCallerBuffer scan(entries.data(), entries.size() * sizeof(ScanEntry));
    Record record = Record::with({{AdcConfig::acqMode, 1},
                                  {AdcConfig::postCount, kBlock},
                                  {AdcConfig::periodMs, 0},
                                  {AdcConfig::periodNs, 100'000},
                                  {AdcConfig::scanSequence, scan.address()},
                                  {AdcConfig::chanCount, kChannels}});
    // The complex start: one rising-edge member on channel 1 whose level
    // converts to 0x1000 (625 mV of the /512's 5-V span, 1.25 V of the
    // /516's 10-V span).
    ComplexMember member(GetParam().model == sim::TremoluxModel::T512 ? 625'000 : 1'250'000);
    if (GetParam().complex) {
      for (const auto& [word, value] : member.words()) record[word] = value;
    } else {
      record[DspAdcConfig::triggerSource] = 5u | 1u << 16;
      record[DspAdcConfig::triggerLevel] = kLevelCode;
    }
    return run(Command::ADC_CONFIG, record);
  }
  // The first sample of each block: the level start's run begins with the
  // sample that met the level; the complex start's a few conversions after
  // the trigger scan that crossed it (one on the /512, six on the /516),
  // the same in every block.
  std::uint16_t blockStart() const { return GetParam().complex ? buffer_[0] : kCrossing; }
};

TEST_P(AutoRearmTest, EachCrossingBringsABlockThatBeginsAtTheLevelUntilTheBufferIsFull) {
  ASSERT_EQ(configure().errorCode(), 0u) << logText();
  ASSERT_EQ(run(Command::ADC_ARM).errorCode(), 0u) << logText();
  ASSERT_EQ(startIntoBuffer().errorCode(), 0u);
  // Six crossings' worth of the unit's time, which a sanitized build on a
  // busy host serves many times slower than real time.
  constexpr auto kRunBound = std::chrono::seconds(60);
  Record status;
  ASSERT_TRUE(test_support::WaitUntil(
      [&] {
        status = run(Command::ADC_STATUS);
        return (status[AdcStatus::status] & bit::kTransferActive) == 0;
      },
      kRunBound))
      << logText();
  EXPECT_EQ(status.errorCode(), 0u) << logText();
  ASSERT_EQ(status[AdcStatus::transferred], buffer_.size()) << logText();
  EXPECT_NE(status[AdcStatus::status] & bit::kAcqTriggered, 0u);
  EXPECT_NE(status[AdcStatus::status] & bit::kAcqArmed, 0u) << "a re-arming run never ends by itself";
  EXPECT_EQ(readRegister(unit_, reg::kStatus) & 0x80, 0) << "the unit waits for its next trigger: it is not idle";

  if (GetParam().complex) {
    EXPECT_GT(buffer_[0], kCrossing) << std::hex << buffer_[0];
    EXPECT_LE(buffer_[0], kCrossing + 6 * kStep) << std::hex << buffer_[0];
  }
  // Five blocks, each from the crossing on: channel 1 climbs the sawtooth,
  // channel 2 holds its level.
  for (std::size_t k = 0; k < buffer_.size() / kChannels; ++k) {
    const auto inBlock = static_cast<std::int32_t>(k % kScans);
    ASSERT_EQ(buffer_[kChannels * k], static_cast<std::uint16_t>(blockStart() + kStep * inBlock))
        << "block " << k / kScans << ", scan " << inBlock;
    ASSERT_EQ(buffer_[kChannels * k + 1], kLevel2) << k;
  }
  EXPECT_EQ(sim_.processorFault(), std::nullopt);

  EXPECT_EQ(run(Command::ADC_DISARM).errorCode(), 0u);
  status = run(Command::ADC_STATUS);
  EXPECT_EQ(status[AdcStatus::status] & bit::kAcqArmed, 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, AutoRearmTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Rearmed>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace drivers::portable::tremolux::testing

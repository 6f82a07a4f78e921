// Trigger-source runs on the engine against the simulated unit: mode 0,
// 100 scans of channels 1 and 2 at 1 ms, channel 2 at a fixed level, with
// the trigger words a test adds; the unit's clock is host time, which a
// test may move ahead.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "buffered_run_fixture.h"
#include "driver_contract/scan_entry.h"
#include "drivers/common/engine/acq_status.h"
#include "kernel/caller_buffers.h"
#include "kernel/clock.h"

namespace drivers::portable::tremolux::testing {

class TriggerSourceTest : public BufferedRunTest {
 protected:
  static constexpr std::uint16_t kLevel2 = 0x5678;
  static constexpr std::uint32_t kScans = 100, kChannels = 2;
  static constexpr std::int32_t kStep = 16;
  static inline std::atomic<std::int64_t> clockAhead{0};

  static sim::TremoluxConfig movableClock(sim::TremoluxModel model) {
    sim::TremoluxConfig config;
    config.model = model;
    config.clock = [] { return kernel::HostTimeTicks() + clockAhead.load(); };
    return config;
  }

  explicit TriggerSourceTest(sim::TremoluxModel model = sim::TremoluxModel::T516) : BufferedRunTest(movableClock(model)) {
    clockAhead = 0;
  }
  void SetUp() override {
    ASSERT_TRUE(attach()) << logText();
    ASSERT_TRUE(initializeAdc(unit_)) << logText();
    unit_.log().setMask(0xFFFFFFF0u & ~(logcat::kAcqData | logcat::kCalibration));
    sim_.setInputSignal(2, sim::InputSignal{.level = kLevel2});
  }
  Record configure(std::vector<std::pair<driver_contract::RecordWord, std::uint32_t>> trigger) {
    std::vector<driver_contract::ScanEntry> entries = {{1, 0, 2}, {2, 0, 2}};
    const kernel::ScopedCallerBuffer scan(entries.data(), entries.size() * sizeof(driver_contract::ScanEntry));
    std::vector<std::pair<driver_contract::RecordWord, std::uint32_t>> words = {
        {AdcConfig::acqMode, 0},
        {AdcConfig::postCount, kScans * kChannels},
        {AdcConfig::periodMs, 1},
        {AdcConfig::scanSequence, scan.address()},
        {AdcConfig::chanCount, kChannels}};
    words.insert(words.end(), trigger.begin(), trigger.end());
    Record record;
    for (const auto& [word, value] : words) record[word] = value;
    return run(driver_contract::Command::ADC_CONFIG, record);
  }
  void armAndStart() {
    ASSERT_EQ(run(driver_contract::Command::ADC_ARM).errorCode(), 0u) << logText();
    ASSERT_EQ(startIntoBuffer().errorCode(), 0u);
  }
  // The armed run's end awaited: every scan came, triggered.
  void awaitWholeRun(Record& status) {
    namespace bit = common::acqbit;
    ASSERT_TRUE(awaitRunEnd(status)) << logText();
    EXPECT_EQ(status.errorCode(), 0u);
    EXPECT_EQ(status[AdcStatus::transferred], kScans * kChannels) << logText();
    EXPECT_NE(status[AdcStatus::status] & bit::kAcqTriggered, 0u) << "the trigger event was seen";
    for (std::size_t k = 0; k < kScans; ++k) ASSERT_EQ(buffer_[kChannels * k + 1], kLevel2) << k;
    EXPECT_EQ(sim_.processorFault(), std::nullopt);
  }
  // Armed and started; the run's end awaited.
  void runToEnd(Record& status) {
    armAndStart();
    awaitWholeRun(status);
  }
  // Armed and started, then a second of the unit's time: nothing started.
  void expectNoStart() {
    namespace bit = common::acqbit;
    armAndStart();
    clockAhead += 10'000'000;
    EXPECT_NE(readRegister(unit_, reg::kStatus) & 0x80, 0) << "the unit is idle";
    const Record status = run(driver_contract::Command::ADC_STATUS);
    EXPECT_EQ(status[AdcStatus::transferred], 0u);
    EXPECT_EQ(status[AdcStatus::status] & bit::kAcqTriggered, 0u);
    EXPECT_NE(status[AdcStatus::status] & bit::kAcqArmed, 0u);
  }
};

}  // namespace drivers::portable::tremolux::testing

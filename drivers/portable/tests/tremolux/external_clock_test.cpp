// The /516's external sample clock end to end on the engine: the clock
// word's low two bits choose it whatever its master and slave bits say,
// and the unit then scans at the pace of its external input (divided by the
// divisor the request carries), also after a run on the internal clock.
#include <vector>

#include "buffered_run_fixture.h"
#include "driver_contract/scan_entry.h"
#include "kernel/caller_buffers.h"

namespace drivers::portable::tremolux::testing {
namespace {

using driver_contract::Command;
using driver_contract::ScanEntry;

constexpr std::int64_t kExternalNs = 40'000;  // one sample each 40 us
constexpr std::uint32_t kChannels = 2, kScans = 20;

struct ClockCase {
  const char* name;
  std::uint32_t clockWord;
  std::uint32_t divisor;
};

sim::TremoluxConfig externalClock() {
  sim::TremoluxConfig config;
  config.model = sim::TremoluxModel::T516;
  config.externalClockNs = kExternalNs;
  return config;
}

class ExternalClockTest : public BufferedRunTest, public ::testing::WithParamInterface<ClockCase> {
 protected:
  ExternalClockTest() : BufferedRunTest(externalClock()) {}
  void SetUp() override {
    ASSERT_TRUE(attach()) << logText();
    ASSERT_TRUE(initializeAdc(unit_)) << logText();
    unit_.log().setMask(0xFFFFFFF0u & ~(logcat::kAcqData | logcat::kCalibration));
  }
  // periodNs is the divisor with an external clock.
  Record configure(std::uint32_t clockWord, std::uint32_t periodMs, std::uint32_t periodNs) {
    std::vector<ScanEntry> entries = {{1, 0, 2}, {2, 0, 2}};
    const kernel::ScopedCallerBuffer scan(entries.data(), entries.size() * sizeof(ScanEntry));
    return run(Command::ADC_CONFIG, Record::with({{AdcConfig::postCount, kScans * kChannels},
                                                  {AdcConfig::periodMs, periodMs},
                                                  {AdcConfig::periodNs, periodNs},
                                                  {AdcConfig::clockSource, clockWord},
                                                  {AdcConfig::scanSequence, scan.address()},
                                                  {AdcConfig::chanCount, kChannels}}));
  }
  // Arms, runs to the end and checks every scan's interval: the settling
  // slot and the channels at the clock's pace (ns a slot; 0: the external
  // input's, divided).
  void runAt(std::int64_t slotNs) {
    ASSERT_EQ(run(Command::ADC_ARM).errorCode(), 0u) << logText();
    const Timing516& timing = engineOf(unit_).program.timing;
    if (slotNs == 0) slotNs = kExternalNs * GetParam().divisor;
    const std::int64_t scanNs = (timing.settling + timing.scanCount) * slotNs;
    ASSERT_EQ(startIntoBuffer().errorCode(), 0u);
    Record status;
    ASSERT_TRUE(awaitRunEnd(status)) << logText();
    EXPECT_EQ(status[AdcStatus::transferred], kScans * kChannels);
    const std::vector<std::int64_t> intervals = scanIntervals(kChannels, kScans);
    ASSERT_EQ(intervals.size(), kScans - 1);
    for (std::size_t k = 0; k < intervals.size(); ++k) ASSERT_EQ(intervals[k], scanNs) << "scan " << k;
    EXPECT_EQ(sim_.processorFault(), std::nullopt);
  }
};

TEST_P(ExternalClockTest, ArmsOnAFreshUnitAndScansAtTheExternalPace) {
  ASSERT_EQ(configure(GetParam().clockWord, 0, GetParam().divisor).errorCode(), 0u) << logText();
  ASSERT_NO_FATAL_FAILURE(runAt(0));
}

// The internal run leaves its delay counts and period behind; the external
// run must not scan by them.
TEST_P(ExternalClockTest, AfterAnInternalClockRunScansAtTheExternalPace) {
  ASSERT_EQ(configure(0, 1, 0).errorCode(), 0u) << logText();
  ASSERT_EQ(run(Command::ADC_ARM).errorCode(), 0u) << logText();
  ASSERT_EQ(startIntoBuffer().errorCode(), 0u);
  Record status;
  ASSERT_TRUE(awaitRunEnd(status)) << logText();
  ASSERT_EQ(status[AdcStatus::transferred], kScans * kChannels);
  ASSERT_EQ(configure(GetParam().clockWord, 0, GetParam().divisor).errorCode(), 0u) << logText();
  ASSERT_NO_FATAL_FAILURE(runAt(0));
}

INSTANTIATE_TEST_SUITE_P(Clocks, ExternalClockTest,
                         ::testing::Values(ClockCase{"External", 0x0003, 1}, ClockCase{"Master", 0x2003, 1},
                                           ClockCase{"Slave", 0x4003, 1}, ClockCase{"DividedSlave", 0x4003, 2}),
                         [](const ::testing::TestParamInfo<ClockCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace drivers::portable::tremolux::testing

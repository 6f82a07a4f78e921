// The configured acquisition of a /512 and a /516 unit end to end on the
// engine: the program generated at the arm (on the /516 with its auto-zero
// passes) runs on the simulated processor, which
// converts the simulated channels at each sample interrupt; the event step
// moves the scans into the caller's buffer.
#include <vector>

#include "drivers/common/acq_status.h"
#include "drivers/common/scan_entry.h"
#include "kernel/caller_buffers.h"
#include "testing/wait_until.h"
#include "buffered_run_fixture.h"

namespace drivers::portable::tremolux::testing {
namespace {

using common::Command;
using common::ScanEntry;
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

class ConfiguredRunTest : public BufferedRunTest, public ::testing::WithParamInterface<UnitKind> {
 protected:
  static constexpr std::uint16_t kLevel1 = 0x2345, kLevel2 = 0x5678;
  ConfiguredRunTest() : BufferedRunTest(configOf(GetParam())) {}
  void SetUp() override {
    ASSERT_TRUE(attach()) << logText();
    ASSERT_TRUE(initializeAdc(unit_)) << logText();
    // Every category but the ones that make the /516 program store a marker
    // or a count in place of the samples.
    unit_.log().setMask(0xFFFFFFF0u & ~(logcat::kAcqData | logcat::kCalibration));
    sim_.setInputSignal(1, sim::InputSignal{.level = kLevel1});
    sim_.setInputSignal(2, sim::InputSignal{.level = kLevel2});
  }
  // Mode 0, PostCount 200, 1 ms, immediate trigger, channels 1 and 2 bipolar.
  Record configure() {
    std::vector<ScanEntry> entries = {{1, 0, 2}, {2, 0, 2}};
    const kernel::ScopedCallerBuffer scan(entries.data(), entries.size() * sizeof(ScanEntry));
    return run(Command::ADC_CONFIG, Record::with({{AdcConfig::acqMode, 0},
                                                  {AdcConfig::postCount, 200},
                                                  {AdcConfig::periodMs, 1},
                                                  {AdcConfig::scanSequence, scan.address()},
                                                  {AdcConfig::chanCount, 2}}));
  }
};

TEST_P(ConfiguredRunTest, TwoHundredScansOfTwoLevelsEndTheRun) {
  ASSERT_EQ(configure().errorCode(), 0u) << logText();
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

INSTANTIATE_TEST_SUITE_P(Units, ConfiguredRunTest, ::testing::ValuesIn(kUnits),
                         [](const ::testing::TestParamInfo<UnitKind>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace drivers::portable::tremolux::testing

// The re-arm step the measurements run after they changed the unit: a
// pending reconfiguration re-derives the counts into the program already
// loaded, without a word of it rewritten, and the run takes the new count.
#include <algorithm>
#include <vector>

#include "driver_contract/error_numbers.h"
#include "drivers/portable/tremolux/acq_run.h"
#include "testing/wait_until.h"
#include "unit_fixture.h"

namespace drivers::portable::tremolux::testing {
namespace {

using driver_contract::Command;

class RearmTest : public UnitTest, public ::testing::WithParamInterface<sim::TremoluxModel> {
 protected:
  RearmTest() : UnitTest(modelConfig(GetParam())) {}
  void SetUp() override {
    ASSERT_TRUE(attach()) << logText();
    ASSERT_TRUE(initializeAdc(unit_)) << logText();
    unit_.log().setMask(0xFFFFFFF0u & ~(logcat::kAcqData | logcat::kCalibration));
  }
  // Mode 0, PostCount 200 samples of channels 1 and 2 at 1 ms, immediate.
  Record configure() {
    return configureEveryMillisecond({{1, 0, 2}, {2, 0, 2}}, 200);
  }
};

TEST_P(RearmTest, ANewCountReachesTheLoadedProgram) {
  constexpr std::uint16_t kInnerPostCount = 0x38FA, kOrigin = 0x400;
  ASSERT_EQ(configure().errorCode(), 0u) << logText();
  ASSERT_EQ(run(Command::ADC_ARM).errorCode(), 0u) << logText();
  EXPECT_EQ(rearmStep(unit_), driver_contract::err::kArmed) << "armed already";
  ASSERT_EQ(run(Command::ADC_DISARM).errorCode(), 0u);

  // 60 samples: 30 scans, the inner post count either family keeps as 30.
  Tremolux& engine = engineOf(unit_);
  engine.acq.postCount = 60;
  engine.acq.reconfigure = true;
  const std::size_t writesBefore = sim_.mailboxProgramWrites().size();
  ASSERT_EQ(rearmStep(unit_), 0u) << logText();
  EXPECT_FALSE(engine.acq.reconfigure);
  const std::vector<std::uint16_t> writes = sim_.mailboxProgramWrites();
  EXPECT_TRUE(std::none_of(writes.begin() + static_cast<std::ptrdiff_t>(writesBefore), writes.end(),
                           [](std::uint16_t address) { return address >= kOrigin; }))
      << "no program word rewritten";
  EXPECT_EQ(sim_.dataMemory(kInnerPostCount), 30u);

  // The measurement starts the run itself: the unit stops after 30 scans.
  writeRegister(unit_, reg::kControl, 1);
  ASSERT_TRUE(test_support::WaitUntil([&] { return (readRegister(unit_, reg::kStatus) & 0x80) != 0; })) << logText();
  EXPECT_EQ(sim_.fifoLevel(), 60u);
  EXPECT_EQ(sim_.processorFault(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Models, RearmTest, ::testing::Values(sim::TremoluxModel::T512, sim::TremoluxModel::T516),
                         [](const ::testing::TestParamInfo<sim::TremoluxModel>& info) {
                           return info.param == sim::TremoluxModel::T512 ? std::string("T512") : std::string("T516");
                         });

}  // namespace
}  // namespace drivers::portable::tremolux::testing

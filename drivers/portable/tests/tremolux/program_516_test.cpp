// The /516 program generator: the sample-time search by card type, the
// delay split, the trigger hardware registers and the structure of the
// programs of each acquisition shape.
#include <vector>

#include "drivers/portable/tremolux/fifo.h"
#include "program_checks.h"

namespace drivers::portable::tremolux::testing {
namespace {

constexpr std::uint32_t kType17 = 8681;  // identification of main card type 17

sim::TremoluxConfig model516(std::uint32_t identification) {
  sim::TremoluxConfig config;
  config.model = sim::TremoluxModel::T516;
  config.identification = identification;
  return config;
}

class Program516Test : public UnitTest {
 protected:
  explicit Program516Test(std::uint32_t identification = 0) : UnitTest(model516(identification)) {}
  void SetUp() override {
    ASSERT_TRUE(attach()) << logText();
    ASSERT_EQ(nvrInitMainEEPROM(unit_, false), 0u) << logText();
    ASSERT_EQ(armInitDSPxxx(unit_), 0u);
    // Samples, not the marker or count the diagnostic categories put in.
    unit_.log().setMask(0xFFFFFFFF & ~(0xFu | logcat::kInfo | logcat::kByteCounts));
    logText();
  }
  AcqSettings& acq() { return engineOf(unit_).acq; }
  void twoChannels(std::uint32_t periodNs) {
    acq().mode = 0;
    acq().postCount = 200;
    acq().post = {periodNs / 1'000'000'000, periodNs % 1'000'000'000};
    acq().chanCount = 2;
    acq().scan[0] = {1, 0, true, 2};
    acq().scan[1] = {2, 0, true, 2};
  }
};

struct TimingCase {
  const char* name;
  std::uint32_t identification;
  std::uint32_t periodNs;
  std::uint32_t result, sampleNs, postDelay;
};

class Timing516 : public Program516Test, public ::testing::WithParamInterface<TimingCase> {
 protected:
  Timing516() : Program516Test(GetParam().identification) {}
};

TEST_P(Timing516, SampleTimeByCardAndPeriod) {
  const TimingCase& c = GetParam();
  twoChannels(c.periodNs);
  tremolux::Timing516 timing;
  EXPECT_EQ(armTiming516(unit_, timing), c.result);
  if (c.result != 0) return;
  EXPECT_EQ(timing.sampleNs, c.sampleNs);
  EXPECT_EQ(timing.postDelay, c.postDelay);
}

// (period + 25) / t - 2 slots; type 17 samples every 4 us, the others try
// 1.1 us and step by 50 ns down to 1 us.
INSTANTIATE_TEST_SUITE_P(
    Cards, Timing516,
    ::testing::Values(TimingCase{"Type17Fixed", kType17, 1'000'000, 0, 4000, 248},
                      TimingCase{"Type17TooShort", kType17, 7'950, 65, 0, 0},
                      TimingCase{"Type15First", 0, 1'000'000, 0, 1100, 907},
                      TimingCase{"Type15SecondStep", 0, 2'100, 0, 1050, 0},
                      TimingCase{"Type15LastStep", 0, 2'000, 0, 1000, 0},
                      TimingCase{"Type15TooShort", 0, 1'950, 65, 0, 0}),
    [](const ::testing::TestParamInfo<TimingCase>& info) { return std::string(info.param.name); });

TEST_F(Program516Test, TenThousandDelaySamplesSplitIntoZeroAndTwo) {
  twoChannels(11'002'200);  // (10,000 + 2) samples of 1.1 us
  ASSERT_EQ(armBuildProgram516(unit_), 0u) << logText();
  EXPECT_EQ(programState(unit_).timing.postDelay, 10'000u);
  EXPECT_EQ(sim_.dataMemory(0x38FD), 0);
  EXPECT_EQ(sim_.dataMemory(0x38F8), 2);
  EXPECT_EQ(sim_.registerValue(0), 20) << "1.1 us / 50 ns - 2";
  EXPECT_EQ(sim_.registerValue(2), 20) << "the period is whole samples";
  EXPECT_EQ(sim_.dataMemory(0x38FE), 2);
  EXPECT_EQ(sim_.dataMemory(0x38FA), 100);
  EXPECT_EQ(sim_.programMemory(16) & ~0x3FFF0u, 0x18000Fu) << "PM 16 jumps to the entry state";
  EXPECT_TRUE(programState(unit_).autoZeroPending);
  EXPECT_EQ(programFaults(unit_, sim_, logText()), "");
}

TEST_F(Program516Test, PulseRegistersHoldThePulseTimeInFiftyNanosecondTicks) {
  twoChannels(1'000'000);
  acq().triggerIndex = 7;
  acq().hysteresis = 123'456'789;  // 2,469,135 ticks = 0x25AD0F
  ASSERT_EQ(armBuildProgram516(unit_), 0u);
  EXPECT_EQ(sim_.registerValue(20), 0x0F);
  EXPECT_EQ(sim_.registerValue(21), 0xAD);
  EXPECT_EQ(sim_.registerValue(22), 0x25);
}

TEST_F(Program516Test, TriggerLevelShiftsSixteenBitPairsIntoTheDac) {
  armDLTriggerLevel516(unit_, 0x9000, false);
  const std::vector<std::uint16_t> words = sim_.portWrites(0x3700);
  ASSERT_EQ(words.size(), 1u + 32u + 3u);
  EXPECT_EQ(words.front(), 0xDFFF);
  EXPECT_EQ(words[1], 0xFFDF) << "bit 15 set";
  EXPECT_EQ(words[2], 0xFF5F);
  EXPECT_EQ(words[3], 0xEF9F) << "bit 14 clear";
  EXPECT_EQ(words[7], 0xEF9F) << "bit 12 set still selects DAC A";
  EXPECT_EQ(words[8], 0xEF1F);
  EXPECT_EQ(words.back(), 0xFFFF);
}

struct Shape {
  const char* name;
  std::uint8_t mode;
  std::uint32_t triggerIndex;
  std::uint32_t periodNs, prePeriodNs;
  std::uint32_t triggers;
};

class Program516Shapes : public Program516Test, public ::testing::WithParamInterface<Shape> {};

TEST_P(Program516Shapes, ProgramIsSound) {
  const Shape& s = GetParam();
  twoChannels(s.periodNs);
  acq().mode = s.mode;
  acq().preCount = 100;
  acq().pre = {0, s.prePeriodNs};
  acq().triggerIndex = s.triggerIndex;
  acq().triggerCount = s.triggers;
  for (std::uint32_t j = 0; j < s.triggers; ++j)
    acq().triggerChannels[j] = {static_cast<std::uint16_t>(j + 1), 0, 1, static_cast<std::uint8_t>(j * 5), 100'000, 50'000};
  ASSERT_EQ(armBuildProgram516(unit_), 0u) << logText();
  EXPECT_EQ(programFaults(unit_, sim_, logText()), "");
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, Program516Shapes,
    ::testing::Values(Shape{"Paced", 0, 0, 1'000'000, 0, 0}, Shape{"Tight", 0, 0, 2'200, 0, 0},
                      Shape{"NoCount", 2, 0, 1'000'000, 0, 0}, Shape{"PreTrigger", 3, 1, 1'000'000, 500'000, 0},
                      Shape{"PreTight", 3, 1, 1'000'000, 2'200, 0}, Shape{"Complex", 0, 5, 1'000'000, 0, 3},
                      Shape{"ComplexOne", 0, 5, 1'000'000, 0, 1}, Shape{"ComplexPre", 3, 5, 1'000'000, 500'000, 2}),
    [](const ::testing::TestParamInfo<Shape>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace drivers::portable::tremolux::testing

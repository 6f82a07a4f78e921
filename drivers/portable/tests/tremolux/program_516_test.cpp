// The /516 program generator: a paced configuration word for word (derived
// by hand from the state graph), the sample-time search by card type, the
// delay split, the trigger hardware registers and the structure of the
// programs of each acquisition shape.
#include <iterator>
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

// Two bipolar channels every 1 ms on a type-15 card: t = 1.1 us, (1 ms +
// 25 ns) / 1.1 us - 2 slots = 907 delay samples (so the post delay block),
// no settling slot, immediate start, mode 0. Assembled from the origin 0x400
// by hand: L(x) = address << 4; N = 0x380003, Q = 0x18000E, W13 = 0xA0000D
// or L(x); JI6 = 0x0B008F, RTI = 0x0A001F; the FIFO-flag loop stores 646
// twice (not the 4-us card). The program-variant switch is 1 (0x0D002C).
constexpr std::uint32_t kPacedProgram516[] = {
    // 0x400 646: RTI. 0x401 390. 0x403 1158, the FIFO write of each sample.
    0x0A001F, 0x090012, 0x0A001F, 0x509861, 0x29A031, 0x512131, 0x20690F, 0x050000, 0x93100C, 0x0A001F,
    // 0x40A 2438. 0x40E 2694 auto-zero: ..., N(128 at 0x435), RTI.
    0x0D0021, 0x400026, 0x21000F, 0x0A001F, 0x20580F, 0x0D002C, 0x938DF2, 0x384353, 0x0A001F,
    // 0x413 518: N(2816 at 0x456), RTI. 0x415 256: W13(518), JI6.
    0x384563, 0x0A001F, 0xA0413D, 0x0B008F,
    // 0x417 1281 = 1 | 0x500: CP. 0x418 1289: W13(1158), Q(1313 at 0x41C),
    // N(1409 at 0x420), JI6. 0x41C 1313: send, N(1289), JI6.
    0x8F8FE5, 0xA0403D, 0x1841CE, 0x384203, 0x0B008F, 0x93000E, 0x6000E1, 0x384183, 0x0B008F,
    // 0x420 1409: post pacing counts. 0x422 1417: W13(646), Q(1425 at 0x433),
    // Q(1433 at 0x430), send, O2, Q(1465 at 0x42E), Q(1473 at 0x42D), O3,
    // N(256), JI6.
    0x8F8F85, 0x8F8FD5, 0xA0400D, 0x18433E, 0x18430E, 0x93000E, 0x6000E1, 0x932005, 0x1842EE, 0x1842DE,
    0x933005, 0x384153, 0x0B008F,
    // 0x42D 1473: T. 0x42E 1465: N(1281), JI6. 0x430 1433: T, N(1417), JI6.
    // 0x433 1425: N(1417), JI6.
    0x3E7105, 0x384173, 0x0B008F, 0x3E7105, 0x384223, 0x0B008F, 0x384223, 0x0B008F,
    // 0x435 128 with successor 1281 (kind 1): ..., K2, ..., N(232 at 0x443).
    0x378000, 0x878FE8, 0x6000E1, 0x93000E, 0x6000E1, 0x8F8F25, 0x8F8FA5, 0x838FEA, 0x0D004A, 0x22620F,
    0x0D088A, 0x383000, 0x384433,
    // 0x442 176: RTI. 0x443 232: send, O3, FIFO-flag loop, ..., N(1281), RTI.
    0x0A001F, 0x93000E, 0x6000E1, 0x933005, 0x3B8E01, 0x378E03, 0xA0400D, 0xA0400D, 0x02002F, 0x40000F,
    0x384173, 0x0A001F,
    // 0x44E 2560: W13(2694), JI6. 0x450 2435: W13(2438), Q(2491 at 0x455),
    // O3, N(2560), JI6. 0x455 2491: JI6.
    0xA040ED, 0x0B008F, 0xA040AD, 0x18455E, 0x933005, 0x3844E3, 0x0B008F, 0x0B008F,
    // 0x456 2816: ..., N(2920 at 0x45C), RTI. 0x45C 2920: O3, FIFO-flag
    // loop, N(646), RTI.
    0x3C0005, 0x488000, 0x930000, 0x20980F, 0x3845C3, 0x0A001F, 0x933005, 0x3B8E01, 0x378E03, 0xA0400D,
    0xA0400D, 0x384003, 0x0A001F,
    // 0x463 0, the entry: ..., N(104 at 0x47B), RTI.
    0x0C0020, 0x040004, 0x040004, 0x040004, 0x040004, 0x340004, 0x340015, 0x340026, 0x340037, 0x380004,
    0x380015, 0x380026, 0x380037, 0x480007, 0x34010B, 0x380109, 0x38000A, 0x38000B, 0x3C0005, 0x488000,
    0x930000, 0x20980F, 0x3847B3, 0x0A001F,
    // 0x47B 104: FIFO-flag loop, N(2435 at 0x450), RTI.
    0x3B8E01, 0x378E03, 0xA0400D, 0xA0400D, 0x384503, 0x0A001F,
};

struct LabelAt {
  std::uint32_t label;
  std::uint16_t address;
};
constexpr LabelAt kPacedLabels516[] = {
    {646, 0x400},  {390, 0x401},  {1158, 0x403}, {2438, 0x40A}, {2694, 0x40E}, {518, 0x413}, {256, 0x415},
    {1281, 0x417}, {1289, 0x418}, {1313, 0x41C}, {1409, 0x420}, {1417, 0x422}, {1473, 0x42D}, {1465, 0x42E},
    {1433, 0x430}, {1425, 0x433}, {128, 0x435},  {176, 0x442},  {232, 0x443},  {2560, 0x44E}, {2435, 0x450},
    {2491, 0x455}, {2816, 0x456}, {2920, 0x45C}, {0, 0x463},    {104, 0x47B},
};

TEST_F(Program516Test, PacedConfigurationMatchesTheHandDerivedWords) {
  twoChannels(1'000'000);
  ASSERT_EQ(armBuildProgram516(unit_), 0u) << logText();
  EXPECT_EQ(programFaults(unit_, sim_, logText()), "");
  EXPECT_EQ(programState(unit_).passEnd[1], 0x400 + std::size(kPacedProgram516)) << "129 words from the origin";
  for (std::size_t i = 0; i < std::size(kPacedProgram516); ++i)
    EXPECT_EQ(sim_.programMemory(static_cast<std::uint16_t>(0x400 + i)), kPacedProgram516[i]) << "word " << i;
  const DspLinkState& link = dspState(unit_);
  ASSERT_EQ(link.labelCount, std::size(kPacedLabels516));
  for (std::size_t i = 0; i < std::size(kPacedLabels516); ++i) {
    EXPECT_EQ(link.labelTable[i].label, kPacedLabels516[i].label);
    EXPECT_EQ(link.labelTable[i].address, kPacedLabels516[i].address) << "label " << kPacedLabels516[i].label;
  }
  EXPECT_EQ(sim_.programMemory(16), 0x18463Fu) << "jump to the entry at 0x463";
  // 100 scans: 99 -> 100 inner, 1 outer; 907 delay samples -> 907, 1.
  EXPECT_EQ(sim_.dataMemory(0x38FE), 2);
  EXPECT_EQ(sim_.dataMemory(0x38FA), 100);
  EXPECT_EQ(sim_.dataMemory(0x38F2), 1);
  EXPECT_EQ(sim_.dataMemory(0x38FD), 907);
  EXPECT_EQ(sim_.dataMemory(0x38F8), 1);
  // Pacer: q = 1100 / 50 - 2 = 20; the post period's remainder 1 ms mod
  // 1.1 us = 100 ns adds 2.
  EXPECT_EQ(sim_.registerValue(0), 20);
  EXPECT_EQ(sim_.registerValue(1), 20);
  EXPECT_EQ(sim_.registerValue(2), 22);
  EXPECT_FALSE(sim_.processorFault()) << *sim_.processorFault();
}

// Mode 3 with a complex trigger paced at the pre period: the decision that
// the trigger came (instance 5's delay, label 5 | 11 << 7 | 0x60) sets the
// flag-out pulse, shrinks the ring to the scan slots and goes on with the
// post-trigger scans (1281). Scan lists of up to three slots first take the
// ring's third scan slot afresh (I0 = 0x3800 + 2 mod slots, SR0 read
// ahead); longer ones go on as they stand.
struct DecisionCase {
  const char* name;
  std::uint32_t channels;
  std::vector<std::uint32_t> reprime;
};

class Decision516 : public Program516Test, public ::testing::WithParamInterface<DecisionCase> {};

TEST_P(Decision516, TriggerDecisionWords) {
  const DecisionCase& c = GetParam();
  twoChannels(1'000'000);
  acq().chanCount = c.channels;
  for (std::uint32_t j = 0; j < c.channels; ++j) acq().scan[j] = {static_cast<std::uint16_t>(j + 1), 0, true, 2};
  acq().mode = 3;
  acq().preCount = 20 * c.channels;
  acq().pre = {0, 500'000};
  acq().triggerIndex = 5;
  acq().triggerCount = 1;
  acq().triggerChannels[0] = {1, 0, 1, 0, 100'000, 50'000};
  ASSERT_EQ(armBuildProgram516(unit_), 0u) << logText();
  EXPECT_EQ(programFaults(unit_, sim_, logText()), "");
  ASSERT_GT(programState(unit_).timing.preDelay, 0u);
  const DspLinkState& link = dspState(unit_);
  std::uint16_t decision = 0, post = 0;
  for (std::uint32_t i = 0; i < link.labelCount; ++i) {
    if (link.labelTable[i].label == (5 | 11 << 7 | 0x60)) decision = link.labelTable[i].address;
    if (link.labelTable[i].label == 1281) post = link.labelTable[i].address;
  }
  ASSERT_NE(decision, 0);
  ASSERT_NE(post, 0);
  std::vector<std::uint32_t> expected = {0x02003F, 0x878FE8};
  expected.insert(expected.end(), c.reprime.begin(), c.reprime.end());
  expected.push_back(0x380003 | std::uint32_t{post} << 4);  // N(1281)
  expected.push_back(0x0B008F);                              // JI6
  std::vector<std::uint32_t> words;
  for (std::size_t i = 0; i < expected.size(); ++i)
    words.push_back(sim_.programMemory(static_cast<std::uint16_t>(decision + i)));
  EXPECT_EQ(words, expected);
}

INSTANTIATE_TEST_SUITE_P(ScanSlots, Decision516,
                         ::testing::Values(DecisionCase{"Two", 2, {0x378000, 0x6000E1}},
                                           DecisionCase{"Three", 3, {0x378020, 0x6000E1}},
                                           DecisionCase{"Four", 4, {}}, DecisionCase{"Six", 6, {}}),
                         [](const ::testing::TestParamInfo<DecisionCase>& info) { return std::string(info.param.name); });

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

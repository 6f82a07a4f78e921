// The /512 program generator against the simulated unit: the small
// configuration word for word (derived by hand from the routine families),
// regeneration through the shadows, and the structure of every variant.
#include <algorithm>
#include <vector>

#include "drivers/portable/tremolux/fifo.h"
#include "program_checks.h"

namespace drivers::portable::tremolux::testing {
namespace {

sim::TremoluxConfig model512() {
  sim::TremoluxConfig config;
  config.model = sim::TremoluxModel::T512;
  return config;
}

class Program512Test : public UnitTest {
 protected:
  Program512Test() : UnitTest(model512()) {}
  void SetUp() override {
    ASSERT_TRUE(attach()) << logText();
    ASSERT_EQ(nvrInitMainEEPROM(unit_, false), 0u) << logText();
    ASSERT_EQ(armInitDSPxxx(unit_), 0u);
    logText();
  }
  AcqSettings& acq() { return engineOf(unit_).acq; }
  // Immediate trigger, mode 0, bipolar entries on channels 1 and 2, 1 ms.
  void smallConfiguration() {
    acq().mode = 0;
    acq().postCount = 200;
    acq().post = {0, 1'000'000};
    acq().chanCount = 2;
    acq().scan[0] = {1, 0, true, 0};
    acq().scan[1] = {2, 0, true, 0};
    acq().triggerIndex = 0;
    acq().immediate = true;
  }
};

// The program at origin 0x400, by hand: F4 scan (2049, 2177), the post tail
// F10 (2561, 2689), F21 (5633, 5729, 5697), F23 (6145, 6241, 6209), F24
// (6657, 6913, 6881), the setup F1 type 1 (1025, 1057) and the end 7681.
constexpr std::uint32_t kSmallProgram[] = {
    0x8F8FE5, 0x18404E, 0x384133, 0x0A001F, 0x600000, 0x930000, 0x384083, 0x0A001F,
    0x830006, 0x500020, 0x50C030, 0x20690F, 0x050000, 0x18410E, 0x384133, 0x18010F,
    0x600000, 0x930000, 0x18010F, 0x830006, 0x500020, 0x50C030, 0x20690F, 0x050000,
    0x8F8F85, 0x8F8FD5, 0x1841FE, 0x1841EE, 0x384273, 0x18010F, 0x3E7105, 0x384213,
    0x18010F, 0x18426E, 0x18425E, 0x384273, 0x0A001F, 0x3E7105, 0x0A001F, 0x1842DE,
    0x1842CE, 0x933005, 0x3845A3, 0x0A001F, 0x3E7105, 0x600000, 0x930000, 0x932005,
    0x384003, 0x0A001F, 0x040004, 0x040004, 0x040004, 0x040004, 0x378000, 0x340014,
    0x878FE8, 0x379002, 0x838FFA, 0x0D004A, 0x22620F, 0x22620F, 0x0D04AA, 0x340016,
    0x371003, 0x34000B, 0x340007, 0x383000, 0x380014, 0x838FEA, 0x0D004A, 0x22620F,
    0x0D088A, 0x38000A, 0x380006, 0x38000B, 0x380007, 0x384003, 0x02002F, 0x600000,
    0x930000, 0x8F8F25, 0x8F8FA5, 0x0C0020, 0x480007, 0x4000C9, 0x0A000F, 0x600000,
    0x930000, 0x0A000F, 0x600000, 0x930000, 0x8F8F25, 0x8F8FA5, 0x384003, 0x0A001F,
};

struct LabelAt {
  std::uint32_t label;
  std::uint16_t address;
};
constexpr LabelAt kSmallLabels[] = {
    {2049, 0x400}, {2177, 0x404}, {2561, 0x408}, {2689, 0x410}, {5633, 0x413}, {5729, 0x41E},
    {5697, 0x41F}, {6145, 0x421}, {6241, 0x425}, {6209, 0x426}, {6657, 0x427}, {6913, 0x42C},
    {6881, 0x42D}, {1025, 0x432}, {1057, 0x457}, {7681, 0x45A},
};

TEST_F(Program512Test, SmallConfigurationMatchesTheHandDerivedWords) {
  smallConfiguration();
  ASSERT_EQ(armBuildProgram512(unit_), 0u) << logText();
  const std::string log = logText();
  EXPECT_EQ(programFaults(unit_, sim_, log), "");
  const ProgramState& program = engineOf(unit_).program;
  EXPECT_EQ(program.passEnd[1], 0x400 + std::size(kSmallProgram)) << "96 words from the origin";
  for (std::size_t i = 0; i < std::size(kSmallProgram); ++i)
    EXPECT_EQ(sim_.programMemory(static_cast<std::uint16_t>(0x400 + i)), kSmallProgram[i]) << "word " << i;
  const DspLinkState& link = dspState(unit_);
  ASSERT_EQ(link.labelCount, std::size(kSmallLabels));
  for (std::size_t i = 0; i < std::size(kSmallLabels); ++i) {
    EXPECT_EQ(link.labelTable[i].label, kSmallLabels[i].label);
    EXPECT_EQ(link.labelTable[i].address, kSmallLabels[i].address) << "label " << kSmallLabels[i].label;
  }
  // Parameter block: two slots, 100 scans, pacing 1000 us - 2 slots = 998 -> 997 / 1.
  EXPECT_EQ(sim_.dataMemory(0x38FE), 2);
  EXPECT_EQ(sim_.dataMemory(0x38FA), 100);
  EXPECT_EQ(sim_.dataMemory(0x38F2), 1);
  EXPECT_EQ(sim_.dataMemory(0x38FD), 997);
  EXPECT_EQ(sim_.dataMemory(0x38F8), 1);
  // Entry words: mux (channel - 1) xor 7, bit 15, bit 10 on the first slot.
  EXPECT_EQ(sim_.dataMemory(0x3800), 0x8407);
  EXPECT_EQ(sim_.dataMemory(0x3801), 0x8006);
  // Calibration words: gain 0x8000 and offset 0 in the upper 16 bits.
  EXPECT_EQ(sim_.programMemory(768), 0x800000u);
  EXPECT_EQ(sim_.programMemory(769), 0u);
  EXPECT_EQ(sim_.programMemory(770), 0x800000u);
  // The setup and its slot routine were run through routine slots 2 and 3.
  EXPECT_EQ(sim_.dataMemory(0x39E2), 0x432);
  EXPECT_EQ(sim_.dataMemory(0x39E3), 0x457);
  EXPECT_EQ(sim_.registerValue(0), 0x4F);
  EXPECT_EQ(sim_.registerValue(1), 0x4F);
  EXPECT_EQ(sim_.registerValue(2), 79) << "a whole microsecond takes the sequence's first byte";
  EXPECT_EQ(sim_.registerValue(5), 8);
  EXPECT_FALSE(sim_.processorFault()) << *sim_.processorFault();
}

TEST_F(Program512Test, ChecksSeeABrokenProgram) {
  smallConfiguration();
  ASSERT_EQ(armBuildProgram512(unit_), 0u);
  const std::string log = logText();
  sim_.setProgramMemory(0x45F, 0);  // the end routine's return
  EXPECT_NE(programFaults(unit_, sim_, log).find("runs off the program's end"), std::string::npos);
  sim_.setProgramMemory(0x402, 0x380003 | 0x1234 << 4);  // N to no label
  EXPECT_NE(programFaults(unit_, sim_, log).find("refers outside"), std::string::npos);
}

TEST_F(Program512Test, RegeneratingSendsNoProgramWordBelowTheOrigin) {
  smallConfiguration();
  ASSERT_EQ(armBuildProgram512(unit_), 0u);
  const std::size_t before = sim_.mailboxProgramWrites().size();
  ASSERT_EQ(armBuildProgram512(unit_), 0u);
  const std::vector<std::uint16_t> writes = sim_.mailboxProgramWrites();
  const std::vector<std::uint16_t> again(writes.begin() + static_cast<std::ptrdiff_t>(before), writes.end());
  EXPECT_EQ(again.size(), std::size(kSmallProgram)) << "only the unshadowed program words";
  EXPECT_TRUE(std::all_of(again.begin(), again.end(), [](std::uint16_t a) { return a >= 0x400; }));
}

struct Variant {
  const char* name;
  std::uint8_t mode;
  std::uint32_t triggerIndex;
  std::uint32_t periodNs, prePeriodNs;
  std::uint16_t firstChannel;
  std::uint32_t chanCount;
};

class Program512Variants : public Program512Test, public ::testing::WithParamInterface<Variant> {};

// Every family the trigger, mode, pacing and first slot select.
TEST_P(Program512Variants, ProgramIsSound) {
  const Variant& v = GetParam();
  acq().mode = v.mode;
  acq().postCount = 1000;
  acq().preCount = 500;
  acq().post = {0, v.periodNs};
  acq().pre = {0, v.prePeriodNs};
  acq().chanCount = v.chanCount;
  for (std::uint32_t i = 0; i < v.chanCount; ++i)
    acq().scan[i] = {static_cast<std::uint16_t>(i == 0 ? v.firstChannel : i + 1), 0, true, 0};
  acq().triggerIndex = v.triggerIndex;
  acq().triggerLevel = 0x1234;
  acq().triggerCount = v.triggerIndex == 5 ? 3 : 0;
  for (std::uint32_t j = 0; j < acq().triggerCount; ++j)
    acq().triggerChannels[j] = {static_cast<std::uint16_t>(j + 1), 0, 1, static_cast<std::uint8_t>(j * 3), 100'000, 50'000};
  ASSERT_EQ(armBuildProgram512(unit_), 0u) << logText();
  EXPECT_EQ(programFaults(unit_, sim_, logText()), "");
}

INSTANTIATE_TEST_SUITE_P(
    Families, Program512Variants,
    ::testing::Values(Variant{"Paced", 0, 0, 1'000'000, 0, 1, 2}, Variant{"Tight", 0, 1, 2'000, 0, 1, 2},
                      Variant{"OneMicrosecond", 2, 0, 3'000, 0, 1, 2}, Variant{"DigitalFirst", 0, 0, 10'000, 0, 0, 3},
                      Variant{"DigitalAlone", 0, 3, 10'000, 0, 0, 1}, Variant{"PrePaced", 3, 1, 100'000, 50'000, 1, 2},
                      Variant{"PreTight", 3, 1, 2'000, 2'000, 1, 2}, Variant{"PreOne", 3, 2, 3'000, 3'000, 1, 2},
                      Variant{"PreOnePostTight", 3, 2, 2'000, 3'000, 1, 2},
                      Variant{"PreOnePostOne", 3, 2, 3'000, 3'000, 1, 2},
                      Variant{"Complex", 0, 5, 100'000, 0, 1, 2}, Variant{"ComplexTight", 1, 5, 2'000, 0, 1, 2},
                      Variant{"ComplexPre", 3, 5, 100'000, 50'000, 1, 2},
                      Variant{"ComplexPreTight", 3, 5, 2'000, 50'000, 1, 2}),
    [](const ::testing::TestParamInfo<Variant>& info) { return std::string(info.param.name); });

struct Refusal {
  const char* name;
  std::uint32_t chanCount;
  Period post;
  std::uint32_t expected;
};

class Program512Refusals : public Program512Test, public ::testing::WithParamInterface<Refusal> {};

TEST_P(Program512Refusals, RefusesWithItsNumber) {
  const Refusal& r = GetParam();
  smallConfiguration();
  acq().chanCount = r.chanCount;
  acq().post = r.post;
  EXPECT_EQ(armBuildProgram512(unit_), r.expected);
}

INSTANTIATE_TEST_SUITE_P(Faults, Program512Refusals,
                         ::testing::Values(Refusal{"PeriodShorterThanScan", 2, {0, 1'000}, 65},
                                           Refusal{"HundredSeconds", 2, {100, 0}, 65},
                                           Refusal{"TooManySlots", 129, {1, 0}, 17},
                                           Refusal{"NoSlots", 0, {0, 1'000'000}, 16}),
                         [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace drivers::portable::tremolux::testing

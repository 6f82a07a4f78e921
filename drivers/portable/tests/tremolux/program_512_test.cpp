// The /512 program generator against the simulated unit: the small
// configuration word for word (derived by hand from the routine families),
// regeneration through the shadows, and the structure of every variant.
#include <algorithm>
#include <vector>

#include "drivers/portable/tremolux/fifo.h"
#include "program_checks.h"

namespace drivers::portable::tremolux::testing {
namespace {

// Tests fill the engine's acquisition settings directly and call the generator themselves, without
// ADC_CONFIG or ADC_ARM. The results are then read from the simulated unit's program memory, data
// memory and registers.
class Program512Test : public UnitTest {
 protected:
  Program512Test() : UnitTest(modelConfig(sim::TremoluxModel::T512)) {}
  void SetUp() override {
    bringUpProcessor();
    // A fatal assertion inside a helper returns from that helper only, so SetUp has to check for
    // it before going on.
    if (HasFatalFailure()) return;
    logText();
  }
  // A reference into the live engine state: a change made after a build takes effect at the next
  // build or rederivation.
  AcqSettings& acq() { return engineOf(unit_).acq; }
  // Immediate trigger, mode 0, bipolar entries on channels 1 and 2, 1 ms.
  void smallConfiguration() {
    // Counts are in samples, not scans: 200 samples over two channels make 100 scans. A period is
    // a pair of seconds and nanoseconds, so {0, 1'000'000} is 1 ms.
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

// Pairs a routine's label number with the program address at which the generator placed it.
struct LabelAt {
  std::uint32_t label;
  std::uint16_t address;
};
// Listed in the order of placement, with rising addresses, because the test compares the link's
// table entry by entry. A routine's length follows from the next address: label 2049 takes the
// four words from 0x400 to 0x403.
constexpr LabelAt kSmallLabels[] = {
    {2049, 0x400}, {2177, 0x404}, {2561, 0x408}, {2689, 0x410}, {5633, 0x413}, {5729, 0x41E},
    {5697, 0x41F}, {6145, 0x421}, {6241, 0x425}, {6209, 0x426}, {6657, 0x427}, {6913, 0x42C},
    {6881, 0x42D}, {1025, 0x432}, {1057, 0x457}, {7681, 0x45A},
};

// Checks the same build from several sides: program words, label addresses, parameter block, entry
// words, calibration words and registers. A change to the generator that moves a routine shifts
// the later addresses, so both tables above must then be derived again.
TEST_F(Program512Test, SmallConfigurationMatchesTheHandDerivedWords) {
  smallConfiguration();
  ASSERT_EQ(armBuildProgram512(unit_), 0u) << logText();
  const std::string log = logText();
  EXPECT_EQ(programFaults(unit_, sim_, log), "");
  const ProgramState& program = engineOf(unit_).program;
  // The end is exclusive: 96 words from 0x400 fill 0x400 to 0x45F, and passEnd holds 0x460.
  EXPECT_EQ(program.passEnd[1], 0x400 + std::size(kSmallProgram)) << "96 words from the origin";
  for (std::size_t i = 0; i < std::size(kSmallProgram); ++i)
    EXPECT_EQ(sim_.programMemory(static_cast<std::uint16_t>(0x400 + i)), kSmallProgram[i]) << "word " << i;
  const DspLinkState& link = dspState(unit_);
  // Fatal, because the loop below indexes the table up to this count.
  ASSERT_EQ(link.labelCount, std::size(kSmallLabels));
  for (std::size_t i = 0; i < std::size(kSmallLabels); ++i) {
    EXPECT_EQ(link.labelTable[i].label, kSmallLabels[i].label);
    EXPECT_EQ(link.labelTable[i].address, kSmallLabels[i].address) << "label " << kSmallLabels[i].label;
  }
  // Parameter block: two slots, 100 scans, pacing 1000 us - 2 slots = 998 -> 997 / 1.
  EXPECT_EQ(sim_.dataMemory(0x38FE), 2);
  // The scan count is stored as it is, 100 with an outer count of 1, while the pacing count is
  // stored one less than the wait, 997 for 998.
  EXPECT_EQ(sim_.dataMemory(0x38FA), 100);
  EXPECT_EQ(sim_.dataMemory(0x38F2), 1);
  EXPECT_EQ(sim_.dataMemory(0x38FD), 997);
  EXPECT_EQ(sim_.dataMemory(0x38F8), 1);
  // Entry words: mux (channel - 1) xor 7, bit 15, bit 10 on the first slot.
  EXPECT_EQ(sim_.dataMemory(0x3800), 0x8407);
  // For channel 2, (2 - 1) xor 7 is 6, and bit 15 makes it 0x8006. Channel 1 gives 7, with bit 10
  // added because it opens the scan.
  EXPECT_EQ(sim_.dataMemory(0x3801), 0x8006);
  // Calibration words: gain 0x8000 and offset 0 in the upper 16 bits.
  EXPECT_EQ(sim_.programMemory(768), 0x800000u);
  // Each slot has a gain word followed by an offset word, so 768 and 769 belong to slot 0 and 770
  // starts slot 1. Program words have 24 bits, which puts gain 0x8000 at 0x800000.
  EXPECT_EQ(sim_.programMemory(769), 0u);
  EXPECT_EQ(sim_.programMemory(770), 0x800000u);
  // The setup and its slot routine were run through routine slots 2 and 3.
  EXPECT_EQ(sim_.dataMemory(0x39E2), 0x432);
  // The two slots hold the addresses of labels 1025 and 1057 from the table above.
  EXPECT_EQ(sim_.dataMemory(0x39E3), 0x457);
  EXPECT_EQ(sim_.registerValue(0), 0x4F);
  EXPECT_EQ(sim_.registerValue(1), 0x4F);
  EXPECT_EQ(sim_.registerValue(2), 79) << "a whole microsecond takes the sequence's first byte";
  EXPECT_EQ(sim_.registerValue(5), 8);
  EXPECT_FALSE(sim_.processorFault()) << *sim_.processorFault();
}

// Guards the checker itself: programFaults must report damage, or the empty results expected
// elsewhere would prove nothing.
TEST_F(Program512Test, ChecksSeeABrokenProgram) {
  smallConfiguration();
  ASSERT_EQ(armBuildProgram512(unit_), 0u);
  const std::string log = logText();
  // 0x45F is the last of the 96 words, so without the return the flow passes the end of the
  // program.
  sim_.setProgramMemory(0x45F, 0);  // the end routine's return
  EXPECT_NE(programFaults(unit_, sim_, log).find("runs off the program's end"), std::string::npos);
  // The address sits in bits 4 and up: the original word 0x384133 refers to 0x413, which is label
  // 5633. The new one refers to 0x1234, where no label lies. The first damage is still in place,
  // so the test searches for its message instead of comparing the whole text.
  sim_.setProgramMemory(0x402, 0x380003 | 0x1234 << 4);  // N to no label
  EXPECT_NE(programFaults(unit_, sim_, log).find("refers outside"), std::string::npos);
}

// The calibration words at 768 and up lie below the origin 0x400. They are unchanged in the second
// build, so their shadows keep them from being sent again.
TEST_F(Program512Test, RegeneratingSendsNoProgramWordBelowTheOrigin) {
  smallConfiguration();
  ASSERT_EQ(armBuildProgram512(unit_), 0u);
  // The simulator's list of written addresses keeps growing, so the second build's writes are
  // those after this index.
  const std::size_t before = sim_.mailboxProgramWrites().size();
  ASSERT_EQ(armBuildProgram512(unit_), 0u);
  const std::vector<std::uint16_t> writes = sim_.mailboxProgramWrites();
  const std::vector<std::uint16_t> again(writes.begin() + static_cast<std::ptrdiff_t>(before), writes.end());
  EXPECT_EQ(again.size(), std::size(kSmallProgram)) << "only the unshadowed program words";
  EXPECT_TRUE(std::all_of(again.begin(), again.end(), [](std::uint16_t a) { return a >= 0x400; }));
}

TEST_F(Program512Test, RederivingRewritesCountsAndPacingButNoProgram) {
  smallConfiguration();
  ASSERT_EQ(armBuildProgram512(unit_), 0u);
  const std::size_t before = sim_.mailboxProgramWrites().size();
  // The inner and outer counts are not factors of the total: 5,000 times 3 is 15,000, not 25,000.
  // The pacing pair does multiply out, with 9,999 standing for 10,000 and two rounds making
  // 20,000.
  acq().postCount = 50'000;    // 25,000 scans: 5,000 inner, 3 outer
  acq().post = {0, 20'002'000};  // 20,002 us - 2 slots = 20,000 -> 9,999 inner, 2 outer
  ASSERT_EQ(adcRederive512(unit_), 0u) << logText();
  EXPECT_EQ(sim_.mailboxProgramWrites().size(), before) << "the program stays as it is";
  EXPECT_EQ(sim_.dataMemory(0x38FA), 5'000);
  EXPECT_EQ(sim_.dataMemory(0x38F2), 3);
  EXPECT_EQ(sim_.dataMemory(0x38FD), 9'999);
  EXPECT_EQ(sim_.dataMemory(0x38F8), 2);
}

// The level goes out serially, highest bit first, two port words per bit. Bit 13 of the word
// carries the data, and bit 14 is 1 in the first word of a pair and 0 in the second. Level 0x8001
// has only its end bits set, so a shift in the wrong order or by one place shows up.
TEST_F(Program512Test, AnalogTriggerLevelIsShiftedThroughTheFrontEndPort) {
  smallConfiguration();
  acq().triggerIndex = 3;
  acq().triggerLevel = 0x8001;
  ASSERT_EQ(armBuildProgram512(unit_), 0u) << logText();
  const std::vector<std::uint16_t> words = sim_.portWrites(0x3000);
  // Two opening words, 16 pairs and three closing words make 37. Bit n starts at word 2 + 2 * (15
  // - n), which puts bit 15 at word 2 and bit 0 at word 32.
  ASSERT_GE(words.size(), 37u);
  const std::vector<std::uint16_t> head(words.begin(), words.begin() + 6);
  EXPECT_EQ(head, (std::vector<std::uint16_t>{0x7FFF, 0x6FFF, 0x6FFF, 0x2FFF, 0x4FFF, 0x0FFF})) << "start, bit 15 one, bit 14 zero";
  EXPECT_EQ(words[32], 0x6FFF) << "bit 0 one";
  EXPECT_EQ(words[33], 0x2FFF);
  EXPECT_EQ(words[34], 0x3FFF);
  EXPECT_EQ(words[35], 0x77FF);
  EXPECT_EQ(words[36], 0x7FFF);
}

// The code has a meaning only when the result is 0; refused levels carry 0 there as a filler.
struct LevelCase {
  const char* name;
  bool bipolar;
  std::int64_t microvolts;
  std::uint32_t result;
  std::uint16_t code;
};

class TriggerLevels : public Program512Test, public ::testing::WithParamInterface<LevelCase> {};

// Gain code 0 of the main unit (gain 1 bipolar, 2 unipolar), unit gain and
// offset constants: 6,553.6 codes a volt at the converter, bipolar around 0,
// unipolar from -5 V.
TEST_P(TriggerLevels, ConvertToTheCalibratedCode) {
  // Fractions are cut towards zero: 1 V is 6,553.6 and gives 6553, and -1 V gives -6553, which is
  // 0xE667. Unipolar 1 V is doubled and lowered by 5 V to -3 V, so -19,660.8 becomes 0xB334.
  const LevelCase& c = GetParam();
  std::uint16_t code = 0;
  EXPECT_EQ(armGetComplexTriggerLevel(unit_, 1, 0, c.bipolar, c.microvolts, code), c.result);
  if (c.result == 0) {
    EXPECT_EQ(code, c.code);
  }
}

// 6 V would need code 39,321, beyond the signed 16-bit range. The last case does not fit in 32
// bits of microvolts, so a narrowed calculation could wrap round to a level that looks valid.
INSTANTIATE_TEST_SUITE_P(Levels, TriggerLevels,
                         ::testing::Values(LevelCase{"OneVolt", true, 1'000'000, 0, 6553},
                                           LevelCase{"MinusOneVolt", true, -1'000'000, 0, 0xE667},
                                           LevelCase{"UnipolarOneVolt", false, 1'000'000, 0, 0xB334},
                                           LevelCase{"SixVolts", true, 6'000'000, 19, 0},
                                           LevelCase{"FarOutside", true, std::int64_t{1} << 40, 19, 0}),
                         [](const ::testing::TestParamInfo<LevelCase>& info) { return std::string(info.param.name); });

// Periods are in nanoseconds. The pre period counts in mode 3 and is 0 in the rows for other
// modes. First channel 0 puts a digital slot at the head of the scan.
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
  // No words are compared here; the test asks only that the build succeeds and that programFaults
  // finds nothing wrong in the result.
  const Variant& v = GetParam();
  acq().mode = v.mode;
  acq().postCount = 1000;
  acq().preCount = 500;
  acq().post = {0, v.periodNs};
  acq().pre = {0, v.prePeriodNs};
  acq().chanCount = v.chanCount;
  // Only the first slot varies; later ones take channel i + 1, so a digital first slot with three
  // channels gives 0, 2, 3.
  for (std::uint32_t i = 0; i < v.chanCount; ++i)
    acq().scan[i] = {static_cast<std::uint16_t>(i == 0 ? v.firstChannel : i + 1), 0, true, 0};
  acq().triggerIndex = v.triggerIndex;
  acq().triggerLevel = 0x1234;
  // Only trigger index 5 uses the list of trigger channels. It gets channels 1, 2 and 3, with 0, 3
  // and 6 in the fourth field.
  acq().triggerCount = v.triggerIndex == 5 ? 3 : 0;
  for (std::uint32_t j = 0; j < acq().triggerCount; ++j)
    acq().triggerChannels[j] = {static_cast<std::uint16_t>(j + 1), 0, 1, static_cast<std::uint8_t>(j * 3), 100'000, 50'000};
  ASSERT_EQ(armBuildProgram512(unit_), 0u) << logText();
  EXPECT_EQ(programFaults(unit_, sim_, logText()), "");
}

// With two analog slots the wait is the period in microseconds less 2. So 1'000'000 ns leaves 998,
// 3'000 ns leaves 1 and 2'000 ns leaves none, and each of these selects different pacing code.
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

// Starts from a configuration that builds and changes only the slot count and the period, so the
// refusal comes from those two.
TEST_P(Program512Refusals, RefusesWithItsNumber) {
  const Refusal& r = GetParam();
  smallConfiguration();
  acq().chanCount = r.chanCount;
  acq().post = r.post;
  EXPECT_EQ(armBuildProgram512(unit_), r.expected);
}

// A period that is too short and one that is too long share number 65: two slots do not fit in 1
// us, and 100 s is over the limit. The 129-slot case has a full second, so its 17 comes from the
// slot count and not from the period.
INSTANTIATE_TEST_SUITE_P(Faults, Program512Refusals,
                         ::testing::Values(Refusal{"PeriodShorterThanScan", 2, {0, 1'000}, 65},
                                           Refusal{"HundredSeconds", 2, {100, 0}, 65},
                                           Refusal{"TooManySlots", 129, {1, 0}, 17},
                                           Refusal{"NoSlots", 0, {0, 1'000'000}, 16}),
                         [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace drivers::portable::tremolux::testing

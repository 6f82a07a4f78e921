// The Tremolux signal processor's multiplier, flag and status forms on the
// words the driver's generated programs carry: the per-sample calibration of
// both families (gain, offset, zero, rounding and saturation) as it reaches
// the FIFO port, single multiplier words with their MV flag, the auto-zero
// average, the flag pins, and the decode of every word of the programs.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "tremolux/compute_unit.h"
#include "tremolux/dsp_interpreter.h"
#include "tremolux/instruction_form.h"
#include "tremolux_dsp_bus.h"

namespace sim::tremolux {
namespace {

constexpr std::uint32_t kRts = 0x0A000F;
constexpr std::uint16_t kFrontEnd = 0x3000, kSampleIn = 0x2300, kFifoPort = 0x3100, kScanConstants = 768;

std::string testName(const char* text, std::size_t index) {
  std::string name;
  for (const char ch : std::string(text)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name + "_" + std::to_string(index);
}

// The /512 sample prologue (front end into MY0, gain and offset from the
// slot's program-memory constants) and the /516 per-sample FIFO write (the
// vector's sample in AX1, less the zero in MX0), each storing MR1 to the FIFO.
const std::vector<std::uint32_t> kPrologue512 = {0x830006, 0x500020, 0x50C030, 0x20690F, 0x050000, 0x93100C, kRts};
const std::vector<std::uint32_t> kSample516 = {0x823001, 0x509861, 0x29A031, 0x512131,
                                               0x20690F, 0x050000, 0x93100C, kRts};

struct SampleCase {
  const char* name;
  const std::vector<std::uint32_t>* routine;
  std::uint16_t gain, offset, sample, zero;
  std::uint16_t fifo;  // the word the FIFO port receives
  bool overflow;       // MV after the routine
};

const SampleCase kSamples[] = {
    {"512 unity gain plus offset", &kPrologue512, 0x8000, 5, 1000, 0, 1005, false},
    {"512 gain 1.5 negative", &kPrologue512, 0xC000, 0xFFFD, static_cast<std::uint16_t>(-1000), 0, 0xFA21, false},
    {"512 rounds to nearest", &kPrologue512, 0x5555, 0, 3, 0, 2, false},
    {"512 saturates high", &kPrologue512, 0xFFFF, 0, 0x7FFF, 0, 0x7FFF, true},
    {"512 saturates low", &kPrologue512, 0xFFFF, 0, 0x8000, 0, 0x8000, true},
    {"516 less zero plus offset", &kSample516, 0x8000, 10, 1200, 200, 1010, false},
    {"516 gain 1.5 below zero", &kSample516, 0xC000, 0, static_cast<std::uint16_t>(-100), 100, 0xFED4, false},
    {"516 saturates high", &kSample516, 0xFFFF, 0, 0x7FFF, 0x8000, 0x7FFF, true},
};

class SampleRoutine : public ::testing::TestWithParam<SampleCase> {};

TEST_P(SampleRoutine, CalibratedSampleReachesTheFifoPort) {
  const SampleCase& c = GetParam();
  FakeBus bus;
  DspCore core(bus);
  core.data[MY1] = 0x8000;  // -1.0: the offset is added by subtracting its product
  core.data[MX0] = c.zero;
  core.i[4] = kScanConstants;
  core.m[4] = core.m[5] = 1;
  bus.pm[kScanConstants] = (std::uint32_t{c.gain} << 8) | 0x5A;
  bus.pm[kScanConstants + 1] = (std::uint32_t{c.offset} << 8) | 0x21;
  bus.dm[kFrontEnd] = bus.dm[kSampleIn] = c.sample;
  bus.load(0x200, *c.routine);
  ASSERT_EQ(runRoutine(core, 0x200, 20), DspStop::Returned) << core.fault.value_or("");
  EXPECT_EQ(bus.dm[kFifoPort], c.fifo);
  EXPECT_EQ((core.astat & kMv) != 0, c.overflow);
  EXPECT_EQ(core.i[4], kScanConstants + 2);
  EXPECT_EQ(core.system[kPx], 0x21);  // the offset word's low byte
}

INSTANTIATE_TEST_SUITE_P(Families, SampleRoutine, ::testing::ValuesIn(kSamples),
                         [](const auto& info) { return testName(info.param.name, info.index); });

struct MacCase {
  const char* name;
  std::uint32_t word;
  std::int64_t mrBefore;
  std::uint16_t mx0, my0, astatBefore;
  std::int64_t mrAfter;
  bool overflow;
};

const MacCase kMacWords[] = {
    {"MR = 0", 0x20980F, 0x12'3456'789A, 7, 9, kMv, 0, false},
    {"MR = MR + MX0 * MY0 (SS)", 0x21000F, 0x10, 3, 0xFFFE, 0, 4, false},
    {"MR = MR + MX0 * MY0 (SS) overflows", 0x21000F, 0x7FFF'FFFF, 1, 1, 0, 0x8000'0001, true},
    {"MR = MR - MX0 * MY0 (SU)", 0x29A031, 0, 0xFFFF, 0xFFFF, 0, 0x1'FFFE, false},
    {"MR rounds an exact half to even", 0x20580F, 0x2'8000, 0, 0, 0, 0x2'0000, false},
    {"MR rounds an odd half up to even", 0x20580F, 0x1'8000, 0, 0, 0, 0x2'0000, false},
    {"MR rounds above a half up", 0x20580F, 0x2'8001, 0, 0, 0, 0x3'0001, false},
    {"MR rounds a negative value", 0x20580F, -0x1'4000, 0, 0, 0, -0x0'C000, false},
    {"SAT MR high", 0x050000, 0x01'2345'6789, 0, 0, kMv, 0x7FFF'FFFF, true},
    {"SAT MR low", 0x050000, -0x01'2345'6789, 0, 0, kMv, -0x8000'0000ll, true},
    {"SAT MR without MV keeps MR", 0x050000, 0x01'2345'6789, 0, 0, 0, 0x01'2345'6789, false},
};

class MacWord : public ::testing::TestWithParam<MacCase> {};

TEST_P(MacWord, AccumulatorAndOverflowFlag) {
  const MacCase& c = GetParam();
  FakeBus bus;
  DspCore core(bus);
  core.astat = c.astatBefore;
  setMultiplierResult(core, c.mrBefore);
  core.data[MX0] = c.mx0;
  core.data[MY0] = c.my0;
  core.data[AX1] = 0x1234;
  bus.load(0x100, {c.word, kRts});
  ASSERT_EQ(runRoutine(core, 0x100, 10), DspStop::Returned) << core.fault.value_or("");
  const auto after = static_cast<std::uint64_t>(c.mrAfter);
  EXPECT_EQ(core.data[MR0], static_cast<std::uint16_t>(after));
  EXPECT_EQ(core.data[MR1], static_cast<std::uint16_t>(after >> 16));
  EXPECT_EQ(core.data[MR2], (c.mrAfter < 0 ? 0xFF00 : 0) | ((after >> 32) & 0xFF));
  EXPECT_EQ((core.astat & kMv) != 0, c.overflow);
}

INSTANTIATE_TEST_SUITE_P(Words, MacWord, ::testing::ValuesIn(kMacWords),
                         [](const auto& info) { return testName(info.param.name, info.index); });

TEST(DspMultiplier, RegisterMoveReadsItsSourceBeforeTheResult) {
  FakeBus bus;
  DspCore core(bus);
  core.data[AX1] = 0x1234;
  core.data[MX1] = 0x0777;
  bus.load(0x100, {0x29A031, kRts});  // MR = MR - MX0 * MY0 (SU), MX1 = AX1
  ASSERT_EQ(runRoutine(core, 0x100, 10), DspStop::Returned);
  EXPECT_EQ(core.data[MX1], 0x1234);
}

// The auto-zero: each sample adds four times itself to MR (MY0 = 2 in
// fractional mode), and the rounded MR1 becomes the zero stored at 0x38DF.
TEST(DspMultiplier, AutoZeroAccumulatesAndRounds) {
  FakeBus bus;
  DspCore core(bus);
  const std::uint16_t samples[] = {30000, 32000, 31000, 29000};
  for (std::uint16_t k = 0; k < 4; ++k) bus.dm[0x40 + k] = samples[k];
  core.i[0] = 0x40;
  core.m[1] = 1;
  bus.load(0x100, {0x20980F,                 // MR = 0
                   0x3C0045,                 // CNTR = 4
                   0x14000E | (0x106 << 4),  // DO 0x106 UNTIL CE
                   0x600011,                 // AX1 = DM(I0, M1)
                   0x0D0021,                 // MX0 = AX1
                   0x400026,                 // MY0 = 2
                   0x21000F,                 // 0x106: MR = MR + MX0 * MY0 (SS)
                   0x20580F,                 // MR = MR (RND)
                   0x0D002C,                 // MX0 = MR1
                   0x938DF2,                 // DM(0x38DF) = MX0
                   kRts});
  ASSERT_EQ(runRoutine(core, 0x100, 100), DspStop::Returned) << core.fault.value_or("");
  // 4 * 122000 = 488000 = 7 * 65536 + 29248: below a half, so 7.
  EXPECT_EQ(bus.dm[0x38DF], 7);
  EXPECT_EQ(core.data[MR0], 29248 + 0x8000);
}

TEST(DspMultiplier, IntegerModeKeepsTheProductUnshifted) {
  FakeBus bus;
  DspCore core(bus);
  core.data[MX0] = 3;
  core.data[MY0] = 5;
  bus.load(0x100, {0x21000F, 0x0C3000, 0x21000F, kRts});  // MR += 3 * 5 fractional, ENA M_MODE, again
  ASSERT_EQ(runRoutine(core, 0x100, 10), DspStop::Returned) << core.fault.value_or("");
  EXPECT_EQ(multiplierResult(core), 30 + 15);
}

struct FlagCase {
  bool flagIn;
  std::uint16_t ax0, ax1;
  bool flagOut;
};

class FlagPins : public ::testing::TestWithParam<FlagCase> {};

TEST_P(FlagPins, FlagInJumpAndFlagOut) {
  const FlagCase& c = GetParam();
  FakeBus bus;
  DspCore core(bus);
  core.flagIn = c.flagIn;
  bus.load(0x100, {0x02003F,                 // SET FLAG_OUT
                   0x030002 | (0x105 << 4),  // IF FLAG_IN JUMP 0x105
                   0x400010,                 // AX0 = 1
                   0x02002F,                 // RESET FLAG_OUT
                   kRts,
                   0x400021,  // 0x105: AX1 = 2
                   kRts});
  ASSERT_EQ(runRoutine(core, 0x100, 10), DspStop::Returned) << core.fault.value_or("");
  EXPECT_EQ(core.data[AX0], c.ax0);
  EXPECT_EQ(core.data[AX1], c.ax1);
  EXPECT_EQ(core.flagOut, c.flagOut);
}

INSTANTIATE_TEST_SUITE_P(Pin, FlagPins, ::testing::Values(FlagCase{false, 1, 0, false}, FlagCase{true, 0, 2, true}));

TEST(DspStatusForms, StacksModesModifyAndConstantStores) {
  FakeBus bus;
  DspCore core(bus);
  core.system[kMstat] = 0x01;
  core.i[2] = 0x200;
  core.m[2] = 3;
  bus.load(0x100, {0x0C0020,                   // DIS SEC_REG
                   0x3C0035,                   // CNTR = 3
                   0x3C0075,                   // CNTR = 7: 3 waits on the count stack
                   0x040004,                   // POP CNTR
                   0x09000A,                   // MODIFY (I2, M2)
                   0xA0000A | (0xBEEF << 4),   // DM(I2, M2) = 0xBEEF
                   0x0C0030,                   // ENA SEC_REG: a second register set is not simulated
                   kRts});
  EXPECT_EQ(runRoutine(core, 0x100, 20), DspStop::Fault);
  EXPECT_EQ(core.fault.value_or(""), "mode not simulated");
  EXPECT_EQ(core.pc, 0x106);
  EXPECT_EQ(core.system[kMstat], 0);
  EXPECT_EQ(core.cntr, 3);
  EXPECT_EQ(bus.dm[0x203], 0xBEEF);
  EXPECT_EQ(core.i[2], 0x206);
}

// Every fixed word of the generated acquisition programs (both families, the
// simulated acquisition and the initialisation), each with its label field 0.
TEST(DspDecode, EveryProgramWordDecodes) {
  const std::uint32_t words[] = {
      0x02002F, 0x02003F, 0x030002, 0x040004, 0x050000, 0x090005, 0x090006, 0x090007, 0x09000A, 0x090010, 0x090012,
      0x0A000F, 0x0A0010, 0x0A001F, 0x0B008E, 0x0B008F, 0x0B00CF, 0x0C0020, 0x0D0021, 0x0D002C, 0x0D004A, 0x0D004F,
      0x0D005A, 0x0D00FA, 0x0D0307, 0x0D049A, 0x0D04AA, 0x0D0820, 0x0D088A, 0x14000E, 0x180000, 0x180002, 0x180003,
      0x180005, 0x18000E, 0x18000F, 0x18010F, 0x1C000F, 0x20580F, 0x20690F, 0x20980F, 0x21000F, 0x22100F, 0x22200F,
      0x22600F, 0x22620F, 0x227A0F, 0x22E10F, 0x22E90F, 0x23080F, 0x23820F, 0x23CA08, 0x26180F, 0x263800, 0x26380F,
      0x29A031, 0x340004, 0x340007, 0x340008, 0x34000B, 0x340014, 0x340015, 0x340016, 0x340026, 0x340037, 0x34010B,
      0x363000, 0x371003, 0x378000, 0x378800, 0x378E03, 0x379001, 0x379002, 0x380003, 0x380004, 0x380006, 0x380007,
      0x38000A, 0x38000B, 0x380014, 0x380015, 0x380026, 0x380037, 0x380109, 0x383000, 0x3B8E01, 0x3C0005, 0x3C0009,
      0x3C0015, 0x3C0074, 0x3C2005, 0x3E7105, 0x400002, 0x400004, 0x40000A, 0x40000F, 0x400014, 0x40001A, 0x400026,
      0x4000C9, 0x40040A, 0x40070A, 0x400804, 0x410215, 0x412341, 0x480007, 0x488000, 0x500000, 0x500001, 0x500020,
      0x509861, 0x50C030, 0x512131, 0x600000, 0x600001, 0x60000B, 0x600045, 0x600046, 0x60004A, 0x60005A, 0x6000E1,
      0x630805, 0x68000D, 0x6800AA, 0x6800AB, 0x6800AF, 0x6800CF, 0x700005, 0x823000, 0x823001, 0x82300A, 0x830001,
      0x830006, 0x83400C, 0x83800A, 0x83801A, 0x838F05, 0x838F4A, 0x838FBA, 0x838FEA, 0x838FF5, 0x838FFA, 0x878F38,
      0x878FE8, 0x878FF8, 0x8B8FF8, 0x8F8F15, 0x8F8F25, 0x8F8F55, 0x8F8F65, 0x8F8F75, 0x8F8F85, 0x8F8F95, 0x8F8FA5,
      0x8F8FC5, 0x8F8FD5, 0x8F8FE5, 0x8F8FF5, 0x92300A, 0x930000, 0x93000E, 0x931000, 0x931001, 0x93100A, 0x93100C,
      0x932005, 0x933005, 0x93500A, 0x93800A, 0x938DF2, 0x978F47, 0x978FB6, 0x978FB7, 0xA00005, 0xA0000A, 0xA0000D};
  for (const std::uint32_t word : words) EXPECT_NE(decode(word), nullptr) << std::hex << word;
}

}  // namespace
}  // namespace sim::tremolux

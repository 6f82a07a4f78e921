// The Tremolux signal processor's interpreter against instruction words the
// driver sends: each form's result and the flags its conditions read, the
// flow forms on small programs, and the decode of every word of the helper
// routines and the /512 vector.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "tremolux/dsp_interpreter.h"
#include "tremolux/instruction_form.h"
#include "tremolux_dsp_bus.h"

namespace sim::tremolux {
namespace {

constexpr std::uint32_t kRts = 0x0A000F;
constexpr std::uint16_t kFlagBits = kAz | kAn | kAv | kAc;

struct RegisterValue {
  unsigned group, code;
  std::uint16_t value;
};
struct MemoryValue {
  std::uint16_t address, value;
};
struct FormCase {
  const char* name;
  std::uint32_t word;
  std::vector<RegisterValue> registers;  // before
  std::vector<MemoryValue> memory;       // before
  RegisterValue result;
  std::uint16_t flags;  // AZ, AN, AV, AC after
};

// Groups: 0 data (AX0 0 .. AY0 4 .. AR 10, MR1 12), 1 I0..I3 M0..M3 L0..L3, 3 CNTR 5.
const FormCase kForms[] = {
    {"I3 = 0x3100", 0x371003, {}, {}, {1, 3, 0x3100}, 0},
    {"L3 = 0", 0x34000B, {{1, 11, 5}}, {}, {1, 11, 0}, 0},
    {"M3 = 0", 0x340007, {{1, 7, 9}}, {}, {1, 7, 0}, 0},
    {"CNTR = 512", 0x3C2005, {}, {}, {3, 5, 512}, 0},
    {"CNTR = 10000", 0x3E7105, {}, {}, {3, 5, 10000}, 0},
    {"AY0 = 1", 0x400014, {}, {}, {0, AY0, 1}, 0},
    {"AR = 0x0070", 0x40070A, {}, {}, {0, AR, 0x70}, 0},
    {"AY0 = 0x0080", 0x400804, {}, {}, {0, AY0, 0x80}, 0},
    {"AR = DM(0x3800)", 0x83800A, {}, {{0x3800, 0x1234}}, {0, AR, 0x1234}, 0},
    {"AR = DM(0x3801)", 0x83801A, {}, {{0x3801, 0xBEEF}}, {0, AR, 0xBEEF}, 0},
    {"L0 = DM(0x38FE)", 0x878FE8, {}, {{0x38FE, 7}}, {1, 8, 7}, 0},
    {"SR0 = DM(I0, M1)", 0x6000E1, {{1, 0, 0x40}, {1, 5, 1}}, {{0x40, 0x0777}}, {0, SR0, 0x0777}, 0},
    {"MX0 = AX1", 0x0D0021, {{0, AX1, 0x5555}}, {}, {0, MX0, 0x5555}, 0},
    {"AR = AR + AY0, overflow", 0x22620F, {{0, AR, 0x7FFF}, {0, AY0, 1}}, {}, {0, AR, 0x8000}, kAn | kAv},
    {"AR = AR + AY0, carry to zero", 0x22620F, {{0, AR, 0xFFFF}, {0, AY0, 1}}, {}, {0, AR, 0}, kAz | kAc},
    {"AR = AR + AY0", 0x22620F, {{0, AR, 1}, {0, AY0, 1}}, {}, {0, AR, 2}, 0},
    {"AR = AR AND AY0, ready", 0x23820F, {{0, AR, 0x00F0}, {0, AY0, 0x80}}, {}, {0, AR, 0x80}, 0},
    {"AR = AR AND AY0, busy", 0x23820F, {{0, AR, 0x0070}, {0, AY0, 0x80}}, {}, {0, AR, 0}, kAz},
};

class Forms : public ::testing::TestWithParam<FormCase> {};

TEST_P(Forms, ResultAndFlags) {
  const FormCase& c = GetParam();
  FakeBus bus;
  DspCore core(bus);
  for (const RegisterValue& r : c.registers) core.writeRegister(r.group, r.code, r.value);
  for (const MemoryValue& m : c.memory) bus.dm[m.address] = m.value;
  bus.pm[0x100] = c.word;
  bus.pm[0x101] = kRts;
  ASSERT_EQ(runRoutine(core, 0x100, 10), DspStop::Returned) << core.fault.value_or("");
  EXPECT_EQ(core.readRegister(c.result.group, c.result.code), c.result.value);
  EXPECT_EQ(core.astat & kFlagBits, c.flags);
}

INSTANTIATE_TEST_SUITE_P(Words, Forms, ::testing::ValuesIn(kForms), [](const auto& info) {
  std::string name;
  for (const char ch : std::string(info.param.name)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name + "_" + std::to_string(info.index);
});

TEST(DspMemoryForms, WritesReachDataMemoryAndTheMailbox) {
  FakeBus bus;
  DspCore core(bus);
  core.data[AR] = 0x4321;
  core.data[MR1] = 0x0BAD;
  core.i[3] = 0x0010;
  core.m[3] = 2;
  bus.pm[0x100] = 0x93500A;  // DM(0x3500) = AR
  bus.pm[0x101] = 0x6800CF;  // DM(I3, M3) = MR1
  bus.pm[0x102] = 0x6800AF;  // DM(I3, M3) = AR
  bus.pm[0x103] = 0x3C0009;  // TX0 = 0
  bus.pm[0x104] = kRts;
  ASSERT_EQ(runRoutine(core, 0x100, 10), DspStop::Returned);
  EXPECT_EQ(bus.dm[0x3500], 0x4321);
  EXPECT_EQ(bus.dm[0x10], 0x0BAD);
  EXPECT_EQ(bus.dm[0x12], 0x4321);
  EXPECT_EQ(core.i[3], 0x14);
  EXPECT_EQ(bus.sent, std::vector<std::uint16_t>{0});
}

TEST(DspMemoryForms, CircularBufferWrapsWithinItsLength) {
  FakeBus bus;
  DspCore core(bus);
  core.i[0] = 0x3802;
  core.m[1] = 1;
  core.l[0] = 3;  // 0x3800..0x3802
  bus.pm[0x100] = 0x6000E1;  // SR0 = DM(I0, M1)
  bus.pm[0x101] = kRts;
  ASSERT_EQ(runRoutine(core, 0x100, 10), DspStop::Returned);
  EXPECT_EQ(core.i[0], 0x3800);
}

TEST(DspFlow, ConditionalJumpFollowsTheZeroFlag) {
  FakeBus bus;
  DspCore core(bus);
  const std::vector<std::uint32_t> program = {
      0x40070A,                    // AR = 0x0070
      0x400804,                    // AY0 = 0x0080
      0x23820F,                    // AR = AR AND AY0 (zero)
      0x180000 | (0x106 << 4),     // IF EQ JUMP 0x106
      0x400010,                    // AX0 = 1 (skipped)
      kRts,
      0x400021,                    // 0x106: AX1 = 2
      kRts};
  for (std::size_t k = 0; k < program.size(); ++k) bus.pm[0x100 + k] = program[k];
  ASSERT_EQ(runRoutine(core, 0x100, 20), DspStop::Returned);
  EXPECT_EQ(core.data[AX0], 0);
  EXPECT_EQ(core.data[AX1], 2);
}

TEST(DspFlow, IndirectJumpThroughI7AndCallReturn) {
  FakeBus bus;
  DspCore core(bus);
  bus.pm[0x100] = 0x381203;                // I7 = 0x0120
  bus.pm[0x101] = 0x1C000F | (0x130 << 4);  // CALL 0x0130
  bus.pm[0x102] = 0x0B00CF;                // JUMP (I7)
  bus.pm[0x120] = 0x400070;                // AX0 = 7
  bus.pm[0x121] = kRts;
  bus.pm[0x130] = 0x400051;                // AX1 = 5
  bus.pm[0x131] = kRts;
  ASSERT_EQ(runRoutine(core, 0x100, 20), DspStop::Returned);
  EXPECT_EQ(core.data[AX0], 7);
  EXPECT_EQ(core.data[AX1], 5);
}

TEST(DspFlow, NestedCounterLoopsRunTheirCountsAndRestoreTheOuterCount) {
  FakeBus bus;
  DspCore core(bus);
  const std::vector<std::uint32_t> program = {
      0x400014,                 // AY0 = 1
      0x3C0045,                 // CNTR = 4
      0x14000E | (0x107 << 4),  // DO 0x107 UNTIL CE
      0x3C0035,                 // CNTR = 3
      0x14000E | (0x106 << 4),  // DO 0x106 UNTIL CE
      0x000000,                 // NOP
      0x22620F,                 // 0x106: AR = AR + AY0
      0x000000,                 // 0x107: NOP
      kRts};
  for (std::size_t k = 0; k < program.size(); ++k) bus.pm[0x100 + k] = program[k];
  ASSERT_EQ(runRoutine(core, 0x100, 200), DspStop::Returned);
  EXPECT_EQ(core.data[AR], 12);
  EXPECT_TRUE(core.loops.empty());
}

TEST(DspFlow, UnknownWordStopsTheProcessorWithItsAddress) {
  FakeBus bus;
  DspCore core(bus);
  bus.pm[0x100] = 0x0E000F;  // a shifter operation: outside the subset
  EXPECT_EQ(runRoutine(core, 0x100, 10), DspStop::Fault);
  EXPECT_EQ(core.fault.value_or(""), "unknown instruction 0x0E000F at 0x0100");
}

TEST(DspDecode, EveryHelperWordDecodes) {
  const std::uint32_t words[] = {
      // FIFO fill and speed routines, flash writer
      0x371003, 0x34000B, 0x340007, 0x3C2005, 0x14000E, 0x6800CF, 0x3C0009, 0x0A000F, 0x40000A, 0x6800AF, 0x400014,
      0x22620F, 0x83800A, 0x93500A, 0x93800A, 0x40040A, 0x92300A, 0x83801A, 0x40070A, 0x82300A, 0x400804, 0x23820F,
      0x180000,
      // the /512 vector and the words the generator names
      0x0B00CF, 0x0A001F, 0x3E7105, 0x978FB6, 0x93000E, 0x6000E1, 0x22100F, 0x878FE8, 0x0D0021, 0x400026};
  for (const std::uint32_t word : words) EXPECT_NE(decode(word), nullptr) << std::hex << word;
}

}  // namespace
}  // namespace sim::tremolux

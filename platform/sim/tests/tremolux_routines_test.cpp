// Routines uploaded through the mailbox and run by the unit's processor:
// the FIFO fill routine fills to half full, the speed routine's nested
// loops leave their counts in the FIFO, and the ADC-flash writer programs
// the flash. What the unit does follows from the words sent.
#include <gtest/gtest.h>

#include "tremolux_fixture.h"

namespace sim::testing {
namespace {

// The fill routine as the driver assembles it at `origin`: 512 writes of
// MR1 to the FIFO port, then the answer byte and the return.
std::vector<std::uint32_t> fillRoutine(std::uint16_t origin) {
  const std::uint32_t label0 = origin + 6 + 10;
  std::vector<std::uint32_t> words = {0x371003, 0x34000B, 0x340007, 0x3C2005, 0x14000E | label0 << 4, 0x6800CF};
  words.insert(words.end(), 10, 0);
  words.push_back(0);  // label 0
  words.push_back(0x3C0009);
  words.push_back(0x0A000F);
  return words;
}

// The speed routine: `loops` times a ramp of `block` words 0, 1, ...
std::vector<std::uint32_t> speedRoutine(std::uint16_t origin, unsigned block, unsigned loops) {
  std::vector<std::uint32_t> words = {0x371003,
                                      0x34000B,
                                      0x340007,
                                      0x3C0005 | loops << 4,
                                      0x14000E | std::uint32_t(origin + 30) << 4,
                                      0x40000A,
                                      0x3C0005 | block << 4,
                                      0x14000E | std::uint32_t(origin + 29) << 4,
                                      0x6800AF,
                                      0x400014,
                                      0x22620F};
  words.insert(words.end(), 20, 0);
  words.push_back(0x3C0009);
  words.push_back(0x0A000F);
  return words;
}

// The ADC-flash writer: DM 0x3801 programmed at the address DM 0x3800
// holds, which moves on by one; it answers once the flash is ready.
std::vector<std::uint32_t> flashWriter(std::uint16_t origin) {
  const std::uint32_t label0 = origin + 13;
  return {0x83800A, 0x93500A, 0x400014, 0x22620F, 0x93800A, 0x40040A, 0x92300A, 0x83801A, 0x92300A, 0x40070A,
          0x92300A, 0x82300A, 0x400804, 0x82300A, 0x23820F, label0 << 4 | 0x180000, 0x3C0009, 0x0A000F};
}

struct FillCase {
  TremoluxModel model;
  unsigned expectedCount;  // samples written when the loop stops
};

class FillToHalfFull : public ::testing::TestWithParam<FillCase> {};

TEST_P(FillToHalfFull, StopsWhereTheUnitShowsHalfFull) {
  TremoluxConfig config;
  config.model = GetParam().model;
  TremoluxFixture unit(config);
  auto& f = unit;
  ASSERT_EQ(dc::vyxProtocol(f.link(), dc::protocol::kEpp), dc::protocol::kEpp);
  const auto origin = static_cast<std::uint16_t>((f.readPm(3) >> 4) & 0x3FFF);
  f.upload(origin, fillRoutine(origin));
  unsigned count = 0;
  while (count < 8192 && !(f.status() & TremoluxFixture::kHalfFull)) {
    EXPECT_EQ(f.runRoutine(), 0) << "the routine's answer byte";
    count += 512;
  }
  EXPECT_EQ(count, GetParam().expectedCount);
  EXPECT_EQ(f.unit().fifoLevel(), count);
  EXPECT_EQ(f.unit().processorFault(), std::nullopt);
  EXPECT_GE(f.unit().instructionsExecuted(), count);
}

// The /516 at its configured level, the /512 at the 2,048 words its driver
// reads per flag.
INSTANTIATE_TEST_SUITE_P(Models, FillToHalfFull,
                         ::testing::Values(FillCase{TremoluxModel::T516, 4096}, FillCase{TremoluxModel::T512, 2048}));

class TremoluxRoutines : public TremoluxFixture, public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(dc::vyxProtocol(link_, dc::protocol::kEcp), dc::protocol::kEcp) << logText(); }
  std::uint16_t origin() { return static_cast<std::uint16_t>((readPm(3) >> 4) & 0x3FFF); }
};

TEST_F(TremoluxRoutines, SpeedRoutineLeavesItsRampsInTheFifo) {
  constexpr unsigned kBlock = 300, kLoops = 3;
  upload(origin(), speedRoutine(origin(), kBlock, kLoops));
  EXPECT_EQ(runRoutine(), 0);
  ASSERT_EQ(unit_.fifoLevel(), kBlock * kLoops);
  const std::vector<std::uint16_t> samples = readFifo(kBlock * kLoops);
  for (unsigned k = 0; k < samples.size(); ++k) ASSERT_EQ(samples[k], k % kBlock) << "sample " << k;
}

TEST_F(TremoluxRoutines, FlashWriterProgramsTheSelectedPage) {
  dc::linkWriteRegister(link_, 13, 0x96);  // page 1
  writeDm(0x2300, 0x20);
  writeDm(0x2300, 0xD0);  // erase the page
  upload(origin(), flashWriter(origin()));
  writeDm(0x3800, 0x0100);
  const std::uint16_t words[] = {0x1111, 0x2222, 0xA5A5};
  for (const std::uint16_t w : words) {
    writeDm(0x3801, w);
    EXPECT_EQ(runRoutine(), 0);
  }
  writeDm(0x2300, 0xFF);
  dc::linkWriteRegister(link_, 13, 1);
  for (unsigned k = 0; k < 3; ++k) EXPECT_EQ(unit_.adcFlashWord(1, static_cast<std::uint16_t>(0x100 + k)), words[k]);
  EXPECT_EQ(unit_.adcFlashWord(1, 0x103), 0xFFFF);
  EXPECT_EQ(unit_.adcFlashWord(0, 0x100), 0xFFFF) << "other pages untouched";
  EXPECT_EQ(unit_.dataMemory(0x3800), 0x103);
}

TEST_F(TremoluxRoutines, FifoCommandsSetTheFiniteSizeAndAnswerTheirReadSelect) {
  fifoCommand(0x8000 | 0x34);
  fifoCommand(0x8100 | 0x12);
  fifoCommand(0x8400 | 0x3FF);
  EXPECT_EQ(unit_.fifoFiniteSize(), 0x1234u);
  EXPECT_EQ(unit_.fifoScanPosition(), 0x3FF);
  fifoCommand(0x4000 | 4 << 4 | 0x02);  // read select 4: the configuration word
  EXPECT_EQ(readFifo(1)[0], 0x101) << "type 2, size code 1";
  EXPECT_EQ(unit_.fifoStandingBits(), 0x02);
  EXPECT_EQ(unit_.fifoLevel(), 0u) << "command words do not stay in the FIFO";
}

}  // namespace
}  // namespace sim::testing

namespace sim::testing {
namespace {

TEST(TremoluxOverrun, RoutineWritingPastTheFifoOverflowsItUntilAReset) {
  TremoluxConfig config;
  config.model = TremoluxModel::T512;  // type 1: 65,536 words
  TremoluxFixture f(config);
  ASSERT_EQ(dc::vyxProtocol(f.link(), dc::protocol::kEpp), dc::protocol::kEpp);
  const auto origin = static_cast<std::uint16_t>((f.readPm(3) >> 4) & 0x3FFF);
  f.upload(origin, speedRoutine(origin, 1000, 66));  // 66,000 words
  EXPECT_EQ(f.runRoutine(), 0);
  EXPECT_EQ(f.unit().fifoLevel(), 65536u);
  EXPECT_TRUE(f.status() & TremoluxFixture::kOverflow);
  EXPECT_EQ(dc::linkReadRegister(f.link(), TremoluxFixture::kControl), 0x82);
  f.fifoCommand(0x0002);  // bit 14 clear: reset, overflow handling kept
  EXPECT_EQ(f.unit().fifoLevel(), 0u);
  EXPECT_FALSE(f.status() & TremoluxFixture::kOverflow);
}

}  // namespace
}  // namespace sim::testing

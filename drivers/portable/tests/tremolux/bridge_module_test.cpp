// A bridge module (type 14) in bank 1 of a /516 unit brought up in full:
// its settings reach the simulated module, and its bridge level and offset
// come back through ADC_CHAN_OPT option 12 from a real acquisition of its
// read-back channel.
#include "unit_fixture.h"

#include <algorithm>

#include "driver_contract/command_codes.h"
#include "driver_contract/scan_entry.h"
#include "drivers/portable/tremolux/modules.h"
#include "kernel/caller_buffers.h"

namespace drivers::portable::tremolux::testing {
namespace {

using driver_contract::Command;
constexpr unsigned kBank = 1, kChannel = 11;  // the bridge's third input
constexpr unsigned kOtherModuleChannel = 17;  // bank 2: a module of type 9

class BridgeModuleTest : public UnitTest {
 protected:
  BridgeModuleTest() : UnitTest(modelConfig(sim::TremoluxModel::T516)) {}
  void SetUp() override {
    sim_.fitModule({kBank, 494, 0, 0, 0});
    sim_.fitModule({2, 262, 0, 0, 0});
    ASSERT_TRUE(attach()) << logText();
    // Every category but the ones that make the /516 program store a marker
    // or a count in place of the samples.
    unit_.log().setMask(0xFFFFFFF0u & ~(logcat::kAcqData | logcat::kCalibration));
    ASSERT_TRUE(initializeAdc(unit_)) << logText();
    logText();
  }
  Record option(bool set, std::uint32_t channel, std::uint32_t number, std::uint32_t value) {
    return run(Command::ADC_CHAN_OPT, Record::with({{ChannelOption::set, set ? 1u : 0u},
                                                    {ChannelOption::first, channel},
                                                    {ChannelOption::last, channel},
                                                    {ChannelOption::option, number},
                                                    {ChannelOption::value, value}}));
  }
  sim::TremoluxBridgeState bridge() { return sim_.bridgeModule(kBank).value(); }
};

TEST_F(BridgeModuleTest, BringUpProgramsEveryInputAndTheSettersReachTheModule) {
  // Defaults: range 0, configuration 129, excitation 2,048, step 17, and 4 | 64
  // (no shunt setting, no remote sense).
  for (unsigned input = 1; input <= 8; ++input)
    EXPECT_EQ(bridge().settings[input - 1], (std::vector<std::uint8_t>{0, 129, 0x08, 0x00, 17, 68})) << input;
  // Option 9 turns a nominal 2 V (first half) and 1 V (second half) into
  // codes: the module image holds no trims, so 0 + 409 and 0 + 204.
  EXPECT_EQ(option(true, kChannel, 9, 8192)[ChannelOption::value], 409u);
  EXPECT_EQ(option(true, 13, 9, 4096)[ChannelOption::value], 204u);
  ASSERT_EQ(option(true, kChannel, 12, 0).errorCode(), 0u);
  EXPECT_EQ(bridge().excitationFirst, 409u);
  EXPECT_EQ(bridge().excitationLast, 204u);
  ASSERT_EQ(option(true, kChannel, 12, 3).errorCode(), 0u);
  EXPECT_TRUE(bridge().shunt);
  ASSERT_EQ(option(true, kChannel, 12, 4).errorCode(), 0u);
  EXPECT_FALSE(bridge().shunt);
}

// Option 12 value 1 answers the 16-bit measurement of the module's level;
// value 2 the offset's arithmetic over the measurement: the high byte, bit
// 13 counted once more, less 128 as a signed byte, x 256 >> 14.
TEST_F(BridgeModuleTest, LevelAndOffsetComeBackThroughTheirArithmetic) {
  struct Case {
    const char* what;
    std::int16_t level, offset;
    std::uint32_t levelWord, offsetWord;
  };
  const Case cases[] = {
      // 0x12 - 128 = -110: -28,160 >> 14 = -2.
      {"a positive level and offset", 0x1234, 0x1234, 0x1234, static_cast<std::uint32_t>(-2)},
      // 0x20 + 32 - 128 = -64: -16,384 >> 14 = -1.
      {"offset with bit 13", -1000, 0x2000, 0xFC18, static_cast<std::uint32_t>(-1)},
      // 0xC0 - 128 = 64: 16,384 >> 14 = 1.
      {"a negative offset", 0, -0x4000, 0, 1},
      // 0xE0 + 32 - 128 = 128, the signed byte -128: -32,768 >> 14 = -2.
      {"a negative offset with bit 13", 0x7FFF, -0x2000, 0x7FFF, static_cast<std::uint32_t>(-2)},
      // 0x80 - 128 = 0.
      {"the most negative offset", -0x8000, -0x8000, 0x8000, 0},
  };
  for (const Case& c : cases) {
    sim_.setBridgeLevels(kBank, c.level, c.offset);
    const Record level = option(false, kChannel, 12, 1);
    EXPECT_EQ(level.errorCode(), 0u) << c.what;
    EXPECT_EQ(level[ChannelOption::value], c.levelWord) << c.what;
    const Record offset = option(true, kChannel, 12, 2);
    EXPECT_EQ(offset.errorCode(), 0u) << c.what;
    EXPECT_EQ(offset[ChannelOption::value], c.offsetWord) << c.what;
    EXPECT_EQ(bridge().readBack, std::nullopt) << c.what << ": the measurement is over for the module";
  }
  const std::vector<sim::TremoluxBusCommand> commands = sim_.expansionCommands();
  EXPECT_NE(std::find(commands.begin(), commands.end(), sim::TremoluxBusCommand{kBank, 0xD3, {1}}), commands.end())
      << "the offset asked of the bridge's bank";
}

// The read-back runs its own acquisition of the read-back channel; the
// acquisition the caller configured is the one in force afterwards.
TEST_F(BridgeModuleTest, AReadBackKeepsTheCallersAcquisition) {
  ASSERT_EQ(configureTwoChannels(), 0u) << logText();
  sim_.setBridgeLevels(kBank, 0x2345, 0);
  EXPECT_EQ(option(false, kChannel, 12, 1)[ChannelOption::value], 0x2345u);
  const AcqSettings& acq = engineOf(unit_).acq;
  EXPECT_EQ(acq.chanCount, 2u);
  EXPECT_EQ(acq.scan[1].channel, 2u);
  EXPECT_EQ(acq.postCount, 20u);
  EXPECT_FALSE(engineOf(unit_).calibration.raw);
}

// The measurement would halt an armed acquisition and empty its FIFO: the
// read-backs wait for the disarm.
TEST_F(BridgeModuleTest, AReadBackWhileArmedIsRefusedAndTheRunGoesOn) {
  ASSERT_EQ(configureTwoChannels(), 0u) << logText();
  ASSERT_EQ(run(Command::ADC_ARM).errorCode(), 0u) << logText();
  const std::size_t before = sim_.expansionBusBytes().size();
  for (const std::uint32_t what : {1u, 2u}) {
    const Record answer = option(false, kChannel, 12, what);
    EXPECT_EQ(answer.errorCode(), 99u) << what;
    EXPECT_EQ(answer[ChannelOption::value], what) << "word 6 is left as it came";
  }
  EXPECT_EQ(sim_.expansionBusBytes().size(), before) << "nothing asked of the module";
  EXPECT_TRUE(acquisitionArmed(unit_));
  run(Command::ADC_DISARM);
  sim_.setBridgeLevels(kBank, 0x0123, 0);
  EXPECT_EQ(option(false, kChannel, 12, 1)[ChannelOption::value], 0x0123u) << "after the disarm";
}

TEST_F(BridgeModuleTest, AnotherModulesChannelAnswers35AndAsksNothing) {
  const std::size_t before = sim_.expansionBusBytes().size();
  std::uint32_t value = 99;
  EXPECT_EQ(readBridgeLevel(unit_, kOtherModuleChannel, value), 35u);
  EXPECT_EQ(readBridgeOffset(unit_, kOtherModuleChannel, value), 35u);
  EXPECT_EQ(readBridgeLevel(unit_, 1, value), 35u) << "a main-unit channel";
  EXPECT_EQ(value, 99u);
  EXPECT_EQ(sim_.expansionBusBytes().size(), before);
}

}  // namespace
}  // namespace drivers::portable::tremolux::testing

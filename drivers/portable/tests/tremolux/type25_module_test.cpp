// A type-25 module in bank 1 of a /516 unit brought up in full: its two
// levels and its status byte come back from a real acquisition of its
// read-back channel, the status decides at bring-up whether the driver
// programs the module, and the expansion positions' version texts.
#include "unit_fixture.h"

#include <algorithm>
#include <string>

#include "driver_contract/command_codes.h"
#include "drivers/portable/tremolux/modules.h"
#include "kernel/caller_buffers.h"

namespace drivers::portable::tremolux::testing {
namespace {

using driver_contract::Command;
constexpr unsigned kBank = 1, kChannel = 11;  // the module's third input
constexpr unsigned kBridgeChannel = 17;        // bank 2: a bridge module
constexpr std::uint32_t kLevelsText = 8, kStatusText = 10;

class Type25ModuleTest : public UnitTest {
 protected:
  Type25ModuleTest() : UnitTest(modelConfig(sim::TremoluxModel::T516)) {}
  // Fits the modules (the type-25 one with its status) and brings the unit up.
  void bringUp(std::uint8_t status) {
    sim::TremoluxModule module{kBank, 1064, 0, 0, 0};
    module.type25Status = status;
    sim_.fitModule(module);
    sim_.fitModule({2, 494, 0, 0, 0});
    ASSERT_TRUE(attach()) << logText();
    // Every category but the ones that make the /516 program store a marker
    // or a count in place of the samples.
    unit_.log().setMask(0xFFFFFFF0u & ~(logcat::kAcqData | logcat::kCalibration));
    ASSERT_TRUE(initializeAdc(unit_)) << logText();
    logText();
  }
  struct Text {
    std::uint32_t error;
    std::string text;
  };
  Text versionText(std::uint32_t position, std::uint32_t item) {
    char answer[32] = "?";
    const kernel::ScopedCallerBuffer buffer(answer, sizeof answer);
    const Record record = run(Command::ADC_HWINFO, Record::with({{HardwareInfo::position, position},
                                                                 {HardwareInfo::textBuffer, buffer.address()},
                                                                 {HardwareInfo::selector, item}}));
    return {record.errorCode(), answer};
  }
  std::size_t sentToBank(std::uint8_t command) {
    const std::vector<sim::TremoluxBusCommand> commands = sim_.expansionCommands();
    return static_cast<std::size_t>(std::count_if(commands.begin(), commands.end(), [&](const sim::TremoluxBusCommand& c) {
      return c.bank == kBank && c.command == command;
    }));
  }
};

// Each byte b the module presents reads back as the measurement
// b x 256 - 32,640, whose (m + 0x8000) >> 8 is b again; the status text is
// its top three bits.
TEST_F(Type25ModuleTest, LevelsAndStatusComeBackAsTheBytesTheModulePresents) {
  bringUp(0);
  struct Case {
    std::array<std::uint8_t, 2> levels;
    std::uint8_t status;
    const char *levelsText, *statusText;
  };
  const Case cases[] = {
      {{0, 0}, 0x00, "0.0", "0.0"},      {{1, 2}, 0x20, "1.2", "1.0"},        {{0x12, 0xFE}, 0xFF, "18.254", "7.0"},
      {{255, 128}, 0x1F, "255.128", "0.0"}, {{7, 0}, 0xA0, "7.0", "5.0"},
  };
  for (const Case& c : cases) {
    sim_.setType25Levels(kBank, c.levels, c.status);
    std::array<std::uint8_t, 2> levels{};
    std::uint8_t status = 0;
    EXPECT_EQ(readType25Levels(unit_, kChannel, levels), 0u) << c.levelsText;
    EXPECT_EQ(levels, c.levels) << c.levelsText;
    EXPECT_EQ(readType25Status(unit_, kChannel, status), 0u) << c.levelsText;
    EXPECT_EQ(status, c.status) << c.levelsText;
    const Text levelsText = versionText(kChannel, kLevelsText), statusText = versionText(kChannel, kStatusText);
    EXPECT_EQ(levelsText.error, 0u);
    EXPECT_EQ(levelsText.text, c.levelsText);
    EXPECT_EQ(statusText.error, 0u);
    EXPECT_EQ(statusText.text, c.statusText);
  }
  const std::vector<sim::TremoluxBusCommand> commands = sim_.expansionCommands();
  const std::vector<sim::TremoluxBusCommand> asked = {{kBank, 0xDB, {1, 0, 0}}, {kBank, 0xDE, {1}}, {kBank, 0xDB, {2, 0, 0}},
                                                      {kBank, 0xDE, {1}}, {kBank, 0xD4, {}}};
  EXPECT_NE(std::search(commands.begin(), commands.end(), asked.begin(), asked.end()), commands.end());
  const std::vector<std::uint8_t> bytes = sim_.expansionBusBytes();
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.end() - 2, bytes.end()), (std::vector<std::uint8_t>{0xC5, 0}))
      << "the measurement is over for the module";
}

TEST_F(Type25ModuleTest, VersionTextsOfTheExpansionPositionsFollowTheirModules) {
  bringUp(0);
  sim_.setType25Levels(kBank, {3, 14}, 0x4F);
  struct Case {
    std::uint32_t position, item, error;
    const char* text;
  };
  const Case cases[] = {
      {9, kLevelsText, 0, "3.14"},  {16, kStatusText, 0, "2.0"},  // the type-25 module, through any of its channels
      {kBridgeChannel, kLevelsText, 0, "1.0"}, {24, kStatusText, 0, "1.0"},  // a bridge module
      {25, kLevelsText, 16, "?"},   {25, kStatusText, 16, "?"},   // no module in bank 3
      {73, kLevelsText, 16, "?"},   {1000, kStatusText, 16, "?"},  // beyond the last bank
  };
  for (const Case& c : cases) {
    const Text answer = versionText(c.position, c.item);
    EXPECT_EQ(answer.error, c.error) << c.position << " item " << c.item;
    EXPECT_EQ(answer.text, c.text) << c.position << " item " << c.item;
  }
}

// The measurements run their own acquisition of the read-back channel: the
// caller's stays in force; an armed run would be halted, so the reads wait
// for the disarm; another module's channel is refused with nothing sent.
TEST_F(Type25ModuleTest, TheReadsKeepTheCallersAcquisitionAndRefuseWhatTheyCannotDo) {
  bringUp(0);
  ASSERT_EQ(configureTwoChannels(), 0u) << logText();
  sim_.setType25Levels(kBank, {0x21, 0x43}, 0x65);
  std::array<std::uint8_t, 2> levels{};
  std::uint8_t status = 0;
  ASSERT_EQ(readType25Levels(unit_, kChannel, levels), 0u);
  ASSERT_EQ(readType25Status(unit_, kChannel, status), 0u);
  EXPECT_EQ(levels, (std::array<std::uint8_t, 2>{0x21, 0x43}));
  EXPECT_EQ(status, 0x65);
  const AcqSettings& acq = engineOf(unit_).acq;
  EXPECT_EQ(acq.chanCount, 2u);
  EXPECT_EQ(acq.scan[1].channel, 2u);
  EXPECT_EQ(acq.postCount, 20u);
  EXPECT_FALSE(engineOf(unit_).calibration.raw);

  std::size_t before = sim_.expansionBusBytes().size();
  levels = {9, 9};
  status = 9;
  EXPECT_EQ(readType25Levels(unit_, kBridgeChannel, levels), 35u);
  EXPECT_EQ(readType25Status(unit_, kBridgeChannel, status), 35u);
  EXPECT_EQ(readType25Levels(unit_, 1, levels), 35u) << "a main-unit channel";
  EXPECT_EQ(levels, (std::array<std::uint8_t, 2>{9, 9}));
  EXPECT_EQ(status, 9);
  EXPECT_EQ(sim_.expansionBusBytes().size(), before);

  ASSERT_EQ(run(Command::ADC_ARM).errorCode(), 0u) << logText();
  before = sim_.expansionBusBytes().size();
  EXPECT_EQ(readType25Levels(unit_, kChannel, levels), 99u);
  EXPECT_EQ(readType25Status(unit_, kChannel, status), 99u);
  EXPECT_EQ(versionText(kChannel, kLevelsText).error, 99u);
  EXPECT_EQ(versionText(kChannel, kStatusText).error, 99u);
  EXPECT_EQ(sim_.expansionBusBytes().size(), before) << "nothing asked of the module";
  EXPECT_TRUE(acquisitionArmed(unit_));
  run(Command::ADC_DISARM);
  EXPECT_EQ(readType25Status(unit_, kChannel, status), 0u) << "after the disarm";
  EXPECT_EQ(status, 0x65);
}

// Bit 0x10 of the status read at bring-up: set, the module keeps settings
// of its own and is never programmed (a setting changed does not mark it);
// clear, it is programmed at bring-up and again at the arm after a setting
// changed: eight positions, the list's end and the settings stream, each a
// 0xD1 packet.
struct BringUpCase {
  std::uint8_t status;
  std::uint8_t mark;  // after a setting changed
  std::size_t packetsAtBringUp;
};

class Type25BringUpTest : public Type25ModuleTest, public ::testing::WithParamInterface<BringUpCase> {};

TEST_P(Type25BringUpTest, TheStatusDecidesWhetherTheModuleIsProgrammed) {
  const BringUpCase& c = GetParam();
  bringUp(c.status);
  EXPECT_EQ(sentToBank(0xD1), c.packetsAtBringUp);
  for (unsigned channel = 9; channel <= 16; ++channel)
    EXPECT_EQ(moduleBlock(unit_, channel)->changed, c.mark == module::kToProgram ? module::kProgrammed : c.mark) << channel;
  // Option 0 (block byte 0: the level sent with the channel's position).
  const Record set = run(Command::ADC_CHAN_OPT, Record::with({{ChannelOption::set, 1},
                                                               {ChannelOption::first, kChannel},
                                                               {ChannelOption::last, kChannel},
                                                               {ChannelOption::option, 0},
                                                               {ChannelOption::value, 77}}));
  ASSERT_EQ(set.errorCode(), 0u);
  EXPECT_EQ(moduleBlock(unit_, kChannel)->changed, c.mark);
  ASSERT_EQ(configureTwoChannels(), 0u) << logText();
  ASSERT_EQ(run(Command::ADC_ARM).errorCode(), 0u) << logText();
  run(Command::ADC_DISARM);
  EXPECT_EQ(sentToBank(0xD1), 2 * c.packetsAtBringUp);
  const std::vector<sim::TremoluxBusCommand> commands = sim_.expansionCommands();
  // The third channel's hardware position is 1.
  const bool positionSent =
      std::find(commands.begin(), commands.end(), sim::TremoluxBusCommand{kBank, 0xD1, {1, 77}}) != commands.end();
  EXPECT_EQ(positionSent, c.packetsAtBringUp != 0);
}

INSTANTIATE_TEST_SUITE_P(StatusBits, Type25BringUpTest,
                         ::testing::Values(BringUpCase{0x00, module::kToProgram, 10}, BringUpCase{0xEF, module::kToProgram, 10},
                                           BringUpCase{0x10, module::kOwnSettings, 0},
                                           BringUpCase{0xFF, module::kOwnSettings, 0}));

}  // namespace
}  // namespace drivers::portable::tremolux::testing

// Expansion modules on the Tremolux unit's bus, driven a byte at a time
// through unit register 3 on the link: a selected module presents its
// EEPROM as levels that decode to its image, stores what a write sends,
// keeps card commands with their bank, and a bus reset deselects it.
#include <gtest/gtest.h>

#include "tremolux_fixture.h"

namespace sim::testing {
namespace {

constexpr unsigned kBus = 3;

class TremoluxExpansion : public TremoluxFixture, public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(dc::vyxProtocol(link_, dc::protocol::kEpp), dc::protocol::kEpp);
    unit_.fitModule({2, 4374, 431});  // a type-20 module with a Tqm12 option card
    unit_.fitModule({5, 1064, 0});    // a type-25 module
  }
  void send(std::initializer_list<std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) dc::linkWriteRegister(link_, kBus, b);
  }
  // The bytes the selected module presents for a read, decoded the way the
  // driver decodes a slot's average: (level + 0x8000) >> 8.
  std::vector<std::uint8_t> readBytes(std::uint16_t address, std::uint8_t n) {
    send({0xC6, 3, static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address), n});
    const std::vector<std::int16_t> levels = unit_.readBackLevels();
    EXPECT_EQ(levels.size(), n + 2u);
    if (levels.size() != n + 2u) return {};
    EXPECT_EQ(levels.front() >> 8, static_cast<std::int8_t>(0x8F)) << "start marker";
    EXPECT_EQ(levels.back() >> 8, 0x70) << "end marker";
    std::vector<std::uint8_t> bytes;
    for (std::size_t k = 1; k + 1 < levels.size(); ++k) bytes.push_back(static_cast<std::uint8_t>((levels[k] + 0x8000) >> 8));
    return bytes;
  }
};

TEST_F(TremoluxExpansion, SelectedModulePresentsItsImages) {
  send({0x9F + 2});
  EXPECT_EQ(unit_.selectedBank(), 2u);
  const std::vector<std::uint8_t> header = readBytes(0, 13);
  ASSERT_EQ(header.size(), 13u);
  EXPECT_EQ(header[1] | header[2] << 8 | header[3] << 16, 4374);
  const std::vector<std::uint8_t> option = readBytes(1024, 4);
  ASSERT_EQ(option.size(), 4u);
  EXPECT_EQ(option[1] | option[2] << 8 | option[3] << 16, 431);
  send({0x9F + 5});
  const std::vector<std::uint8_t> other = readBytes(1, 3);
  EXPECT_EQ(other, (std::vector<std::uint8_t>{1064 & 0xFF, 1064 >> 8, 0}));
}

TEST_F(TremoluxExpansion, WritesAreStoredAndReadBack) {
  send({0x9F + 2, 0xC7, 5, 0x01, 0x00, 0xAA, 0x55, 0x0F});
  EXPECT_EQ(unit_.moduleEepromByte(2, 0x100), 0xAA);
  EXPECT_EQ(readBytes(0x100, 3), (std::vector<std::uint8_t>{0xAA, 0x55, 0x0F}));
  EXPECT_EQ(unit_.moduleEepromByte(5, 0x100), 0) << "only the selected module";
}

TEST_F(TremoluxExpansion, CardCommandsKeepTheirBankAndAResetDeselects) {
  send({0x9F + 5, 0xD1, 2, 0x12, 0x34, 0xC8, 1, 0x48, 0xD0, 1, 3});
  const std::vector<TremoluxBusCommand> expected = {{5, 0xD1, {0x12, 0x34}}, {5, 0xD0, {3}}};
  EXPECT_EQ(unit_.expansionCommands(), expected);
  dc::linkWriteRegister(link_, kControl, 0x0B);
  EXPECT_EQ(unit_.selectedBank(), 0u);
  send({0x9F + 7, 0xC6, 3, 0, 0, 13});
  EXPECT_TRUE(unit_.readBackLevels().empty()) << "an empty bank presents nothing";
}

// Every open of a unit sends card commands; a unit that lives as long as
// the process keeps only the recent ones, not all since it was made.
TEST_F(TremoluxExpansion, TheBusRecordsKeepTheirRecentPartAndStopGrowing) {
  constexpr std::size_t kCommandsKept = 4'096, kBytesKept = 65'536, kBytes = 3 * kBytesKept;
  send({0x9F + 5});
  for (std::size_t n = 0; n < kBytes / 3; ++n) send({0xD1, 1, static_cast<std::uint8_t>(n)});
  const std::vector<TremoluxBusCommand> commands = unit_.expansionCommands();
  EXPECT_GE(commands.size(), kCommandsKept);
  EXPECT_LE(commands.size(), 2 * kCommandsKept);
  EXPECT_EQ(commands.back(), (TremoluxBusCommand{5, 0xD1, {static_cast<std::uint8_t>(kBytes / 3 - 1)}}));
  const std::vector<std::uint8_t> bytes = unit_.expansionBusBytes();
  EXPECT_GE(bytes.size(), kBytesKept);
  EXPECT_LE(bytes.size(), 2 * kBytesKept);
  EXPECT_EQ(bytes.back(), static_cast<std::uint8_t>(kBytes / 3 - 1));
}

// The counter module's output byte takes the bits its mask command names;
// its inputs are set by channel, and a bank without one has neither.
TEST_F(TremoluxExpansion, TheCounterModulesOutputTakesTheMaskedBits) {
  EXPECT_EQ(unit_.counterOutput(5), std::optional<std::uint8_t>(0));
  send({0x9F + 5, 0xD9, 2, 0x0F, 0xA5});
  EXPECT_EQ(unit_.counterOutput(5), std::optional<std::uint8_t>(0x05));
  send({0xD9, 2, 0xF0, 0xFF});
  EXPECT_EQ(unit_.counterOutput(5), std::optional<std::uint8_t>(0xF5));
  EXPECT_EQ(unit_.counterOutput(2), std::nullopt) << "a type-20 module counts nothing";
  EXPECT_NO_THROW(unit_.setCounterInput(9 + 8 * 4, 1000.0));
  EXPECT_THROW(unit_.setCounterInput(9 + 8 * 1, 1000.0), std::invalid_argument);
}

// A bridge module takes its bank's settings, excitation and shunt packets,
// drives what it was asked for from the request until the measurement is
// over, and a bus reset ends the driving too.
TEST_F(TremoluxExpansion, TheBridgeModuleKeepsItsSettingsAndDrivesWhenAsked) {
  unit_.fitModule({3, 4590, 0, 1200, -300});
  send({0x9F + 3, 0xD0, 7, 2, 1, 17, 0x10, 0x00, 33, 0x84, 0xD1, 3, 0x12, 0x34, 0x56, 0xD2, 1, 1});
  send({0x9F + 5, 0xD2, 1, 0});  // another bank's card
  TremoluxBridgeState state = unit_.bridgeModule(3).value();
  EXPECT_EQ(state.settings[1], (std::vector<std::uint8_t>{1, 17, 0x10, 0x00, 33, 0x84}));
  EXPECT_TRUE(state.settings[0].empty());
  EXPECT_EQ(state.excitationLast, 0x123u);
  EXPECT_EQ(state.excitationFirst, 0x456u);
  EXPECT_TRUE(state.shunt);
  EXPECT_EQ(state.level, 1200);
  EXPECT_EQ(state.offset, -300);
  EXPECT_EQ(state.readBack, std::nullopt);
  send({0x9F + 3, 0xD3, 1, 1});
  EXPECT_EQ(unit_.bridgeModule(3)->readBack, std::optional<std::uint8_t>(1));
  send({0xC5, 0});
  EXPECT_EQ(unit_.bridgeModule(3)->readBack, std::nullopt) << "the measurement is over";
  send({0x9F + 3, 0xD3, 1, 0});
  dc::linkWriteRegister(link_, kControl, 0x0B);
  EXPECT_EQ(unit_.bridgeModule(3)->readBack, std::nullopt) << "a bus reset";
  unit_.setBridgeLevels(3, -5, 7);
  EXPECT_EQ(unit_.bridgeModule(3)->level, -5);
  EXPECT_EQ(unit_.bridgeModule(3)->offset, 7);
  EXPECT_EQ(unit_.bridgeModule(2), std::nullopt) << "a type-20 module is no bridge";
  EXPECT_THROW(unit_.setBridgeLevels(2, 0, 0), std::invalid_argument);
}

TEST(TremoluxModules, BankOutsideTheBusIsRefused) {
  Tremolux unit;
  EXPECT_THROW(unit.fitModule({9, 4374, 0}), std::invalid_argument);
  EXPECT_THROW(unit.fitModule({0, 4374, 0}), std::invalid_argument);
}

}  // namespace
}  // namespace sim::testing

namespace sim::testing {
namespace {

// The word sequences of one line set: start, a 1 bit, a 0 bit, end.
struct SerialCase {
  const char* name;
  TremoluxModel model;
  std::uint16_t port;
  std::vector<std::uint16_t> start, one, zero, end;
  unsigned lineSet;
};

const SerialCase kSerialCases[] = {
    {"Unit512", TremoluxModel::T512, 0x3000, {0x7EFF, 0x7EFF, 0x7CFF}, {0x7CFF, 0x7DFF}, {0x78FF, 0x79FF}, {0x7CFF, 0x7EFF}, 0},
    {"Unit512FilterEnd", TremoluxModel::T512H, 0x3000, {0x7EFF, 0x7EFF, 0x7CFF}, {0x7CFF, 0x7DFF}, {0x78FF, 0x79FF}, {0x7DFF, 0x7FFF}, 0},
    {"Unit516LineSet0", TremoluxModel::T516, 0x3700, {0xFE, 0xFE, 0xFA}, {0xFA, 0xFB}, {0xF2, 0xF3}, {0xFB, 0xFF}, 0},
    {"Unit516LineSet1", TremoluxModel::T516E, 0x3700, {0xFE, 0xFE, 0xFFC}, {0xFFC, 0xFFD}, {0xFF4, 0xFF5}, {0xFFC, 0xFE}, 1},
};

class OptionSerial : public ::testing::TestWithParam<SerialCase> {};

TEST_P(OptionSerial, PacketsClockedOutThroughThePortArriveWhole) {
  const SerialCase& c = GetParam();
  TremoluxConfig config;
  config.model = c.model;
  TremoluxFixture f(config);
  ASSERT_EQ(dc::vyxProtocol(f.link(), dc::protocol::kByte), dc::protocol::kByte);
  const std::vector<std::uint8_t> bytes = {0xA5, 0x3C};
  std::vector<std::uint16_t> words = c.start;
  for (const std::uint8_t byte : bytes)
    for (int bit = 7; bit >= 0; --bit) {
      const std::vector<std::uint16_t>& pair = (byte >> bit) & 1 ? c.one : c.zero;
      words.insert(words.end(), pair.begin(), pair.end());
    }
  words.insert(words.end(), c.end.begin(), c.end.end());
  for (const std::uint16_t w : words) f.writeDm(c.port, w);
  const std::vector<TremoluxSerialPacket> expected = {{c.lineSet, bytes}};
  EXPECT_EQ(f.unit().optionSerialPackets(), expected);
}

INSTANTIATE_TEST_SUITE_P(Lines, OptionSerial, ::testing::ValuesIn(kSerialCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sim::testing

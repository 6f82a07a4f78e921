// Expansion-bus commands and option-card packets through the driver: what
// the simulated unit's bus and serial lines received.
#include "unit_fixture.h"

#include "drivers/portable/tremolux/expansion.h"

namespace drivers::portable::tremolux::testing {
namespace {

struct LineCase {
  const char* name;
  sim::TremoluxModel model;
  std::uint32_t cardType;
  unsigned lineSet;
};

class OptionPackets : public UnitTest, public ::testing::WithParamInterface<LineCase> {
 protected:
  OptionPackets() : UnitTest([] {
    sim::TremoluxConfig config;
    config.model = GetParam().model;
    return config;
  }()) {}
};

TEST_P(OptionPackets, MainUnitPacketArrivesWholeOnItsLines) {
  ASSERT_TRUE(attach()) << logText();
  engineOf(unit_).mainCardType = GetParam().cardType;
  const std::vector<std::uint8_t> bytes = {0x81, 0x42, 0xFF, 0x00};
  optionSerialWrite(unit_, 0, bytes, GetParam().lineSet);
  const std::vector<sim::TremoluxSerialPacket> expected = {{GetParam().lineSet, bytes}};
  EXPECT_EQ(sim_.optionSerialPackets(), expected);
}

INSTANTIATE_TEST_SUITE_P(Lines, OptionPackets,
                         ::testing::Values(LineCase{"Unit512", sim::TremoluxModel::T512, 12, 0},
                                           LineCase{"Unit516LineSet0", sim::TremoluxModel::T516, 15, 0},
                                           LineCase{"Unit516LineSet1", sim::TremoluxModel::T516, 15, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

class ExpansionBusTest : public UnitTest {
 protected:
  void SetUp() override { ASSERT_TRUE(attach()) << logText(); }
};

TEST_F(ExpansionBusTest, ModulePacketTravelsAsCommandD1ToItsBank) {
  sim_.fitModule({3, 262, 0});
  const std::vector<std::uint8_t> bytes = {1, 2, 3};
  optionSerialWrite(unit_, 3, bytes, 1);
  EXPECT_EQ(sim_.selectedBank(), 3u);
  const std::vector<sim::TremoluxBusCommand> expected = {{3, 0xD1, bytes}};
  EXPECT_EQ(sim_.expansionCommands(), expected);
  EXPECT_EQ(sim_.expansionBusBytes(), (std::vector<std::uint8_t>{0xA2, 0xD1, 3, 1, 2, 3}));
  optionSerialWrite(unit_, 3, {}, 1);
  optionSerialWrite(unit_, 9, bytes, 1);
  EXPECT_EQ(sim_.expansionBusBytes().size(), 6u) << "an empty packet and bank 9 send nothing";
}

}  // namespace
}  // namespace drivers::portable::tremolux::testing

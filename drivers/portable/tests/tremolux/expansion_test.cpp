// Expansion-bus commands and option-card packets through the driver: what
// the simulated unit's bus and serial lines received.
#include "unit_fixture.h"

#include "driver_contract/command_codes.h"
#include "drivers/portable/tremolux/expansion.h"

namespace drivers::portable::tremolux::testing {
namespace {

// Follows option-card packets and digital port accesses from the driver to what the simulated unit
// received. The second argument of optionSerialWrite picks the road: 0 goes out on the main unit's
// serial lines, while a bank number goes over the expansion bus as a command. The tests overwrite
// the engine's main card type after attach(), because the port functions behave differently for a
// /512 and a /516.
struct LineCase {
  const char* name;
  sim::TremoluxModel model;
  std::uint32_t cardType;
  unsigned lineSet;
};

class OptionPackets : public UnitTest, public ::testing::WithParamInterface<LineCase> {
 protected:
  // The configuration is needed while the base class is being constructed, before any body could
  // run. GetParam() is static in GoogleTest, so it can be called this early.
  OptionPackets() : UnitTest([] {
    sim::TremoluxConfig config;
    config.model = GetParam().model;
    return config;
  }()) {}
};

TEST_P(OptionPackets, MainUnitPacketArrivesWholeOnItsLines) {
  ASSERT_TRUE(attach()) << logText();
  // Set after attach(), so that attaching cannot replace the card type the case asks for.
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
  // On the bus, one byte precedes the command 0xD1; the length 3 and the three payload bytes
  // follow it.
  EXPECT_EQ(sim_.expansionBusBytes(), (std::vector<std::uint8_t>{0xA2, 0xD1, 3, 1, 2, 3}));
  optionSerialWrite(unit_, 3, {}, 1);
  optionSerialWrite(unit_, 9, bytes, 1);
  // The six bytes are those of the first packet, so neither later call added even a header.
  EXPECT_EQ(sim_.expansionBusBytes().size(), 6u) << "an empty packet and bank 9 send nothing";
}

TEST_F(ExpansionBusTest, DigitalPortsThroughDioCommands) {
  engineOf(unit_).mainCardType = 15;  // a /516 main unit
  auto write = [&](std::uint32_t port, std::uint32_t value, std::uint32_t mask) {
    return run(driver_contract::Command::DIO_WRITE,
               Record::with({{DigitalIo::value, value}, {DigitalIo::port, port}, {DigitalIo::mask, mask}}));
  };
  EXPECT_EQ(write(5, 0xAB, 0xFFFF).errorCode(), 0u);
  // Port 5 lies at 0x3400 + 5, and an 8-bit value is placed in the upper half of the word: 0xAB
  // becomes 0xAB00.
  EXPECT_EQ(sim_.dataMemory(0x3405), 0xAB00);
  EXPECT_EQ(sim_.registerValue(12) & 0x06, 4) << "8-bit port mode";
  EXPECT_EQ(write(32, 0x1234, 0x00FF).errorCode(), 0u);
  // The masked bits come from the new value and the others from the old one: (0x1234 & 0x00FF) |
  // (0x00AB & 0xFF00) = 0x0034.
  EXPECT_EQ(sim_.dataMemory(0x3400), 0x0034) << "masked against the last value written (0x00AB)";
  EXPECT_EQ(sim_.registerValue(12) & 0x06, 2) << "16-bit output mode";
  sim_.setPortInput(7, 0x5A00);
  Record read = run(driver_contract::Command::DIO_READ, Record::with({{DigitalIo::port, 7}}));
  // Reading reverses the placement: the upper byte of 0x5A00 comes back as 0x5A.
  EXPECT_EQ(read[DigitalIo::value], 0x5Au);
  EXPECT_EQ(run(driver_contract::Command::DIO_READ, Record::with({{DigitalIo::group, 13}})).errorCode(), 43u);
}

TEST_F(ExpansionBusTest, WidePortIsThe516sOnly) {
  engineOf(unit_).mainCardType = 12;
  devDigWrite(unit_, 32, 0x1234);
  // Looks at the list of writes and not at the memory, so even a write of an unchanged value would
  // be noticed.
  EXPECT_TRUE(sim_.portWrites(0x3400).empty()) << "a /512 has no 16-bit port";
  EXPECT_EQ(devDigRead(unit_, 32), 0);
}

}  // namespace
}  // namespace drivers::portable::tremolux::testing

// The Ostrane/2000 board's identity, FPGA loading through the CPLD, and its
// machine-description kind.
#include <gtest/gtest.h>

#include <algorithm>

#include "ostrane2000_fixture.h"
#include "sim/machine.h"

namespace sim::testing {
namespace {

using BoardTest = BoardFixture;

std::uint32_t configDword(Bus& bus, PciAddress at, std::uint32_t offset) {
  std::uint32_t value = 0;
  EXPECT_EQ(bus.ReadPciConfig(at.bus, at.slot(), offset, &value, 4), 4u);
  return value;
}

TEST_F(BoardTest, ConfigurationSpaceNamesTheBoardAndItsWindows) {
  EXPECT_EQ(configDword(bus, kAddress, kPciVendorId), reg::kVendorId | reg::kDeviceIdPci << 16);
  EXPECT_EQ(configDword(bus, kAddress, kPciSubsystemVendorId), reg::kVendorId | reg::kSubsystemIdFirst << 16);
  struct Bar {
    std::uint32_t offset;
    std::uint32_t sizeMask;
  };
  for (const Bar& bar : {Bar{0x10, ~(reg::kBridgeWindowSize - 1)}, Bar{0x18, ~(reg::kFpgaWindowSize - 1)}}) {
    const std::uint32_t base = configDword(bus, kAddress, bar.offset);
    EXPECT_NE(base, 0u);
    const std::uint32_t ones = 0xFFFFFFFF;
    bus.WritePciConfig(kAddress.bus, kAddress.slot(), bar.offset, &ones, 4);
    EXPECT_EQ(configDword(bus, kAddress, bar.offset), bar.sizeMask) << "memory BAR at " << bar.offset;
    bus.WritePciConfig(kAddress.bus, kAddress.slot(), bar.offset, &base, 4);
  }
  EXPECT_EQ(bridge(reg::kBridgeControl) & reg::kControlEepromPresent, reg::kControlEepromPresent);
}

TEST_F(BoardTest, FpgaLoadsThroughTheCpldAndTheTraceShowsTheSequence) {
  board->setTracing(true);
  EXPECT_EQ(fpga(reg::kCpldPort) >> reg::kCpldVersionShift, reg::kCpldHandshakeVersion);
  EXPECT_TRUE(loadPass(image(200), true));
  EXPECT_TRUE(board->fpgaConfigured());

  std::vector<std::uint32_t> controlWrites;
  for (const BoardAccess& access : board->trace())
    if (access.window == BoardAccess::Window::Bridge && access.write && access.offset == reg::kBridgeControl)
      controlWrites.push_back(access.value);
  EXPECT_EQ(controlWrites, (std::vector<std::uint32_t>{0xC000767E, 0x8000767E, 0x8000767E, 0xA000767E, 0x8000767E,
                                                        0x8001767E, 0x8000767E}));
}

TEST_F(BoardTest, LoadFailuresAndTheRetryKnob) {
  struct Case {
    const char* what;
    std::size_t dataWords;
    bool paced;
    std::optional<Ostrane2000Fault> fault;
    std::vector<bool> passes;
  };
  const Case cases[] = {
      {"image shorter than its length count", 1, true, std::nullopt, {false}},
      {"unpaced words to a handshaking CPLD", 200, false, std::nullopt, {false, false}},
      {"done only on the second pass", 200, true, Ostrane2000Fault::FpgaDoneSecondPass, {false, true}},
      {"never done", 200, true, Ostrane2000Fault::FpgaNeverDone, {false, false, false}},
  };
  for (const Case& c : cases) {
    board.reset();  // a fresh board: passes count from power-up
    Ostrane2000Config config;
    config.address = kAddress;
    board = std::make_unique<Ostrane2000Board>(bus, config);
    if (c.fault) board->setFault(*c.fault, true);
    std::vector<std::uint8_t> bytes = image(200);
    if (c.dataWords == 1) bytes.resize(bytes.size() - 2 * 199);
    std::vector<bool> results;
    for (std::size_t pass = 0; pass < c.passes.size(); ++pass) results.push_back(loadPass(bytes, c.paced));
    EXPECT_EQ(results, c.passes) << c.what;
  }
}

TEST_F(BoardTest, AnUnloadedFpgaDoesNotAnswer) {
  setFpga(reg::kDac0, 0x123);
  EXPECT_EQ(fpga(reg::kAcqStatus), 0xFFFF);
  EXPECT_TRUE(board->dacHistory(0).empty());
}

TEST_F(BoardTest, LocalResetHoldsTheFpgaWindowAndClearsItsRegisters) {
  ASSERT_TRUE(loadPass(image(200), true));
  setFpga(reg::kDac0, 0x123);
  setBridge(reg::kBridgeControl, reg::kControlBase | reg::kControlLocalReset);
  EXPECT_TRUE(board->localBusInReset());
  EXPECT_EQ(fpga(reg::kAcqStatus), 0xFFFF);
  setFpga(reg::kDac0, 0x456);
  setBridge(reg::kBridgeControl, reg::kControlBase);
  EXPECT_EQ(board->dacHistory(0), std::vector<std::uint16_t>{0x123});
}

TEST(Ostrane2000Kind, MachineDescriptionBuildsTheBoardWhereItSays) {
  MachineDescription description;
  description.devices.push_back(
      DeviceDescription{kOstrane2000Kind, {{"bus", "2"}, {"slot", "7"}, {"serial", "4242"}, {"model", "3"}}, {}});
  MachineResult built = Machine::build(description);
  ASSERT_TRUE(built.ok()) << built.error;
  auto* board = dynamic_cast<Ostrane2000Board*>(built.machine->devices().at(0).get());
  ASSERT_NE(board, nullptr);
  EXPECT_EQ(board->config().serialNumber, 4242u);
  std::uint32_t subsystem = 0;
  built.machine->bus().ReadPciConfig(2, 7, kPciSubsystemVendorId, &subsystem, 4);
  EXPECT_EQ(subsystem >> 16, reg::kSubsystemIdFirst + 3u);

  for (const Setting& bad : {Setting{"model", "6"}, Setting{"slot", "32"}, Setting{"cpci", "maybe"}}) {
    description.devices[0].settings = {bad};
    MachineResult refused = Machine::build(description);
    EXPECT_FALSE(refused.ok()) << bad.name;
    EXPECT_NE(refused.error.find(bad.name), std::string::npos) << refused.error;
  }
}

TEST(Ostrane2000Kind, DefaultMachineHasOneBoardOnBusZero) {
  const MachineDescription description = defaultMachineDescription();
  const auto boards = std::count_if(description.devices.begin(), description.devices.end(),
                                    [](const DeviceDescription& d) { return d.kind == kOstrane2000Kind; });
  EXPECT_EQ(boards, 1);
  EXPECT_EQ(description.devices.at(0).setting("bus"), "0");
}

}  // namespace
}  // namespace sim::testing

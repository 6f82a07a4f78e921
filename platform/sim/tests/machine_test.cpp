// Building a machine from its description and installing it as the host's
// hardware.
#include "sim/machine.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "loopback_unit.h"
#include "sim/isa_board.h"
#include "sim/pc_card.h"
#include "sim/parallel_acq_unit.h"
#include "sim/pelmora2000.h"
#include "sim/tremolux.h"
#include "testing/loopback_ports.h"
#include "testing/temp_folder.h"

namespace sim {
namespace {

using test_support::TempFolder;

class MachineTest : public ::testing::Test {
 protected:
  MachineOptions options() const { return MachineOptions{folder.path()}; }
  TempFolder folder;
};

TEST_F(MachineTest, DefaultMachineHasTheParallelPortOnItsBus) {
  MachineResult built = Machine::build(defaultMachineDescription(), options());
  ASSERT_TRUE(built.ok()) << built.error;
  Machine& machine = *built.machine;
  ASSERT_EQ(machine.parallelPortCount(), 4u);
  EXPECT_EQ(machine.parallelPort(0).config().base, 0x378u);
  EXPECT_EQ(machine.parallelPort(1).config().base, 0x278u);
  auto* tremolux = dynamic_cast<Tremolux*>(machine.unitOn(1));
  ASSERT_NE(tremolux, nullptr) << "a Tremolux unit on the second cable";
  EXPECT_EQ(tremolux->moduleEepromByte(1, 1) | tremolux->moduleEepromByte(1, 2) << 8, 425);
  EXPECT_EQ(tremolux->moduleEepromByte(2, 1) | tremolux->moduleEepromByte(2, 2) << 8, 494);
  auto* unit = dynamic_cast<Pelmora2000*>(machine.unitOn(0));
  ASSERT_NE(unit, nullptr) << "a Pelmora/2000 unit on the cable";
  EXPECT_EQ(unit->link(), Pelmora2000Link::Asleep);
  EXPECT_EQ(unit->config().serialNumber, 20002u);
  EXPECT_EQ(machine.bus().ReadPort(0x379, AccessWidth::Byte), 0xDEu) << "an idle printer's status until woken";
  EXPECT_EQ(machine.bus().ReadPort(0x77A, AccessWidth::Byte), 0x15u) << "its extended control register";
  EXPECT_EQ(machine.parallelPortDriver().portByDeviceName("\\Device\\ParallelPort0"), 0u);
  MoreParallelPortInformation more{};
  ASSERT_TRUE(machine.parallelPortDriver().moreInformation(0, more));
  EXPECT_EQ(more.InterruptLevel, 7u);
}

TEST_F(MachineTest, DefaultMachineHasAPelmoraNetworkUnitOnPortPairOne) {
  MachineResult built = Machine::build(defaultMachineDescription(), options());
  ASSERT_TRUE(built.ok()) << built.error;
  ASSERT_EQ(built.machine->devices().size(), 4u);
  auto* unit = dynamic_cast<Pelmora2000*>(built.machine->devices()[1].get());
  ASSERT_NE(unit, nullptr);
  EXPECT_EQ(unit->config().serialNumber, 20003u);
  // On the test program's own ports, whoever holds the fixed ones.
  ASSERT_NE(unit->network(), nullptr);
  EXPECT_TRUE(built.machine->problems().empty());
  EXPECT_EQ(unit->network()->commandPort(), test_support::HostCommandPort(1));
}

TEST_F(MachineTest, NetworkUnitSettingsAreChecked) {
  for (const char* address : {"localhost", "127.0.0.256", ""}) {
    MachineDescription description;
    description.devices.push_back(DeviceDescription{"pelmora2000net", {{"address", address}}, {}});
    const MachineResult built = Machine::build(description, options());
    EXPECT_FALSE(built.ok()) << address;
    EXPECT_NE(built.error.find("is not an IPv4 address"), std::string::npos) << built.error;
  }
  MachineDescription description;
  description.devices.push_back(DeviceDescription{"pelmora2000net", {{"pair", "7767"}}, {}});
  EXPECT_FALSE(Machine::build(description, options()).ok()) << "ports beyond 65,535";
}

// A held pair whose command port another socket listens on.
struct HeldPort {
  test_support::LoopbackPortPair ports;
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  std::uint32_t pair = ports.pair();
  HeldPort() {
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(ports.commandPort());
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 1) != 0) {
      close(fd);
      fd = -1;
    }
  }
  ~HeldPort() {
    if (fd >= 0) close(fd);
  }
};

TEST_F(MachineTest, ANetworkUnitThatCannotListenIsAProblemOfTheMachine) {
  const HeldPort held;
  ASSERT_GE(held.fd, 0);
  MachineDescription description;
  description.devices.push_back(DeviceDescription{"pelmora2000net", {{"pair", std::to_string(held.pair)}}, {}});
  const MachineResult built = Machine::build(description, options());
  ASSERT_TRUE(built.ok()) << built.error;
  auto* unit = dynamic_cast<Pelmora2000*>(built.machine->devices()[0].get());
  ASSERT_NE(unit, nullptr);
  EXPECT_EQ(unit->network(), nullptr);
  const std::vector<std::string> problem{"device 1 pelmora2000net: cannot listen on 127.0.0.1:" +
                                         std::to_string(held.ports.commandPort()) +
                                         ": Address already in use; the unit stays offline"};
  EXPECT_EQ(built.machine->problems(), problem);
  const MachineResult next = Machine::build(description, options());
  ASSERT_TRUE(next.ok()) << next.error;
  EXPECT_EQ(next.machine->problems(), problem) << "the failed machine gave its claim back: the next one tries too";
}

// One machine at a time serves a network unit, however many are built from
// the same description (a machine in each process of the default machine).
TEST_F(MachineTest, TheFirstMachineServesANetworkUnitAndTheOthersLeaveItToIt) {
  const test_support::LoopbackPortPair ports;
  const std::uint32_t pair = ports.pair();
  MachineDescription description;
  description.devices.push_back(DeviceDescription{"pelmora2000net", {{"pair", std::to_string(pair)}}, {}});
  auto networkOf = [](const MachineResult& built) {
    return dynamic_cast<Pelmora2000&>(*built.machine->devices().at(0)).network();
  };
  MachineResult first = Machine::build(description, options());
  const MachineResult second = Machine::build(description, options());
  ASSERT_TRUE(first.ok() && second.ok());
  ASSERT_NE(networkOf(first), nullptr);
  EXPECT_EQ(networkOf(first)->commandPort(), ports.commandPort());
  EXPECT_EQ(networkOf(second), nullptr);
  EXPECT_TRUE(second.machine->problems().empty()) << "leaving the unit to another machine is no problem";

  // The unit goes with the machine that served it; a machine built then
  // serves it anew, one already running does not take it over.
  first.machine.reset();
  EXPECT_EQ(networkOf(second), nullptr);
  const MachineResult third = Machine::build(description, options());
  ASSERT_TRUE(third.ok());
  EXPECT_NE(networkOf(third), nullptr);
  EXPECT_TRUE(third.machine->problems().empty());
}

TEST_F(MachineTest, UnitKindsAreBuiltAndPluggedIntoTheirPort) {
  registerUnitKind("loopback", [](Machine&, ParallelPort&, const DeviceDescription& unit) {
    auto loopback = std::make_unique<testing::LoopbackUnit>();
    if (unit.setting("silent") == "true") loopback->answersEpp = false;
    return loopback;
  });
  MachineDescription description = defaultMachineDescription();
  description.parallelPorts[0].unit = DeviceDescription{"loopback", {{"silent", "true"}}, {}};
  MachineResult built = Machine::build(description, options());
  ASSERT_TRUE(built.ok()) << built.error;
  auto* unit = dynamic_cast<testing::LoopbackUnit*>(built.machine->unitOn(0));
  ASSERT_NE(unit, nullptr);
  EXPECT_EQ(unit->port, &built.machine->parallelPort(0));
  EXPECT_FALSE(unit->answersEpp);
}

TEST_F(MachineTest, DefaultMachineHasTheOlderUnitsAndTheIsaBoardOnItsBus) {
  MachineResult built = Machine::build(defaultMachineDescription(), options());
  ASSERT_TRUE(built.ok()) << built.error;
  Machine& machine = *built.machine;
  auto* pelmora = dynamic_cast<ParallelAcqUnit*>(machine.unitOn(2));
  ASSERT_NE(pelmora, nullptr);
  EXPECT_EQ(pelmora->config().family, ParallelAcqFamily::Pelmora);
  EXPECT_EQ(pelmora->config().deviceType, 3u);
  auto* kelthorn = dynamic_cast<ParallelAcqUnit*>(machine.unitOn(3));
  ASSERT_NE(kelthorn, nullptr);
  EXPECT_EQ(kelthorn->config().family, ParallelAcqFamily::Kelthorn);
  EXPECT_EQ(kelthorn->config().thermocoupleCelsius[1], 250.0);
  EXPECT_EQ(machine.parallelPortDriver().portByDeviceName("\\Device\\ParallelPort3"), 3u);
  ASSERT_EQ(machine.devices().size(), 4u);
  auto* board = dynamic_cast<OstraneIsaBoard*>(machine.devices()[2].get());
  ASSERT_NE(board, nullptr);
  machine.bus().WritePort(0xFF00, AccessWidth::Byte, 0x5A);  // register 63
  EXPECT_EQ(board->registerValue(63), 0x5A);
  // The PC card in socket 0: its ports on the bus, its Plug and Play identity for Vyxpcc.
  auto* card = dynamic_cast<PcCard*>(machine.devices()[3].get());
  ASSERT_NE(card, nullptr);
  machine.bus().WritePort(0x243, AccessWidth::Byte, 0x0A);  // digital outputs
  EXPECT_EQ(card->digitalOutputs(), 0x0A);
  const std::vector<kernel::PlugAndPlayDevice> found = card->plugAndPlayDevices();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].service, "Vyxpcc");
  EXPECT_EQ(found[0].uiNumber, 0u);
  EXPECT_EQ(found[0].deviceId, "Zantro_Inc-PCMCIA_16-bit_Analog_Input-A50C");
}

TEST_F(MachineTest, OlderUnitAndIsaBoardSettingsAreChecked) {
  const auto failure = [&](std::string_view xml) {
    const DescriptionResult parsed = parseMachineDescription(xml);
    EXPECT_TRUE(parsed.ok()) << parsed.error;
    return parsed.ok() ? Machine::build(*parsed.description, options()).error : parsed.error;
  };
  EXPECT_NE(failure("<machine><parallelPort base=\"0x278\"><unit kind=\"kelthorn\" type=\"Q\"/></parallelPort>"
                    "</machine>")
                .find("thermocouple"),
            std::string::npos);
  EXPECT_NE(failure("<machine><parallelPort base=\"0x278\"><unit kind=\"kelthorn\" celsius3=\"hot\"/></parallelPort>"
                    "</machine>")
                .find("celsius3"),
            std::string::npos);
  EXPECT_NE(failure("<machine><device kind=\"ostraneisa\" dma=\"4\"/></machine>").find("DMA channel 4"),
            std::string::npos);
  const DescriptionResult good = parseMachineDescription(
      "<machine><parallelPort base=\"0x278\"><unit kind=\"kelthorn\" type=\"K\" celsius3=\"-20.5\" fifo=\"256\"/>"
      "</parallelPort><device kind=\"ostraneisa\" base=\"0x280\" dma=\"none\"/></machine>");
  ASSERT_TRUE(good.ok()) << good.error;
  MachineResult built = Machine::build(*good.description, options());
  ASSERT_TRUE(built.ok()) << built.error;
  auto* unit = dynamic_cast<ParallelAcqUnit*>(built.machine->unitOn(0));
  ASSERT_NE(unit, nullptr);
  EXPECT_EQ(unit->config().thermocouple, 'K');
  EXPECT_EQ(unit->config().thermocoupleCelsius[3], -20.5);
  EXPECT_EQ(unit->fifoCapacity(), 256u);
  auto* board = dynamic_cast<OstraneIsaBoard*>(built.machine->devices()[0].get());
  ASSERT_NE(board, nullptr);
  EXPECT_EQ(board->config().base, 0x280);
  EXPECT_FALSE(board->config().dmaChannel);
}

TEST_F(MachineTest, DeviceKindsAreBuiltInOrder) {
  struct Board : DeviceModel {
    explicit Board(std::string slot) : slot(std::move(slot)) {}
    std::string slot;
  };
  registerDeviceKind("board", [](Machine&, const DeviceDescription& device) {
    return std::make_unique<Board>(device.setting("slot").value_or(""));
  });
  MachineDescription description;
  description.devices = {DeviceDescription{"board", {{"slot", "3"}}, {}},
                         DeviceDescription{"board", {{"slot", "4"}}, {}}};
  MachineResult built = Machine::build(description, options());
  ASSERT_TRUE(built.ok()) << built.error;
  ASSERT_EQ(built.machine->devices().size(), 2u);
  EXPECT_EQ(dynamic_cast<Board&>(*built.machine->devices()[1]).slot, "4");
}

TEST_F(MachineTest, DescriptionThatCannotBeBuiltSaysWhy) {
  registerDeviceKind("broken", [](Machine&, const DeviceDescription&) -> std::unique_ptr<DeviceModel> {
    throw std::runtime_error("slot 40 does not exist");
  });
  registerUnitKind("loopback", [](Machine&, ParallelPort&, const DeviceDescription&) {
    return std::make_unique<testing::LoopbackUnit>();
  });
  MachineDescription withUnit = defaultMachineDescription();
  withUnit.parallelPorts[0].unit = DeviceDescription{"loopback", {}, {}};
  const struct {
    std::vector<DeviceDescription> devices;
    const char* error;
  } cases[] = {
      {{DeviceDescription{"teleporter", {}, {}}}, "device 1: unknown kind \"teleporter\""},
      {{DeviceDescription{"broken", {}, {}}}, "device 1 broken: slot 40 does not exist"},
  };
  for (const auto& c : cases) {
    MachineDescription description = withUnit;
    description.name = "bench";
    description.devices = c.devices;
    MachineResult built = Machine::build(description, options());
    EXPECT_FALSE(built.ok());
    EXPECT_NE(built.error.find(c.error), std::string::npos) << built.error;
    EXPECT_NE(built.error.find("machine bench"), std::string::npos) << built.error;
  }
  MachineDescription unknownUnit = defaultMachineDescription();
  unknownUnit.parallelPorts[0].unit = DeviceDescription{"ghost", {}, {}};
  EXPECT_NE(Machine::build(unknownUnit, options()).error.find("parallelPort 1, unit: unknown kind \"ghost\""),
            std::string::npos);
}

TEST_F(MachineTest, InstalledMachineIsTheHostsHardware) {
  MachineResult built = Machine::build(defaultMachineDescription(), options());
  ASSERT_TRUE(built.ok());
  built.machine->install();
  EXPECT_EQ(kernel::CurrentBus(), &built.machine->bus());
  EXPECT_EQ(kernel::CurrentBus()->ReadPort(0x77A, AccessWidth::Byte), 0x15u);
  built.machine.reset();
  EXPECT_EQ(kernel::CurrentBus(), nullptr) << "a destroyed machine leaves no hardware behind";
}

TEST_F(MachineTest, StartedMachineComesFromTheNamedDescriptionOrReportsItsError) {
  std::ofstream(folder / "broken.xml") << "<machine><parallelPort/></machine>";
  const char* old = std::getenv(kMachineVariable);
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;

  setenv(kMachineVariable, (folder / "broken.xml").c_str(), 1);
  std::string error;
  EXPECT_EQ(startMachine(&error), nullptr);
  EXPECT_NE(error.find("base is missing"), std::string::npos) << error;
  EXPECT_EQ(runningMachine(), nullptr);

  unsetenv(kMachineVariable);
  Machine* machine = startMachine();
  ASSERT_NE(machine, nullptr);
  EXPECT_EQ(startMachine(), machine) << "one machine per process";
  EXPECT_EQ(kernel::CurrentBus(), &machine->bus());
  stopMachine();
  EXPECT_EQ(runningMachine(), nullptr);
  EXPECT_EQ(kernel::CurrentBus(), nullptr);

  if (saved) setenv(kMachineVariable, saved->c_str(), 1);
}

}  // namespace
}  // namespace sim

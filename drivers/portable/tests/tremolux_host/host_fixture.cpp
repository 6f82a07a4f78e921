/*
 * Builds the simulated machine, writes the registry keys and starts the driver that the TRMLUX
 * tests talk to. The steps have an order: buildMachine installs the rig, writeUnitKey describes a
 * unit, startDriver loads the service, and open gives the handle that send and driverLog take. The
 * network unit and its registry key both take their ports from processPortPair, so the driver
 * looks for the unit where it listens.
 */
#include "host_fixture.h"

#include "driver_tests/command_client.h"

#include "kernel/caller_buffers.h"
#include "kernel/service.h"
#include "testing/driver_machine.h"
#include "testing/loopback_ports.h"

namespace tremolux_host_test {
namespace {

constexpr char kService[] = "TRMLUX";
constexpr std::uint32_t kLoopback = 0x0100007F;  // 127.0.0.1, first number in the lowest byte

void setDword(std::uint32_t unit, const char* name, std::uint32_t value) {
  const std::string key = "SYSTEM\\CurrentControlSet\\Services\\vorq\\TRMLUX" + std::to_string(unit);
  EXPECT_TRUE(test_support::SetMachineDword(key, name, value)) << key << "\\" << name;
}

}  // namespace

// Held for the life of the process, so no other process's unit or driver
// takes its ports while the tests run.
std::uint32_t processPortPair() {
  // The pair is reserved on the first call and the same value comes back afterwards, so later
  // machines and keys in this process agree on it.
  static const test_support::LoopbackPortPair ports;
  return ports.pair();
}

void TremoluxHostTest::buildMachine(const sim::ParallelPortConfig& port) {
  sim::MachineDescription machine;
  machine.name = "tremolux-host-test";
  sim::DeviceDescription parallel;
  parallel.kind = sim::kTremoluxKind;
  machine.parallelPorts.push_back({port, parallel});
  sim::DeviceDescription network;
  network.kind = sim::kTremoluxNetworkKind;
  network.settings = {{"address", "127.0.0.1"}, {"pair", std::to_string(processPortPair())}, {"host", "127.0.0.1"}};
  machine.devices.push_back(network);
  ASSERT_EQ(rig_.install(machine), "");
  ASSERT_NE(networkUnit().network(), nullptr) << "the network unit did not listen on its port pair";
}

// The test fails at its end, even after a body that passed, if stopping the rig reports anything.
void TremoluxHostTest::TearDown() { EXPECT_EQ(rig_.stop(), std::vector<std::string>{}); }

void TremoluxHostTest::writeUnitKey(std::uint32_t unit, std::uint32_t protocol, std::uint32_t flags) {
  setDword(unit, "Protocol", protocol);
  setDword(unit, "BasePortAddress", 0);
  setDword(unit, "Flags", flags);
  if (protocol == 7) {
    setDword(unit, "DMAChannel", kLoopback);
    setDword(unit, "InterruptLevel", processPortPair());
  }
}

void TremoluxHostTest::startDriver() { ASSERT_EQ(rig_.startDriver(kService), STATUS_SUCCESS); }

HANDLE TremoluxHostTest::open(std::uint32_t unit) { return rig_.open("TRMLUX" + std::to_string(unit)); }

CommandRecord TremoluxHostTest::send(HANDLE handle, Command command, CommandRecord record) {
  return driver_tests::SendCommand(handle, command, record);
}

std::string TremoluxHostTest::driverLog(HANDLE handle) { return driver_tests::DriverLog(handle); }

sim::Tremolux& TremoluxHostTest::parallelUnit() { return dynamic_cast<sim::Tremolux&>(*rig_.machine().unitOn(0)); }

// Takes the first Tremolux among the machine's devices. buildMachine lists only the network unit
// there; the parallel one hangs on its port.
sim::Tremolux& TremoluxHostTest::networkUnit() {
  for (const auto& device : rig_.machine().devices()) {
    if (auto* unit = dynamic_cast<sim::Tremolux*>(device.get())) return *unit;
  }
  throw std::runtime_error("no network unit");
}

}  // namespace tremolux_host_test

#include "private_machine.h"

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

#include "kernel/service.h"
#include "registry/database.h"
#include "registry/win32_registry.h"
#include "sim/machine.h"
#include "sim/machine_description.h"
#include "sim/ostrane2000.h"
#include "testing/loopback_ports.h"
#include "vorq/config_store/families.h"
#include "vorq/config_store/simulated_machine.h"

namespace vorq::testing {
namespace {

constexpr char kShift[] = "QUENDO_PORT_SHIFT";

// A block of pairs for the life of the process, as many as the program's
// network has, held so that no other process's unit or driver takes their
// ports while the tests run: not even a death-test child's, which sets up a
// machine of its own on the network it inherits. Every pair a test's
// machine puts a unit on lies in it (the default machine's network unit,
// a Tremolux of a machine of the test's own).
const test_support::LoopbackPortPair& heldPairs() {
  static const test_support::LoopbackPortPair ports(test_support::kProgramNetworkPairs);
  return ports;
}

// The program's network before it was moved onto the held pair ("": none).
std::optional<std::string>& programNetwork() {
  static std::optional<std::string> shift;
  return shift;
}

}  // namespace

PrivateMachine UsePrivateDefaultMachine(const std::filesystem::path& folder) {
  PrivateMachine result;
  const sim::MachineDescription description = sim::defaultMachineDescription();
  try {
    // The units and their drivers keep the pairs of their machine and store
    // (the driver takes the key's number when the key names no pair); on the
    // host pair n lies on the held block's pair n.
    const std::uint16_t held = heldPairs().commandPort();
    if (!programNetwork()) programNetwork() = getenv(kShift) ? getenv(kShift) : "";
    const int shift = held - test_support::kNumberedFirstPort;
    setenv(kShift, std::to_string(shift).c_str(), 1);
  } catch (const std::exception& e) {
    result.error = e.what();
    return result;
  }
  const std::filesystem::path file = folder / "machine.xml";
  if (std::string error = sim::saveMachineDescription(file, description); !error.empty()) {
    result.error = error;
    return result;
  }
  setenv("QUENDO_MACHINE", file.c_str(), 1);
  if (const config_store::StoreResult written = config_store::writeSimulatedMachineStore(); !written.ok()) {
    result.error = "the default store was refused";
  }
  return result;
}

std::vector<std::string> StopMachineAndDrivers() {
  std::vector<std::string> stuck;
  // Every module of the host's table: the NT drivers and the VxDs alike.
  for (const std::string& service : kernel::KnownDriverModules()) {
    if (kernel::IsDriverRunning(service) && kernel::StopDriver(service) != STATUS_SUCCESS) stuck.push_back(service);
  }
  sim::stopMachine();
  return stuck;
}

std::string MoveUnitToFirstPort(const std::string& kind) {
  const sim::Machine* running = sim::runningMachine();
  const char* file = getenv("QUENDO_MACHINE");
  if (!running || !file) return "no machine of this process's own is running";
  sim::MachineDescription description = running->description();
  std::vector<sim::ParallelPortDescription>& ports = description.parallelPorts;
  const auto moved = std::ranges::find_if(
      ports, [&](const sim::ParallelPortDescription& port) { return port.unit && port.unit->kind == kind; });
  if (moved == ports.end()) return "no unit of kind " + kind + " on a printer port";
  std::swap(moved->unit, ports.front().unit);
  if (const std::vector<std::string> stuck = StopMachineAndDrivers(); !stuck.empty())
    return "driver " + stuck.front() + " would not stop";
  if (std::string error = sim::saveMachineDescription(file, description); !error.empty()) return error;
  std::string error;
  if (!sim::startMachine(&error) && error.empty()) error = "the machine did not start";
  return error;
}

std::vector<std::string> StopPrivateMachine(const std::filesystem::path& folder) {
  std::vector<std::string> stuck = StopMachineAndDrivers();
  registry::UseDatabase({});
  for (const char* name : {"VORQ_REGISTRY", "QUENDO_MACHINE", "XDG_RUNTIME_DIR"}) unsetenv(name);
  // The program's own network again.
  if (const std::optional<std::string> shift = std::exchange(programNetwork(), std::nullopt); shift) {
    if (shift->empty()) {
      unsetenv(kShift);
    } else {
      setenv(kShift, shift->c_str(), 1);
    }
  }
  std::error_code ignored;
  if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
  return stuck;
}

ClientMachine StartClientMachine(const std::string& prefix, const char* registrar) {
  ClientMachine client;
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) {
    client.error = "no temporary folder";
    return client;
  }
  client.folder = pattern;
  const std::filesystem::path registryFile = client.folder / "registry.db";
  setenv("XDG_RUNTIME_DIR", client.folder.c_str(), 1);
  setenv("VORQ_REGISTRY", registryFile.c_str(), 1);
  registry::UseDatabase(registryFile.string());
  const PrivateMachine machine = UsePrivateDefaultMachine(client.folder);
  if (!machine.ok()) {
    client.error = machine.error;
    return client;
  }
  // The registrar inherits VORQ_REGISTRY.
  if (registrar && std::system((std::string(registrar) + " >/dev/null").c_str()) != 0) {
    client.error = std::string(registrar) + " failed";
    return client;
  }
  if (!sim::startMachine(&client.error)) {
    if (client.error.empty()) client.error = "the machine did not start";
  }
  return client;
}

sim::Ostrane2000Board& RunningOstraneBoard() {
  if (sim::Machine* machine = sim::runningMachine()) {
    for (const auto& model : machine->devices()) {
      if (auto* board = dynamic_cast<sim::Ostrane2000Board*>(model.get())) return *board;
    }
  }
  throw std::runtime_error("no Ostrane/2000 board in the machine");
}

std::uint16_t OstraneBoardCode(double volts) {
  const long code = std::clamp(std::lround(volts * 32767.0 / 10.0), -32768L, 32767L);
  return static_cast<std::uint16_t>(static_cast<std::int16_t>(code));
}

}  // namespace vorq::testing

/*
 * Replaces the running simulated machine with one made for a single test, and can build such a
 * machine from the default one's first port and Tremolux unit. The description and the store are
 * both written between the stop and the start. Errors travel as text, where empty means success,
 * and the first one ends the work.
 */
#include "tremolux_first_port.h"

#include <stdlib.h>

#include <algorithm>

#include "sim/machine.h"
#include "sim/machine_description.h"
#include "sim/tremolux.h"
#include "vorq/config_store/simulated_machine.h"
#include "vorq/config_store/value_names.h"

namespace vorq::api::testing {
namespace {

// LPT1 as the default machine has it (interrupt 7), in EPP.
constexpr config_store::SimulatedSetting kUnitSettings[] = {
    {config_store::kValueBasePortAddress, 0},
    {config_store::kValueInterruptLevel, 7},
    {config_store::kValueProtocol, 3},
};
constexpr config_store::SimulatedDevice kStore[] = {
    {12, 0, kFirstPortTremolux, kUnitSettings},  // Tremolux516
};

std::string describeMachine(sim::MachineDescription* machine) {
  const sim::MachineDescription defaults = sim::defaultMachineDescription();
  const auto tremolux = std::ranges::find_if(defaults.parallelPorts, [](const sim::ParallelPortDescription& port) {
    return port.unit && port.unit->kind == sim::kTremoluxKind;
  });
  if (tremolux == defaults.parallelPorts.end() || defaults.parallelPorts.empty())
    return "the default machine has no Tremolux unit";
  machine->name = "tremolux-on-lpt1";
  // The port is the default machine's first, while the unit may come from any of its ports. As the
  // only entry it has index 0, where FirstPortTremolux looks for it.
  machine->parallelPorts = {{defaults.parallelPorts.front().port, tremolux->unit}};
  return {};
}

}  // namespace

std::string UseMachineOfItsOwn(const std::filesystem::path& folder, const sim::MachineDescription& machine,
                               std::span<const config_store::SimulatedDevice> store) {
  sim::stopMachine();
  const std::filesystem::path file = folder / (machine.name + ".xml");
  if (std::string error = sim::saveMachineDescription(file, machine); !error.empty()) return error;
  // The start is given no path, so the variable must name the file beforehand; the 1 replaces a
  // value left by an earlier call.
  setenv(sim::kMachineVariable, file.c_str(), 1);
  if (!config_store::writeSimulatedMachineStore(store).ok()) return "the store was refused";
  std::string error;
  // A failed start without a message gets one here, or the empty text would pass for success.
  if (sim::startMachine(&error) == nullptr && error.empty()) error = "the machine did not start";
  if (error.empty() && !sim::runningMachine()->problems().empty()) error = sim::runningMachine()->problems().front();
  return error;
}

std::string UseTremoluxOnFirstPort(const std::filesystem::path& folder) {
  sim::MachineDescription machine;
  if (std::string error = describeMachine(&machine); !error.empty()) return error;
  return UseMachineOfItsOwn(folder, machine, kStore);
}

// The reference cast throws std::bad_cast if the unit there is of another kind.
sim::Tremolux& FirstPortTremolux() { return dynamic_cast<sim::Tremolux&>(*sim::runningMachine()->unitOn(0)); }

}  // namespace vorq::api::testing

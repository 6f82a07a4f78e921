// A network Tremolux/516E, "TremoluxNet3", on a machine of the test's own
// (made as the library's tests make theirs): the unit on the simulated
// network holding the modules asked for, alone or beside the default
// machine's devices. Its simulated network side answers late or never at
// the test's word.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/machine.h"
#include "sim/machine_description.h"
#include "sim/network_unit.h"
#include "sim/tremolux.h"
#include "tremolux_first_port.h"
#include "vorq/config_store/simulated_machine.h"
#include "vorq/config_store/value_names.h"

namespace explorer_test {

inline constexpr char kNetworkTremolux[] = "TremoluxNet3";
inline constexpr int kNetworkTremoluxPair = 2;

// Starts the machine, its description and store in `folder`: the unit with
// one module of each identification, in banks 1, 2, ..., and the default
// machine's devices when `besideDefault`. The error, or empty.
inline std::string UseNetworkTremolux(const std::filesystem::path& folder,
                                      const std::vector<std::string>& identifications, bool besideDefault) {
  namespace store = vorq::config_store;
  static constexpr std::int32_t kLoopbackAsDword = 0x0100007F;
  static constexpr store::SimulatedSetting kSettings[] = {
      {store::kValueDmaChannel, kLoopbackAsDword},
      {store::kValueIpAuto, -1},
      {store::kValueIpAddress, std::string_view("127.0.0.1")},
  };
  std::vector<store::SimulatedDevice> devices;
  sim::MachineDescription machine;
  machine.name = "tremolux-net3";
  if (besideDefault) {
    machine = sim::defaultMachineDescription();
    machine.name = "default-and-tremolux-net3";
    const auto defaults = store::defaultSimulatedDevices();
    devices.assign(defaults.begin(), defaults.end());
  }
  devices.push_back({0x1000 | 30, kNetworkTremoluxPair, kNetworkTremolux, kSettings});  // Tremolux516E
  std::vector<sim::DeviceDescription> modules;
  for (std::size_t bank = 0; bank < identifications.size(); ++bank) {
    modules.push_back(sim::DeviceDescription{
        "module", {{"bank", std::to_string(bank + 1)}, {"identification", identifications[bank]}}, {}, {}});
  }
  machine.devices.push_back(sim::DeviceDescription{sim::kTremoluxNetworkKind,
                                                   {{"model", "516E"},
                                                    {"address", "127.0.0.1"},
                                                    {"pair", std::to_string(kNetworkTremoluxPair)}},
                                                   modules,
                                                   {}});
  return vorq::api::testing::UseMachineOfItsOwn(folder, machine, devices);
}

// The running machine's network Tremolux, as the network sees it.
inline sim::NetworkUnit& NetworkTremoluxUnit() {
  for (const auto& model : sim::runningMachine()->devices()) {
    if (auto* unit = dynamic_cast<sim::Tremolux*>(model.get()); unit && unit->network()) return *unit->network();
  }
  throw std::runtime_error("no network Tremolux");
}

}  // namespace explorer_test

#include "tremolux_on_network.h"

#include "sim/machine_description.h"
#include "sim/tremolux.h"
#include "tremolux_first_port.h"
#include "vorq/config_store/simulated_machine.h"
#include "vorq/config_store/value_names.h"

namespace vorq::api::testing {
namespace {

// The driver takes a network unit's slot for its port pair; the default
// machine's network unit has pair 1 of the program's block, this one pair 2.
constexpr int kPair = 2;
constexpr std::int32_t kLoopbackAsDword = 0x0100007F;  // 127.0.0.1, first octet lowest
constexpr config_store::SimulatedSetting kUnitSettings[] = {
    {config_store::kValueDmaChannel, kLoopbackAsDword},
    {config_store::kValueIpAuto, -1},
    {config_store::kValueIpAddress, std::string_view("127.0.0.1")},
};
constexpr config_store::SimulatedDevice kStore[] = {
    {0x1000 | 30, kPair, kNetworkTremolux, kUnitSettings},  // Tremolux516E
};

sim::MachineDescription describeMachine() {
  sim::MachineDescription machine;
  machine.name = "tremolux-on-network";
  machine.devices.push_back(sim::DeviceDescription{
      sim::kTremoluxNetworkKind, {{"model", "516E"}, {"address", "127.0.0.1"}, {"pair", std::to_string(kPair)}}, {}, {}});
  return machine;
}

}  // namespace

std::string UseTremoluxOnTheNetwork(const std::filesystem::path& folder) {
  return UseMachineOfItsOwn(folder, describeMachine(), kStore);
}

}  // namespace vorq::api::testing

// A machine whose first printer port (LPT1) carries the default machine's
// Tremolux unit, with a store that holds that unit alone, as "Tremolux1" in
// the Tremolux table's slot 0 on LPT1: where a 9x installation's TRMLUX0
// drives it (that VxD serves the first printer port only).
#pragma once

#include <filesystem>
#include <span>
#include <string>

#include "vorq/config_store/simulated_machine.h"

namespace sim {
class Tremolux;
struct MachineDescription;
}

namespace vorq::api::testing {

// Stops the running machine, saves `machine` in `folder` (as its name .xml),
// names it in QUENDO_MACHINE, writes `store` and starts the machine. The
// error, or empty when all of it worked.
std::string UseMachineOfItsOwn(const std::filesystem::path& folder, const sim::MachineDescription& machine,
                               std::span<const config_store::SimulatedDevice> store);

inline constexpr char kFirstPortTremolux[] = "Tremolux1";

// Stops the running machine, saves that machine's description in `folder`,
// names it in QUENDO_MACHINE, writes the store and starts the machine. The
// error, or empty when all of it worked.
std::string UseTremoluxOnFirstPort(const std::filesystem::path& folder);

// The running machine's unit on LPT1.
sim::Tremolux& FirstPortTremolux();

}  // namespace vorq::api::testing

// Where the default simulated machine fits the Tremolux unit's modules: the
// expansion-port position (bank - 1) of the module with an identification.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "sim/machine_description.h"
#include "wintypes/wintypes.h"

namespace explorer_test {

inline constexpr std::uint32_t kTqm18Identification = 1065;

inline LONG FittedModulePosition(std::uint32_t identification) {
  for (const sim::ParallelPortDescription& port : sim::defaultMachineDescription().parallelPorts) {
    if (!port.unit || port.unit->kind != "tremolux") continue;
    for (const sim::DeviceDescription& part : port.unit->parts) {
      if (std::stoul(*part.setting("identification")) == identification) {
        return std::stol(*part.setting("bank")) - 1;
      }
    }
  }
  ADD_FAILURE() << "no module " << identification << " on the default unit";
  return 0;
}

}  // namespace explorer_test

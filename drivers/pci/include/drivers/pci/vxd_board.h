// The board VxD, built once per instance digit (VYX2K0 to VYX2K3): each
// build serves the board the finder listed under its digit, started at load
// and served to every handle until unload.
#pragma once

#include <cstdint>
#include <string>

#include "vmm/vxd.h"

namespace drivers::pci {

inline constexpr std::uint32_t kBoardVxdInstances = 4;

// "VYX2K" followed by the digit.
std::string boardVxdName(std::uint32_t instance);

// The control procedure of instance `instance` (below kBoardVxdInstances).
std::uint32_t boardVxdControl(std::uint32_t instance, vmm::ControlMessage message, const vmm::ControlArgs& args);

}  // namespace drivers::pci

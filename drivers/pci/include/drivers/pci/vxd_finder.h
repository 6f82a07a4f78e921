// The board finder VxD (VYXSEEK): while it is loaded the present-device list
// names every board the scan entered, so that each board VxD finds its
// board under its own digit.
#pragma once

#include <cstdint>

#include "vmm/vxd.h"

namespace drivers::pci {

inline constexpr char kFinderVxdName[] = "VYXSEEK";
// The finder clears list indices 0 to 39 when it loads and when it unloads.
inline constexpr std::uint32_t kFinderListedKeys = 40;

std::uint32_t finderVxdControl(vmm::ControlMessage message, const vmm::ControlArgs& args);

}  // namespace drivers::pci

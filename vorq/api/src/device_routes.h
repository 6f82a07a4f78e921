// How a configured device is reached: its family's driver service and the
// DOS name of the host device that stands for it.
#pragma once

#include <string>

#include "family.h"
#include "vorq/config_store/device_list.h"
#include "vorq/vorq.h"

namespace vorq::api {

struct HostDevice {
  std::string service;  // the driver to start, e.g. "OSTRNE2K"
  std::string path;     // "\\.\ostrne2K0"; found once the driver runs
  const FamilyTraits* family = nullptr;  // how the calls map onto its commands
};

// The driver that serves the device's family (under the 9x personality the
// device's VxD); VYX_ERROR_NO_DRIVER for a family not routed yet.
LONG driverOf(const config_store::ConfiguredDevice& device, HostDevice* host);

// Under the 9x personality a VxD that serves several devices binds the open
// handle to this one (the PC cards' VYXPCC_OPEN by alias name): 0, or
// VYX_ERROR_NOT_PRESENT, VYX_ERROR_LOCKED or the driver's number. Nothing
// to do for the other devices.
LONG bindHostDevice(const config_store::ConfiguredDevice& device, HANDLE host);
// Ends that binding before the handle closes.
void unbindHostDevice(const config_store::ConfiguredDevice& device, HANDLE host);

// With the driver running: the host device of this device ("\\.\NAME" of
// a VxD).
// VYX_ERROR_NOT_PRESENT when the driver did not find it.
LONG locateHostDevice(const config_store::ConfiguredDevice& device, HostDevice* host);

}  // namespace vorq::api

// What Plug and Play records about the machine's parallel ports, as a
// program reads it from the registry: per port an instance key under
// "SYSTEM\CurrentControlSet\Enum\ACPI\PNP0401" with its friendly name, its
// port name (in "Device Parameters"), its class driver key (whose
// "ECPDevice" says whether the port does ECP) and, while the machine is
// installed, the "Control" sub-key with the allocated configuration that
// marks a started device. Under the 9x personality also the port's key
// under "Enum\" by its hardware key, holding the friendly name, the port
// name and the driver key below "SYSTEM\CurrentControlSet\Services\Class";
// there the Configuration Manager's dynamic data tells that it started.
// Written when the machine is installed; they stay, as the system keeps
// what it enumerated.
#pragma once

#include "sim/machine_description.h"

namespace sim::detail {

void publishParallelPortKeys(const MachineDescription& description);

}  // namespace sim::detail

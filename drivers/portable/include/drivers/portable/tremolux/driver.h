// The TRMLUX driver: the Tremolux engine on the portable-unit shell.
#pragma once

#include "drivers/common/shell/unit_family.h"
#include "kernel/driver.h"

namespace drivers::portable::tremolux {

inline constexpr char kServiceName[] = "TRMLUX";

// One device per configured unit key vorq\TRMLUX<n>: "\Device\Tremolux<n>",
// "\DosDevices\TRMLUX<n>".
NTSTATUS TremoluxDriverEntry(DRIVER_OBJECT* driver, UNICODE_STRING* registryPath);
const common::UnitFamily& tremoluxFamily();

}  // namespace drivers::portable::tremolux

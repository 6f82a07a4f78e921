// The PELMR2K driver: the Pelmora/2000 engine on the portable-unit shell.
#pragma once

#include "kernel/driver.h"

namespace drivers::portable::pelmora2000 {

inline constexpr char kServiceName[] = "PELMR2K";

// One device per configured unit key vorq\PELMR2K<n>: "\Device\Pelmora2000<n>",
// "\DosDevices\PELMR2K<n>".
NTSTATUS Pelmora2000DriverEntry(DRIVER_OBJECT* driver, UNICODE_STRING* registryPath);

}  // namespace drivers::portable::pelmora2000
